/*
 * Animates a property of the animation's parent, named by a path, by writing a value computed from
 * the normalized time on each ProcessAnimation call. Start resolves the target once, lets the
 * subclass copy the property's current value into its start value when StartFromCurrent is set,
 * and then runs the base Start. Colour and float values go through the ReadColor, WriteColor,
 * ReadFloat and WriteFloat helpers, which look the property up by kind. Gradient and rectangle
 * values are written into the object the property holds. The key-frame variants find the
 * neighbouring pair of keys around the progress and interpolate inside that pair; the registration
 * function publishes all the classes under "Animations".
 */
#include "ui2d/TwzPropertyAnimations.h"

#include "graphics/Tokens.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzGradient.h"
#include "graphics/TwzGradientPoints.h"
#include "ui2d/Library2D.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Properties.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace {

// Published-property tables, each handed to RTL_IMPLEMENT_CLASS below; StartFromCurrent is off
// unless streamed otherwise.
constexpr rtl::TPropInfo kPropertyAnimationProps[] = {
    RTL_PROP(TwzPropertyAnimation, StartFromCurrent, Boolean, false),
    RTL_PROP(TwzPropertyAnimation, PropertyName, String, rtl::kNoDefault),
};
// Colours are published as strings tagged "TwzColor"; the accessors convert with TextToColor and
// ColorToText, so the fields hold TwzColor numbers.
constexpr rtl::TPropInfo kColorAnimationProps[] = {
    RTL_PROP(TwzColorAnimation, StartValue, String, rtl::kNoDefault).WithTypeName("TwzColor"),
    RTL_PROP(TwzColorAnimation, StopValue, String, rtl::kNoDefault).WithTypeName("TwzColor"),
};
// The Class kind publishes the owned sub-objects; their setters copy into them and do not take the
// pointer.
constexpr rtl::TPropInfo kGradientAnimationProps[] = {
    RTL_PROP(TwzGradientAnimation, StartValue, Class, rtl::kNoDefault),
    RTL_PROP(TwzGradientAnimation, StopValue, Class, rtl::kNoDefault),
};
constexpr rtl::TPropInfo kFloatAnimationProps[] = {
    RTL_PROP(TwzFloatAnimation, StartValue, Float, rtl::kNoDefault),
    RTL_PROP(TwzFloatAnimation, StopValue, Float, rtl::kNoDefault),
};
constexpr rtl::TPropInfo kRectAnimationProps[] = {
    RTL_PROP(TwzRectAnimation, StartValue, Class, rtl::kNoDefault),
    RTL_PROP(TwzRectAnimation, StopValue, Class, rtl::kNoDefault),
};
// The streamed default of 0.0 matches the initial m_key.
constexpr rtl::TPropInfo kKeyProps[] = {
    RTL_PROP(TwzKey, Key, Float, 0.0),
};
constexpr rtl::TPropInfo kColorKeyProps[] = {
    RTL_PROP(TwzColorKey, Value, String, "").WithTypeName("TwzColor"),
};
constexpr rtl::TPropInfo kFloatKeyProps[] = {
    RTL_PROP(TwzFloatKey, Value, Float, 0.0),
};
constexpr rtl::TPropInfo kColorKeyAnimationProps[] = {
    RTL_PROP(TwzColorKeyAnimation, Keys, Class, rtl::kNoDefault),
};
constexpr rtl::TPropInfo kFloatKeyAnimationProps[] = {
    RTL_PROP(TwzFloatKeyAnimation, Keys, Class, rtl::kNoDefault),
};

// The kinds of property the colour animations write: colour text or the ARGB number.
constexpr std::initializer_list<rtl::TPropKind> kColorKinds
    = { rtl::TPropKind::String, rtl::TPropKind::WideString, rtl::TPropKind::Integer };

