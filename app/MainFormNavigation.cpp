// Camera navigation, the about panel, the picture strip and the web links of the main window.

#include "app/MainForm.h"

#include "controls/TwzButtons.h"
#include "graphics/Easing.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCustomLayer.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"
#include "ui2d/IwzScene.h"
#include "ui2d/TwzLang.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/ui/Input.h"
#include "platform/ui/Shell.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

// No web address is configured for this build: the about panel shows the lines as plain text.
const std::string kSiteAddressRu;
const std::string kSiteAddress;
const std::string kCreditAddress;

// The orbit drag starts only in the central area of the view, away from the panels.
constexpr float kOrbitSideMargin = 200;
constexpr float kOrbitTopMargin = 100;

} // namespace

float TfrmMain::ViewWidth() const
{
    return hvScene1 ? static_cast<float>(hvScene1->GetWidth()) : static_cast<float>(GetClientWidth());
}

float TfrmMain::ViewHeight() const
{
    return hvScene1 ? static_cast<float>(hvScene1->GetHeight()) : static_cast<float>(GetClientHeight());
}

// ---- orbit and zoom -----------------------------------------------------------------------------

void TfrmMain::FitStartView()
{
    FlushFrameUpdate();
    if (!Camera1 || !Preview)
        return;
    float width = ViewWidth();
    float height = ViewHeight();
    if (width <= 0 || height <= 0) {
        // The scene takes the client area once the window exists.
        width = static_cast<float>(GetClientWidth());
        height = static_cast<float>(GetClientHeight());
    }
    if (width <= 0 || height <= 0)
        return;
    // The camera looks at the box's centre through a quarter turn of view (vertically); the
    // box stays centred, so the bars at the top and bottom take from both halves the taller
    // of the two.
    float covered = 0;
    for (ThvVisualObject* bar : { ToolBar, Inspector })
        if (bar && bar->GetVisible())
            covered = std::max(covered, bar->GetHeight());
    const float halfView = std::tan(std::numbers::pi_v<float> / 8);
    const float clearHeight = std::max(height / 2 - covered, height / 4) / (height / 2);
    constexpr float kMargin = 1.08f;
    const float forWidth = Preview->GetWidth() / 2 / (halfView * width / height);
    const float forHeight = Preview->GetHeight() / 2 / (halfView * clearHeight);
    const float needed = kMargin * std::max(forWidth, forHeight) + Preview->GetDepth() / 2;
    ThvPosition* position = Camera1->GetPosition();
    if (std::isfinite(needed) && needed > -position->GetY())
        position->SetY(-needed);
}

void TfrmMain::Root1MouseDown(
    rtl::TObject*, TMouseButton button, TShiftState, float x, float y, const ThvVector&, const ThvVector&)
{
    // While the about panel shows, it keeps the keyboard.
    if (hvScene1 && !(AboutLayout && AboutLayout->GetVisible()))
        hvScene1->SetFocused(nullptr);
    m_lastMousePos = { x, y, 0 };
    if (button == TMouseButton::Left && x > kOrbitSideMargin && y > kOrbitTopMargin
        && x < ViewWidth() - kOrbitSideMargin)
        m_orbiting = true;
}

void TfrmMain::Root1MouseMove(
    rtl::TObject*, TShiftState, float x, float y, const ThvVector&, const ThvVector&)
{
    if (!m_orbiting)
        return;
    if (CameraZ)
        CameraZ->GetRotateAngle()->SetZ(CameraZ->GetRotateAngle()->GetZ() + (x - m_lastMousePos.X));
    if (CameraX)
        CameraX->GetRotateAngle()->SetX(CameraX->GetRotateAngle()->GetX() + (y - m_lastMousePos.Y));
    m_lastMousePos = { x, y, 0 };
}

void TfrmMain::Root1MouseUp(
    rtl::TObject*, TMouseButton, TShiftState, float, float, const ThvVector&, const ThvVector&)
{
    m_orbiting = false;
}

void TfrmMain::Root1MouseWheel(rtl::TObject*, TShiftState, int32_t wheelDelta, const ThvPoint&, bool& handled)
{
    if (Camera1) {
        ThvPosition* position = Camera1->GetPosition();
        position->SetY(position->GetY() + static_cast<float>(wheelDelta) / 30 * 0.1f);
    }
    handled = true;
}

void TfrmMain::btnResetCameraClick(rtl::TObject*)
{
    if (CameraZ)
        CameraZ->GetRotateAngle()->SetZ(0);
    if (CameraX)
        CameraX->GetRotateAngle()->SetX(0);
}

// ---- keyboard focus -----------------------------------------------------------------------------

