// The bitmap effects: their geometry around the object's image and their pixel transforms,
// all working on the premultiplied pixels of the bitmap the painting chain hands them.

#include "ui2d/TwzEffect.h"

#include "graphics/TwzBitmap.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopedAssign.h"
#include "ui2d/StackBlur.h"
#include "ui2d/TwzTriggers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

constexpr rtl::TPropInfo kEffectProps[] = {
    RTL_PROP(TwzEffect, Enabled, Boolean, true),
    RTL_PROP(TwzEffect, Trigger, String, ""),
};

constexpr rtl::TPropInfo kShadowProps[] = {
    RTL_PROP(TwzShadowEffect, Distance, Float, rtl::kNoDefault),
    RTL_PROP(TwzShadowEffect, Direction, Float, rtl::kNoDefault),
    RTL_PROP(TwzShadowEffect, Softness, Float, rtl::kNoDefault),
    RTL_PROP(TwzShadowEffect, Opacity, Float, rtl::kNoDefault),
    RTL_PROP(TwzShadowEffect, ShadowColor, String, "#FF000000").WithTypeName("TwzColor"),
};

constexpr rtl::TPropInfo kBlurProps[] = {
    RTL_PROP(TwzBlurEffect, Softness, Float, rtl::kNoDefault),
};

constexpr rtl::TPropInfo kGlowProps[] = {
    RTL_PROP(TwzGlowEffect, Softness, Float, rtl::kNoDefault),
    RTL_PROP(TwzGlowEffect, Opacity, Float, rtl::kNoDefault),
    RTL_PROP(TwzGlowEffect, GlowColor, String, "#FFFFD700").WithTypeName("TwzColor"),
};

constexpr rtl::TPropInfo kBevelProps[] = {
    RTL_PROP(TwzBevelEffect, Direction, Float, rtl::kNoDefault),
    RTL_PROP(TwzBevelEffect, Size, Integer, 10),
};

constexpr rtl::TPropInfo kReflectionProps[] = {
    RTL_PROP(TwzReflectionEffect, Opacity, Float, rtl::kNoDefault),
    RTL_PROP_AS(TwzReflectionEffect, "Offset", GetReflectionOffset, SetReflectionOffset, Integer, 0),
    RTL_PROP(TwzReflectionEffect, Length, Float, rtl::kNoDefault),
};

/// Trunc(factor x value + add), computed from the stored single value in double precision,
/// so a stored 0.7 (slightly below) gives 13 for 20 x 0.7, not 14.
constexpr float kMaxSingle = std::numeric_limits<float>::max();

// Multiplies in double precision and truncates towards zero; a result outside ±2e9 gives
// 2000000000 when positive and 0 otherwise, and NaN also gives 0 because it fails both
// comparisons. For example, TruncOf(10, 1.5, 5) gives 20.
int32_t TruncOf(double factor, float value, double add = 0)
{
    const double x = factor * double(value) + add;
    if (!(x > -2e9 && x < 2e9))
        return x > 0 ? 2000000000 : 0;
    return static_cast<int32_t>(std::trunc(x));
}

double Radians(float degrees)
{
    return double(degrees) * std::numbers::pi / 180.0;
}

// Returns a copy of the rectangle widened by the margin on every side, so the width and the height
// each grow by twice the margin.
TwzRect Grown(const TwzRect& r, float margin)
{
    TwzRect grown = r;
    RectInflate(grown, margin, margin);
    return grown;
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzEffect, .props = kEffectProps)
RTL_IMPLEMENT_CLASS(TwzShadowEffect, .props = kShadowProps)
RTL_IMPLEMENT_CLASS(TwzBlurEffect, .props = kBlurProps)
RTL_IMPLEMENT_CLASS(TwzGlowEffect, .props = kGlowProps)
RTL_IMPLEMENT_CLASS(TwzInnerGlowEffect)
RTL_IMPLEMENT_CLASS(TwzBevelEffect, .props = kBevelProps)
RTL_IMPLEMENT_CLASS(TwzReflectionEffect, .props = kReflectionProps)

