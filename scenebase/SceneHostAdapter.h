/*
 * Defines the sink a scene's native window calls, plus SceneWindow::CreateHost, which makes it and
 * the host. The adapter holds only a reference to the scene and lives in the scene's m_hostEvents.
 * CreateHost makes it on first use and hands the same one to each host a later form creates. Drag
 * hooks go to the static per-kind state in SceneDrags, so only the calls that need a scene pass
 * one.
 */
#pragma once

#include "platform/ui/DragSession.h"
#include "platform/ui/Window.h"
#include "scenebase/SceneDrags.h"
#include "scenebase/SceneWindow.h"

#include <optional>

namespace scenebase {

/// The native window's hooks, passed on to the scene's operations of the same names (drags to
/// SceneDrags<Scene>); the 2D and the 3D scene share it. The window layer holds the scene for each call
/// (HeldDuringCalls): a handler that frees the scene or its form leaves the teardown to the
/// end of the call's level, so no operation of the scene guards itself.
template <class Scene> class SceneHostAdapter final : public platform::ui::SceneHostEvents {
public:
    explicit SceneHostAdapter(Scene& scene)
        : m_scene(scene)
    { }

    rtl::TComponent* HeldDuringCalls() override { return &m_scene; }

    void HostCreated() override { m_scene.WindowCreated(); }
    void HostDestroying() override { m_scene.DestroyWnd(); }
    void HostResized(int32_t width, int32_t height) override { m_scene.HostResized(width, height); }
    void HostPaint(platform::ui::PaintContext& context) override { m_scene.Paint(context); }

    void HostMouseDown(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y) override
    {
        m_scene.MouseDown(button, shift, x, y);
    }
    void HostMouseMove(platform::ui::ShiftState shift, int32_t x, int32_t y) override
    {
        m_scene.MouseMove(shift, x, y);
    }
    void HostMouseUp(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y) override
    {
        m_scene.MouseUp(button, shift, x, y);
    }
    bool HostMouseWheel(platform::ui::ShiftState shift, int32_t delta, int32_t x, int32_t y) override
    {
        // The client point goes on as a Point, and the scene's answer tells the window whether the
        // wheel was handled.
        return m_scene.DoMouseWheel(shift, delta, { x, y });
    }
    void HostMouseLeave() override { m_scene.CMMouseLeave(); }
    void HostKeyDown(uint16_t& key, platform::ui::ShiftState shift) override { m_scene.KeyDown(key, shift); }
    void HostKeyUp(uint16_t& key, platform::ui::ShiftState shift) override { m_scene.KeyUp(key, shift); }
    void HostChar(char16_t unit) override { m_scene.KeyPress(unit); }
    void HostCaptureLost() override { m_scene.CaptureLost(); }
    std::optional<platform::ui::HintInfo> HostHint(platform::ui::Point p) override
    {
        return m_scene.CMHintShow(p);
    }

    bool HostDragEnter(const platform::ui::DropData& data) override { return Drags::Enter(m_scene, data); }
    platform::ui::DropEffect HostDragOver(const platform::ui::DropData&, platform::ui::Point p) override
    {
        return Drags::Over(m_scene, p);
    }
    // Leave needs no scene: the drag's target and data are kept once for each kind of scene.
    void HostDragLeave() override { Drags::Leave(); }
    bool HostDrop(const platform::ui::DropData& data, platform::ui::Point p) override
    {
        // The data the drop carries is used, not what Enter stored; Drop clears the stored data
        // either way.
        return Drags::Drop(data, p);
    }

    bool HostSessionDragOver(platform::ui::DragSession& session, platform::ui::Point p) override
    {
        // The session's payload is used only when no drag started by SceneDrags::Begin is carrying
        // an object.
        return Drags::SessionOver(m_scene, session.PayloadObject(), p.x, p.y);
    }
    // Only a target this scene found hears DragLeave; a target found by another scene stays.
    void HostSessionDragLeave(platform::ui::DragSession&) override { Drags::Forget(m_scene); }
    void HostSessionDrop(platform::ui::DragSession& session, platform::ui::Point p) override
    {
        Drags::SessionDrop(m_scene, session.PayloadObject(), p.x, p.y);
    }

private:
    using Drags = SceneDrags<Scene>;
    Scene& m_scene;
};

template <class Scene> void SceneWindow<Scene>::CreateHost()
{
    if (!m_hostEvents)
        m_hostEvents = std::make_unique<SceneHostAdapter<Scene>>(self());
    // The bounds become edges: left 10, top 20, width 100 and height 100 give the rectangle (10,
    // 20, 110, 120).
    m_host = m_form->CreateHost(*m_hostEvents, { m_left, m_top, m_left + m_width, m_top + m_height });
    // A new host takes the cursor set while there was none, since SetCursor passes values on only
    // to an existing host.
    m_host->SetCursor(m_cursor);
    m_host->SetVisible(true);
}

} // namespace scenebase
