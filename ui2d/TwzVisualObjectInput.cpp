// The visual object's side of input: hit testing, the mouse, wheel, key, focus and drag calls
// the host makes, the state triggers they send, the context menu, the tab order of children
// and the text caret.
//
// Handlers may free the object (or its window). Every free inside the event loop's call waits
// until the call returns, and every event holds its sender outside it too, so the code here
// runs on without checks; it asks IsFreed() only where a freed object must not go on (open a
// menu).

#include "ui2d/TwzVisualObject.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "graphics/TwzTimer.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/PopupMenuComponent.h"
#include "scenebase/ObjectTree.h"
#include "scenebase/PointerRouting.h"
#include "ui2d/IwzScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Input = scenebase::routing::ObjectInput<TwzVisualObject>;

/// The context-menu key.
constexpr uint16_t kAppsKey = 93;

// The caret blinks from opaque to transparent and back, each way in kCaretWayMs of its own
// time; its time advances kCaretStepMs on every tick of a timer running every kCaretTickMs,
// so each way takes about 0.3 s on the wall clock.
constexpr int32_t kCaretWayMs = 100;
constexpr int32_t kCaretStepMs = 33;
constexpr uint32_t kCaretTickMs = 99;

// The default caret size, in unscaled units, that the constructor gives before any SetCaretSize
// call.
constexpr float kCaretWidth = 3;
constexpr float kCaretHeight = 20;
constexpr uint32_t kCaretColor = 0xFF0000FF;

} // namespace

namespace ui2d {

/// The text caret: a filled rectangle in one colour, unstored and out of the mouse's way.
class TextCaret final : public TwzVisualObject {
    RTL_CLASS(TextCaret, TwzVisualObject)
public:
    // Built with the given owner. It is left out of storing, ignores the mouse, is locked and
    // starts hidden. SetSizeNoUpdate also records the size as the previous size, so a first
    // realignment sees no resize.
    explicit TextCaret(rtl::TComponent* owner)
        : TwzVisualObject(owner)
    {
        SetStored(false);
        SetHitTest(false);
        SetLocked(true);
        SetSizeNoUpdate(kCaretWidth, kCaretHeight);
        SetVisible(false);
    }

    [[nodiscard]] uint32_t GetColor() const { return m_color; }
    // Repaints only when the colour actually changes.
    void SetColor(uint32_t value)
    {
        if (value == m_color)
            return;
        m_color = value;
        InvalidateObject();
    }

    // Without a canvas nothing is drawn. Otherwise the whole local rectangle is filled at
    // GetAbsoluteOpacity(), which is where the opacity set by the blink timer shows.
    void Paint() override
    {
        TwzCanvas* canvas = GetCanvas();
        if (!canvas)
            return;
        canvas->GetFill().SetStyle(wzBrushSolid);
        canvas->GetFill().SetSolidColor(m_color);
        canvas->FillRect(GetLocalRect(), 0, 0, {}, GetAbsoluteOpacity());
    }

protected:
    ~TextCaret() override = default;

private:
    uint32_t m_color = kCaretColor;
};

RTL_IMPLEMENT_CLASS(TextCaret)

} // namespace ui2d

// ---- hit testing -------------------------------------------------------------------------------

bool TwzVisualObject::PointInObject(float x, float y)
{
    // The scene point goes back through the inverse absolute matrix, so rotation and scale count.
    // The comparisons are strict, so with width 100 a local x of exactly 0 or 100 is outside.
    const TwzPoint p = AbsoluteToLocal({ x, y });
    return p.X > 0 && p.X < m_width && p.Y > 0 && p.Y < m_height;
}

bool TwzVisualObject::IsHitTestable() const
{
    // At design time, locked or design-hidden objects cannot be picked; at run time only m_hitTest
    // decides.
    if (HostDesignTime())
        return !m_locked && !m_designHide;
    return m_hitTest;
}

