// The scroll box: a content object moved under the style's viewport by two scroll bars, the
// wheel and mouse tracking; its thin, vertical and framed variants.

#include "controls/TwzScrollBox.h"

#include "controls/TwzScrollBars.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "ui2d/TwzPropertyAnimations.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr rtl::TPropInfo kScrollBoxProps[] = {
    RTL_PROP(TwzScrollBox, AutoHide, Boolean, true),
    RTL_PROP(TwzScrollBox, Animated, Boolean, true),
    RTL_PROP(TwzScrollBox, DisableMouseWheel, Boolean, false),
    RTL_PROP(TwzScrollBox, MouseTracking, Boolean, false),
    RTL_PROP(TwzScrollBox, ShowScrollBars, Boolean, true),
    RTL_PROP(TwzScrollBox, ShowSizeGrip, Boolean, false),
    RTL_PROP(TwzScrollBox, UseSmallScrollBars, Boolean, false),
};

/// Wheel steps and flings glide to their end over this time.
constexpr float kScrollAnimationDuration = 0.7f;
/// The fling after mouse tracking goes this many times the last movement further.
constexpr float kFlingFactor = 7;
/// One notch of the wheel scrolls this many small changes.
constexpr float kWheelSmallChanges = 3;
// What a focused control paints around itself (its update rectangle's focus margin).
constexpr float kFocusMargin = 5;

// Returns the smallest rectangle that covers both; GetContentBounds grows the viewport rectangle
// by each visible child with it.
TwzRect UnionRect(const TwzRect& a, const TwzRect& b)
{
    return { std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
        std::max(a.Bottom, b.Bottom) };
}

TwzRect OffsetRect(const TwzRect& r, float dx, float dy)
{
    return { r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy };
}

/// The part `name` of the control's style when it is a scroll bar.
TwzScrollBar* BarPart(TwzControl& control, const char* name)
{
    // Returns null when the part is missing or is not a scroll bar.
    return dynamic_cast<TwzScrollBar*>(control.FindResource(name));
}

void HidePart(TwzControl& control, const char* name)
{
    // Missing parts, and parts that are not visual, are ignored.
    if (TwzObject* part = control.FindResource(name))
        if (TwzVisualObject* visual = part->AsVisual())
            visual->SetVisible(false);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzScrollContent)
RTL_IMPLEMENT_CLASS(TwzScrollBox, .props = kScrollBoxProps)
RTL_IMPLEMENT_CLASS(TwzVertScrollBox)
RTL_IMPLEMENT_CLASS(TwzFramedScrollBox)
RTL_IMPLEMENT_CLASS(TwzFramedVertScrollBox)

// ---- TwzScrollContent -----------------------------------------------------------------------

TwzScrollContent::TwzScrollContent(rtl::TComponent* owner)
    : TwzContent(owner)
{
    // Children outside the content's own bounds are clipped.
    SetClipChildren(true);
}

TwzScrollBox* TwzScrollContent::Box() const
{
    return dynamic_cast<TwzScrollBox*>(GetParent());
}

// The visible window in content coordinates is the viewport rectangle moved by the bar values,
// because scrolling moves the content by minus the value. For example, a vertical value of 40 and
// a viewport of (0,0,200,100) give a clip of (0,40,200,140). A disabled bar adds no offset.
TwzRect TwzScrollContent::GetClipRect()
{
    TwzScrollBox* box = Box();
    TwzVisualObject* part = box ? box->GetContentPart() : nullptr;
    if (!part)
        return Inherited::GetClipRect();
    TwzRect r = part->GetLocalRect();
    if (TwzScrollBar* bar = box->GetVScrollBar(); bar && bar->GetEnabled())
        r = OffsetRect(r, 0, bar->GetValue());
    if (TwzScrollBar* bar = box->GetHScrollBar(); bar && bar->GetEnabled())
        r = OffsetRect(r, bar->GetValue(), 0);
    return r;
}