// Gives nullopt when the target has no property of a colour kind or when the integer value is not
// held as int64_t, so callers keep their previous value.
std::optional<TwzColor> ReadColor(const ui2d::AnimationTarget& target)
{
    const rtl::TPropInfo* prop = target.Find(kColorKinds);
    if (!prop)
        return std::nullopt;
    // An integer property holds the colour number itself; any other matched kind is colour text
    // and is parsed.
    if (prop->kind == rtl::TPropKind::Integer) {
        const rtl::TValue value = rtl::GetPropValue(*target.Object(), *prop);
        if (const auto* number = std::get_if<int64_t>(&value))
            return static_cast<TwzColor>(*number);
        return std::nullopt;
    }
    return TextToColor(rtl::GetPropText(*target.Object(), *prop));
}

// Mirrors ReadColor: text for string kinds, a number for Integer; with no matching property the
// frame writes nothing.
void WriteColor(const ui2d::AnimationTarget& target, TwzColor color)
{
    const rtl::TPropInfo* prop = target.Find(kColorKinds);
    if (!prop)
        return;
    rtl::TObject& object = *target.Object();
    if (prop->kind != rtl::TPropKind::Integer) {
        rtl::SetPropValue(object, *prop, ColorToText(color));
        return;
    }
    // An unsigned colour property takes the number as it is, a signed one its bit pattern.
    if (!rtl::SetPropValue(object, *prop, static_cast<int64_t>(color)))
        rtl::SetPropValue(object, *prop, static_cast<int64_t>(static_cast<int32_t>(color)));
}

// Only a Float-kind property is read, and only when its value is held as a double.
std::optional<float> ReadFloat(const ui2d::AnimationTarget& target)
{
    const rtl::TPropInfo* prop = target.Find({ rtl::TPropKind::Float });
    if (!prop)
        return std::nullopt;
    const rtl::TValue value = rtl::GetPropValue(*target.Object(), *prop);
    if (const auto* number = std::get_if<double>(&value))
        return static_cast<float>(*number);
    return std::nullopt;
}

// Writes nothing when the target has no Float-kind property.
void WriteFloat(const ui2d::AnimationTarget& target, float value)
{
    if (const rtl::TPropInfo* prop = target.Find({ rtl::TPropKind::Float }))
        rtl::SetPropValue(*target.Object(), *prop, static_cast<double>(value));
}

// Assigns `source` into `dest`; a destination that does not take that class stays as it was.
void AssignIfAccepted(rtl::TPersistent& dest, const rtl::TPersistent& source)
{
    // Only ConvertError is caught, so a class mismatch leaves dest unchanged without ending the
    // frame; any other exception still propagates.
    try {
        dest.Assign(source);
    } catch (const rtl::ConvertError&) { }
}

} // namespace

// TwzKeys is registered with no table because it publishes no properties of its own.
RTL_IMPLEMENT_CLASS(TwzPropertyAnimation, .props = kPropertyAnimationProps)
RTL_IMPLEMENT_CLASS(TwzColorAnimation, .props = kColorAnimationProps)
RTL_IMPLEMENT_CLASS(TwzGradientAnimation, .props = kGradientAnimationProps)
RTL_IMPLEMENT_CLASS(TwzFloatAnimation, .props = kFloatAnimationProps)
RTL_IMPLEMENT_CLASS(TwzRectAnimation, .props = kRectAnimationProps)
RTL_IMPLEMENT_CLASS(TwzKey, .props = kKeyProps)
RTL_IMPLEMENT_CLASS(TwzColorKey, .props = kColorKeyProps)
RTL_IMPLEMENT_CLASS(TwzFloatKey, .props = kFloatKeyProps)
RTL_IMPLEMENT_CLASS(TwzKeys)
RTL_IMPLEMENT_CLASS(TwzColorKeyAnimation, .props = kColorKeyAnimationProps)
RTL_IMPLEMENT_CLASS(TwzFloatKeyAnimation, .props = kFloatKeyAnimationProps)

// ---- TwzPropertyAnimation -----------------------------------------------------------------

TwzPropertyAnimation::TwzPropertyAnimation(rtl::TComponent* owner)
    : TwzAnimation(owner)
{ }

TwzPropertyAnimation::~TwzPropertyAnimation() = default;

// Resolves at most once: after the first success, later changes to PropertyName or the parent are
// ignored. With no parent or an empty name nothing happens, and the next Start tries again.
void TwzPropertyAnimation::ResolveTarget()
{
    if (!m_target.IsResolved() && GetParent() && !m_propertyName.empty())
        m_target.Resolve(*GetParent(), m_propertyName);
}