// Depth first, last child first, so the deepest hit in the latest child wins; the object itself is
// the answer only when no child took the point. At run time, a hidden object or a disabled control
// blocks its whole subtree.
TwzVisualObject* TwzVisualObject::FindObjectAt(float x, float y)
{
    const bool designTime = HostDesignTime();
    if (!m_visible && !designTime)
        return nullptr;
    if (!designTime && AsControl() && !GetAbsoluteEnabled())
        return nullptr;
    // A clipping object with the point outside it ends the search, so parts of children that stick
    // out cannot be hit.
    if (m_clipChildren && !PointInObject(x, y))
        return nullptr;
    // At design time a design-hidden object's children are never searched.
    if (!(designTime && m_designHide)) {
        const auto children = Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            TwzVisualObject* child = (*it)->AsVisual();
            if (!child || (!child->m_visible && !designTime))
                continue;
            if (TwzVisualObject* found = child->FindObjectAt(x, y))
                return found;
        }
    }
    return PointInObject(x, y) && IsHitTestable() ? this : nullptr;
}

// Same walk as FindObjectAt, but each candidate is asked through DragOver, and the object is asked
// only after all its children declined.
TwzVisualObject* TwzVisualObject::FindDropTarget(const TwzPoint& point, const TwzDragObject& data)
{
    const bool designTime = HostDesignTime();
    if (!m_visible && !designTime)
        return nullptr;
    if (!designTime && AsControl() && !GetAbsoluteEnabled())
        return nullptr;
    if (!(designTime && m_designHide)) {
        // DragOver handlers run inside the walk and may change or free the children.
        for (TwzVisualObject* child :
            scenebase::tree::VisualChildren<TwzVisualObject>(*this, rtl::WalkOrder::Backward)) {
            // Checked for each child; when the point is outside a clipping object, none of its
            // children are offered the drop.
            if (m_clipChildren && !PointInObject(point.X, point.Y))
                break;
            if (!child->m_visible && !designTime)
                continue;
            TwzVisualObject* found = child->FindDropTarget(point, data);
            if (found)
                return found;
        }
    }
    // A DragOver handler that does nothing leaves accept false and so declines. The accept is used
    // only if the point is also inside and the object is hit-testable.
    bool accept = false;
    DragOver(data, point, accept);
    return accept && PointInObject(point.X, point.Y) && IsHitTestable() ? this : nullptr;
}

// ---- mouse ---------------------------------------------------------------------------------------

void TwzVisualObject::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    const bool designTime = HostDesignTime();
    const bool doubleClick = shift.Has(platform::ui::ShiftFlag::Double);
    // At design time a double press only records the object on the scene, and no focus is taken.
    if (doubleClick && designTime)
        GetScene()->SetDesignDblClickObject(this);
    // Focus is requested only when neither the object's own flag nor the scene already says it has
    // it.
    if (!designTime && m_canFocused && !m_isFocused) {
        IwzScene* scene = GetScene();
        if (!scene || scene->GetFocused() != this)
            FocusObject();
    }
    OnMouseDown(this, button, shift, x, y);
    // The screen point is passed as a callable, built from the press coordinates only when
    // FinishPress needs it.
    Input::FinishPress(*this, button, doubleClick, [this, x, y] { return LocalToScreenPoint({ x, y }); });
}

void TwzVisualObject::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    OnMouseMove(this, shift, x, y, deltaX, deltaY);
}

void TwzVisualObject::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    // Capture is released before the handler runs, so the handler already sees the mouse free.
    ReleaseCapture();
    OnMouseUp(this, button, shift, x, y);
    // A release on the edge still counts: the press was inside.
    if (m_pressed && !m_doubleClicked && PointInRect({ x, y }, { 0, 0, m_width, m_height })) {
        m_pressed = false;
        Click();
    }
    // Both flags reset on every release, whether or not a click happened.
    m_pressed = false;
    m_doubleClicked = false;
}

void TwzVisualObject::MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled)
{
    // Without a handler, handled is left as the caller set it. With no scene, the handler gets the
    // origin as the mouse position.
    if (!OnMouseWheel)
        return;
    const IwzScene* scene = GetScene();
    const TwzPoint mousePos = scene ? scene->GetMousePos() : TwzPoint {};
    OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
}