TfrmMain::KeptFocus TfrmMain::CurrentFocus() const
{
    KeptFocus focus;
    focus.object = hvScene1 ? hvScene1->GetFocused() : nullptr;
    if (auto* layer = dynamic_cast<scene3d::IObjectLayer*>(focus.object.Get()))
        focus.inner = dynamic_cast<TwzVisualObject*>(layer->GetFocused());
    return focus;
}

void TfrmMain::RestoreFocus(const KeptFocus& focus)
{
    if (!hvScene1)
        return;
    ThvVisualObject* object = focus.object.Get();
    if (object && object->GetVisible()) {
        if (TwzVisualObject* inner = focus.inner.Get()) {
            if (inner->GetAbsoluteVisible()) {
                inner->FocusObject();
                return;
            }
        } else {
            object->SetFocus();
            return;
        }
    }
    hvScene1->SetFocused(nullptr);
}

// ---- about panel --------------------------------------------------------------------------------

namespace {

// The panels behind the about panel: faded while it shows, and kept from the keyboard.
void KeepFromKeyboard(std::initializer_list<ThvVisualObject*> panels, bool kept)
{
    for (ThvVisualObject* panel : panels)
        if (panel)
            panel->SetCanFocused(!kept);
}

/// Where the about panel grows from and shrinks to: the window's right end of the tool bar's
/// lower edge, in the layout's coordinates (its centre is the window's).
ThvPoint AboutCorner(float viewWidth, float viewHeight, float toolBarHeight)
{
    return { viewWidth / 2, toolBarHeight - viewHeight / 2, 0 };
}

} // namespace

void TfrmMain::AboutLayoutMouseWheel(rtl::TObject*, TShiftState, int32_t, const ThvPoint&, bool& handled)
{
    // The layout lies over the whole window while the panel is up: a press or a drop lands on
    // it and goes no further, and so does the wheel, which would otherwise go on up to the
    // view's root and zoom the view behind the panel.
    handled = true;
}

