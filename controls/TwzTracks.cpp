// Tracks: the thumb, the track base, the track and the track bar.

#include "controls/TwzTracks.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "ui2d/Library2D.h"

#include <cmath>

namespace {

constexpr uint16_t kKeyEnd = 35;
constexpr uint16_t kKeyHome = 36;
constexpr uint16_t kKeyLeft = 37;
constexpr uint16_t kKeyUp = 38;
constexpr uint16_t kKeyRight = 39;
constexpr uint16_t kKeyDown = 40;

// The rows common to the track and track bar tables; only the track table adds ViewportSize.
#define TWZ_TRACK_ROWS                                                                                       \
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),                                                 \
        RTL_PROP(TwzControl, Resource, String, rtl::kNoDefault),                                             \
        RTL_PROP(TwzCustomTrack, Min, Float, rtl::kNoDefault),                                               \
        RTL_PROP(TwzCustomTrack, Max, Float, rtl::kNoDefault),                                               \
        RTL_PROP(TwzCustomTrack, Frequency, Float, rtl::kNoDefault),                                         \
        RTL_PROP(TwzCustomTrack, Orientation, Enum, rtl::kNoDefault),                                        \
        RTL_PROP(TwzCustomTrack, Value, Float, rtl::kNoDefault)

constexpr rtl::TPropInfo kTrackProps[] = {
    TWZ_TRACK_ROWS,
    RTL_PROP(TwzCustomTrack, ViewportSize, Float, rtl::kNoDefault),
    RTL_PROP(TwzCustomTrack, Tracking, Boolean, rtl::kNoDefault),
};

constexpr rtl::TEventInfo kTrackEvents[] = {
    RTL_EVENT(TwzCustomTrack, OnChange),
};

constexpr rtl::TPropInfo kTrackBarProps[] = {
    TWZ_TRACK_ROWS,
    RTL_PROP(TwzCustomTrack, Tracking, Boolean, rtl::kNoDefault),
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
};

constexpr rtl::TPropInfo kThumbProps[] = {
    RTL_PROP(TwzControl, Resource, String, ""),
};

/// Nearest whole multiple of `frequency`, halves to the even multiple.
float Quantise(float value, float frequency)
{
    // Computed in double; under the default rounding mode 7.4 at frequency 5 gives 5 and 12.5
    // gives 10, since 2.5 rounds to 2. Callers use it only with a non-zero frequency.
    return static_cast<float>(std::nearbyint(double(value) / frequency) * frequency);
}

} // namespace

// A method value rebinds onChange and yields no number; a value convertible to double yields it as
// float; anything else yields nothing.
std::optional<float> controls::ValueData(const rtl::TValue& value, rtl::TNotifyEvent& onChange)
{
    if (VariantIsMethod(value)) {
        onChange = VariantToMethod<rtl::TNotifyEvent>(value);
        return std::nullopt;
    }
    if (std::optional<double> number = rtl::FromValue<double>(value))
        return static_cast<float>(*number);
    return std::nullopt;
}

RTL_IMPLEMENT_CLASS(TwzThumb, .props = kThumbProps)
RTL_IMPLEMENT_CLASS(TwzCustomTrack)
RTL_IMPLEMENT_CLASS(TwzTrack, .props = kTrackProps, .events = kTrackEvents)
RTL_IMPLEMENT_CLASS(TwzTrackBar, .props = kTrackBarProps, .events = kTrackEvents)
RTL_IMPLEMENT_CLASS(TwzHudTrack)
RTL_IMPLEMENT_CLASS(TwzHudTrackBar)

// ---- TwzThumb ----------------------------------------------------------------------------

TwzThumb::TwzThumb(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetCanFocused(false);
    SetAutoCapture(true);
}

void TwzThumb::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // Only an enabled thumb pressed with the left button starts a drag.
    if (button != TMouseButton::Left || !GetEnabled())
        return;
    m_pressed = true;
    m_pressPoint = { x, y };
    if (TwzCustomTrack* track = m_track.Get())
        track->FocusObject();
}

void TwzThumb::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    TwzCustomTrack* track = m_track.Get();
    if (!m_pressed || !track || !GetEnabled() || !GetParent() || !GetParent()->AsVisual())
        return;
    // The pointer is mapped into the track's coordinates and scaled by the range. Without a
    // viewport the value follows the pointer: width 100, range 0 to 50 and x 40 give 20. With one,
    // the press point inside the thumb is subtracted so the thumb keeps its grip: pressed 5 in, at
    // x 45, range 0 to 100 gives 40.
    const float range = track->GetMax() - track->GetMin();
    if (track->GetOrientation() == wzHorizontal) {
        const float px = track->AbsoluteToLocal(LocalToAbsolute({ x, 0 })).X;
        const float width = track->GetWidth();
        // A zero or negative extent would divide by zero, so the move is dropped.
        if (width <= 0)
            return;
        if (track->GetViewportSize() == 0)
            track->SetValue(px / width * range + track->GetMin());
        else
            track->SetValue((px - m_pressPoint.X) / width * range + track->GetMin());
    } else {
        const float py = track->AbsoluteToLocal(LocalToAbsolute({ 0, y })).Y;
        const float height = track->GetHeight();
        if (height <= 0)
            return;
        if (track->GetViewportSize() == 0)
            track->SetValue(py / height * range + track->GetMin());
        else
            track->SetValue((py - m_pressPoint.Y) / height * range + track->GetMin());
    }
}