// ---- the base --------------------------------------------------------------------------------

TwzEffect::TwzEffect(rtl::TComponent* owner)
    : TwzObject(owner)
{ }

TwzEffect::~TwzEffect() = default;

// Only switching on asks the parent to recount its effects. Both directions then go through
// EffectChanged, which repaints the area.
void TwzEffect::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    if (value) {
        if (TwzVisualObject* parent = GetParent() ? GetParent()->AsVisual() : nullptr)
            parent->RecalcHasEffects();
    }
    EffectChanged();
}

TwzRect TwzEffect::GetRect(const TwzRect& contentRect)
{
    return contentRect;
}

TwzPoint TwzEffect::GetOffset()
{
    return {};
}

void TwzEffect::ProcessEffect(TwzCanvas&, TwzBitmap&, float) { }

// A trigger that does not concern this effect leaves Enabled as it is. Otherwise Enabled follows
// whether the trigger holds.
void TwzEffect::ApplyTrigger(TwzObject* instance, const std::string& trigger)
{
    const ui2d::TriggerVerdict verdict = ui2d::EvaluateTrigger(m_trigger, instance, trigger);
    if (verdict != ui2d::TriggerVerdict::NotConcerned)
        SetEnabled(verdict == ui2d::TriggerVerdict::Holds);
}

// Nothing happens while loading or without a visual parent. UpdateEffects runs before the
// rectangle is marked dirty, so the invalidation below measures with the new settings.
void TwzEffect::EffectChanged()
{
    if (IsLoading())
        return;
    TwzVisualObject* parent = GetParent() ? GetParent()->AsVisual() : nullptr;
    if (!parent)
        return;
    parent->UpdateEffects();
    parent->MarkUpdateRectDirty();
    // Forced on, so that switching the effect off also repaints the area it covered.
    {
        rtl::ScopedAssign forced(this, m_enabled, true);
        parent->InvalidateObject();
    }
    // The rectangle just computed holds the forced area; the next report must not.
    parent->MarkUpdateRectDirty();
}

// NaN and an unchanged value are ignored. The equality test looks at the value before clamping, so
// shadow softness 5 is stored as 3 and is reported as a change each time it is set.
void TwzEffect::StoreSingle(float& field, float value, float low, float high)
{
    if (value == field || std::isnan(value))
        return;
    field = std::clamp(value, low, high);
    EffectChanged();
}

// Keeps the object's alpha as a silhouette and floods the bitmap with the colour scaled by
// opacity, keeping alpha. It then blurs by the radius and hands the silhouette back to
// ApplyAlphaMask, shifted by (-dx, -dy).
void TwzEffect::PaintHalo(
    TwzBitmap& bitmap, TwzColor color, float opacity, int32_t radius, int32_t dx, int32_t dy)
{
    const std::vector<uint8_t> silhouette = bitmap.CreateAlphaMask();
    bitmap.FillColorKeepAlpha(ScaleColorAlpha(color, opacity));
    StackBlur(nullptr, bitmap, radius, true);
    bitmap.ApplyAlphaMask(silhouette, -dx, -dy);
}

// ---- shadow ----------------------------------------------------------------------------------

TwzShadowEffect::TwzShadowEffect(rtl::TComponent* owner)
    : TwzEffect(owner)
{ }

TwzShadowEffect::~TwzShadowEffect() = default;

void TwzShadowEffect::SetDistance(float value)
{
    StoreSingle(m_distance, value, -kMaxSingle, kMaxSingle);
}

void TwzShadowEffect::SetDirection(float value)
{
    StoreSingle(m_direction, value, -kMaxSingle, kMaxSingle);
}

void TwzShadowEffect::SetSoftness(float value)
{
    StoreSingle(m_softness, value, 0, 3);
}

void TwzShadowEffect::SetOpacity(float value)
{
    StoreSingle(m_opacity, value, 0, 1);
}

