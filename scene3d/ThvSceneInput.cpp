// The scene control's input: picking, mouse routing with hover and capture, the wheel, keys
// and typed characters, the Tab walk of the focus, hints, and moving or resizing the owner
// form with the mouse.
//
// Every handler of an object may change the tree, the capture or the focus, or free the
// object or the scene. Whatever they free is torn down only when the event loop's call
// returns (the window layer holds the scene for it), so the routing runs on without checks;
// it re-reads the scene's state after each call.

#include "scene3d/ThvScene.h"

#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvSceneDesign.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/LiveSnapshot.h"
#include "platform/ui/Window.h"
#include "scenebase/PointerRouting.h"

#include <cmath>
#include <vector>

using platform::ui::MouseButton;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;

namespace {

constexpr float kFarAway = 65535;

bool IsDesignObject(const ThvObject* object)
{
    return object->GetTag() == scene3d::kDesignObjectTag;
}

} // namespace

ThvVisualObject* ThvScene::VisualParentOf(ThvVisualObject& object)
{
    ThvObject* parent = object.GetParent();
    return parent ? parent->AsVisual() : nullptr;
}

// ---- picking ------------------------------------------------------------------------------

ThvVisualObject* ThvScene::ObjectAtPoint(float x, float y)
{
    if (!m_canvas)
        return nullptr;
    const bool design = IsDesigning();
    for (size_t i = m_objects.size(); i-- > 0;) {
        auto* root = m_objects[i]->AsVisual();
        if (!root)
            break;
        if (IsDesignObject(root) || (!root->GetVisible() && !design) || (root->GetLocked() && design))
            continue;
        // Screen-projected objects (the GUI layers) win over 3D objects nearer to the camera.
        float distance = kFarAway;
        if (ThvVisualObject* hit = root->ObjectAtPoint(hvProjectionScreen, distance, x, y))
            return hit;
        ThvVisualObject* rootObject = GetRoot();
        distance = kFarAway;
        ThvVisualObject* hit = root->ObjectAtPoint(hvProjectionCamera, distance, x, y);
        if (hit && hit != rootObject)
            return hit;
        // Empty space belongs to the root object, which is how the application hears of the
        // mouse over the empty view.
        if (!design && !m_allowDrag && rootObject && rootObject->GetHitTest())
            return rootObject;
    }
    return nullptr;
}

void ThvScene::ConvertPointer(
    ThvVisualObject* object, float& x, float& y, ThvVector& rayPos, ThvVector& rayDir)
{
    const ThvPoint local = object->AbsoluteToLocal({ m_mousePos.X, m_mousePos.Y, 0 });
    x = local.X;
    y = local.Y;
    ThvVector pos {};
    ThvVector dir {};
    if (m_canvas)
        m_canvas->Pick(object->GetProjection(), m_mousePos.X, m_mousePos.Y, pos, dir);
    rayPos = object->AbsoluteToLocalVector(pos);
    rayDir = object->AbsoluteToLocalVector(dir);
}

void ThvScene::SendMouseMove(ThvVisualObject& object, ShiftState shift)
{
    float lx = 0, ly = 0;
    ThvVector rayPos {}, rayDir {};
    ConvertPointer(&object, lx, ly, rayPos, rayDir);
    object.MouseMove(shift, lx, ly, 0, 0, rayPos, rayDir);
}

void ThvScene::SendMouseUp(ThvVisualObject& object, MouseButton button, ShiftState shift)
{
    float lx = 0, ly = 0;
    ThvVector rayPos {}, rayDir {};
    ConvertPointer(&object, lx, ly, rayPos, rayDir);
    object.MouseUp(button, shift, lx, ly, rayPos, rayDir);
}

// ---- mouse --------------------------------------------------------------------------------