void TwzVisualObject::Click()
{
    OnClick(this);
}

void TwzVisualObject::DblClick()
{
    OnDblClick(this);
}

void TwzVisualObject::MouseEnter()
{
    // The flag changes before the trigger, so animations started by it read the new state.
    m_isMouseOver = true;
    SendStateTrigger("IsMouseOver");
    OnMouseEnter(this);
}

void TwzVisualObject::MouseLeave()
{
    m_isMouseOver = false;
    SendStateTrigger("IsMouseOver");
    OnMouseLeave(this);
}

void TwzVisualObject::ContextMenu(const TwzPoint& point)
{
    // The point is in screen coordinates, as KeyDown shows by converting the object's centre.
    if (!m_popupMenu)
        return;
    m_popupMenu->PopupFor(this, point.X, point.Y);
}

void TwzVisualObject::BeginAutoDrag()
{
    if (IwzScene* scene = GetScene())
        scene->BeginDrag(this);
}

void TwzVisualObject::Capture()
{
    scenebase::routing::TakeCapture(*this);
}

void TwzVisualObject::ReleaseCapture()
{
    scenebase::routing::LetCaptureGo(*this);
}

TwzPoint TwzVisualObject::LocalToScreenPoint(const TwzPoint& point)
{
    const TwzPoint scenePoint = LocalToAbsolute(point);
    const IwzScene* scene = GetScene();
    return scene ? scene->LocalToScreen(scenePoint) : scenePoint;
}

void TwzVisualObject::SetPopupMenu(platform::ui::PopupMenuComponent* value)
{
    m_popupMenu.Set(value);
}

void TwzVisualObject::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    m_popupMenu.Notification(component, operation);
    // Only a removal is of interest here; m_popupMenu handles its own notification above.
    if (operation != rtl::opRemove || !component)
        return;
    // Forgetting the removed caret makes the next Caret() call build a fresh one.
    if (component == m_caret)
        m_caret = nullptr;
}

// ---- keys ----------------------------------------------------------------------------------------

void TwzVisualObject::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    if (key == kAppsKey) {
        // The menu opens at the object's centre; a 200 by 40 object uses local (100, 20) turned
        // into screen coordinates. The key never reaches OnKeyDown.
        ContextMenu(LocalToScreenPoint({ m_width / 2, m_height / 2 }));
        return;
    }
    OnKeyDown(key, keyChar, shift);
}

void TwzVisualObject::KeyUp(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    OnKeyUp(key, keyChar, shift);
}

void TwzVisualObject::DialogKey(uint16_t& key, TShiftState shift)
{
    // Handlers on the way may free children; a key that closed the window goes no further.
    for (TwzVisualObject* child : scenebase::tree::VisualChildren<TwzVisualObject>(*this)) {
        // A child that sets key to 0 has handled it, and later children are skipped. Grandchildren
        // are reached through each child's own DialogKey.
        if (key == 0)
            break;
        if (child->m_visible && child->m_enabled)
            child->DialogKey(key, shift);
    }
}

// ---- focus ---------------------------------------------------------------------------------------

void TwzVisualObject::FocusObject()
{
    // Greyed out (or inside a greyed panel), the object takes no keys, so no focus either.
    if (!m_canFocused || !GetAbsoluteEnabled())
        return;
    if (IwzScene* scene = GetScene())
        scene->SetFocused(this);
}

void TwzVisualObject::EnterFocus()
{
    if (!m_canFocused)
        return;
    // The ancestors are held with the object while it takes the focus.
    for (TwzVisualObject* ancestor = RealVisualParent(); ancestor;) {
        // The next ancestor is read before ChildFocused runs, and each ancestor, nearest first, is
        // told which object took the focus.
        TwzVisualObject* next = ancestor->RealVisualParent();
        ancestor->ChildFocused(this);
        ancestor = next;
    }
    // Set before the update rectangle is recomputed, so the recomputed rectangle includes the
    // focus margin.
    m_isFocused = true;
    // The update rectangle grows by the focus margin.
    MarkUpdateRectDirty();
    InvalidateObject();
    if (!m_disableFocusEffect)
        SendStateTrigger("IsFocused");
}

