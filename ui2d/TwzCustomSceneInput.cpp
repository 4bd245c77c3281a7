// The 2D scene control's input: the object under the mouse, mouse routing with hover and
// capture, the wheel, keys and typed characters, dialog keys, Esc closing the modal form, the
// Tab walk of the focus, hints, and moving or resizing the form with the mouse.
//
// Every handler of an object may change the tree, the capture or the focus, or free the
// object or the scene. Whatever they free is torn down only when the event loop's call
// returns (the window layer holds the scene for it), so the routing runs on without checks;
// it re-reads the scene's state after each call.

#include "ui2d/TwzCustomScene.h"

#include "platform/rtl/ScopedAssign.h"
#include "platform/ui/Input.h"
#include "platform/ui/Window.h"
#include "scenebase/PointerRouting.h"
#include "ui2d/HostDesignMode.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

#include <cmath>
#include <vector>

using platform::ui::MouseButton;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;
namespace vk = platform::ui::vk;

namespace {

// The diagonal size cursor (north-west to south-east).
constexpr int32_t kSizeCursor = -8;

// The keys the root sees before the focused object, and may take: the dialog's buttons, and
// the keys a dialog moves through its lists and values with.
constexpr uint16_t kDialogKeys[] = { vk::kEscape, vk::kReturn, vk::kLeft, vk::kRight, vk::kUp, vk::kDown,
    vk::kHome, vk::kEnd, vk::kAdd, vk::kSubtract };

TwzVisualObject* Visual(TwzObject* object)
{
    return object ? object->AsVisual() : nullptr;
}

} // namespace

// ---- mouse --------------------------------------------------------------------------------

// A press's handlers may let messages through (a change handler that renders, say), and the
// release, moves or the next press may come in then. They wait until the press is handled, so
// every object sees its press before its release: a release handled first would leave the
// press holding the mouse and its drag running with no button down.

bool TwzCustomScene::HoldDuringPress(
    HeldMouse::Kind kind, MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    if (!m_handlingPress)
        return false;
    m_heldMouse.push_back({ kind, button, shift, x, y });
    return true;
}

void TwzCustomScene::MouseDown(MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    if (HoldDuringPress(HeldMouse::Kind::Down, button, shift, x, y))
        return;
    {
        rtl::ScopedAssign handling(this, m_handlingPress, true);
        PressObject(button, shift, x, y);
    }
    // What came in meanwhile, in order; a held press holds what follows it again.
    while (!m_heldMouse.empty() && !m_handlingPress) {
        const HeldMouse held = m_heldMouse.front();
        m_heldMouse.erase(m_heldMouse.begin());
        switch (held.kind) {
        case HeldMouse::Kind::Down:
            MouseDown(held.button, held.shift, held.x, held.y);
            break;
        case HeldMouse::Kind::Move:
            MouseMove(held.shift, held.x, held.y);
            break;
        case HeldMouse::Kind::Up:
            MouseUp(held.button, held.shift, held.x, held.y);
            break;
        }
    }
}

void TwzCustomScene::PressObject(MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    if (!m_designTime && m_host)
        m_host->SetFocus();
    RoutePress(button, shift, static_cast<float>(x), static_cast<float>(y));
}

void TwzCustomScene::MouseMove(ShiftState shift, int32_t x, int32_t y)
{
    if (HoldDuringPress(HeldMouse::Kind::Move, MouseButton::Left, shift, x, y))
        return;
    if (TrackFormDrag(x, y)) {
        if (GetWindowResizing()) {
            if (m_host)
                m_host->SetCursor(kSizeCursor);
            m_mousePos = { static_cast<float>(x), static_cast<float>(y) };
        }
        return;
    }
    const auto moved = RouteMove(shift, static_cast<float>(x), static_cast<float>(y));
    if (!moved || moved->route == scenebase::routing::MoveRoute::Captured)
        return;
    int32_t cursor = m_defaultCursor;
    if (TwzVisualObject* object = moved->object)
        cursor = dynamic_cast<const IwzSizeGrip*>(object) ? kSizeCursor : object->GetCursor();
    if (m_host)
        m_host->SetCursor(cursor);
}

void TwzCustomScene::MouseUp(MouseButton button, ShiftState shift, int32_t x, int32_t y)
{
    if (HoldDuringPress(HeldMouse::Kind::Up, button, shift, x, y))
        return;
    EndFormDrag(GetCaptured() != nullptr);
    RouteRelease(button, shift, static_cast<float>(x), static_cast<float>(y));
}

