// Scroll bars: a track and four step buttons from the style, driven by the bar's value.

#include "controls/TwzScrollBars.h"

#include "controls/TwzButtons.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopedAssign.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"

namespace {

constexpr rtl::TPropInfo kScrollBarProps[] = {
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
    RTL_PROP(TwzControl, Resource, String, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, Min, Float, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, Max, Float, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, Orientation, Enum, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, Value, Float, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, ViewportSize, Float, rtl::kNoDefault),
    RTL_PROP(TwzScrollBar, SmallChange, Float, rtl::kNoDefault),
};

constexpr rtl::TEventInfo kScrollBarEvents[] = {
    RTL_EVENT(TwzScrollBar, OnChange),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzScrollBar, .props = kScrollBarProps, .events = kScrollBarEvents)
RTL_IMPLEMENT_CLASS(TwzSmallScrollBar)
RTL_IMPLEMENT_CLASS(TwzHudScrollBar)

TwzScrollBar::TwzScrollBar(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetWidth(150);
    SetHeight(18);
}

void TwzScrollBar::SetValue(float value)
{
    // The early return compares the raw argument. A different value that clamps to the current one
    // still fires OnChange and realigns.
    if (value == m_value)
        return;
    // The value is clamped against Min, Max and the viewport size before it is stored. Bound
    // controls are updated next, then OnChange fires, then the parts are realigned.
    m_value = controls::ValueInRange(value, m_min, m_max, m_viewportSize);
    if (!BoundControls().empty())
        UpdateBinding();
    OnChange(this);
    RealignChildren();
}

void TwzScrollBar::SetMin(float value)
{
    if (value == m_min)
        return;
    m_min = value;
    // Raising Min above the current value pulls the value up to the new Min.
    if (m_value < m_min)
        SetValue(m_min);
    RealignChildren();
}

void TwzScrollBar::SetMax(float value)
{
    if (value == m_max)
        return;
    m_max = value;
    // A Max below Min becomes Min + 0.001, so the range is never empty or reversed.
    if (m_max < m_min)
        m_max = m_min + 0.001f;
    // The value may not go past Max minus the viewport. For example, Max 100 and viewport 20 limit
    // the value to 80.
    if (m_value > m_max - m_viewportSize)
        SetValue(m_max - m_viewportSize);
    // The viewport is re-clamped only after the value, against the new range.
    m_viewportSize = controls::ViewportInRange(m_viewportSize, m_min, m_max);
    RealignChildren();
}

void TwzScrollBar::SetViewportSize(float value)
{
    if (value == m_viewportSize)
        return;
    m_viewportSize = controls::ViewportInRange(value, m_min, m_max);
    // After the viewport grows, the value is pulled back so the viewport still fits under Max.
    if (m_value > m_max - m_viewportSize)
        SetValue(m_max - m_viewportSize);
    RealignChildren();
}

void TwzScrollBar::SetOrientation(TwzOrientation value)
{
    if (value == m_orientation)
        return;
    m_orientation = value;
    IwzScene* scene = GetScene();
    // In the designer, and outside loading, flipping orientation swaps width and height, so a 150
    // × 18 bar becomes 18 × 150.
    if (scene && scene->GetDesignTime() && !IsLoading())
        SetBounds(GetPosition()->GetX(), GetPosition()->GetY(), GetHeight(), GetWidth());
    RealignChildren();
}

TwzCustomTrack* TwzScrollBar::Track()
{
    return dynamic_cast<TwzCustomTrack*>(FindResource(m_orientation == wzHorizontal ? "htrack" : "vtrack"));
}

rtl::TValue TwzScrollBar::GetData()
{
    return double(m_value);
}

void TwzScrollBar::SetData(const rtl::TValue& value)
{
    // Data that yields no number changes nothing.
    if (const std::optional<float> number = controls::ValueData(value, OnChange))
        SetValue(*number);
}

void TwzScrollBar::TrackChanged(rtl::TObject* sender)
{
    // A drag on the track feeds back through SetValue. Its realign then stores the clamped value
    // back into the track.
    if (auto* track = dynamic_cast<TwzCustomTrack*>(sender))
        SetValue(track->GetValue());
}

void TwzScrollBar::Decrement(rtl::TObject*)
{
    SetValue(m_value - m_smallChange);
}

void TwzScrollBar::Increment(rtl::TObject*)
{
    SetValue(m_value + m_smallChange);
}

void TwzScrollBar::BindTrack(const char* part, TwzOrientation orientation)
{
    // Style parts that are missing or are not tracks are skipped, so a style may supply just one
    // track.
    auto* track = dynamic_cast<TwzCustomTrack*>(FindResource(part));
    if (!track)
        return;
    // The track inside a new copy has not looked its own style (and thumb) up yet.
    track->LoadStyle();
    track->SetOrientation(orientation);
    // The bar's range, value and viewport are pushed into the track on every realign, so the track
    // always mirrors the bar.
    track->StoreMax(m_max);
    track->StoreMin(m_min);
    track->StoreValue(m_value);
    track->SetViewportSize(m_viewportSize);
    // Only the track that matches the bar's orientation is shown and laid out.
    const bool visible = m_orientation == orientation;
    track->SetVisible(visible);
    // OnChange is bound again on each call, routing track moves to TrackChanged.
    track->OnChange.Bind<&TwzScrollBar::TrackChanged>(this);
    track->SetCanFocused(false);
    if (visible)
        track->RealignChildren();
}

void TwzScrollBar::BindButton(const char* part, bool visible, bool increment)
{
    // Each button is optional; a part that is not a button is skipped.
    auto* button = dynamic_cast<TwzCustomButton*>(FindResource(part));
    if (!button)
        return;
    button->SetVisible(visible);
    // Right and bottom buttons add SmallChange and left and top buttons subtract it, with SetValue
    // clamping the result.
    if (increment)
        button->OnClick.Bind<&TwzScrollBar::Increment>(this);
    else
        button->OnClick.Bind<&TwzScrollBar::Decrement>(this);
    button->SetCanFocused(false);
}

void TwzScrollBar::RealignChildren()
{
    // Calls made while configuring the parts return at once, without even the base layout.
    if (m_realigning)
        return;
    {
        rtl::ScopedAssign realigning(this, m_realigning, true);
        // Both tracks and all four buttons are rebound on every realign. This configures the parts
        // of a newly applied style and updates visibility after an orientation change.
        BindTrack("htrack", wzHorizontal);
        BindTrack("vtrack", wzVertical);
        const bool horizontal = m_orientation == wzHorizontal;
        BindButton("leftbutton", horizontal, false);
        BindButton("topbutton", !horizontal, false);
        BindButton("rightbutton", horizontal, true);
        BindButton("bottombutton", !horizontal, true);
    }
    Inherited::RealignChildren();
}

TwzSmallScrollBar::TwzSmallScrollBar(rtl::TComponent* owner)
    : TwzScrollBar(owner)
{
    // Only the height changes, so the small bar keeps the inherited width of 150.
    SetHeight(8);
}