void TwzThumb::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    if (!m_pressed)
        return;
    // The report runs while the thumb still counts as pressed, as the changes of a drag do.
    TwzCustomTrack* track = m_track.Get();
    // During such a drag SetValue raised no OnChange, so the end gets one tracking, binding and
    // change report.
    if (track && !track->GetTracking() && track->OnChange)
        track->ReportDragEnd();
    m_pressed = false;
}

// ---- TwzCustomTrack ----------------------------------------------------------------------

TwzCustomTrack::TwzCustomTrack(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetWidth(100);
    SetHeight(15);
}

TwzThumb* TwzCustomTrack::LinkThumb()
{
    // The thumb part is looked up afresh on each call and linked back to this track; the result is
    // null without such a part.
    auto* thumb = dynamic_cast<TwzThumb*>(FindResource("thumb"));
    if (thumb)
        thumb->SetTrack(this);
    return thumb;
}

bool TwzCustomTrack::IsDragging()
{
    TwzThumb* thumb = LinkThumb();
    return thumb && thumb->GetIsPressed();
}

void TwzCustomTrack::RaiseChange()
{
    if (!OnChange)
        return;
    // Counted only when a handler runs, which lets KeyDown see whether SetValue reported.
    ++m_changeReports;
    OnChange(this);
}

void TwzCustomTrack::SetValue(float value)
{
    // Quantised before the equality test, so a value that rounds to the current one changes
    // nothing.
    if (m_frequency != 0)
        value = Quantise(value, m_frequency);
    if (value == m_value)
        return;
    m_value = controls::ValueInRange(value, m_min, m_max, m_viewportSize);
    // While the thumb is pressed, OnTracking fires on every change. The binding and OnChange
    // follow at once only with Tracking on; otherwise they wait for ReportDragEnd.
    const bool dragging = IsDragging();
    if (dragging)
        OnTracking(this);
    if (m_tracking && !BoundControls().empty())
        UpdateBinding();
    if (!dragging || m_tracking)
        RaiseChange();
    // The thumb is moved to the new value.
    RealignChildren();
}

void TwzCustomTrack::ReportDragEnd()
{
    OnTracking(this);
    if (!BoundControls().empty())
        UpdateBinding();
    RaiseChange();
}

void TwzCustomTrack::SetMin(float value)
{
    if (value == m_min)
        return;
    m_min = value;
    RealignChildren();
}

void TwzCustomTrack::SetMax(float value)
{
    if (value == m_max)
        return;
    m_max = value;
    // A maximum below the minimum becomes the minimum plus 0.001: min 10 and max 5 give 10.001.
    // The value is then pulled in directly, without events: max 100, viewport 20 and value 90 give
    // 80.
    if (m_max < m_min)
        m_max = m_min + 0.001f;
    m_viewportSize = controls::ViewportInRange(m_viewportSize, m_min, m_max);
    if (m_value > m_max - m_viewportSize)
        m_value = m_max - m_viewportSize;
    RealignChildren();
}

void TwzCustomTrack::SetViewportSize(float value)
{
    if (value == m_viewportSize)
        return;
    m_viewportSize = controls::ViewportInRange(value, m_min, m_max);
    // Unlike SetMax, this goes through SetValue, so pulling the value in raises the usual events.
    if (m_value > m_max - m_viewportSize)
        SetValue(m_max - m_viewportSize);
    RealignChildren();
}

void TwzCustomTrack::SetOrientation(TwzOrientation value)
{
    if (value == m_orientation)
        return;
    m_orientation = value;
    RealignChildren();
}

void TwzCustomTrack::SetFrequency(float value)
{
    if (value == m_frequency)
        return;
    m_frequency = value;
    // The current value is snapped to the new step.
    if (m_frequency != 0)
        SetValue(Quantise(m_value, m_frequency));
}

rtl::TValue TwzCustomTrack::GetData()
{
    return double(m_value);
}

void TwzCustomTrack::SetData(const rtl::TValue& value)
{
    if (const std::optional<float> number = controls::ValueData(value, OnChange))
        SetValue(*number);
}

