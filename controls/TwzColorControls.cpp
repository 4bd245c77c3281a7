/*
 * Implements four colour-editing controls: a colour swatch over a checkerboard, a
 * saturation/lightness square, a vertical hue strip, and a gradient editor with draggable stops.
 * They pass colour along their links. The gradient editor sends the current stop's colour to the
 * picker through SetColor. The picker sends hue, saturation, lightness and alpha into the quad,
 * and each quad change writes the composed ARGB colour into its colour box. The strip and the bar
 * keep the size they had at the first paint and are stretched afterwards, while the square is
 * rebuilt at its current size after every hue change.
 */
#include "controls/TwzColorControls.h"

#include "graphics/TwzBitmap.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzGradient.h"
#include "graphics/TwzGradientPoints.h"
#include "platform/rtl/ClassInfo.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Property tables handed to RTL_IMPLEMENT_CLASS below. The last argument of each entry is the
// value the property is streamed against.
constexpr rtl::TPropInfo kColorQuadProps[] = {
    RTL_PROP(TwzColorQuad, Hue, Float, 0.0),
    RTL_PROP(TwzColorQuad, Lum, Float, 0.0),
    RTL_PROP(TwzColorQuad, Sat, Float, 0.0),
    RTL_PROP(TwzColorQuad, Alpha, Float, 0.0),
    RTL_PROP(TwzColorQuad, ColorBox, Component, nullptr),
};
constexpr rtl::TEventInfo kColorQuadEvents[] = {
    RTL_EVENT(TwzColorQuad, OnChange),
};

constexpr rtl::TPropInfo kColorPickerProps[] = {
    RTL_PROP(TwzColorPicker, Hue, Float, 0.0),
    RTL_PROP(TwzColorPicker, ColorQuad, Component, nullptr),
};

constexpr rtl::TPropInfo kGradientEditProps[] = {
    RTL_PROP(TwzGradientEdit, ColorPicker, Component, nullptr),
};
constexpr rtl::TEventInfo kGradientEditEvents[] = {
    RTL_EVENT(TwzGradientEdit, OnChange),
    RTL_EVENT(TwzGradientEdit, OnSelectPoint),
};

/// The largest side of a cached picture: a huge control stretches a picture of this size
/// rather than allocating one pixel per unit.
constexpr float kMaxPictureSide = 4096;

// Turns a size in units into a bitmap side. Anything below 1, including NaN and negatives, gives
// 1, and larger values are truncated and capped: 0.5 gives 1, 300.7 gives 300, 10000 gives 4096.
int32_t PictureSide(float units)
{
    if (!(units >= 1))
        return 1;
    return static_cast<int32_t>(std::min(std::trunc(units), kMaxPictureSide));
}

// Clamps to [0, 1]: -0.2 gives 0, 1.5 gives 1, and NaN gives 0 because the comparison fails.
float Clamp01(float value)
{
    if (!(value >= 0)) // NaN too
        return 0;
    return std::min(value, 1.0F);
}

bool LeftHeld(TShiftState shift)
{
    return shift.Has(platform::ui::ShiftFlag::Left);
}

// The bounding box of a circle of radius r, as the ellipse calls expect.
TwzRect Circle(float cx, float cy, float r)
{
    return { cx - r, cy - r, cx + r, cy + r };
}

/// The grey-and-white checkerboard over `area`, cells of 10 from the local origin.
void PaintCheckerboard(TwzVisualObject& object, TwzCanvas& canvas, const TwzRect& area)
{
    // The clip and brush changes below are undone by RestoreState at the end.
    const int32_t state = canvas.SaveState();
    canvas.IntersectClipRect(area);
    const float opacity = object.GetAbsoluteOpacity();
    canvas.GetStroke().SetStyle(wzBrushNone);
    canvas.GetFill().SetStyle(wzBrushSolid);
    canvas.GetFill().SetSolidColor(0xFFFFFFFF);
    // The whole area goes white first; only the grey cells are drawn over it.
    canvas.FillRect(area, 0, 0, AllCorners, opacity);
    canvas.GetFill().SetSolidColor(0xFFD3D3D3);
    // Only the cells that meet the area: a huge object costs what its visible part does.
    const auto cells = [](float units) { return static_cast<int64_t>(std::trunc(units / 10)) + 1; };
    // Cell counts are bounded by both the object's size and the area's far edge. With a width of
    // 35 and area.Right of 25 this gives min(4, 3) = 3; the last cell reaches past the area, but
    // the clip cuts it.
    const int64_t iLast = std::min(cells(object.GetWidth()), std::max<int64_t>(cells(area.Right), 0));
    const int64_t jLast = std::min(cells(object.GetHeight()), std::max<int64_t>(cells(area.Bottom), 0));
    const int64_t iFirst = std::max<int64_t>(static_cast<int64_t>(std::floor(area.Left / 10)), 0);
    const int64_t jFirst = std::max<int64_t>(static_cast<int64_t>(std::floor(area.Top / 10)), 0);
    for (int64_t i = iFirst; i <= iLast; ++i)
        for (int64_t j = jFirst; j <= jLast; ++j)
            if ((i + j) % 2 == 1) {
                // Cells sit on the object's local grid, not the area's, so the pattern stays put
                // when only part of the object is repainted.
                const auto x = static_cast<float>(10 * i);
                const auto y = static_cast<float>(10 * j);
                canvas.FillRect({ x, y, x + 10, y + 10 }, 0, 0, AllCorners, opacity);
            }
    canvas.RestoreState(state);
}