void ThvScene::MouseDown(MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    OnMouseDown(this, button, shift, x, y);
    if (!m_canvas)
        return;
    if (!IsDesigning() && m_host)
        m_host->SetFocus();
    m_mousePos = { static_cast<float>(x), static_cast<float>(y), 0 };
    m_snappedPos = { SnapToGrid(static_cast<float>(x)), SnapToGrid(static_cast<float>(y)), 0 };
    m_lastPos = m_snappedPos;
    if (IsDesigning()) {
        if (scene3d::DesignMode* design = GetDesignMode())
            design->MouseDown(button, shift);
        return;
    }

    if (ThvVisualObject* object = ObjectAtPoint(m_mousePos.X, m_mousePos.Y)) {
        float lx = 0, ly = 0;
        ThvVector rayPos {}, rayDir {};
        ConvertPointer(object, lx, ly, rayPos, rayDir);
        object->MouseDown(button, shift, lx, ly, rayPos, rayDir);
    } else if (m_allowDrag && button == MouseButton::Left) {
        BeginWindowDrag();
    }
}

void ThvScene::MouseMove(ShiftState shift, int32_t x, int32_t y)
{
    OnMouseMove(this, shift, x, y);
    if (!m_canvas)
        return;
    int32_t cursor = m_savedCursor;

    if (TrackFormDrag(x, y)) {
        if (GetWindowResizing())
            m_mousePos = { static_cast<float>(x), static_cast<float>(y), 0 };
        return;
    }

    m_snappedPos = { SnapToGrid(static_cast<float>(x)), SnapToGrid(static_cast<float>(y)), 0 };
    m_mousePos = { static_cast<float>(x), static_cast<float>(y), 0 };
    if (IsDesigning()) {
        if (scene3d::DesignMode* design = GetDesignMode())
            design->MouseMove(shift);
    } else if (const auto moved = scenebase::routing::RouteMove(*this, shift);
               moved.route == scenebase::routing::MoveRoute::Over) {
        cursor = moved.object->GetCursor();
    }
    m_lastPos = m_snappedPos;
    if (m_host)
        m_host->SetCursor(cursor);
}

void ThvScene::MouseUp(MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    OnMouseUp(this, button, shift, x, y);
    if (!m_canvas)
        return;
    EndFormDrag(m_captured != nullptr);
    if (IsDesigning()) {
        if (scene3d::DesignMode* design = GetDesignMode())
            design->MouseUp(button, shift);
        return;
    }

    scenebase::routing::RouteRelease(*this, button, shift);
}

bool ThvScene::DoMouseWheel(ShiftState shift, int32_t wheelDelta, platform::ui::Point mousePos)
{
    bool handled = false;
    OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (IsDesigning()) {
        if (scene3d::DesignMode* design = GetDesignMode())
            design->MouseWheel(wheelDelta);
        return true;
    }

    scenebase::routing::RouteWheel(*this, shift, wheelDelta, handled);
    return handled;
}

void ThvScene::CMMouseLeave()
{
    scenebase::routing::LeaveHovered(*this);
}

void ThvScene::CaptureLost()
{
    // Another grab took the pointer (a popup menu opened on the press keeps the release): the
    // drags of the scene and of the capturing object end here.
    m_windowDrag.End();
    if (m_captured)
        Relink(m_captured, static_cast<ThvVisualObject*>(nullptr));
}

// ---- keys ---------------------------------------------------------------------------------

void ThvScene::DispatchKeyDown(uint16_t& key, char16_t& keyChar, ShiftState shift)
{
    if (key == platform::ui::vk::kTab && GetRoot()) {
        key = 0;
        MoveFocus(shift.Has(ShiftFlag::Shift));
        return;
    }
    scenebase::routing::KeyDownToFocused(*this, key, keyChar, shift);
}

void ThvScene::DispatchKeyUp(uint16_t& key, char16_t& keyChar, ShiftState shift)
{
    if (IsDesigning() && key == platform::ui::vk::kDelete) {
        if (scene3d::DesignMode* design = GetDesignMode())
            design->KeyUp(key);
        return;
    }
    scenebase::routing::KeyUpToFocused(*this, key, keyChar, shift);
}