TwzRect TwzCustomTrack::GetThumbRect()
{
    // With a range of 0 or less the thumb fills the whole track.
    const float width = GetWidth();
    const float height = GetHeight();
    TwzRect r { 0, 0, width, height };
    const float range = m_max - m_min;
    if (range > 0) {
        if (m_orientation == wzHorizontal) {
            // Horizontal: the thumb is as wide as the viewport's share of the range and starts at
            // the value's share, rounded. Width 100, range 0 to 100, viewport 20 and value 30 give
            // 30 to 50.
            r = { 0, 0, m_viewportSize / range * width, height };
            RectOffset(r, std::nearbyint((m_value - m_min) / range * width), 0);
            // A thumb narrower than the track is high, as with no viewport, becomes 2 ×
            // trunc(height/2) wide around the value's position: height 15 gives 7 on each side.
            if (height > RectWidth(r)) {
                const float half = std::trunc(height / 2);
                r = { r.Left - half, r.Top, r.Left + half, r.Bottom };
            }
            // The thumb is then shifted back inside 0 to width, right edge first.
            if (r.Right > width)
                RectOffset(r, -(r.Right - width), 0);
            if (r.Left < 0)
                RectOffset(r, -r.Left, 0);
        } else {
            // Vertical: the same, but the thumb is resized around the top before the offset is
            // applied.
            r = { 0, 0, width, m_viewportSize / range * height };
            if (width > RectHeight(r)) {
                const float half = std::trunc(width / 2);
                r = { r.Left, r.Top - half, r.Right, r.Top + half };
            }
            RectOffset(r, 0, std::nearbyint((m_value - m_min) / range * height));
            if (r.Bottom > height)
                RectOffset(r, 0, -(r.Bottom - height));
            if (r.Top < 0)
                RectOffset(r, 0, -r.Top);
        }
    }
    TwzThumb* thumb = LinkThumb();
    TwzVisualObject* parent = thumb && thumb->GetParent() ? thumb->GetParent()->AsVisual() : nullptr;
    if (parent) {
        const TwzRect margins = parent->GetMargins()->GetRect();
        const TwzRect padding = thumb->GetPadding()->GetRect();
        // The parent's margins and the thumb's padding inset the rect; horizontally only when that
        // leaves some width.
        if (padding.Left + margins.Left + margins.Right + padding.Right < RectWidth(r)) {
            r.Left += margins.Left + padding.Left;
            r.Right -= margins.Right + padding.Right;
        }
        r.Top += margins.Top + padding.Top;
        r.Bottom -= margins.Bottom + padding.Bottom;
    }
    return r;
}

void TwzCustomTrack::RealignChildren()
{
    Inherited::RealignChildren();
    TwzThumb* thumb = LinkThumb();
    if (!thumb)
        return;
    const TwzRect r = GetThumbRect();
    // Sizes are rounded, and a zero or negative size is not applied, so the thumb keeps its
    // previous size.
    thumb->GetPosition()->SetPoint({ r.Left, r.Top });
    const float width = std::nearbyint(RectWidth(r));
    const float height = std::nearbyint(RectHeight(r));
    if (width > 0)
        thumb->SetWidth(width);
    if (height > 0)
        thumb->SetHeight(height);
}

void TwzCustomTrack::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    if (button != TMouseButton::Left)
        return;
    const bool horizontal = m_orientation == wzHorizontal;
    const float extent = horizontal ? GetWidth() : GetHeight();
    if (extent <= 0)
        return;
    // The click is turned into a value. Without a viewport the value jumps there; with one it
    // pages by the viewport towards the click: width 100, range 0 to 100, viewport 20, value 30
    // and x 70 give 50.
    const float p = (horizontal ? x : y) / extent * (m_max - m_min) + m_min;
    if (m_viewportSize == 0)
        SetValue(p);
    else if (m_value < p)
        SetValue(m_value + m_viewportSize);
    else
        SetValue(m_value - m_viewportSize);
}

void TwzCustomTrack::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    Inherited::KeyDown(key, keyChar, shift);
    // The step is the frequency, or 1 without one; End and Home go to the ends, Left and Up move
    // one step down, Right and Down one step up.
    const float step = m_frequency != 0 ? m_frequency : 1;
    float target = 0;
    switch (key) {
    case kKeyEnd:
        target = m_max;
        break;
    case kKeyHome:
        target = m_min;
        break;
    case kKeyLeft:
    case kKeyUp:
        target = m_value - step;
        break;
    case kKeyRight:
    case kKeyDown:
        target = m_value + step;
        break;
    default:
        return;
    }
    // The key is cleared to mark it handled.
    key = 0;
    const int reportsBefore = m_changeReports;
    SetValue(target);
    // With Tracking off a navigation key ends like a drag: exactly one report.
    if (!m_tracking && m_changeReports == reportsBefore)
        RaiseChange();
}

// ---- TwzTrackBar -------------------------------------------------------------------------

TwzTrackBar::TwzTrackBar(rtl::TComponent* owner)
    : TwzCustomTrack(owner)
{
    // A zero viewport makes a plain slider: the thumb follows the pointer and a click jumps the
    // value there.
    SetViewportSize(0);
    SetCanFocused(true);
}