/// Two rings (black, then white) and a disc of `color` at the marker centre.
void PaintMarker(TwzCanvas& canvas, float cx, float cy, TwzColor color, float opacity)
{
    // The outer ring has radius 5, which is why the quad and the strip widen their absolute rects
    // by 5.
    canvas.GetStroke().SetStyle(wzBrushSolid);
    canvas.SetStrokeThickness(1);
    canvas.GetStroke().SetSolidColor(0xFF000000);
    canvas.DrawEllipse(Circle(cx, cy, 5), opacity);
    canvas.GetStroke().SetSolidColor(0xFFFFFFFF);
    canvas.DrawEllipse(Circle(cx, cy, 4), opacity);
    canvas.GetFill().SetStyle(wzBrushSolid);
    canvas.GetFill().SetSolidColor(color);
    canvas.FillEllipse(Circle(cx, cy, 3), opacity);
}

void DrawWhole(TwzCanvas& canvas, TwzBitmap& bitmap, const TwzRect& dst, float opacity)
{
    // The source is always the whole bitmap, so a cached picture smaller than dst is stretched to
    // fill it.
    const TwzRect src { 0, 0, static_cast<float>(bitmap.GetWidth()), static_cast<float>(bitmap.GetHeight()) };
    canvas.DrawBitmap(&bitmap, src, dst, opacity, false);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzColorBox)
RTL_IMPLEMENT_CLASS(TwzColorQuad, .props = kColorQuadProps, .events = kColorQuadEvents)
RTL_IMPLEMENT_CLASS(TwzColorPicker, .props = kColorPickerProps)
RTL_IMPLEMENT_CLASS(TwzGradientEdit, .props = kGradientEditProps, .events = kGradientEditEvents)

// ---- TwzColorBox ---------------------------------------------------------------------------

TwzColorBox::TwzColorBox(rtl::TComponent* owner)
    : TwzRectangle(owner)
{ }

TwzColor TwzColorBox::GetColor() const
{
    // Reads the fill's solid colour whatever the fill's style is.
    return GetFill()->GetSolidColor();
}

void TwzColorBox::SetColor(TwzColor value)
{
    // The style is forced to solid so the colour shows even if the fill had another style.
    GetFill()->SetStyle(wzBrushSolid);
    GetFill()->SetSolidColor(value);
}

void TwzColorBox::Paint()
{
    if (TwzCanvas* canvas = GetCanvas()) {
        // The checkerboard is drawn before the box's own brushes and inherited paint, so a
        // translucent colour shows it through.
        PaintCheckerboard(*this, *canvas, GetShapeRect());
        ApplyBrushes(*canvas);
    }
    Inherited::Paint();
}

// ---- TwzColorPickShape ---------------------------------------------------------------------

template <class Linked>
TwzColorPickShape<Linked>::TwzColorPickShape(rtl::TComponent* owner)
    : TwzShape(owner)
{
    // No border, and with auto capture the shape keeps receiving moves while a drag leaves it.
    SetStrokeThickness(0);
    SetAutoCapture(true);
}

template <class Linked> void TwzColorPickShape<Linked>::BeforeDestruction()
{
    // The link is dropped before the base teardown runs.
    m_link.Set(nullptr);
    TwzShape::BeforeDestruction();
}

template <class Linked>
void TwzColorPickShape<Linked>::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    TwzShape::Notification(component, operation);
    // The link receives every notification after the base class has handled it.
    m_link.Notification(component, operation);
}