void TwzVisualObject::KillFocus()
{
    if (!m_canFocused)
        return;
    // Repainted while still focused, so the focus margin is cleared too.
    MarkUpdateRectDirty();
    InvalidateObject();
    m_isFocused = false;
    // Marked dirty again after the flag clears, so the update rectangle shrinks back without the
    // focus margin.
    MarkUpdateRectDirty();
    if (!m_disableFocusEffect)
        SendStateTrigger("IsFocused");
}

// No-op by default.
void TwzVisualObject::ChildFocused(TwzVisualObject*) { }

// ---- drag and drop ---------------------------------------------------------------------------------

void TwzVisualObject::DragEnter(const TwzDragObject& data, const TwzPoint& point)
{
    // Enter turns the drag-over state on; drop and leave turn it off, each calling its own
    // handler.
    Input::ChangeDragOver(*this, true, OnDragEnter, data, point);
}

void TwzVisualObject::DragOver(const TwzDragObject& data, const TwzPoint& point, bool& accept)
{
    OnDragOver(this, data, point, accept);
}

void TwzVisualObject::DragDrop(const TwzDragObject& data, const TwzPoint& point)
{
    Input::ChangeDragOver(*this, false, OnDragDrop, data, point);
}

void TwzVisualObject::DragLeave()
{
    Input::ChangeDragOver(*this, false, OnDragLeave);
}

void TwzVisualObject::SendStateTrigger(const std::string& trigger)
{
    // The animation starts before the effect for the same trigger is applied.
    StartTriggerAnimation(this, trigger);
    ApplyTriggerEffect(this, trigger);
}

void TwzVisualObject::ShowStateChange(const std::string& trigger)
{
    // Repaints first, so the old look is cleared even when no trigger animates the change.
    InvalidateObject();
    SendStateTrigger(trigger);
}

// ---- tab order -----------------------------------------------------------------------------------

void TwzVisualObject::GetTabOrderList(std::vector<TwzVisualObject*>& list, bool recursive)
{
    // Pre-order: each object is appended, then its own tab list when recursive. The list is
    // appended to, never cleared.
    for (TwzVisualObject* object : m_tabList) {
        list.push_back(object);
        if (recursive)
            object->GetTabOrderList(list, true);
    }
}