// ---- focus walk ---------------------------------------------------------------------------

void ThvScene::MoveFocus(bool backwards)
{
    ThvVisualObject* root = GetRoot();
    if (!root)
        return;
    std::vector<rtl::TObject*> list;
    root->AddVisibleToList(list);
    const int count = static_cast<int>(list.size());
    if (count == 0)
        return;

    // The object layers live among the entries; they answer for the 2D objects they host.
    std::vector<scene3d::IObjectLayer*> layers;
    for (rtl::TObject* entry : list) {
        if (auto* layer = dynamic_cast<scene3d::IObjectLayer*>(entry))
            layers.push_back(layer);
    }

    rtl::TObject* current = m_focused;
    if (auto* layer = dynamic_cast<scene3d::IObjectLayer*>(m_focused))
        current = layer->GetFocused();
    int c = -1;
    for (int i = 0; current && i < count; ++i) {
        if (list[static_cast<size_t>(i)] == current) {
            c = i;
            break;
        }
    }

    // Tab goes from the entry after the current one to the end, then wraps around from the
    // first; Shift+Tab the other way. Without a current entry the whole list is searched.
    std::vector<rtl::TObject*> order;
    order.reserve(list.size());
    for (int step = 1; step <= count; ++step) {
        int i = 0;
        if (c < 0)
            i = backwards ? count - step : step - 1;
        else
            i = ((backwards ? c - step : c + step) % count + count) % count;
        order.push_back(list[static_cast<size_t>(i)]);
    }

    // Focusing an entry runs handlers that may free others, or move the focus elsewhere: the
    // walk goes on over those still there.
    const auto component = [](rtl::TObject* entry) { return dynamic_cast<rtl::TComponent*>(entry); };
    for (rtl::TComponent* entry : rtl::LiveSnapshot<rtl::TComponent>(order, component)) {
        if (auto* visual = dynamic_cast<ThvVisualObject*>(entry)) {
            if (!visual->GetVisible() || !visual->GetCanFocused() || visual == m_focused
                || IsDesignObject(visual))
                continue;
            visual->SetFocus();
            return;
        }
        for (scene3d::IObjectLayer* layer : layers) {
            if (layer->FocusEntry(entry))
                return;
        }
    }
}

// ---- hints --------------------------------------------------------------------------------

std::optional<platform::ui::HintInfo> ThvScene::CMHintShow(platform::ui::Point p)
{
    ThvVisualObject* object = ObjectAtPoint(static_cast<float>(p.x), static_cast<float>(p.y));
    if (!object || !object->GetShowHint())
        return std::nullopt;
    // Unless the object answers itself, the hint is its own, asked for again once the pointer
    // leaves the 20 x 20 square around it.
    ThvHintInfo info { p, { p.x - 10, p.y - 10, p.x + 10, p.y + 10 }, object->GetHint() };
    if (!object->HintShow(info)) {
        info.HintStr = object->GetHint();
        info.CursorRect = { p.x - 10, p.y - 10, p.x + 10, p.y + 10 };
    }
    if (info.HintStr.empty())
        return std::nullopt;
    return platform::ui::HintInfo { info.HintStr, info.CursorRect };
}

// ---- moving and resizing the owner form ---------------------------------------------------

void ThvScene::BeginWindowDrag()
{
    BeginFormDrag(platform::ui::WindowDrag::Mode::Move, static_cast<int32_t>(m_lastPos.X),
        static_cast<int32_t>(m_lastPos.Y));
}

void ThvScene::BeginWindowResize()
{
    BeginFormDrag(platform::ui::WindowDrag::Mode::Resize, static_cast<int32_t>(m_mousePos.X),
        static_cast<int32_t>(m_mousePos.Y));
}
