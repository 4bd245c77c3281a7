#pragma once

#include "platform/ui/Types.h"

#include <cstdint>

// How a host hands the pointer and the focus to its objects: the same rules for the 3D scene,
// the 2D scene control and the object layer, which differ only in how they find the object
// under the pointer (a ray or a point) and in what a mouse event carries to it.
//
// `Host` answers:
//   using Object = ...;                       the visual object type
//   Object* ObjectUnderPointer();             under the last press or move point; may be null
//   Object* CapturedObject() const;           the links the host keeps (cleared when freed)
//   Object* HoveredObject() const;
//   Object* FocusedObject() const;
//   void LinkHovered(Object*);                points the link and its free notification
//   void LinkFocused(Object*);
//   void SendMouseMove(Object&, ShiftState);  in the object's own coordinates
//   void SendMouseUp(Object&, MouseButton, ShiftState);
//   static Object* VisualParentOf(Object&);   the wheel's way up
//
// Any handler may change the links or free objects (their teardown waits for the end of the
// event loop's call), so every step reads the links again.
namespace scenebase::routing {

enum class MoveRoute : uint8_t {
    Captured, // the captured object took the move
    Over, // the object under the pointer took it
    Nothing, // nothing is under the pointer
};

template <class Object> struct MoveResult {
    MoveRoute route;
    Object* object; // the object that took the move
};

/// A move: to the captured object, or to the object under the pointer, which becomes the
/// hovered one (the old one hears MouseLeave first, the new one MouseEnter); over nothing the
/// hovered object is let go.
template <class Host> MoveResult<typename Host::Object> RouteMove(Host& host, platform::ui::ShiftState shift)
{
    using Object = typename Host::Object;
    if (Object* captured = host.CapturedObject()) {
        host.SendMouseMove(*captured, shift);
        return { MoveRoute::Captured, captured };
    }
    Object* object = host.ObjectUnderPointer();
    if (!object) {
        if (Object* old = host.HoveredObject()) {
            host.LinkHovered(nullptr);
            old->MouseLeave();
        }
        return { MoveRoute::Nothing, nullptr };
    }
    if (object != host.HoveredObject()) {
        if (Object* old = host.HoveredObject())
            old->MouseLeave();
        host.LinkHovered(object);
        object->MouseEnter();
    }
    host.SendMouseMove(*object, shift);
    return { MoveRoute::Over, object };
}

/// A release goes to the captured object, else to the object where the last press or move
/// was, not where the release says.
template <class Host>
void RouteRelease(Host& host, platform::ui::MouseButton button, platform::ui::ShiftState shift)
{
    using Object = typename Host::Object;
    Object* target = host.CapturedObject();
    if (!target)
        target = host.ObjectUnderPointer();
    if (target)
        host.SendMouseUp(*target, button, shift);
}

/// The wheel goes to the captured object, else to the object under the pointer and up its
/// visual parents until one handles it. Holding the first holds its parents too.
template <class Host>
void RouteWheel(Host& host, platform::ui::ShiftState shift, int32_t wheelDelta, bool& handled)
{
    using Object = typename Host::Object;
    if (Object* captured = host.CapturedObject()) {
        captured->MouseWheel(shift, wheelDelta, handled);
        return;
    }
    for (Object* object = host.ObjectUnderPointer(); object; object = Host::VisualParentOf(*object)) {
        object->MouseWheel(shift, wheelDelta, handled);
        if (handled)
            break;
    }
}

/// The pointer left the host: the hovered object is let go.
template <class Host> void LeaveHovered(Host& host)
{
    if (auto* old = host.HoveredObject()) {
        host.LinkHovered(nullptr);
        old->MouseLeave();
    }
}

/// Moves the focus: the old object loses it (KillFocus), then the new one gains it
/// (EnterFocus) unless a handler moved the focus on meanwhile. False when `object` has it
/// already.
template <class Host> bool MoveFocusTo(Host& host, typename Host::Object* object)
{
    using Object = typename Host::Object;
    Object* previous = host.FocusedObject();
    if (object == previous)
        return false;
    host.LinkFocused(object);
    if (previous)
        previous->KillFocus();
    if (object && host.FocusedObject() == object)
        object->EnterFocus();
    return true;
}

/// An object takes the pointer through its host (`Object::GetScene()`, which answers
/// SetCaptured and GetCaptured): every move and the release come to it until it lets go.
template <class Object> void TakeCapture(Object& object)
{
    if (auto* host = object.GetScene())
        host->SetCaptured(&object);
}

/// An object lets the pointer go, only when it holds it: another object's capture stays.
template <class Object> void LetCaptureGo(Object& object)
{
    auto* host = object.GetScene();
    if (host && host->GetCaptured() == &object)
        host->SetCaptured(nullptr);
}

/// The steps of an object's own input hooks that the 2D and the 3D object share.
///
/// `Object` answers, privately with this class as its friend:
///   bool IsFreed() const;
///   bool GetAutoCapture() const;
///   void Capture();
///   void ContextMenu(point);                         at the screen point FinishPress is given
///   void DblClick();
///   void SetPressed(bool);
///   void SetDoubleClicked(bool);
///   void SetIsDragOver(bool);
///   void ShowStateChange(const std::string& trigger);   repaints and sends the trigger
template <class Object> struct ObjectInput {
    /// A press after the object's handler heard of it: a freed object does nothing more; the
    /// right button opens the context menu at `screenPoint()`; any other takes the capture when
    /// the object captures on a press, and a double click raises DblClick while a single left
    /// press arms the click of its release.
    template <class ScreenPoint>
    static void FinishPress(
        Object& object, platform::ui::MouseButton button, bool doubleClick, const ScreenPoint& screenPoint)
    {
        if (object.IsFreed())
            return;
        if (button == platform::ui::MouseButton::Right) {
            object.ContextMenu(screenPoint());
            return;
        }
        if (object.GetAutoCapture())
            object.Capture();
        if (doubleClick) {
            // The release that ends a double click raises no click.
            object.SetDoubleClicked(true);
            object.DblClick();
        } else if (button == platform::ui::MouseButton::Left) {
            object.SetPressed(true);
        }
    }

    /// A drag entering the object sets its drag-over state, a drop on it or the drag leaving
    /// clears it, and the object shows the new state (a repaint and its "IsDragOver" trigger)
    /// before its handler hears of the drag, so the handler reads the state the object shows.
    template <class Handler, class... Args>
    static void ChangeDragOver(Object& object, bool over, const Handler& handler, const Args&... args)
    {
        object.SetIsDragOver(over);
        object.ShowStateChange("IsDragOver");
        handler(&object, args...);
    }
};

/// A key goes to the focused object.
template <class Host>
void KeyDownToFocused(Host& host, uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift)
{
    if (auto* focused = host.FocusedObject())
        focused->KeyDown(key, keyChar, shift);
}

template <class Host>
void KeyUpToFocused(Host& host, uint16_t& key, char16_t& keyChar, platform::ui::ShiftState shift)
{
    if (auto* focused = host.FocusedObject())
        focused->KeyUp(key, keyChar, shift);
}

} // namespace scenebase::routing
