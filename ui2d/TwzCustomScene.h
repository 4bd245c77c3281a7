#pragma once

#include "graphics/Geometry.h"
#include "ui2d/Forward.h"
#include "ui2d/ObjectHost.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Events.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Types.h"
#include "scenebase/SceneWindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TwzDragObject;

// The control that shows a tree of 2D objects in a native window. It owns a back-buffered
// canvas of the window's size, keeps the root objects, implements IwzScene for them,
// collects the dirty rectangles objects report and repaints only those.
//
// The control lives in a form of the window layer (SetParentForm); its native window, a
// scene host, exists while the form shows it. Dirty rectangles normally go to the window's
// update region and are painted and presented in the window's paint. A Transparency scene
// in a layered form, where a compositor runs, collects them itself and paints them in a
// posted call, then shows the whole back buffer as the form's per-pixel-alpha picture;
// without a compositor it paints through the window like any other.
//
// Painting is in TwzCustomScenePaint.cpp, input in TwzCustomSceneInput.cpp, drag and drop
// in TwzCustomSceneDrop.cpp.
class TwzCustomScene : public rtl::TComponent,
                       public ui2d::ObjectHost,
                       public scenebase::SceneWindow<TwzCustomScene> {
    RTL_CLASS(TwzCustomScene, rtl::TComponent)
public:
    explicit TwzCustomScene(rtl::TComponent* owner);

    using rtl::TComponent::GetComponent;

    // ---- properties (TwzScene publishes them; the bounds and cursor are SceneWindow's) ----
    /// Stored, and the whole scene reported dirty; a layered form takes it from the next
    /// window creation on.
    void SetTransparency(bool value);
    [[nodiscard]] bool GetTabStop() const { return m_tabStop; }
    void SetTabStop(bool value) { m_tabStop = value; }

    // ---- design mode ---------------------------------------------------------------------
    /// Builds and shows the design menu at the cursor (designed scenes only).
    void PopupDesignMenu();
    /// Whether a form designer's mouse event at the client point belongs to the scene.
    [[nodiscard]] bool DesignHitTest(const TwzPoint& point);

    // ---- painting (TwzCustomScenePaint.cpp) ----------------------------------------------
    /// Paints every collected rectangle now and presents them. Nothing while a paint runs
    /// or when nothing is collected.
    virtual void DrawScene();
    /// True when frames go to the layered form rather than through the window.
    [[nodiscard]] bool PresentsLayered() const;

    // ---- SceneWindow's input (TwzCustomSceneInput.cpp) -----------------------------------
    void MouseDown(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(platform::ui::ShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(
        platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y) override;
    bool DoMouseWheel(
        platform::ui::ShiftState shift, int32_t wheelDelta, platform::ui::Point mousePos) override;
    void CMMouseLeave() override;
    [[nodiscard]] std::optional<platform::ui::HintInfo> CMHintShow(platform::ui::Point p) override;

    // ---- IwzScene (the rest is ObjectHost's) ---------------------------------------------
    void EndUpdate() override;
    void BeginWindowDrag() override;
    void BeginWindowResize() override;
    void AddUpdateRect(const TwzRect& rect) override;
    [[nodiscard]] rtl::TComponent* GetOwner() const override { return rtl::TComponent::GetOwner(); }
    [[nodiscard]] bool GetTransparency() const override { return m_transparency; }
    void Notification(rtl::TComponent* component, rtl::TOperation operation) override;
    [[nodiscard]] int32_t GetUpdateRectsCount() const override;
    [[nodiscard]] TwzRect GetUpdateRect(int32_t index) const override;
    [[nodiscard]] TwzPoint LocalToScreen(const TwzPoint& point) const override;
    void BeginDrag(TwzObject* object) override;

    // ---- streaming -----------------------------------------------------------------------
    /// The stored roots, in list order.
    void GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root) override;
    /// The three design settings, always written.
    void DefineProperties(rtl::TFiler& filer) override;
    void Loaded() override;

protected:
    ~TwzCustomScene() override;
    /// Leaves the style sheet, frees every root (first root first), the fill and the canvas,
    /// the window, and leaves the host list; then the component's own steps.
    void BeforeDestruction() override;

    // ---- ObjectHost ----------------------------------------------------------------------
    [[nodiscard]] int32_t SurfaceWidth() const override { return m_width; }
    [[nodiscard]] int32_t SurfaceHeight() const override { return m_height; }
    void RepaintWhole() override;
    [[nodiscard]] std::shared_ptr<ui2d::HostDesignMode> MakeDesignMode() override;
    void CaptureChanged(bool held) override;
    void PressedNothing() override { BeginWindowDrag(); }

    // ---- SceneWindow's keys (TwzCustomSceneInput.cpp) -------------------------------------
    /// The root's dialog keys first, then Esc closing the modal form, Tab walking the focus,
    /// anything else to the focused object.
    void DispatchKeyDown(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift) override;
    void DispatchKeyUp(uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift) override;

private:
    friend class scenebase::SceneHostAdapter<TwzCustomScene>;
    friend class scenebase::SceneWindow<TwzCustomScene>;
    friend class scenebase::SceneDrags<TwzCustomScene>;

    /// Mouse input that came in while a press was still being handled, in order.
    struct HeldMouse {
        enum class Kind : uint8_t { Down, Move, Up } kind;
        platform::ui::MouseButton button;
        platform::ui::ShiftState shift;
        int32_t x, y;
    };

    void FillChanged(rtl::TObject* sender);

    // Window life.
    void WindowCreated();
    void DestroyWnd();
    void HostResized(int32_t width, int32_t height);
    void SizedWithoutWindow() { RefitRoot(); }
    /// At idle time: every visible control with an action (inside visible ancestors) asks
    /// its action to update itself.
    void UpdateActions();

    // Painting (TwzCustomScenePaint.cpp).
    void Paint(platform::ui::PaintContext& context);
    void DrawSceneMessage();
    void PresentRects(std::span<const TwzRect> rects);
    void UpdateLayered();

    // Input helpers (TwzCustomSceneInput.cpp).
    void CaptureLost();
    /// The press's own routing, once no other press is being handled.
    void PressObject(platform::ui::MouseButton button, platform::ui::ShiftState shift, int32_t x, int32_t y);
    /// Keeps mouse input for later while a press is being handled; true when it was kept.
    bool HoldDuringPress(HeldMouse::Kind kind, platform::ui::MouseButton button,
        platform::ui::ShiftState shift, int32_t x, int32_t y);
    void MoveFocus(bool backwards);
    void CloseModalForm();

    // Drag and drop (TwzCustomSceneDrop.cpp).
    using DropObject = TwzVisualObject;
    using DragRecord = TwzDragObject;
    using DropPoint = TwzPoint;
    [[nodiscard]] bool HasDropRoot();
    [[nodiscard]] TwzVisualObject* DropTargetAt(const TwzPoint& p, const TwzDragObject& record);
    static TwzPoint DropPointAt(int32_t x, int32_t y)
    {
        return { static_cast<float>(x), static_cast<float>(y) };
    }
    /// 2D objects hear a drag at scene points.
    static TwzPoint TargetPoint(TwzVisualObject&, const TwzPoint& p) { return p; }
    static TwzDragObject RecordOf(const platform::ui::DropData& data);

    // Window.
    std::unique_ptr<platform::ui::CoalescedCall> m_drawCall; // the layered path's paint
    platform::ui::PaintContext* m_paintContext = nullptr; // while the window's paint runs
    uint64_t m_idleUpdateKey = 0; // the idle action update, from the first window on
    bool m_windowAlive = false;

    // Painting.
    std::vector<TwzRect> m_paintRects; // those of the paint in progress
    bool m_drawing = false;

    // Properties.
    int32_t m_defaultCursor = 0;
    bool m_transparency = false;
    bool m_tabStop = false;

    // Input.
    std::vector<HeldMouse> m_heldMouse;
    bool m_handlingPress = false;
};