// The base has no start value to fill; each subclass supplies its own.
void TwzPropertyAnimation::TakeStartFromCurrent() { }

// The order matters: the target must be resolved before TakeStartFromCurrent reads through it, and
// the start value is set before the base Start runs.
void TwzPropertyAnimation::Start()
{
    ResolveTarget();
    if (m_startFromCurrent)
        TakeStartFromCurrent();
    Inherited::Start();
}

// ---- colour ---------------------------------------------------------------------------------

TwzColorAnimation::TwzColorAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
{ }

TwzColorAnimation::~TwzColorAnimation() = default;

// When the colour cannot be read, the published StartValue stays.
void TwzColorAnimation::TakeStartFromCurrent()
{
    if (const std::optional<TwzColor> color = ReadColor(m_target))
        m_startValue = *color;
}

// Writes every frame. When the target did not resolve to a colour-kind property, WriteColor drops
// the value.
void TwzColorAnimation::ProcessAnimation()
{
    WriteColor(m_target, InterpolateColor(m_startValue, m_stopValue, NormalizedTime()));
}

// ---- gradient -------------------------------------------------------------------------------

TwzGradientAnimation::TwzGradientAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
    , m_startValue(std::make_unique<TwzGradient>())
    , m_stopValue(std::make_unique<TwzGradient>())
{ }

TwzGradientAnimation::~TwzGradientAnimation() = default;

// A null value is ignored. A non-null one is copied, so the caller keeps ownership of `value`.
void TwzGradientAnimation::SetStartValue(TwzGradient* value)
{
    if (value)
        m_startValue->Assign(*value);
}

void TwzGradientAnimation::SetStopValue(TwzGradient* value)
{
    if (value)
        m_stopValue->Assign(*value);
}

// Only an object value that is a TwzGradient is copied; otherwise StartValue stays as published.
void TwzGradientAnimation::TakeStartFromCurrent()
{
    if (auto* gradient = dynamic_cast<TwzGradient*>(m_target.ObjectValue()))
        m_startValue->Assign(*gradient);
}

// Only the point colours change. Points are paired by index up to the smallest count: with a
// target of 3 points, a start of 2 and a stop of 4, only points 0 and 1 are written and point 2
// keeps its colour.
void TwzGradientAnimation::ProcessAnimation()
{
    auto* gradient = dynamic_cast<TwzGradient*>(m_target.ObjectValue());
    if (!gradient)
        return;
    const float t = NormalizedTime();
    const TwzGradientPoints& start = *m_startValue->GetPoints();
    const TwzGradientPoints& stop = *m_stopValue->GetPoints();
    TwzGradientPoints& points = *gradient->GetPoints();
    const int count = std::min({ points.Count(), start.Count(), stop.Count() });
    for (int i = 0; i < count; ++i) {
        points.GetPoint(i)->SetColorValue(
            InterpolateColor(start.GetPoint(i)->ColorValue(), stop.GetPoint(i)->ColorValue(), t));
    }
    // Change is called once, after every point has been set, not once per point.
    gradient->Change();
}

// ---- float ----------------------------------------------------------------------------------

TwzFloatAnimation::TwzFloatAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
{ }

TwzFloatAnimation::~TwzFloatAnimation() = default;

// When the property cannot be read as a float, the published StartValue stays.
void TwzFloatAnimation::TakeStartFromCurrent()
{
    if (const std::optional<float> value = ReadFloat(m_target))
        m_startValue = *value;
}

void TwzFloatAnimation::ProcessAnimation()
{
    WriteFloat(m_target, InterpolateSingle(m_startValue, m_stopValue, NormalizedTime()));
}

// ---- rectangle ------------------------------------------------------------------------------

TwzRectAnimation::TwzRectAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
    , m_startValue(std::make_unique<TwzBounds>())
    , m_stopValue(std::make_unique<TwzBounds>())
    , m_work(std::make_unique<TwzBounds>())
{ }