template <class Linked>
void TwzColorPickShape<Linked>::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    TwzShape::MouseUp(button, shift, x, y);
    // The shift state is Left alone and the deltas are zero, so the derived MouseMove picks at the
    // release point whichever button was released.
    MouseMove(TShiftState { platform::ui::ShiftFlag::Left }, x, y, 0, 0);
}

// The template's members are defined in this file, so only these two link types are instantiated.
template class TwzColorPickShape<TwzColorBox>;
template class TwzColorPickShape<TwzColorQuad>;

// ---- TwzColorQuad --------------------------------------------------------------------------

TwzColorQuad::TwzColorQuad(rtl::TComponent* owner)
    : Inherited(owner)
{ }

TwzColorQuad::~TwzColorQuad() = default;

TwzColor TwzColorQuad::ComposedColor() const
{
    // m_alpha is kept in [0, 1], so the byte is 0..255. For example, 0.5 gives 127.5, which
    // nearbyint rounds to 128 in the default rounding mode.
    const auto alpha = static_cast<uint32_t>(std::nearbyint(255.0F * m_alpha));
    // The HSL result keeps only its RGB bytes, and the alpha byte replaces its top byte.
    return (HSLtoRGB(m_hue, m_sat, m_lum) & 0x00FFFFFF) | (alpha << 24);
}

void TwzColorQuad::SetChannel(Channel channel, float value)
{
    // Any channel other than Hue, Sat or Lum addresses the alpha field.
    float* field = channel == Channel::Hue ? &m_hue
        : channel == Channel::Sat          ? &m_sat
        : channel == Channel::Lum          ? &m_lum
                                           : &m_alpha;
    // The comparison comes before clamping: 1.5 on a stored 1 stores and reports again.
    if (value == *field)
        return;
    *field = Clamp01(value);
    // Only the hue shapes the square picture. Dropping it makes the next Paint rebuild it, at the
    // current size. Saturation and lightness only move the marker.
    if (channel == Channel::Hue)
        m_square.reset();
    // The box is updated before OnChange, so handlers already see the new colour in it.
    if (m_link)
        m_link->SetColor(ComposedColor());
    OnChange(this);
    // Alpha is not drawn in the quad, so a change of alpha alone does not repaint.
    if (channel != Channel::Alpha)
        InvalidateObject();
}

void TwzColorQuad::SetHue(float value)
{
    SetChannel(Channel::Hue, value);
}

void TwzColorQuad::SetSat(float value)
{
    SetChannel(Channel::Sat, value);
}

void TwzColorQuad::SetLum(float value)
{
    SetChannel(Channel::Lum, value);
}

void TwzColorQuad::SetAlpha(float value)
{
    SetChannel(Channel::Alpha, value);
}

TwzRect TwzColorQuad::GetAbsoluteRect()
{
    TwzRect r = Inherited::GetAbsoluteRect();
    return { r.Left - 5, r.Top - 5, r.Right + 5, r.Bottom + 5 };
}

void TwzColorQuad::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    if (!LeftHeld(shift))
        return;
    // Position inside the border maps to [0, 1]. With a height of 110 and t of 5, y = 5 gives lum
    // 1 and y = 105 gives 0; points outside clamp. Lightness and saturation are set separately, so
    // one move can raise OnChange twice.
    const float t = GetStrokeThickness();
    if (GetHeight() != 0)
        SetLum(1 - (y - t) / (GetHeight() - 2 * t));
    if (GetWidth() != 0)
        SetSat((x - t) / (GetWidth() - 2 * t));
}

void TwzColorQuad::Paint()
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const float t = GetStrokeThickness();
    const float w = GetWidth();
    const float h = GetHeight();
    // The picture is sized to the inner area, excluding the border on each side.
    if (!m_square) {
        m_square = std::make_unique<TwzBitmap>(PictureSide(w - 2 * t), PictureSide(h - 2 * t));
        const int32_t bw = m_square->GetWidth();
        const int32_t bh = m_square->GetHeight();
        for (int32_t y = 0; y < bh; ++y) {
            uint32_t* line = m_square->GetScanline(y);
            // Rows run from lum 1 at the top to just above 0. With bh of 100, row 0 gives 1 and
            // row 99 gives 0.01. Columns give saturation x/bw.
            const float lum = 1 - static_cast<float>(y) / static_cast<float>(bh);
            for (int32_t x = 0; x < bw; ++x)
                line[x] = CorrectColor(HSLtoRGB(m_hue, static_cast<float>(x) / static_cast<float>(bw), lum));
        }
    }
    const float opacity = GetAbsoluteOpacity();
    // The picture is stretched into the rectangle inside the border.
    DrawWhole(*canvas, *m_square, { t, t, w - t, h - t }, opacity);
    // Uses the same mapping as MouseMove: saturation across, lightness downward from 1. The marker
    // colour does not go through CorrectColor, unlike the picture's pixels.
    PaintMarker(*canvas, (w - 2 * t) * m_sat + t, (1 - m_lum) * (h - 2 * t) + t,
        HSLtoRGB(m_hue, m_sat, m_lum), opacity);
}