// Hits that land inside a child but outside the visible window return null, so children scrolled
// out of view take no clicks.
TwzVisualObject* TwzScrollContent::FindObjectAt(float x, float y)
{
    TwzVisualObject* found = Inherited::FindObjectAt(x, y);
    if (!found)
        return nullptr;
    const TwzPoint p = AbsoluteToLocal({ x, y });
    const TwzRect clip = GetClipRect();
    if (p.X < clip.Left || p.X > clip.Right || p.Y < clip.Top || p.Y > clip.Bottom)
        return nullptr;
    return found;
}

// After the children paint, the box's PaintContent hook draws within the content's matrix and
// clip.
void TwzScrollContent::Paint()
{
    Inherited::Paint();
    TwzCanvas* canvas = GetCanvas();
    TwzScrollBox* box = Box();
    if (!canvas || !box || !box->GetContentPart())
        return;
    const int32_t state = canvas->SaveState();
    // The destructor restores the saved canvas state on every exit from this method.
    struct Restore {
        TwzCanvas& canvas;
        int32_t state;
        ~Restore() { canvas.RestoreState(state); }
    } restore { *canvas, state };
    canvas->SetMatrix(GetAbsoluteMatrix());
    canvas->IntersectClipRect(GetClipRect());
    box->PaintContent(*canvas, GetLocalRect());
}

// ---- TwzScrollBox ---------------------------------------------------------------------------

TwzScrollBox::TwzScrollBox(rtl::TComponent* owner)
    : TwzControl(owner)
{
    // The content is made the box's first child here. AddObject then routes every later child into
    // it.
    auto* content = new TwzScrollContent(this);
    m_content = content;
    content->SetParent(this);
    content->SetStoredRecursive(false);
    content->SetLocked(true);
    content->SetHitTest(false);
    SetAutoCapture(true);
    // Effects placed directly in a scroll box would have to render its whole content.
    SetDisableEffect(true);
}

void TwzScrollBox::BeforeDestruction()
{
    // m_content is cleared before the base teardown, so AddObject calls made during destruction
    // fall back to the base behavior.
    m_content = nullptr;
    Inherited::BeforeDestruction();
}

TwzScrollBox* TwzScrollBox::EnclosingBox(const TwzObject* object)
{
    // Scrolled children sit inside the scroll content, so their box is either their parent or
    // their parent's parent.
    TwzObject* parent = object ? object->GetParent() : nullptr;
    if (auto* box = dynamic_cast<TwzScrollBox*>(parent))
        return box;
    if (dynamic_cast<TwzScrollContent*>(parent))
        return dynamic_cast<TwzScrollBox*>(parent->GetParent());
    return nullptr;
}

void TwzScrollBox::AddObject(TwzObject* child)
{
    TwzScrollContent* content = m_content.Get();
    // Only the content itself and the applied style stay direct children of the box; every other
    // object goes into the content.
    if (content && child != content && child != GetAppliedStyle())
        content->AddObject(child);
    else
        Inherited::AddObject(child);
}

// ---- published setters ----------------------------------------------------------------------

void TwzScrollBox::SetShowScrollBars(bool value)
{
    if (value == m_showScrollBars)
        return;
    m_showScrollBars = value;
    RealignChildren();
}

void TwzScrollBox::SetShowSizeGrip(bool value)
{
    if (value == m_showSizeGrip)
        return;
    m_showSizeGrip = value;
    // Without an applied style, the flag just waits for the next ApplyStyle.
    if (GetAppliedStyle())
        ApplyStyle();
}

void TwzScrollBox::SetUseSmallScrollBars(bool value)
{
    if (value == m_useSmallScrollBars)
        return;
    m_useSmallScrollBars = value;
    // The bars are chosen only in ApplyStyle, so the style is applied again to switch between bar
    // sets.
    if (GetAppliedStyle())
        ApplyStyle();
}

// ---- style ----------------------------------------------------------------------------------

void TwzScrollBox::BindBar(TwzScrollBar* bar, bool vertical)
{
    // A null bar still clears the slot, so a style without the part leaves no stale bar bound.
    if (vertical)
        m_vScrollBar = bar;
    else
        m_hScrollBar = bar;
    if (!bar)
        return;
    if (vertical)
        bar->OnChange.Bind<&TwzScrollBox::VScrollChangeEvent>(this);
    else
        bar->OnChange.Bind<&TwzScrollBox::HScrollChangeEvent>(this);
    bar->SetLocked(true);
    // The bar's own alignment is kept in its Tag: hiding the bars takes them out of the
    // layout, and showing them again puts them back where the style had them.
    if (bar->GetTag() == 0)
        bar->SetTag(bar->GetAlign());
}