void TfrmMain::btnAboutClick(rtl::TObject*)
{
    // Nothing behind the layout reaches here while the panel is up; a call meanwhile has
    // nothing to start.
    if (AboutLayout && AboutLayout->GetVisible())
        return;
    // The panel holds the keyboard from now until it has gone, and then gives it back.
    m_focusBeforeAbout = CurrentFocus();
    KeepFromKeyboard({ ToolBar, Inspector, ImageLayout }, true);
    if (hvScene1)
        hvScene1->SetFocused(nullptr);
    const float toolBarHeight = ToolBar ? ToolBar->GetHeight() : 0;
    if (AboutLayout) {
        // The layout, not the panel, is what lies over the window: it covers the whole window
        // from this click until the panel has gone, whatever size the panel has grown to, so
        // that a press, a drop or the wheel while the panels fade and the panel grows lands on
        // it as it does once the panel shows.
        AboutLayout->SetVisible(true);
        if (GUIObjectLayer1) {
            GUIObjectLayer1->GetScale()->SetPoint({ 0.01f, 0.01f, 1 });
            GUIObjectLayer1->GetPosition()->SetPoint(AboutCorner(ViewWidth(), ViewHeight(), toolBarHeight));
        }
        // Its OK button takes Enter and Space.
        if (auto* ok = dynamic_cast<TwzVisualObject*>(FindComponent("Button1")))
            ok->FocusObject();
    }
    if (ImageLayout && ImageLayout->GetVisible())
        ImageLayout->AnimateFloat("Opacity", 0.7f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    if (ToolBar)
        ToolBar->AnimateFloat("Opacity", 0.7f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    if (Inspector)
        Inspector->AnimateFloatWait("Opacity", 0.7f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    // The wait ran the loop: Escape or Enter may have sent the panel away meanwhile.
    if (!AboutLayout || !AboutLayout->GetVisible() || m_aboutLeaving || !GUIObjectLayer1)
        return;
    GUIObjectLayer1->AnimateFloat("Scale.X", 1, 0.5f, wzAnimationIn, wzInterpolationLinear);
    GUIObjectLayer1->AnimateFloat("Scale.Y", 1, 0.5f, wzAnimationIn, wzInterpolationLinear);
    GUIObjectLayer1->AnimateFloat("Position.X", 0, 0.5f, wzAnimationOut, wzInterpolationBack);
    GUIObjectLayer1->AnimateFloatWait("Position.Y", 0, 0.5f, wzAnimationOut, wzInterpolationBack);
}

void TfrmMain::Button1Click(rtl::TObject*)
{
    // A second Enter or Escape while the panel shrinks away has nothing more to end.
    if (m_aboutLeaving)
        return;
    m_aboutLeaving = true;
    if (GUIObjectLayer1 && AboutLayout && AboutLayout->GetVisible()) {
        const ThvPoint corner = AboutCorner(ViewWidth(), ViewHeight(), ToolBar ? ToolBar->GetHeight() : 0);
        GUIObjectLayer1->AnimateFloat("Scale.X", 0.01f, 0.5f, wzAnimationIn, wzInterpolationLinear);
        GUIObjectLayer1->AnimateFloat("Scale.Y", 0.01f, 0.5f, wzAnimationIn, wzInterpolationLinear);
        GUIObjectLayer1->AnimateFloat("Position.X", corner.X, 0.5f, wzAnimationIn, wzInterpolationBack);
        GUIObjectLayer1->AnimateFloatWait("Position.Y", corner.Y, 0.5f, wzAnimationIn, wzInterpolationBack);
    }
    // Only now, with the panel gone, does the window take input again.
    if (AboutLayout)
        AboutLayout->SetVisible(false);
    m_aboutLeaving = false;
    KeepFromKeyboard({ ToolBar, Inspector, ImageLayout }, false);
    RestoreFocus(m_focusBeforeAbout);
    m_focusBeforeAbout = {};
    // The tool bar and the inspector come back whether or not the strip is shown.
    if (ImageLayout && ImageLayout->GetVisible())
        ImageLayout->AnimateFloat("Opacity", 0.98f, 0.2f, wzAnimationIn, wzInterpolationLinear);
    if (ToolBar)
        ToolBar->AnimateFloat("Opacity", 1, 0.2f, wzAnimationIn, wzInterpolationLinear);
    if (Inspector)
        Inspector->AnimateFloatWait("Opacity", 0.98f, 0.2f, wzAnimationIn, wzInterpolationLinear);
}

// ---- picture strip ------------------------------------------------------------------------------

void TfrmMain::btnImageListClick(rtl::TObject*)
{
    if (!ImageLayout || !btnImageList)
        return;
    const float toolBarHeight = ToolBar ? ToolBar->GetHeight() : 0;
    const float height = ImageLayout->GetHeight();
    auto* layer = dynamic_cast<ThvCustomLayer*>(ImageLayout);
    if (btnImageList->GetIsPressed()) {
        ImageLayout->SetWidth(ViewWidth());
        ImageLayout->GetPosition()->SetY(toolBarHeight - height / 2);
        ImageLayout->GetPosition()->SetX(ViewWidth() / 2);
        ImageLayout->SetVisible(true);
        rtl::Watch<ThvVisualObject> strip(ImageLayout);
        ImageLayout->AnimateFloatWait(
            "Position.Y", height / 2 + toolBarHeight, 0.5f, wzAnimationIn, wzInterpolationLinear);
        // The wait ran the loop, whose teardown may have taken the strip.
        if (strip && layer)
            layer->SetLayerAlign(hvLayerTop);
    } else {
        if (layer)
            layer->SetLayerAlign(hvLayerNone);
        rtl::Watch<ThvVisualObject> strip(ImageLayout);
        ImageLayout->AnimateFloatWait(
            "Position.Y", toolBarHeight - height / 2, 0.5f, wzAnimationIn, wzInterpolationLinear);
        // The wait ran the loop, whose teardown may have taken the strip.
        if (strip)
            strip->SetVisible(false);
    }
}

// ---- web links ----------------------------------------------------------------------------------

const std::string& TfrmMain::SiteAddress() const
{
    const bool russian = wzLang1 && wzLang1->GetLang() == "ru";
    return russian ? kSiteAddressRu : kSiteAddress;
}

void TfrmMain::ShowLinks()
{
    // A line without an address is plain text: a hand cursor over it and a click that does
    // nothing would promise a link that is not there.
    auto link = [this](const char* name, const std::string& address) {
        auto* line = dynamic_cast<TwzVisualObject*>(FindComponent(name));
        if (!line)
            return;
        const bool live = !address.empty();
        line->SetCursor(live ? platform::ui::cursor::kHandPoint : platform::ui::cursor::kDefault);
        line->SetHitTest(live);
    };
    link("labelWebSite", SiteAddress());
    link("Label17", kCreditAddress);
}

void TfrmMain::HowtoUseHelp1Click(rtl::TObject*)
{
    if (!SiteAddress().empty())
        platform::ui::OpenUrl(SiteAddress(), GetWindow());
}

void TfrmMain::Label17Click(rtl::TObject*)
{
    if (!kCreditAddress.empty())
        platform::ui::OpenUrl(kCreditAddress, GetWindow());
}