void TwzShadowEffect::SetShadowColor(const std::string& value)
{
    const TwzColor color = TextToColor(value);
    if (color == m_shadowColor)
        return;
    m_shadowColor = color;
    EffectChanged();
}

// Direction is in degrees, with 0 along +X and 90 along +Y. For example, distance 4 at 90 degrees
// gives about (0, 4).
TwzPoint TwzShadowEffect::Displacement() const
{
    const double angle = Radians(m_direction);
    return { static_cast<float>(m_distance * std::cos(angle)),
        static_cast<float>(m_distance * std::sin(angle)) };
}

// Grows by the blur margin and then moves the box by the displacement. With softness 0.5 the
// margin is 10, so a 100 x 50 content rectangle becomes 120 x 70 before the shift.
TwzRect TwzShadowEffect::GetRect(const TwzRect& contentRect)
{
    TwzRect r = Grown(contentRect, static_cast<float>(TruncOf(20, m_softness)));
    const TwzPoint shift = Displacement();
    RectOffset(r, shift.X, shift.Y);
    return r;
}

// The offset is the same margin that GetRect grows by on the left and top.
TwzPoint TwzShadowEffect::GetOffset()
{
    const auto m = static_cast<float>(TruncOf(20, m_softness));
    return { m, m };
}

// The displacement is in scene units, so it is multiplied by the bitmap's scale, rounded, and
// clamped to ±1e9 to fit an int32_t. The halo radius is trunc(10 x softness + 5), which is 10 for
// softness 0.5.
void TwzShadowEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float scale)
{
    const TwzPoint shift = Displacement();
    // The object's own area lies where the shadow's image is displaced back by the shift.
    const auto dx = static_cast<int32_t>(std::clamp(std::nearbyint(double(shift.X) * scale), -1e9, 1e9));
    const auto dy = static_cast<int32_t>(std::clamp(std::nearbyint(double(shift.Y) * scale), -1e9, 1e9));
    PaintHalo(bitmap, m_shadowColor, m_opacity, TruncOf(10, m_softness, 5), dx, dy);
}

// ---- blur ------------------------------------------------------------------------------------

TwzBlurEffect::TwzBlurEffect(rtl::TComponent* owner)
    : TwzEffect(owner)
{
    SetDisablePaint(true);
}

TwzBlurEffect::~TwzBlurEffect() = default;

void TwzBlurEffect::SetSoftness(float value)
{
    StoreSingle(m_softness, value, 0, 9);
}

// The margin is trunc(20 x softness), so softness 1 grows each side by 20 while ProcessEffect
// blurs with radius 15.
TwzRect TwzBlurEffect::GetRect(const TwzRect& contentRect)
{
    return Grown(contentRect, static_cast<float>(TruncOf(20, m_softness)));
}

TwzPoint TwzBlurEffect::GetOffset()
{
    const auto m = static_cast<float>(TruncOf(20, m_softness));
    return { m, m };
}

// Zero softness leaves the bitmap untouched. Otherwise the radius is trunc(15 x softness).
void TwzBlurEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float)
{
    if (m_softness > 0)
        StackBlur(nullptr, bitmap, TruncOf(15, m_softness), true);
}

// ---- glow ------------------------------------------------------------------------------------

TwzGlowEffect::TwzGlowEffect(rtl::TComponent* owner)
    : TwzEffect(owner)
{ }

TwzGlowEffect::~TwzGlowEffect() = default;

void TwzGlowEffect::SetSoftness(float value)
{
    StoreSingle(m_softness, value, 0, 9);
}

void TwzGlowEffect::SetOpacity(float value)
{
    StoreSingle(m_opacity, value, 0, 1);
}

void TwzGlowEffect::SetGlowColor(const std::string& value)
{
    const TwzColor color = TextToColor(value);
    if (color == m_glowColor)
        return;
    m_glowColor = color;
    EffectChanged();
}

// The margin grows with softness, at 20 per unit, and the halo radius at 10 per unit plus 5.
int32_t TwzGlowEffect::SoftMargin() const
{
    return TruncOf(20, m_softness);
}