void TwzScrollBox::ApplyStyle()
{
    Inherited::ApplyStyle();
    if (TwzObject* grip = FindResource("sizegrip"))
        if (TwzVisualObject* visual = grip->AsVisual())
            visual->SetVisible(m_showSizeGrip);

    TwzScrollBar* vertical = nullptr;
    TwzScrollBar* horizontal = nullptr;
    // The small bars are used only when the style has both of them; otherwise the regular pair is
    // bound and the small pair is hidden.
    if (m_useSmallScrollBars) {
        vertical = BarPart(*this, "vsmallscrollbar");
        horizontal = BarPart(*this, "hsmallscrollbar");
    }
    if (vertical && horizontal) {
        HidePart(*this, "vscrollbar");
        HidePart(*this, "hscrollbar");
    } else {
        vertical = BarPart(*this, "vscrollbar");
        horizontal = BarPart(*this, "hscrollbar");
        HidePart(*this, "vsmallscrollbar");
        HidePart(*this, "hsmallscrollbar");
    }
    BindBar(vertical, true);
    BindBar(horizontal, false);

    TwzObject* content = FindResource("content");
    m_contentPart = content ? content->AsVisual() : nullptr;
    // The realign runs only after the bars and the viewport part have been found, since
    // UpdateScrollBars needs them.
    RealignChildren();
    // The animations belong to the bars they ran on.
    m_hAnimation = nullptr;
    m_vAnimation = nullptr;
}

// Clearing these references makes RealignChildren, the scroll handlers and UpdateScrollBars do
// nothing until the next style is applied.
void TwzScrollBox::FreeStyle()
{
    Inherited::FreeStyle();
    m_contentPart = nullptr;
    m_hScrollBar = nullptr;
    m_vScrollBar = nullptr;
}

// ---- hooks ----------------------------------------------------------------------------------

void TwzScrollBox::HScrollChange(rtl::TObject* sender)
{
    TwzVisualObject* part = m_contentPart.Get();
    TwzScrollContent* content = m_content.Get();
    auto* bar = dynamic_cast<TwzScrollBar*>(sender);
    if (!part || !content || !bar)
        return;
    const float x = part->GetPosition()->GetX();
    // The content's X is the viewport's X minus the bar value. For example, a viewport at 10 and a
    // value of 30 put the content at -20. A hidden bar leaves the content flush with the viewport.
    content->GetPosition()->SetX(bar->GetVisible() ? x - bar->GetValue() : x);
    // The offset is kept so UpdateScrollBars can keep the content scrolled by the same amount
    // after relayout.
    m_hScrollOffset = bar->GetValue();
}

void TwzScrollBox::VScrollChange(rtl::TObject* sender)
{
    TwzVisualObject* part = m_contentPart.Get();
    TwzScrollContent* content = m_content.Get();
    auto* bar = dynamic_cast<TwzScrollBar*>(sender);
    if (!part || !content || !bar)
        return;
    const float y = part->GetPosition()->GetY();
    // Same as the horizontal case: the content's Y is the viewport's Y minus the value.
    content->GetPosition()->SetY(bar->GetVisible() ? y - bar->GetValue() : y);
    m_vScrollOffset = bar->GetValue();
}

// This is a hook called first in UpdateScrollBars; TwzVertScrollBox overrides it.
void TwzScrollBox::LayoutContent() { }

TwzRect TwzScrollBox::GetContentBounds()
{
    TwzScrollContent* content = m_content.Get();
    TwzVisualObject* part = m_contentPart.Get();
    if (!content || !part)
        return { 0, 0, GetWidth(), GetHeight() };
    // The result always covers the viewport rectangle, and hidden children do not widen it.
    TwzRect r = part->GetLocalRect();
    for (TwzObject* child : content->Children()) {
        TwzVisualObject* visual = child->AsVisual();
        if (visual && visual->GetVisible())
            r = UnionRect(r, visual->GetParentedRect());
    }
    return r;
}

