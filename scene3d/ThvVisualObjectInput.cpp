// The input hooks the scene calls on a visual object: mouse, wheel, keys, focus, capture,
// context menu, drag and drop and hints.
//
// Handlers may free the object: every hook raises its event last, or checks a watch on itself
// before touching its members again.

#include "scene3d/ThvVisualObject.h"

#include "platform/ui/PopupMenuComponent.h"
#include "scene3d/ThvScene.h"
#include "scenebase/PointerRouting.h"

#include "platform/rtl/Numbers.h"

#include <cmath>

namespace {
using Input = scenebase::routing::ObjectInput<ThvVisualObject>;
} // namespace

// DesignSelect and DesignClick do nothing here.
void ThvVisualObject::DesignSelect() { }

void ThvVisualObject::DesignClick() { }

// In automatic drag mode a press inside a scene only starts the scene's drag and returns, so no
// focus change, no OnMouseDown and no press handling follow.
void ThvVisualObject::MouseDown(TMouseButton button, TShiftState shift, float x, float y,
    const ThvVector& rayPos, const ThvVector& rayDir)
{
    ThvScene* scene = GetScene();
    if (m_dragMode == hvDragAutomatic && scene) {
        scene->BeginAutoDrag(this);
        return;
    }
    const bool doubleClick = shift.Has(platform::ui::ShiftFlag::Double);
    if (doubleClick && InDesignMode())
        scene->SetDesignDblClickObject(this);
    // Focus is taken on press only outside design mode, by a focusable object that neither it nor
    // the scene counts as focused, and only if TakesFocusOnPress agrees.
    if (!InDesignMode() && m_canFocused && !m_isFocused && (!scene || scene->GetFocused() != this)
        && TakesFocusOnPress())
        SetFocus();

    OnMouseDown(this, button, shift, x, y, rayPos, rayDir);
    // FinishPress gets the button, the double-click flag and a lambda that gives the press point
    // in screen terms: local to absolute, truncated toward zero, then through the scene's
    // ClientToScreen. An absolute (103.7, 45.2) becomes (103, 45); without a scene the truncated
    // absolute point is returned.
    Input::FinishPress(*this, button, doubleClick, [this, x, y] {
        const ThvPoint p = LocalToAbsolute({ x, y, 0 });
        const TwzPoint point { std::trunc(p.X), std::trunc(p.Y) };
        const ThvScene* scene = GetScene();
        return scene ? scene->ClientToScreen(point) : point;
    });
}

void ThvVisualObject::MouseMove(
    TShiftState shift, float x, float y, float, float, const ThvVector& rayPos, const ThvVector& rayDir)
{
    OnMouseMove(this, shift, x, y, rayPos, rayDir);
}

void ThvVisualObject::MouseUp(TMouseButton button, TShiftState shift, float x, float y,
    const ThvVector& rayPos, const ThvVector& rayDir)
{
    // A capture taken automatically ends on any button release, clicked or not.
    if (m_autoCapture)
        ReleaseCapture();
    // A click needs a press and a release on the object within one gesture.
    if (m_pressed && !m_doubleClicked && m_isMouseOver) {
        // The flag is cleared before Click, so a MouseUp reached again from inside the click
        // handlers finds no press and clicks no second time.
        m_pressed = false;
        Click();
    }
    OnMouseUp(this, button, shift, x, y, rayPos, rayDir);
    m_pressed = false;
    m_doubleClicked = false;
}

void ThvVisualObject::MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled)
{
    const ThvScene* scene = GetScene();
    // Without a scene the handler gets a default point.
    const ThvPoint mousePos = scene ? scene->GetMousePos() : ThvPoint {};
    OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
}

void ThvVisualObject::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    OnKeyDown(key, keyChar, shift);
}

void ThvVisualObject::KeyUp(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    OnKeyUp(key, keyChar, shift);
}

void ThvVisualObject::MouseEnter()
{
    // The flag is set before the trigger starts, so the animation reads the new state; MouseUp
    // also needs it before it counts a click.
    m_isMouseOver = true;
    StartTriggerAnimation(this, "IsMouseOver");
    Repaint();
}

void ThvVisualObject::MouseLeave()
{
    m_isMouseOver = false;
    StartTriggerAnimation(this, "IsMouseOver");
    Repaint();
}

void ThvVisualObject::EnterFocus()
{
    // The flag changes before ShowStateChange, so the "IsFocused" trigger sees the new value.
    m_isFocused = true;
    ShowStateChange("IsFocused");
}

void ThvVisualObject::KillFocus()
{
    m_isFocused = false;
    ShowStateChange("IsFocused");
}

void ThvVisualObject::ShowStateChange(const std::string& trigger)
{
    Repaint();
    StartTriggerAnimation(this, trigger);
}

void ThvVisualObject::SetFocus()
{
    // SetFocus only asks the scene; it never sets m_isFocused itself, and it does nothing without
    // a scene or when the object can't take focus or already has it.
    ThvScene* scene = GetScene();
    if (m_canFocused && !m_isFocused && scene && scene->GetFocused() != this)
        scene->SetFocused(this);
}

void ThvVisualObject::Capture()
{
    scenebase::routing::TakeCapture(*this);
}

void ThvVisualObject::ReleaseCapture()
{
    scenebase::routing::LetCaptureGo(*this);
}

void ThvVisualObject::Click()
{
    OnClick(this);
}

void ThvVisualObject::DblClick()
{
    OnDblClick(this);
}

void ThvVisualObject::ContextMenu(const TwzPoint& point)
{
    // Without a popup menu a context-menu request is ignored.
    if (!m_popupMenu)
        return;
    m_popupMenu->PopupFor(this, point.X, point.Y);
}

void ThvVisualObject::DragEnter(const ThvDragObject& data, const ThvPoint& point)
{
    // DragEnter passes true to ChangeDragOver; DragDrop and DragLeave pass false.
    Input::ChangeDragOver(*this, true, OnDragEnter, data, point);
}

void ThvVisualObject::DragOver(const ThvDragObject& data, const ThvPoint& point, bool& accept)
{
    // DragOver leaves the drag-over state alone; the handler decides by setting accept, which
    // FindDropTarget starts at false.
    OnDragOver(this, data, point, accept);
}

void ThvVisualObject::DragDrop(const ThvDragObject& data, const ThvPoint& point)
{
    Input::ChangeDragOver(*this, false, OnDragDrop, data, point);
}

void ThvVisualObject::DragLeave()
{
    Input::ChangeDragOver(*this, false, OnDragLeave);
}

bool ThvVisualObject::HintShow(ThvHintInfo&)
{
    // The base object offers no hint.
    return false;
}

void ThvVisualObject::AddVisibleToList(std::vector<rtl::TObject*>& list)
{
    // The object's own visibility decides only its own entry: its children are still walked. An
    // invisible child, though, is not descended into, so its visible descendants stay out of the
    // list.
    if (m_visible)
        list.push_back(this);
    for (ThvObject* child : Children()) {
        auto* visual = child->AsVisual();
        if (visual && visual->m_visible)
            visual->AddVisibleToList(list);
    }
}