int32_t TwzGlowEffect::HaloRadius() const
{
    return TruncOf(10, m_softness, 5);
}

// The outer glow reserves 4 more than the soft margin on each side. The inner glow uses the bare
// margin.
TwzRect TwzGlowEffect::GetRect(const TwzRect& contentRect)
{
    return Grown(contentRect, static_cast<float>(SoftMargin() + 4));
}

TwzPoint TwzGlowEffect::GetOffset()
{
    const auto m = static_cast<float>(SoftMargin() + 4);
    return { m, m };
}

// There is no displacement, so the silhouette is applied where the object is.
void TwzGlowEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float)
{
    PaintHalo(bitmap, m_glowColor, m_opacity, HaloRadius(), 0, 0);
}

// ---- inner glow ------------------------------------------------------------------------------

TwzInnerGlowEffect::TwzInnerGlowEffect(rtl::TComponent* owner)
    : TwzGlowEffect(owner)
{
    SetPaintAfter(true);
}

TwzInnerGlowEffect::~TwzInnerGlowEffect() = default;

TwzRect TwzInnerGlowEffect::GetRect(const TwzRect& contentRect)
{
    return Grown(contentRect, static_cast<float>(SoftMargin()));
}

TwzPoint TwzInnerGlowEffect::GetOffset()
{
    const auto m = static_cast<float>(SoftMargin());
    return { m, m };
}

// Reads colour and opacity through the inherited glow properties, so both glows share the same
// published settings.
void TwzInnerGlowEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float)
{
    // The outside turns opaque, glows inwards, and is cut away again.
    bitmap.InvertAlpha();
    PaintHalo(bitmap, GlowColorValue(), GetOpacity(), HaloRadius(), 0, 0);
}

// ---- bevel -----------------------------------------------------------------------------------

TwzBevelEffect::TwzBevelEffect(rtl::TComponent* owner)
    : TwzEffect(owner)
{
    SetDisablePaint(true);
}

TwzBevelEffect::~TwzBevelEffect() = default;

void TwzBevelEffect::SetDirection(float value)
{
    StoreSingle(m_direction, value, -kMaxSingle, kMaxSingle);
}

void TwzBevelEffect::SetSize(int32_t value)
{
    if (value == m_size)
        return;
    m_size = value;
    EffectChanged();
}

// The box always grows by 5 on each side, whatever the size and direction.
TwzRect TwzBevelEffect::GetRect(const TwzRect& contentRect)
{
    return Grown(contentRect, 5);
}

TwzPoint TwzBevelEffect::GetOffset()
{
    return { 5, 5 };
}

// A size of 0 or a bitmap without pixels leaves the image untouched.
void TwzBevelEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float)
{
    uint32_t* pixels = bitmap.Bits();
    if (m_size == 0 || !pixels)
        return;
    const int32_t w = bitmap.GetWidth();
    const int32_t h = bitmap.GetHeight();
    // The height field: the blurred silhouette.
    std::vector<uint32_t> blurred(pixels, pixels + size_t(w) * size_t(h));
    StackBlurPixels(blurred.data(), w, h, m_size, true);
    auto height = [&](int32_t x, int32_t y) {
        return double(blurred[size_t(y) * size_t(w) + size_t(x)] >> 24) / 255.0;
    };

    // The light lies in the X-Z plane, with unit length for any finite direction, so lightLength
    // is 1 there.
    const double theta = Radians(m_direction);
    const double lx = std::cos(theta);
    const double lz = std::sin(theta);
    const double lightLength = std::sqrt(lx * lx + lz * lz);
    // The last row and the last column are skipped, because each pixel reads its right, lower and
    // diagonal neighbours.
    for (int32_t y = 0; y + 1 < h; ++y) {
        uint32_t* row = pixels + size_t(y) * size_t(w);
        for (int32_t x = 0; x + 1 < w; ++x) {
            const uint32_t a = row[x] >> 24;
            if (a == 0)
                continue;
            const double r = height(x + 1, y);
            const double b = height(x, y + 1);
            const double d = height(x + 1, y + 1);
            // The slope is taken against the diagonal neighbour. c is the cosine between the light
            // and the vector (nx, 1, nz), and a zero length counts as full light.
            const double nx = d - r;
            const double nz = d - b;
            const double lengths = lightLength * std::sqrt(nx * nx + 1 + nz * nz);
            const double c = lengths <= 1e-40 ? 1.0 : (lx * nx + lz * nz) / lengths;
            // The lightness change is 0.4 x c x size, so size 10 at c = 0.5 lifts lightness by 2.
            // The result is re-premultiplied with the pixel's original alpha.
            const double shade = c * m_size;
            row[x] = PremultiplyColor(ScaleColorAlpha(
                ChangeHSL(row[x], 0, 0, static_cast<float>(0.4 * shade)), static_cast<float>(a) / 255.0f));
        }
    }
    bitmap.SetNeedUpdate(true);
}