// This is a paint hook called by TwzScrollContent::Paint with the clip already set; it draws
// nothing here.
void TwzScrollBox::PaintContent(TwzCanvas&, const TwzRect&) { }

void TwzScrollBox::SetContentBounds(const TwzRect& rect)
{
    TwzScrollContent* content = m_content.Get();
    if (!content || !m_contentPart)
        return;
    content->SetBounds(rect.Left, rect.Top, RectWidth(rect), RectHeight(rect));
    // Marking the update rectangle dirty is what brings the moved or resized content to repaint.
    content->MarkUpdateRectDirty();
}

void TwzScrollBox::BeginUpdate()
{
    ++m_updateCount;
    // Realigning stays off while any update is open.
    if (m_updateCount > 0) {
        m_realignGuard = true;
        DisableRealign();
    }
}

void TwzScrollBox::EndUpdate()
{
    --m_updateCount;
    // Only the outermost EndUpdate turns realigning back on and runs one full realign.
    if (m_updateCount != 0)
        return;
    m_realignGuard = false;
    EnableRealign();
    RealignChildren();
}

void TwzScrollBox::ScrollToCenter()
{
    if (TwzScrollBar* bar = m_vScrollBar.Get(); bar && bar->GetVisible())
        bar->SetValue((bar->GetMax() - bar->GetViewportSize()) / 2);
    if (TwzScrollBar* bar = m_hScrollBar.Get(); bar && bar->GetVisible())
        bar->SetValue((bar->GetMax() - bar->GetViewportSize()) / 2);
}

void TwzScrollBox::ScrollIntoView(TwzVisualObject& object)
{
    TwzVisualObject* part = m_contentPart.Get();
    TwzScrollContent* content = m_content.Get();
    // Asking to show the content itself, or having no viewport, does nothing.
    if (!part || !content || &object == content)
        return;
    // Both rectangles in the box's coordinates.
    const auto boxRect = [this](TwzVisualObject& of) {
        const TwzRect local = of.GetLocalRect();
        const TwzPoint a = AbsoluteToLocal(of.LocalToAbsolute({ local.Left, local.Top }));
        const TwzPoint b = AbsoluteToLocal(of.LocalToAbsolute({ local.Right, local.Bottom }));
        // Both corners go through absolute coordinates, and min and max are taken so a flipping
        // transform still yields an ordered rectangle.
        return TwzRect { std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y) };
    };
    const TwzRect view = boxRect(*part);
    TwzRect wanted = boxRect(object);
    // The target is widened by the focus margin so the focus outline scrolls into view too.
    wanted = { wanted.Left - kFocusMargin, wanted.Top - kFocusMargin, wanted.Right + kFocusMargin,
        wanted.Bottom + kFocusMargin };
    if (TwzScrollBar* bar = m_vScrollBar.Get(); BarVisible(bar) && BarEnabled(bar))
        ScrollSpanIntoView(*bar, wanted.Top, wanted.Bottom, view.Top, view.Bottom);
    if (TwzScrollBar* bar = m_hScrollBar.Get(); BarVisible(bar) && BarEnabled(bar))
        ScrollSpanIntoView(*bar, wanted.Left, wanted.Right, view.Left, view.Right);
}

void TwzScrollBox::ScrollSpanIntoView(
    TwzScrollBar& bar, float nearEdge, float farEdge, float viewNear, float viewFar)
{
    // First scroll just enough to show the far edge. If that pushes the near edge out, align the
    // near edge instead, so the near edge wins when the span is larger than the view. For example,
    // a view of 0..100 and a span of 80..130 give +30, and a span of -20..50 gives -20.
    float by = 0;
    if (farEdge > viewFar)
        by = farEdge - viewFar;
    if (nearEdge - by < viewNear)
        by = nearEdge - viewNear;
    if (by != 0)
        bar.SetValue(bar.GetValue() + by);
}

void TwzScrollBox::ChildFocused(TwzVisualObject* child)
{
    Inherited::ChildFocused(child);
    // Focusing a child, for example by tabbing, scrolls it into view.
    if (child)
        ScrollIntoView(*child);
}