int32_t TwzVisualObject::GetTabOrder() const
{
    // The index in the parent's tab list, or -1 when there is no visual parent or the object is
    // not listed.
    const TwzVisualObject* parent = RealVisualParent();
    if (!parent)
        return -1;
    const auto& list = parent->m_tabList;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TwzVisualObject::SetTabOrder(int32_t value)
{
    if (IsLoading()) {
        // While loading, the order is only stored, clamped into int16 range, for the parent's
        // ApplyLoadedTabOrder to place.
        m_tabPosition = static_cast<int16_t>(std::clamp<int32_t>(
            value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
        return;
    }
    TwzVisualObject* parent = RealVisualParent();
    if (!parent)
        return;
    auto& list = parent->m_tabList;
    const auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end())
        return;
    list.erase(it);
    // The index is clamped after removal, so with three entries a value of 10 becomes 2 and puts
    // the object last.
    const auto index = std::clamp<int32_t>(value, 0, static_cast<int32_t>(list.size()));
    list.insert(list.begin() + index, this);
}

void TwzVisualObject::ApplyLoadedTabOrder()
{
    // Each stored position claims a slot; negative or out-of-range positions are ignored, and a
    // later object with the same position overwrites the earlier one.
    const size_t count = m_tabList.size();
    std::vector<TwzVisualObject*> slots(count, nullptr);
    for (TwzVisualObject* object : m_tabList) {
        const int32_t position = object->m_tabPosition;
        if (position >= 0 && static_cast<size_t>(position) < count)
            slots[static_cast<size_t>(position)] = object;
    }
    // Objects are moved in ascending slot order, so each lands at its index. From [A, B, C] with B
    // at 0, B is erased and reinserted first, giving [B, A, C].
    for (size_t index = 0; index < count; ++index) {
        TwzVisualObject* object = slots[index];
        if (!object)
            continue;
        std::erase(m_tabList, object);
        m_tabList.insert(m_tabList.begin() + static_cast<std::ptrdiff_t>(index), object);
    }
    // Positions are reset, so a second call changes nothing.
    for (TwzVisualObject* object : m_tabList)
        object->m_tabPosition = -1;
}

// ---- caret ---------------------------------------------------------------------------------------

ui2d::TextCaret& TwzVisualObject::Caret()
{
    // Created on first use, with this object as owner, and added as a child so it moves and paints
    // with it.
    if (!m_caret) {
        m_caret = new ui2d::TextCaret(this);
        AddObject(m_caret);
    }
    return *m_caret;
}

TwzVisualObject* TwzVisualObject::GetCaret() const
{
    return m_caret;
}

void TwzVisualObject::ShowCaret()
{
    ui2d::TextCaret& caret = Caret();
    caret.SetVisible(true);
    IwzScene* scene = GetScene();
    // Without a scene that animates the caret, it is simply shown, fully opaque.
    if (!scene || !scene->GetAnimatedCaret())
        return;
    if (!m_caretTimer) {
        // The timer has no owner and is held by m_caretTimer. It is created disabled and bound to
        // CaretBlinkTick.
        m_caretTimer.reset(new TwzTimer(nullptr));
        m_caretTimer->SetInterval(kCaretTickMs);
        m_caretTimer->SetEnabled(false);
        rtl::TNotifyEvent tick;
        tick.Bind<&TwzVisualObject::CaretBlinkTick>(this);
        m_caretTimer->SetOnTimer(tick);
    }
    // A caret already blinking keeps its phase; otherwise the blink restarts from fully opaque.
    if (m_caretTimer->GetEnabled())
        return;
    m_caretPhase = 0;
    caret.SetOpacity(1);
    m_caretTimer->SetEnabled(true);
}

void TwzVisualObject::HideCaret()
{
    if (!m_caret)
        return;
    m_caret->SetVisible(false);
    if (m_caretTimer)
        m_caretTimer->SetEnabled(false);
    // Reset to opaque, so a caret shown without the timer is never left half-faded.
    m_caret->SetOpacity(1);
}

void TwzVisualObject::CaretBlinkTick(rtl::TObject*)
{
    // After the caret has been removed, ticks do nothing.
    if (!m_caret)
        return;
    // The phase walks 0, 33, 66, 99, 132, 165, 198, then wraps to 31 (231 mod 200). Each value is
    // read as t = phase / 100, and opacity is 1 − t on the way down and t − 1 on the way up. So
    // phase 66 gives 0.34 and phase 165 gives 0.65.
    m_caretPhase = (m_caretPhase + kCaretStepMs) % (2 * kCaretWayMs);
    const float t = static_cast<float>(m_caretPhase) / kCaretWayMs;
    m_caret->SetOpacity(t <= 1 ? 1 - t : t - 1);
}

void TwzVisualObject::SetCaretPos(const TwzPoint& point)
{
    // Rounded to whole units. SetPoint is used rather than StorePoint, so the change goes through
    // the position's change event.
    Caret().GetPosition()->SetPoint(
        { static_cast<float>(rtl::Round(point.X)), static_cast<float>(rtl::Round(point.Y)) });
}

void TwzVisualObject::SetCaretSize(const TwzPoint& point)
{
    ui2d::TextCaret& caret = Caret();
    // These go through ChangeSize, so non-finite or unchanged values are ignored.
    caret.SetWidth(point.X);
    caret.SetHeight(point.Y);
}

void TwzVisualObject::SetCaretColor(uint32_t color)
{
    Caret().SetColor(color);
}

// ---- design hooks --------------------------------------------------------------------------------

void TwzVisualObject::DesignSelect() { }

// Design-time hooks, empty by default.
void TwzVisualObject::DesignDblClick() { }

void TwzVisualObject::DesignInsert() { }
