// The animations that write pictures and move objects: the bitmap cross-fade, the path
// animation and the path switcher.

#include "ui2d/TwzPropertyAnimations.h"

#include "graphics/TwzBitmap.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPathData.h"
#include "graphics/TwzPosition.h"
#include "graphics/TwzSpline.h"
#include "ui2d/IwzScene.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Property tables handed to RTL_IMPLEMENT_CLASS below; each row gives the property, its kind and
// its default, so only Rotate and the switcher's strings have stored defaults.
constexpr rtl::TPropInfo kBitmapAnimationProps[] = {
    RTL_PROP(TwzBitmapAnimation, StartValue, Class, rtl::kNoDefault),
    RTL_PROP(TwzBitmapAnimation, StopValue, Class, rtl::kNoDefault),
    RTL_PROP(TwzBitmapAnimation, PropertyName, String, rtl::kNoDefault),
};
constexpr rtl::TPropInfo kPathAnimationProps[] = {
    RTL_PROP(TwzPathAnimation, Path, Class, rtl::kNoDefault),
    RTL_PROP(TwzPathAnimation, Rotate, Boolean, false),
};
constexpr rtl::TPropInfo kPathSwitcherProps[] = {
    RTL_PROP(TwzPathSwitcher, PathTrue, String, ""),
    RTL_PROP(TwzPathSwitcher, PathFalse, String, ""),
    RTL_PROP(TwzPathSwitcher, PropertyName, String, ""),
};

// kFlatness is the tolerance FlattenPath uses to turn the path's curves into points;
// kSwitcherDuration is the very short duration every switcher gets in its constructor.
constexpr float kFlatness = 0.25f;
constexpr float kSwitcherDuration = 0.001f;

} // namespace

RTL_IMPLEMENT_CLASS(TwzBitmapAnimation, .props = kBitmapAnimationProps)
RTL_IMPLEMENT_CLASS(TwzPathAnimation, .props = kPathAnimationProps)
RTL_IMPLEMENT_CLASS(TwzPathSwitcher, .props = kPathSwitcherProps)

// ---- bitmap -------------------------------------------------------------------------------

TwzBitmapAnimation::TwzBitmapAnimation(rtl::TComponent* owner)
    : TwzAnimation(owner)
    , m_startValue(std::make_unique<TwzBitmap>(1, 1))
    , m_stopValue(std::make_unique<TwzBitmap>(1, 1))
    , m_work(std::make_unique<TwzBitmap>(1, 1))
{ }

TwzBitmapAnimation::~TwzBitmapAnimation() = default;

// The picture is assigned into the animation's own bitmap rather than kept; a null value leaves
// the previous picture.
void TwzBitmapAnimation::SetStartValue(TwzBitmap* value)
{
    if (value)
        m_startValue->Assign(*value);
}

void TwzBitmapAnimation::SetStopValue(TwzBitmap* value)
{
    if (value)
        m_stopValue->Assign(*value);
}

// Each step rebuilds m_work from the start picture and draws the stop picture over it, scaled to
// m_work's size, with opacity t. For example, t = 0.25 gives the start picture with the stop
// picture at a quarter opacity, and t = 1 covers it fully.
void TwzBitmapAnimation::ProcessAnimation()
{
    // The target is resolved by property name on the parent the first time it can be; with no
    // parent or no name it stays unresolved and the step does nothing.
    if (!m_target.IsResolved() && GetParent() && !m_propertyName.empty())
        m_target.Resolve(*GetParent(), m_propertyName);
    auto* target = dynamic_cast<rtl::TPersistent*>(m_target.ObjectValue());
    if (!target)
        return;
    const float t = NormalizedTime();
    m_work->Assign(*m_startValue);
    // At t = 0 the plain start picture is assigned; drawing also needs pixel data in both bitmaps
    // and a canvas whose scene begins.
    if (t > 0 && m_work->Bits() && m_stopValue->Bits()) {
        if (TwzCanvas* canvas = m_work->GetCanvas(); canvas && canvas->BeginScene()) {
            const TwzRect src { 0, 0, static_cast<float>(m_stopValue->GetWidth()),
                static_cast<float>(m_stopValue->GetHeight()) };
            const TwzRect dst { 0, 0, static_cast<float>(m_work->GetWidth()),
                static_cast<float>(m_work->GetHeight()) };
            // Opacity is capped at 1 so a normalized time past the end still draws the stop
            // picture fully.
            canvas->DrawBitmap(m_stopValue.get(), src, dst, std::min(t, 1.0f));
            canvas->EndScene();
        }
    }
    try {
        target->Assign(*m_work);
    } catch (const rtl::ConvertError&) {
        // A property that takes no picture stays as it was.
    }
}