// ---- layout ---------------------------------------------------------------------------------

void TwzScrollBox::RealignChildren()
{
    if (IsDestroying())
        return;
    Inherited::RealignChildren();
    // Bar setters and the viewport's layout call back into this method, so the guard turns those
    // nested calls away.
    if (IsLoading() || !m_contentPart || m_realignGuard)
        return;
    m_realignGuard = true;
    DisableRealign();
    // The guard clears the flag and turns realigning back on at every return below.
    struct Guard {
        TwzScrollBox& box;
        ~Guard()
        {
            box.m_realignGuard = false;
            box.EnableRealign();
        }
    } guard { *this };
    const TwzRect before = m_contentPart->GetLocalRect();
    UpdateScrollBars();
    if (!m_contentPart)
        return;
    const TwzRect after = m_contentPart->GetLocalRect();
    // Bars appearing or disappearing change the viewport size, so a second pass runs. For example,
    // a vertical bar that narrows the viewport can make the horizontal bar needed.
    if (RectWidth(after) != RectWidth(before) || RectHeight(after) != RectHeight(before))
        UpdateScrollBars();
}

bool TwzScrollBox::BarVisible(const TwzScrollBar* bar) const
{
    return bar && bar->GetVisible();
}

bool TwzScrollBox::BarEnabled(const TwzScrollBar* bar) const
{
    return bar && bar->GetEnabled();
}