TwzRectAnimation::~TwzRectAnimation() = default;

// A null value is ignored. A non-null one is copied into the owned bounds.
void TwzRectAnimation::SetStartValue(TwzBounds* value)
{
    if (value)
        m_startValue->Assign(*value);
}

void TwzRectAnimation::SetStopValue(TwzBounds* value)
{
    if (value)
        m_stopValue->Assign(*value);
}

// Any persistent object value is tried. If TwzBounds will not take it, ConvertError is swallowed
// and StartValue stays.
void TwzRectAnimation::TakeStartFromCurrent()
{
    if (auto* current = dynamic_cast<rtl::TPersistent*>(m_target.ObjectValue()))
        AssignIfAccepted(*m_startValue, *current);
}

// Each side is interpolated on its own into m_work, which is reused every frame and then assigned
// into the target. For example, Left 0 to 10 at t = 0.5 gives 5 when InterpolateSingle is linear,
// as the float animation's formula has it.
void TwzRectAnimation::ProcessAnimation()
{
    auto* target = dynamic_cast<rtl::TPersistent*>(m_target.ObjectValue());
    if (!target)
        return;
    const float t = NormalizedTime();
    const TwzRect a = m_startValue->GetRect();
    const TwzRect b = m_stopValue->GetRect();
    m_work->SetRect({ InterpolateSingle(a.Left, b.Left, t), InterpolateSingle(a.Top, b.Top, t),
        InterpolateSingle(a.Right, b.Right, t), InterpolateSingle(a.Bottom, b.Bottom, t) });
    AssignIfAccepted(*target, *m_work);
}

// ---- key frames -----------------------------------------------------------------------------

TwzKey::TwzKey(rtl::TCollection* collection)
    : rtl::TCollectionItem(collection)
{ }

// Out-of-range keys are clamped, not rejected: 1.5 becomes 1 and -0.2 becomes 0.
void TwzKey::SetKey(float value)
{
    m_key = std::clamp(value, 0.0f, 1.0f);
}

// Any TwzKey source copies only its key, including a colour or float key. Other sources fall
// through to the base Assign.
void TwzKey::Assign(const rtl::TPersistent& source)
{
    if (const auto* key = dynamic_cast<const TwzKey*>(&source)) {
        m_key = key->m_key;
        return;
    }
    Inherited::Assign(source);
}

TwzColorKey::TwzColorKey(rtl::TCollection* collection)
    : TwzKey(collection)
{ }

// The base copies the key first. The value is copied only when the source is also a colour key, so
// a plain TwzKey source leaves m_value as it was.
void TwzColorKey::Assign(const rtl::TPersistent& source)
{
    Inherited::Assign(source);
    if (const auto* key = dynamic_cast<const TwzColorKey*>(&source))
        m_value = key->m_value;
}

TwzFloatKey::TwzFloatKey(rtl::TCollection* collection)
    : TwzKey(collection)
{ }

void TwzFloatKey::Assign(const rtl::TPersistent& source)
{
    Inherited::Assign(source);
    if (const auto* key = dynamic_cast<const TwzFloatKey*>(&source))
        m_value = key->m_value;
}

TwzKeys::TwzKeys(const rtl::TClassInfo& itemClass, rtl::TPersistent* owner)
    : rtl::TCollection(itemClass, owner)
{ }

// The static_cast relies on the item class given at construction being TwzKey or derived from it.
TwzKey* TwzKeys::GetKey(int index) const
{
    return static_cast<TwzKey*>(GetItem(index));
}

// Scans neighbours in collection order and returns the first pair that brackets the time,
// inclusive at both ends. With keys 0, 0.5 and 1, time 0.5 gives the pair (0, 0.5). With unsorted
// keys 0.8 then 0.2, time 0.5 matches nothing.
bool TwzKeys::FindKeys(float time, TwzKey*& first, TwzKey*& second) const
{
    for (int i = 0; i + 1 < Count(); ++i) {
        TwzKey* a = GetKey(i);
        TwzKey* b = GetKey(i + 1);
        if (a->GetKey() <= time && time <= b->GetKey()) {
            first = a;
            second = b;
            return true;
        }
    }
    return false;
}