bool TwzCustomScene::DoMouseWheel(ShiftState shift, int32_t wheelDelta, platform::ui::Point)
{
    bool handled = false;
    RouteWheel(shift, wheelDelta, handled);
    return handled;
}

void TwzCustomScene::CMMouseLeave()
{
    LeaveHovered();
}

void TwzCustomScene::CaptureLost()
{
    // Another grab took the pointer (a popup menu opened on the press keeps the release).
    m_windowDrag.End();
    ForgetCaptured();
}

// ---- keys ---------------------------------------------------------------------------------

void TwzCustomScene::DispatchKeyDown(uint16_t& key, char16_t& keyChar, ShiftState shift)
{
    RouteDialogKey(key, shift, kDialogKeys);
    if (key == vk::kEscape) {
        key = 0;
        CloseModalForm();
        return;
    }
    if (key == vk::kTab && GetRoot()) {
        key = 0;
        MoveFocus(shift.Has(ShiftFlag::Shift));
        return;
    }
    RouteKeyDown(key, keyChar, shift);
}

void TwzCustomScene::DispatchKeyUp(uint16_t& key, char16_t& keyChar, ShiftState shift)
{
    RouteKeyUp(key, keyChar, shift);
}

void TwzCustomScene::CloseModalForm()
{
    if (m_form)
        m_form->SetModalResult(platform::ui::kModalCancel);
}

// ---- the Tab walk -------------------------------------------------------------------------

void TwzCustomScene::MoveFocus(bool backwards)
{
    TwzVisualObject* root = Visual(GetRoot());
    if (!root)
        return;
    std::vector<TwzVisualObject*> list;
    root->GetTabOrderList(list, true);
    const int count = static_cast<int>(list.size());
    if (count == 0)
        return;
    int focusedIndex = -1;
    for (int i = 0; GetFocused() && i < count; ++i) {
        if (static_cast<TwzObject*>(list[static_cast<size_t>(i)]) == GetFocused()) {
            focusedIndex = i;
            break;
        }
    }
    // Only the entry focused runs handlers, and the walk ends with it.
    const auto tryEntry = [&](int i) {
        TwzVisualObject* entry = list[static_cast<size_t>(i)];
        if (!entry->GetCanFocused() || !entry->GetAbsoluteVisible() || !entry->GetAbsoluteEnabled())
            return false;
        entry->FocusObject();
        return true;
    };
    // A list of one or two entries moves the focus too: from the first, Tab goes to the
    // second and Shift+Tab wraps to the last.
    if (!backwards) {
        const int k = focusedIndex + 1;
        for (int i = k; i < count; ++i)
            if (tryEntry(i))
                return;
        for (int i = 0; i < k && i < count; ++i)
            if (tryEntry(i))
                return;
    } else {
        const int k = focusedIndex < 0 ? count - 1 : focusedIndex - 1;
        for (int i = k; i >= 0; --i)
            if (tryEntry(i))
                return;
        for (int i = count - 1; i > k && i >= 0; --i)
            if (tryEntry(i))
                return;
    }
}

// ---- hints --------------------------------------------------------------------------------

std::optional<platform::ui::HintInfo> TwzCustomScene::CMHintShow(platform::ui::Point p)
{
    TwzVisualObject* object = ObjectAtScenePoint({ static_cast<float>(p.x), static_cast<float>(p.y) });
    if (!object || !object->GetShowHint() || object->GetHint().empty())
        return std::nullopt;
    const TwzRect r = object->GetAbsoluteRect();
    const auto whole
        = [](float v) { return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1e7f, 1e7f))); };
    return platform::ui::HintInfo { object->GetHint(),
        { whole(r.Left), whole(r.Top), whole(r.Right), whole(r.Bottom) } };
}

// ---- moving and resizing the form ---------------------------------------------------------

void TwzCustomScene::BeginWindowDrag()
{
    BeginFormDrag(platform::ui::WindowDrag::Mode::Move, static_cast<int32_t>(m_mousePos.X),
        static_cast<int32_t>(m_mousePos.Y));
}

void TwzCustomScene::BeginWindowResize()
{
    BeginFormDrag(platform::ui::WindowDrag::Mode::Resize, static_cast<int32_t>(m_mousePos.X),
        static_cast<int32_t>(m_mousePos.Y));
}