// Measures the content, moves it to its scrolled position, and then sets the bars in two passes.
// The first pass sets visibility and alignment while the viewport's parent has realigning turned
// off, and that parent is then laid out once. The second pass sets the ranges against the
// resulting viewport size.
void TwzScrollBox::UpdateScrollBars()
{
    LayoutContent();
    TwzRect cb = GetContentBounds();
    // Content with zero width or height leaves the content and bars as they were.
    if (RectWidth(cb) * RectHeight(cb) == 0 || !m_contentPart)
        return;
    const TwzPoint partPosition = m_contentPart->GetPosition()->GetPoint();
    // The bounds are moved into the viewport's coordinates and back by the current scroll offsets,
    // so the content keeps its scrolled position.
    cb = OffsetRect(cb, partPosition.X, partPosition.Y);
    if (BarEnabled(m_hScrollBar))
        cb = OffsetRect(cb, -m_hScrollOffset, 0);
    if (BarEnabled(m_vScrollBar))
        cb = OffsetRect(cb, 0, -m_vScrollOffset);
    SetContentBounds(cb);
    // m_contentPart is checked again after each step below, and the update stops if it has become
    // null.
    if (!m_contentPart)
        return;

    // The bars' new visibility and alignment resize the viewport: one layout pass of the
    // viewport's parent after both bars are set.
    TwzVisualObject* partParent
        = m_contentPart->GetParent() ? m_contentPart->GetParent()->AsVisual() : nullptr;
    if (partParent)
        partParent->DisableRealign();

    if (TwzScrollBar* bar = m_vScrollBar.Get()) {
        // The bar is enabled only when the content is taller than the viewport, for example 300
        // against 100. With AutoHide on, an enabled bar is also visible.
        bar->SetEnabled(m_contentPart->GetHeight() < RectHeight(cb));
        if (m_autoHide)
            bar->SetVisible(bar->GetEnabled());
        bar->SetOpacity(m_showScrollBars ? 1 : 0);
        // With the bars turned off, alignment is set to vaNone so they leave the layout; turning
        // them on restores the alignment kept in Tag.
        bar->SetAlign(m_showScrollBars ? static_cast<TwzAlign>(bar->GetTag()) : vaNone);
    }
    if (!m_contentPart)
        return;
    if (TwzScrollBar* bar = m_hScrollBar.Get()) {
        bar->SetEnabled(m_contentPart->GetWidth() < RectWidth(cb));
        if (m_autoHide)
            bar->SetVisible(bar->GetEnabled());
        bar->SetOpacity(m_showScrollBars ? 1 : 0);
        bar->SetAlign(m_showScrollBars ? static_cast<TwzAlign>(bar->GetTag()) : vaNone);
        // Right padding on the horizontal bar leaves room for the vertical bar at the corner.
        if (m_showScrollBars && BarEnabled(m_vScrollBar))
            bar->GetPadding()->SetRight(m_vScrollBar->GetWidth());
    }
    if (!m_contentPart)
        return;

    if (partParent) {
        partParent->EnableRealign();
        partParent->RealignChildren();
    }
    if (!m_contentPart)
        return;

    if (TwzScrollBar* bar = m_vScrollBar.Get()) {
        bar->SetEnabled(m_contentPart->GetHeight() < RectHeight(cb));
        if (m_autoHide)
            bar->SetVisible(bar->GetEnabled());
        if (!m_showScrollBars) {
            bar->SetOpacity(0);
            bar->SetAlign(vaNone);
            // The bar is also moved 100 past the box's right edge so it sits outside the view.
            bar->GetPosition()->SetX(GetWidth() + 100);
        } else {
            bar->SetOpacity(1);
            bar->SetHitTest(true);
            bar->SetAlign(static_cast<TwzAlign>(bar->GetTag()));
        }
        bar->BringToFront();
        if (bar->GetVisible()) {
            // The range is the content height and the viewport is the viewport part's height.
            bar->SetMax(RectHeight(cb));
            if (m_contentPart)
                bar->SetViewportSize(m_contentPart->GetHeight());
            // SmallChange is a fifth of the viewport. For example, a viewport of 100 gives 20, and
            // one wheel notch then moves 60.
            bar->SetSmallChange(bar->GetViewportSize() / 5);
            // Reapplying the stored offset keeps the scroll position, with SetValue clamping it to
            // the new range.
            bar->SetValue(m_vScrollOffset);
        } else {
            // A hidden bar is reset to 0.
            bar->SetValue(0);
        }
    }
    if (!m_contentPart)
        return;
    if (TwzScrollBar* bar = m_hScrollBar.Get()) {
        bar->SetEnabled(m_contentPart->GetWidth() < RectWidth(cb));
        // The corner padding is cleared first and set again only when the vertical bar is shown
        // and enabled.
        bar->GetPadding()->SetRight(0);
        if (m_autoHide)
            bar->SetVisible(bar->GetEnabled());
        if (!m_showScrollBars) {
            bar->SetOpacity(0);
            bar->SetAlign(vaNone);
            bar->GetPosition()->SetY(GetHeight() + 100);
        } else {
            bar->SetOpacity(1);
            bar->SetAlign(static_cast<TwzAlign>(bar->GetTag()));
            if (BarEnabled(m_vScrollBar))
                bar->GetPadding()->SetRight(m_vScrollBar->GetWidth());
        }
        bar->BringToFront();
        if (bar->GetVisible()) {
            bar->SetMax(RectWidth(cb));
            if (m_contentPart)
                bar->SetViewportSize(m_contentPart->GetWidth());
            if (m_contentPart && m_content) {
                bar->SetSmallChange(bar->GetViewportSize() / 5);
                // The horizontal value is read back from where the content actually sits relative
                // to the viewport.
                bar->SetValue(m_contentPart->GetPosition()->GetX() - m_content->GetPosition()->GetX());
            }
        } else {
            bar->SetValue(0);
        }
    }
}

// ---- mouse ----------------------------------------------------------------------------------

TwzFloatAnimation* TwzScrollBox::ReadyAnimation(bool vertical)
{
    TwzScrollBar* bar = vertical ? m_vScrollBar.Get() : m_hScrollBar.Get();
    // Each bar gets one animation, created on first use, owned by this box, placed under the bar
    // and driving its "Value" property.
    rtl::Watch<TwzFloatAnimation>& slot = vertical ? m_vAnimation : m_hAnimation;
    if (!bar)
        return nullptr;
    if (!slot) {
        auto* animation = new TwzFloatAnimation(this);
        animation->SetStored(false);
        animation->SetDuration(kScrollAnimationDuration);
        animation->SetAnimationType(wzAnimationOut);
        animation->SetInterpolation(wzInterpolationQuadratic);
        animation->SetPropertyName("Value");
        animation->SetStartFromCurrent(true);
        animation->SetParent(bar);
        slot = animation;
    } else if (slot->GetRunning()) {
        // A running animation stops where it is, so the new glide starts from the current value.
        slot->StopAtCurrent();
    }
    return slot.Get();
}