// ---- TwzColorPicker ------------------------------------------------------------------------

TwzColorPicker::TwzColorPicker(rtl::TComponent* owner)
    : Inherited(owner)
{ }

TwzColorPicker::~TwzColorPicker() = default;

void TwzColorPicker::SetHue(float value)
{
    // The comparison happens before clamping, as in the quad's setters.
    if (value == m_hue)
        return;
    m_hue = Clamp01(value);
    // A hue change reaches the quad, which drops and later rebuilds its square.
    if (m_link)
        m_link->SetHue(m_hue);
    InvalidateObject();
}

void TwzColorPicker::SetColor(TwzColor value)
{
    float h = 0;
    float s = 0;
    float l = 0;
    // The hue goes into the strip even when no quad is linked.
    RGBtoHSL(value, h, s, l);
    SetHue(h);
    if (!m_link)
        return;
    TwzColorQuad* quad = m_link;
    // The top byte becomes alpha, for example 0x80 gives 128/255, about 0.502. Each of the four
    // setters updates the box and raises the quad's OnChange on its own.
    quad->SetAlpha(static_cast<float>(value >> 24) / 255.0F);
    // This is needed because SetHue above returns early, without pushing to the quad, when the
    // strip already had this hue.
    quad->SetHue(h);
    quad->SetSat(s);
    quad->SetLum(l);
}

TwzRect TwzColorPicker::GetAbsoluteRect()
{
    TwzRect r = Inherited::GetAbsoluteRect();
    return { r.Left - 5, r.Top, r.Right + 5, r.Bottom };
}

void TwzColorPicker::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    if (!LeftHeld(shift) || GetHeight() == 0)
        return;
    const float t = GetStrokeThickness();
    // With t of 0 and a height of 200, y = 50 gives hue 0.25. Clamp01 in SetHue bounds drags past
    // the ends.
    SetHue((y - t) / (GetHeight() - 2 * t));
}

void TwzColorPicker::Paint()
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const float t = GetStrokeThickness();
    const float w = GetWidth();
    const float h = GetHeight();
    if (!m_strip) {
        // The strip is built once and never dropped, so later resizes stretch the first picture.
        m_strip = std::make_unique<TwzBitmap>(PictureSide(w - 2 * t), PictureSide(h - 2 * t));
        const int32_t bw = m_strip->GetWidth();
        const int32_t bh = m_strip->GetHeight();
        for (int32_t y = 0; y < bh; ++y) {
            const TwzColor color
                = CorrectColor(HSLtoRGB(static_cast<float>(y) / static_cast<float>(bh), 0.9F, 0.5F));
            std::fill_n(m_strip->GetScanline(y), bw, color);
        }
    }
    const float opacity = GetAbsoluteOpacity();
    DrawWhole(*canvas, *m_strip, { t, t, w - t, h - t }, opacity);
    // The marker is centred across the strip, at the hue's height inside the border.
    PaintMarker(*canvas, w / 2 + t - 1, (h - 2 * t) * m_hue + t, HSLtoRGB(m_hue, 0.9F, 0.5F), opacity);
}

// ---- TwzGradientEdit -----------------------------------------------------------------------

TwzGradientEdit::TwzGradientEdit(rtl::TComponent* owner)
    : TwzVisualObject(owner)
    , m_gradient(std::make_unique<TwzGradient>())
{
    // Every gradient change goes through GradientChanged, which raises OnChange and refreshes the
    // picker.
    m_gradient->OnChanged.Bind<&TwzGradientEdit::GradientChanged>(this);
    // A height of 20 splits into a 10-unit bar and a 10-unit marker row below it.
    SetWidth(200);
    SetHeight(20);
    SetAutoCapture(true);
}

TwzGradientEdit::~TwzGradientEdit() = default;