namespace {

// The local time between the pair of keys around the progress; none when no pair brackets
// it or the pair has no length (so eased progress outside [0, 1] writes nothing).
template <class Key>
bool FindKeyPair(const TwzKeys& keys, float t, const Key*& first, const Key*& second, float& u)
{
    TwzKey* a = nullptr;
    TwzKey* b = nullptr;
    // A pair with equal keys is refused, because the division below would be by zero.
    if (!keys.FindKeys(t, a, b) || a->GetKey() == b->GetKey())
        return false;
    first = dynamic_cast<const Key*>(a);
    second = dynamic_cast<const Key*>(b);
    // Local progress inside the pair: keys 0.2 and 0.6 at t = 0.3 give u = 0.1 / 0.4 = 0.25.
    u = (t - a->GetKey()) / (b->GetKey() - a->GetKey());
    // False when either key is not of type Key, even though u has already been written.
    return first && second;
}

} // namespace

// The collection creates TwzColorKey items and is owned by this animation.
TwzColorKeyAnimation::TwzColorKeyAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
    , m_keys(std::make_unique<TwzKeys>(TwzColorKey::StaticClass(), this))
{ }

TwzColorKeyAnimation::~TwzColorKeyAnimation() = default;

void TwzColorKeyAnimation::SetKeys(TwzKeys* value)
{
    if (value)
        m_keys->Assign(*value);
}

// Overwrites the value of the first key in collection order, which need not have the smallest key.
// An empty collection is left alone.
void TwzColorKeyAnimation::TakeStartFromCurrent()
{
    if (m_keys->Count() == 0)
        return;
    if (const std::optional<TwzColor> color = ReadColor(m_target))
        static_cast<TwzColorKey*>(m_keys->GetKey(0))->SetValue(ColorToText(*color));
}

// With no bracketing pair, the property keeps its last value for this frame.
void TwzColorKeyAnimation::ProcessAnimation()
{
    const TwzColorKey* first = nullptr;
    const TwzColorKey* second = nullptr;
    float u = 0;
    if (!FindKeyPair(*m_keys, NormalizedTime(), first, second, u))
        return;
    WriteColor(
        m_target, InterpolateColor(TextToColor(first->GetValue()), TextToColor(second->GetValue()), u));
}

TwzFloatKeyAnimation::TwzFloatKeyAnimation(rtl::TComponent* owner)
    : TwzPropertyAnimation(owner)
    , m_keys(std::make_unique<TwzKeys>(TwzFloatKey::StaticClass(), this))
{ }

TwzFloatKeyAnimation::~TwzFloatKeyAnimation() = default;

void TwzFloatKeyAnimation::SetKeys(TwzKeys* value)
{
    if (value)
        m_keys->Assign(*value);
}

// As with colour keys, only the first key in collection order gets the current value.
void TwzFloatKeyAnimation::TakeStartFromCurrent()
{
    if (m_keys->Count() == 0)
        return;
    if (const std::optional<float> value = ReadFloat(m_target))
        static_cast<TwzFloatKey*>(m_keys->GetKey(0))->SetValue(*value);
}

// The float value is interpolated between the pair's values at the local progress u, not at the
// overall time.
void TwzFloatKeyAnimation::ProcessAnimation()
{
    const TwzFloatKey* first = nullptr;
    const TwzFloatKey* second = nullptr;
    float u = 0;
    if (!FindKeyPair(*m_keys, NormalizedTime(), first, second, u))
        return;
    WriteFloat(m_target, InterpolateSingle(first->GetValue(), second->GetValue(), u));
}

// ---- registration -----------------------------------------------------------------------

namespace ui2d {

// Registers the classes in the order of the template arguments, under the "Animations" group.
void RegisterAnimationObjects()
{
    Register2DObjects<TwzColorAnimation, TwzGradientAnimation, TwzFloatAnimation, TwzRectAnimation,
        TwzBitmapAnimation, TwzColorKeyAnimation, TwzFloatKeyAnimation, TwzPathAnimation, TwzPathSwitcher>(
        "Animations");
}

} // namespace ui2d