void TwzScrollBox::AnimateBar(bool vertical, float stopValue)
{
    TwzFloatAnimation* animation = ReadyAnimation(vertical);
    if (!animation)
        return;
    animation->SetStopValue(stopValue);
    animation->Start();
}

void TwzScrollBox::MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled)
{
    Inherited::MouseWheel(shift, wheelDelta, handled);
    if (handled || m_disableMouseWheel)
        return;
    // A wheel delta of 120 is one notch. For example, 120 with SmallChange 20 lowers the value by
    // 3 × 20 = 60.
    const float notches = static_cast<float>(wheelDelta) / 120;
    // The vertical bar takes the wheel when it is visible, and the horizontal bar only when it is
    // not; at most one bar moves per event.
    for (const bool vertical : { true, false }) {
        TwzScrollBar* bar = vertical ? m_vScrollBar.Get() : m_hScrollBar.Get();
        if (!BarVisible(bar))
            continue;
        const float value = bar->GetValue() - notches * kWheelSmallChanges * bar->GetSmallChange();
        if (m_animated)
            AnimateBar(vertical, value);
        else
            bar->SetValue(value);
        handled = true;
        return;
    }
}

void TwzScrollBox::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // Tracking starts only on a left press with MouseTracking on.
    if (!m_mouseTracking || button != TMouseButton::Left)
        return;
    m_lastDelta = { 0, 0 };
    m_pressPoint = { x, y };
    m_lastPoint = { x, y };
    m_tracking = true;
    // Grabbing the content stops any fling still gliding.
    for (TwzFloatAnimation* animation : { m_hAnimation.Get(), m_vAnimation.Get() }) {
        if (animation && animation->GetRunning())
            animation->StopAtCurrent();
    }
}

void TwzScrollBox::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    if (!m_tracking)
        return;
    if (TwzScrollBar* bar = m_vScrollBar.Get(); BarVisible(bar)) {
        const float dy = y - m_lastPoint.Y;
        // The content follows the pointer, so dragging down by 10 lowers the value by 10.
        bar->SetValue(bar->GetValue() - dy);
        m_lastDelta.Y = dy;
    }
    if (TwzScrollBar* bar = m_hScrollBar.Get(); BarVisible(bar)) {
        const float dx = x - m_lastPoint.X;
        bar->SetValue(bar->GetValue() - dx);
        m_lastDelta.X = dx;
    }
    // Only the last move's delta is kept; it sets the speed of the fling.
    m_lastPoint = { x, y };
}

void TwzScrollBox::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    if (!m_tracking)
        return;
    m_tracking = false;
    // There is no fling when animation is off or the pointer did not move since the last event.
    if (!m_animated || (m_lastDelta.X == 0 && m_lastDelta.Y == 0))
        return;
    if (TwzScrollBar* bar = m_vScrollBar.Get(); BarVisible(bar))
        AnimateBar(true, bar->GetValue() - kFlingFactor * m_lastDelta.Y);
    if (TwzScrollBar* bar = m_hScrollBar.Get(); BarVisible(bar))
        AnimateBar(false, bar->GetValue() - kFlingFactor * m_lastDelta.X);
}

// ---- variants -------------------------------------------------------------------------------

TwzVertScrollBox::TwzVertScrollBox(rtl::TComponent* owner)
    : TwzScrollBox(owner)
{
    // The vertical variant reuses the regular scroll box style resource.
    StoreResource("scrollboxstyle");
}

void TwzVertScrollBox::LayoutContent()
{
    Inherited::LayoutContent();
    // Running on every bar update, this keeps the content as wide as the viewport.
    if (TwzScrollContent* content = GetContent(); content && GetContentPart())
        content->SetWidth(GetContentPart()->GetWidth());
}

TwzFramedVertScrollBox::TwzFramedVertScrollBox(rtl::TComponent* owner)
    : TwzVertScrollBox(owner)
{
    // The framed vertical variant uses the framed scroll box style resource.
    StoreResource("framedscrollboxstyle");
}
