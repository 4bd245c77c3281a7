// The 2D scene control: construction, what it adds to the shared 2D host (the window's part
// of the links, the properties), the native window's life and destruction. Painting is in
// TwzCustomScenePaint.cpp, input in TwzCustomSceneInput.cpp, drag and drop in
// TwzCustomSceneDrop.cpp.

#include "ui2d/TwzCustomScene.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "scenebase/SceneDrags.h"
#include "scenebase/SceneHostAdapter.h"
#include "ui2d/HostDesignMode.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzControl.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <algorithm>
#include <cassert>
#include <cmath>

template void scenebase::SceneWindow<TwzCustomScene>::CreateHost();

RTL_IMPLEMENT_CLASS(TwzCustomScene)

TwzCustomScene::TwzCustomScene(rtl::TComponent* owner)
    : rtl::TComponent(owner)
    , ObjectHost(*this, std::make_unique<TwzBrush>(wzBrushNone, 0xFF000000u))
{
    // Scenes made before the library's start-up get their canvas once the window exists.
    EnsureCanvas(m_width, m_height);
    m_fill->OnChanged.Bind<&TwzCustomScene::FillChanged>(this);
}

TwzCustomScene::~TwzCustomScene()
{
    assert(m_roots.empty());
}

void TwzCustomScene::BeforeDestruction()
{
    if (m_idleUpdateKey != 0) {
        if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
            app->RemoveIdleUpdate(m_idleUpdateKey);
        m_idleUpdateKey = 0;
    }
    TearDown();
    ReleaseWindow();
    Inherited::BeforeDestruction();
}

// ---- the host interface -------------------------------------------------------------------

void TwzCustomScene::RepaintWhole()
{
    AddUpdateRect({ 0, 0, static_cast<float>(m_width), static_cast<float>(m_height) });
}

void TwzCustomScene::EndUpdate()
{
    m_disableUpdate = false;
    RepaintWhole();
}

std::shared_ptr<ui2d::HostDesignMode> TwzCustomScene::MakeDesignMode()
{
    return ui2d::MakeSceneDesignMode ? ui2d::MakeSceneDesignMode(*this) : nullptr;
}

void TwzCustomScene::PopupDesignMenu()
{
    if (ui2d::HostDesignMode* design = GetDesignMode())
        design->PopupDesignMenu();
}

bool TwzCustomScene::DesignHitTest(const TwzPoint& point)
{
    ui2d::HostDesignMode* design = GetDesignMode();
    return design && design->HitTest(point);
}

int32_t TwzCustomScene::GetUpdateRectsCount() const
{
    return static_cast<int32_t>(m_drawing ? m_paintRects.size() : m_updateRects.size());
}

TwzRect TwzCustomScene::GetUpdateRect(int32_t index) const
{
    return (m_drawing ? m_paintRects : m_updateRects)[static_cast<size_t>(index)];
}

TwzPoint TwzCustomScene::LocalToScreen(const TwzPoint& point) const
{
    const platform::ui::Point p { static_cast<int32_t>(std::trunc(std::clamp(point.X, -1e7f, 1e7f))),
        static_cast<int32_t>(std::trunc(std::clamp(point.Y, -1e7f, 1e7f))) };
    const platform::ui::Point screen = m_host ? m_host->ClientToScreen(p) : p;
    return { static_cast<float>(screen.x), static_cast<float>(screen.y) };
}

void TwzCustomScene::CaptureChanged(bool held)
{
    if (m_host)
        m_host->SetCapture(held);
}

void TwzCustomScene::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    if (operation == rtl::opRemove && ForgetLinksTo(component) && m_host)
        m_host->SetCapture(false);
}

// ---- properties ---------------------------------------------------------------------------

void TwzCustomScene::FillChanged(rtl::TObject*)
{
    ObjectHost::FillChanged();
}

void TwzCustomScene::SetTransparency(bool value)
{
    if (value == m_transparency)
        return;
    m_transparency = value;
    AddUpdateRect({ 0, 0, 10000, 10000 });
}

// ---- streaming ----------------------------------------------------------------------------

void TwzCustomScene::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    StoredRoots(proc);
}

void TwzCustomScene::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    DefineDesignSettings(filer);
}

void TwzCustomScene::Loaded()
{
    Inherited::Loaded();
    m_defaultCursor = m_cursor;
    LoadedSettings();
}

// ---- window -------------------------------------------------------------------------------

bool TwzCustomScene::PresentsLayered() const
{
    return m_drawCall != nullptr && m_transparency;
}

void TwzCustomScene::UpdateActions()
{
    // The walk enters only what shows: a hidden object hides its subtree's controls too.
    std::vector<TwzControl*> controls;
    const auto collect = [&](const auto& self, TwzObject& object) -> void {
        if (TwzVisualObject* visual = object.AsVisual(); visual && !visual->GetVisible())
            return;
        if (TwzControl* control = object.AsControl(); control && control->GetAction())
            controls.emplace_back(control);
        for (TwzObject* child : object.Children())
            self(self, *child);
    };
    for (TwzObject* root : m_roots)
        collect(collect, *root);
    // An action's update handler may free controls further down the list.
    for (TwzControl* control : rtl::LiveSnapshot(controls))
        control->InitiateAction();
}

void TwzCustomScene::WindowCreated()
{
    m_windowAlive = true;
    if (platform::ui::Application* app = platform::ui::Application::TryCurrent(); app && m_idleUpdateKey == 0)
        m_idleUpdateKey = app->AddIdleUpdate([self = rtl::Watch<TwzCustomScene>(this)] {
            if (self) // an update run before this one may have freed the scene
                self->UpdateActions();
        });
    EnsureCanvas(m_width, m_height);
    if (m_canvas)
        ResizeCanvas();
    RefitRoot();
    const TwzRect whole { 0, 0, static_cast<float>(m_width), static_cast<float>(m_height) };
    // The per-pixel-alpha picture needs a screen that blends; without a compositor the scene
    // paints through its window like an opaque one.
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    if (m_transparency && !m_designTime && m_form && m_form->IsLayered() && app && app->CanLayerWindows()) {
        m_drawCall = std::make_unique<platform::ui::CoalescedCall>([this] { DrawSceneMessage(); });
        AddUpdateRect(whole);
        UpdateLayered();
        AddUpdateRect({ 0, 0, 65535, 65535 });
        return;
    }
    if (m_form && m_form->IsLayered())
        m_form->SetLayeredFill(m_fill->StoredSolidColor());
    AddUpdateRect(whole);
}

void TwzCustomScene::DestroyWnd()
{
    if (!m_windowAlive)
        return;
    m_windowAlive = false;
    m_drawCall.reset();
    m_updateRects.clear();
    m_windowDrag.End();
    scenebase::SceneDrags<TwzCustomScene>::Forget(*this);
}

void TwzCustomScene::HostResized(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    if (m_canvas && HandleAllocated())
        ResizeCanvas();
    RefitRoot();
    // A new buffer holds nothing yet: all of it is painted before it is shown.
    AddUpdateRect({ 0, 0, static_cast<float>(width), static_cast<float>(height) });
}