// ---- path -----------------------------------------------------------------------------------

TwzPathAnimation::TwzPathAnimation(rtl::TComponent* owner)
    : TwzAnimation(owner)
    , m_path(std::make_unique<TwzPathData>())
{ }

TwzPathAnimation::~TwzPathAnimation() = default;

void TwzPathAnimation::SetPath(TwzPathData* value)
{
    if (value)
        m_path->Assign(*value);
}

// Each start rebuilds the spline from the current path and records the moved object's position, so
// later path edits and moves take effect on the next run.
void TwzPathAnimation::Start()
{
    Inherited::Start();
    m_spline.reset();
    m_polygon.clear();
    // Without a scene canvas no polygon is built, and ProcessAnimation then returns without moving
    // anything.
    if (const IwzScene* scene = GetScene(); scene && scene->GetCanvas()) {
        m_path->FlattenPath(m_polygon, kFlatness);
        // The spline runs through one line of points: a figure's end marker stands for the
        // point before it.
        if (m_polygon.size() > 1) {
            // For example, points A, B, end marker, C become A, B, B, C, so the spline rests on B
            // instead of jumping through the marker's value.
            for (size_t i = 1; i < m_polygon.size(); ++i) {
                if (m_polygon[i] == TwzPathData::kFigureEnd)
                    m_polygon[i] = m_polygon[i - 1];
            }
        }
        m_spline = std::make_unique<TwzSpline>(m_polygon);
    }
    TwzObject* parent = GetParent();
    TwzVisualObject* moved = parent ? parent->AsVisual() : nullptr;
    // Only the object is remembered; ProcessAnimation asks again for its visual form each step.
    m_moved = moved;
    if (moved)
        m_startPoint = moved->GetPosition()->GetPoint();
}

void TwzPathAnimation::ProcessAnimation()
{
    TwzVisualObject* moved = m_moved ? m_moved->AsVisual() : nullptr;
    if (m_polygon.empty() || !m_spline || !moved)
        return;
    const float t = NormalizedTime();
    TwzPosition& position = *moved->GetPosition();
    const TwzPoint old = position.GetPoint();
    // The parameter runs from the first point (0) to the last (n - 1), never beyond it.
    const float parameter = static_cast<float>(m_polygon.size() - 1) * t;
    float x = 0;
    float y = 0;
    m_spline->SplineXY(parameter, x, y);
    // Spline coordinates are offsets from the start point, so the path's origin sits where the
    // object was when the run began.
    position.SetX(m_startPoint.X + x);
    position.SetY(m_startPoint.Y + y);
    // Rotation is set only between the two ends, never at t = 0 or t = 1.
    if (!m_rotate || t == 0 || t == 1)
        return;
    const TwzPoint now = position.GetPoint();
    // The angle keeps its last value unless the step moved along both axes, which also keeps
    // length above zero.
    if (now.X == old.X || now.Y == old.Y)
        return;
    const float dx = now.X - old.X;
    const float dy = now.Y - old.Y;
    const float length = std::hypot(dx, dy);
    // The angle between the step and the downward direction (0, 1), in degrees.
    const float angle = std::acos(std::clamp(dy / length, -1.0f, 1.0f)) * 180.0f / std::numbers::pi_v<float>;
    // With Inverse set the angle is turned by 180 degrees: angle + 180 for a leftward step, 180 -
    // angle otherwise.
    if (!GetInverse())
        moved->SetRotateAngle(dx < 0 ? angle : -angle);
    else
        moved->SetRotateAngle(dx < 0 ? angle + 180 : 180 - angle);
}

// ---- path switcher --------------------------------------------------------------------------

TwzPathSwitcher::TwzPathSwitcher(rtl::TComponent* owner)
    : TwzAnimation(owner)
{
    SetDuration(kSwitcherDuration);
}

TwzPathSwitcher::~TwzPathSwitcher() = default;