// ---- reflection ------------------------------------------------------------------------------

TwzReflectionEffect::TwzReflectionEffect(rtl::TComponent* owner)
    : TwzEffect(owner)
{ }

TwzReflectionEffect::~TwzReflectionEffect() = default;

void TwzReflectionEffect::SetOpacity(float value)
{
    StoreSingle(m_opacity, value, 0, 1);
}

void TwzReflectionEffect::SetReflectionOffset(int32_t value)
{
    if (value == m_offset)
        return;
    m_offset = value;
    EffectChanged();
}

void TwzReflectionEffect::SetLength(float value)
{
    StoreSingle(m_length, value, 0.1f, 1);
}

// Grows by 2 and moves the box down by the content's height plus Offset. Content (0, 0, 100, 50)
// with Offset 3 gives (-2, 51, 102, 105).
TwzRect TwzReflectionEffect::GetRect(const TwzRect& contentRect)
{
    TwzRect r = Grown(contentRect, 2);
    RectOffset(r, 0, RectHeight(contentRect) + static_cast<float>(m_offset));
    return r;
}

TwzPoint TwzReflectionEffect::GetOffset()
{
    return { 2, 2 };
}

// After the flip, rows from fade to the last one are cleared. Rows above fade take an opacity that
// falls linearly from m_opacity at row 0 towards 0. For example, 11 rows at length 0.5 give fade
// 5: row 0 gets the full opacity, row 4 gets a fifth of it, and rows 5 to 10 are cleared.
void TwzReflectionEffect::ProcessEffect(TwzCanvas&, TwzBitmap& bitmap, float)
{
    uint32_t* pixels = bitmap.Bits();
    if (!pixels)
        return;
    const int32_t w = bitmap.GetWidth();
    const int32_t n = bitmap.GetHeight() - 1;
    const auto fade = static_cast<int32_t>(std::nearbyint(double(n) * double(m_length)));
    bitmap.FlipVertical();
    for (int32_t k = std::max(fade, 0); k <= n; ++k)
        std::fill_n(pixels + size_t(k) * size_t(w), w, 0u);
    for (int32_t k = 0; k < fade; ++k) {
        uint32_t* row = pixels + size_t(k) * size_t(w);
        // fade is at least 1 inside this loop, so the division never sees zero.
        const double rowOpacity = double(fade - k) / double(fade) * double(m_opacity);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t a = row[x] >> 24;
            if (a == 0)
                continue;
            // The pixel's alpha becomes rowOpacity x alpha, truncated, and each colour channel is
            // scaled by that new alpha over 255.
            const auto na = static_cast<uint32_t>(std::trunc(rowOpacity * a));
            const uint32_t r = ((row[x] >> 16) & 0xFF) * na / 255;
            const uint32_t g = ((row[x] >> 8) & 0xFF) * na / 255;
            const uint32_t b = (row[x] & 0xFF) * na / 255;
            row[x] = (na << 24) | (r << 16) | (g << 8) | b;
        }
    }
    bitmap.SetNeedUpdate(true);
}