void TwzGradientEdit::BeforeDestruction()
{
    m_colorPicker.Set(nullptr);
    // The gradient's callback is unbound before the base teardown, so later gradient changes no
    // longer reach this editor.
    m_gradient->OnChanged = {};
    Inherited::BeforeDestruction();
}

void TwzGradientEdit::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    m_colorPicker.Notification(component, operation);
}

int32_t TwzGradientEdit::StopCount() const
{
    return m_gradient->GetPoints()->Count();
}

void TwzGradientEdit::SetColorPicker(TwzColorPicker* value)
{
    m_colorPicker.Set(value);
    UpdateColorPicker();
}

void TwzGradientEdit::UpdateColorPicker()
{
    // m_currentPoint may be -1 or past the stops, so both bounds are checked.
    if (m_colorPicker && m_currentPoint >= 0 && m_currentPoint < StopCount())
        m_colorPicker->SetColor(m_gradient->GetPoints()->GetPoint(m_currentPoint)->ColorValue());
}

void TwzGradientEdit::SetCurrentPoint(int32_t value)
{
    // Any value is stored unchecked, and OnSelectPoint fires even for out-of-range indices; only
    // in-range ones reach the picker.
    if (value == m_currentPoint)
        return;
    m_currentPoint = value;
    OnSelectPoint(this);
    if (m_colorPicker && value >= 0 && value < StopCount())
        m_colorPicker->SetColor(m_gradient->GetPoints()->GetPoint(value)->ColorValue());
}

void TwzGradientEdit::GradientChanged(rtl::TObject*)
{
    OnChange(this);
    UpdateColorPicker();
}

TwzRect TwzGradientEdit::GetPointRect(int32_t index) const
{
    if (index < 0 || index >= StopCount())
        return {};
    const float w = GetWidth();
    const float h = GetHeight();
    // Offsets map onto the bar's 10..w-10 span. With w = 200, offset 0.5 gives x = 100 and the
    // rect {95, h-10, 105, h}.
    const float x = (w - 20) * m_gradient->GetPoints()->GetPoint(index)->GetOffset() + 10;
    return { x - 5, h - 10, x + 5, h };
}

void TwzGradientEdit::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // Each press starts out not dragging; only a hit on a marker sets it again.
    m_moving = false;
    if (button != TMouseButton::Left)
        return;
    // Markers are tested in index order, so where markers overlap the lowest index wins.
    for (int32_t i = 0; i < StopCount(); ++i) {
        const TwzRect r = GetPointRect(i);
        if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) {
            SetCurrentPoint(i);
            // A press on the stop that is already current still reports, since SetCurrentPoint
            // raises nothing when the index is unchanged.
            OnSelectPoint(this);
            m_moving = true;
            InvalidateObject();
            return;
        }
    }
    const float w = GetWidth();
    const float h = GetHeight();
    // Only presses strictly inside the bar's height add a stop. A width of 20 leaves the bar no
    // span to divide by.
    if (!(y > 0 && y < h - 10) || w == 20)
        return;
    // With w = 200, x = 100 gives (100 - 10) / 180 = 0.5.
    const float t = Clamp01((x - 10) / (w - 20));
    // The colour is sampled before the insert, so the new stop keeps the colour the gradient
    // already had there.
    const TwzColor color = m_gradient->GradientColorAt(t);
    TwzGradientPoints* points = m_gradient->GetPoints();
    // The new stop goes just before the first stop, from index 1 on, whose offset exceeds t. A
    // press at or past all those offsets adds nothing.
    for (int32_t i = 1; i < points->Count(); ++i) {
        if (t < points->GetPoint(i)->GetOffset()) {
            // Add appends the stop, and SetIndex moves it into place.
            TwzGradientPoint* added = points->Add();
            added->SetIndex(i);
            SetCurrentPoint(added->GetIndex());
            // The handler may have edited the stops: find the new one again.
            for (int32_t k = 0; k < points->Count(); ++k)
                if (points->GetPoint(k) == added) {
                    // The colour and offset are set after selection, so the picker first received
                    // the added stop's initial colour.
                    added->SetColorValue(color);
                    added->SetOffset(t);
                }
            InvalidateObject();
            // Here the picker receives the stop's colour again, now that it has been set.
            GradientChanged(m_gradient.get());
            return;
        }
    }
}

