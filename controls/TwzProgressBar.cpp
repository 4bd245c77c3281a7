/*
 * Keeps a value and sizes an indicator part from the style to match where that value falls between
 * Min and Max. Setting the value or applying the style calls RealignChildren. RealignChildren
 * hides the track and indicator of the other orientation and shows the track of the current one.
 * It then stretches the indicator across the same fraction of that track's inner length. A
 * reentrancy flag makes nested realign calls go straight to the base class.
 */
#include "controls/TwzProgressBar.h"

#include "graphics/TwzBounds.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopedAssign.h"

#include <optional>

namespace {

constexpr rtl::TPropInfo kProgressBarProps[] = {
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
    RTL_PROP(TwzProgressBar, Min, Float, rtl::kNoDefault),
    RTL_PROP(TwzProgressBar, Max, Float, rtl::kNoDefault),
    RTL_PROP(TwzProgressBar, Orientation, Enum, rtl::kNoDefault),
    RTL_PROP(TwzProgressBar, Value, Float, rtl::kNoDefault),
    RTL_PROP(TwzControl, Resource, String, rtl::kNoDefault),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzProgressBar, .props = kProgressBarProps)

TwzProgressBar::TwzProgressBar(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetCanFocused(false);
    SetWidth(100);
    SetHeight(20);
}

TwzVisualObject* TwzProgressBar::VisualPart(const char* name)
{
    TwzObject* found = FindResource(name);
    return found ? found->AsVisual() : nullptr;
}

void TwzProgressBar::SetValue(float value)
{
    // An equal value returns early, so repeated sets cost no layout pass.
    if (value == m_value)
        return;
    m_value = value;
    RealignChildren();
}

rtl::TValue TwzProgressBar::GetData()
{
    return double(m_value);
}

void TwzProgressBar::SetData(const rtl::TValue& value)
{
    // A value that does not convert to a number is ignored, and the bar keeps its old value.
    if (std::optional<double> number = rtl::FromValue<double>(value))
        SetValue(static_cast<float>(*number));
}

void TwzProgressBar::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The indicator for the current orientation gets its "IsVisible" trigger animation started,
    // with this control passed as the source.
    if (TwzVisualObject* indicator = VisualPart(m_orientation == wzHorizontal ? "hindicator" : "vindicator"))
        indicator->StartTriggerAnimation(this, "IsVisible");
    RealignChildren();
}

void TwzProgressBar::RealignChildren()
{
    // Setting visibility or size on the parts can call back into this method, and those nested
    // calls only run the base layout.
    if (m_realigning) {
        Inherited::RealignChildren();
        return;
    }
    {
        // m_realigning stays true for this block, so any reentry takes the short path above.
        rtl::ScopedAssign realigning(this, m_realigning, true);
        const bool horizontal = m_orientation == wzHorizontal;
        TwzVisualObject* channel = nullptr;
        if (TwzVisualObject* other = VisualPart(horizontal ? "vtrack" : "htrack"))
            other->SetVisible(false);
        // The channel of the current orientation shows again after an orientation change hid it.
        channel = VisualPart(horizontal ? "htrack" : "vtrack");
        if (channel && !channel->GetVisible()) {
            channel->SetVisible(true);
            // The base layout runs at once so the track that was just shown has its size before
            // the indicator is measured against it.
            Inherited::RealignChildren();
        }
        // A style with a single "track" part uses it for both orientations.
        if (!channel)
            channel = VisualPart("track");
        // Requiring Max greater than Min keeps the division safe; an empty or reversed range
        // leaves the indicator as it was.
        if (channel && m_max > m_min) {
            const TwzRect margins = channel->GetMargins()->GetRect();
            // For example, Min 0, Max 200 and value 50 give 0.25. The share is not clamped, so a
            // value outside the range gives a negative share or one above 1.
            const float share = (m_value - m_min) / (m_max - m_min);
            TwzVisualObject* shown = VisualPart(horizontal ? "hindicator" : "vindicator");
            if (TwzVisualObject* hidden = VisualPart(horizontal ? "vindicator" : "hindicator"))
                hidden->SetVisible(false);
            if (shown) {
                const TwzRect padding = shown->GetPadding()->GetRect();
                if (horizontal) {
                    // For example, a track 100 wide with margins 2 and 2 and indicator padding 1
                    // and 1 leaves 94, and 94 × 0.25 = 23.5.
                    const float width
                        = (channel->GetWidth() - margins.Left - margins.Right - padding.Left - padding.Right)
                        * share;
                    shown->SetWidth(width);
                    // The indicator is hidden at 2 units or less, such as at the minimum value.
                    shown->SetVisible(width > 2);
                } else {
                    const float height
                        = (channel->GetHeight() - margins.Top - margins.Bottom - padding.Top - padding.Bottom)
                        * share;
                    shown->SetHeight(height);
                    shown->SetVisible(height > 2);
                }
            }
        }
    }
    Inherited::RealignChildren();
}