void TwzGradientEdit::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    // Moves act only in a left-button drag that started on a marker.
    if (!LeftHeld(shift) || !m_moving)
        return;
    TwzGradientPoints* points = m_gradient->GetPoints();
    const int32_t n = points->Count();
    int32_t k = m_currentPoint;
    if (k < 0 || k >= n || GetWidth() == 20)
        return;
    const float h = GetHeight();
    // The flag only hides the marker in Paint. It needs the pointer more than 10 above or below
    // the control, and never covers the first or last stop.
    m_deletePending = (y < -10 || y > h + 10) && n > 1 && k != 0 && k != n - 1;
    points->GetPoint(k)->SetOffset(Clamp01((x - 10) / (GetWidth() - 20)));
    // A stop moves at most one place forward, then at most one back, per move. A fast drag across
    // several stops reorders them over several moves.
    if (k < n - 1 && points->GetPoint(k)->GetOffset() > points->GetPoint(k + 1)->GetOffset()) {
        points->GetPoint(k)->SetIndex(k + 1);
        SetCurrentPoint(k + 1);
    }
    // The index is read again, because the forward swap may have changed it.
    k = m_currentPoint;
    if (k > 0 && k < points->Count()
        && points->GetPoint(k)->GetOffset() < points->GetPoint(k - 1)->GetOffset()) {
        points->GetPoint(k)->SetIndex(k - 1);
        SetCurrentPoint(k - 1);
    }
    InvalidateObject();
    GradientChanged(m_gradient.get());
}

void TwzGradientEdit::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    m_deletePending = false;
    // The drag flag is read and cleared in one step.
    const bool moving = std::exchange(m_moving, false);
    TwzGradientPoints* points = m_gradient->GetPoints();
    const int32_t k = m_currentPoint;
    // Deletion needs a drag, a release more than 10 below the control, more than one stop left,
    // and a valid index.
    if (!moving || !(y > GetHeight() + 10) || points->Count() <= 1 || k < 0 || k >= points->Count())
        return;
    points->Delete(k);
    // The previous stop becomes current. Deleting stop 0 selects -1 and then 0, raising
    // OnSelectPoint twice.
    SetCurrentPoint(k - 1);
    if (m_currentPoint < 0)
        SetCurrentPoint(0);
    InvalidateObject();
    GradientChanged(m_gradient.get());
}

void TwzGradientEdit::Paint()
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const float w = GetWidth();
    const float h = GetHeight();
    // The bitmap keeps its first-paint size and is stretched later.
    if (!m_bar)
        m_bar = std::make_unique<TwzBitmap>(PictureSide(w), PictureSide(h - 10));
    const int32_t bw = m_bar->GetWidth();
    const int32_t bh = m_bar->GetHeight();
    // The pixels are recomputed on every paint, since stops change without dropping the bitmap.
    // One row sampled at x/bw is copied to all rows.
    std::vector<uint32_t> row(static_cast<size_t>(bw));
    for (int32_t x = 0; x < bw; ++x)
        row[static_cast<size_t>(x)]
            = CorrectColor(m_gradient->GradientColorAt(static_cast<float>(x) / static_cast<float>(bw)));
    for (int32_t y = 0; y < bh; ++y)
        std::copy(row.begin(), row.end(), m_bar->GetScanline(y));
    // The bar is inset 10 on each side, so markers at offsets 0 and 1 centre on its ends.
    const TwzRect bar { 10, 0, w - 10, h - 10 };
    PaintCheckerboard(*this, *canvas, bar);
    canvas->GetStroke().SetStyle(wzBrushSolid);
    canvas->SetStrokeThickness(0);
    const float opacity = GetAbsoluteOpacity();
    DrawWhole(*canvas, *m_bar, bar, opacity);
    TwzGradientPoints* points = m_gradient->GetPoints();
    canvas->GetFill().SetStyle(wzBrushSolid);
    for (int32_t i = 0; i < points->Count(); ++i) {
        // A stop about to be deleted is not drawn.
        if (i == m_currentPoint && m_deletePending)
            continue;
        TwzRect m = GetPointRect(i);
        // The marker is inset by 1, and the current stop gets an extra white ring 1 outside it.
        m = { m.Left + 1, m.Top + 1, m.Right - 1, m.Bottom - 1 };
        canvas->GetFill().SetSolidColor(points->GetPoint(i)->ColorValue());
        canvas->FillEllipse(m, opacity);
        canvas->GetStroke().SetSolidColor(0xFF757575);
        canvas->DrawEllipse(m, opacity);
        if (i == m_currentPoint) {
            canvas->GetStroke().SetSolidColor(0xFFFFFFFF);
            canvas->DrawEllipse({ m.Left - 1, m.Top - 1, m.Right + 1, m.Bottom + 1 }, opacity);
        }
    }
}
