/*
 * Implements three controls. A drop target accepts any drag and reports drops through OnDroped. A
 * plot grid paints lines outward from its centre, drawing multiples of Marks at full strength and
 * the rest faint. A bitmap button fills its style's "background" shape with an owned brush. Each
 * owned brush is held in a unique_ptr; its setter copies the given brush in with Assign instead of
 * taking it over.
 */
#include "controls/TwzExtControls.h"

#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Numbers.h"
#include "ui2d/TwzShape.h"

#include <cmath>

namespace {

// Smallest grid spacing. Even at this spacing a 1000-unit grid would need 500 lines from the
// centre each way, which kMaxGridLines bounds in general.
constexpr float kMinFrequency = 0.001f;
/// Lines drawn from the centre in each direction, at most: a tiny Frequency on a large grid
/// read from a file must not stall painting.
constexpr int32_t kMaxGridLines = 4096;
// Opacity factor for lines that are not marks.
constexpr float kFaintOpacity = 0.4f;

constexpr rtl::TPropInfo kDropTargetProps[] = {
    RTL_PROP(TwzDropTarget, Filter, String, ""),
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
};

constexpr rtl::TEventInfo kDropTargetEvents[] = {
    RTL_EVENT(TwzDropTarget, OnDroped),
};

constexpr rtl::TPropInfo kPlotGridProps[] = {
    RTL_PROP(TwzPlotGrid, Marks, Float, 25.0),
    RTL_PROP(TwzPlotGrid, Frequency, Float, 5.0),
    RTL_PROP(TwzPlotGrid, LineFill, Class, rtl::kNoDefault),
};

constexpr rtl::TPropInfo kIPhoneButtonProps[] = {
    RTL_PROP(TwzIPhoneButton, Background, Class, rtl::kNoDefault),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzDropTarget, .props = kDropTargetProps, .events = kDropTargetEvents)
RTL_IMPLEMENT_CLASS(TwzPlotGrid, .props = kPlotGridProps)
RTL_IMPLEMENT_CLASS(TwzIPhoneButton, .props = kIPhoneButtonProps)

// ---- TwzDropTarget -------------------------------------------------------------------------

TwzDropTarget::TwzDropTarget(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    SetDragDisableHighlight(true);
    SetWidth(120);
    SetHeight(120);
}

void TwzDropTarget::DragOver(const TwzDragObject& data, const TwzPoint& point, bool& accept)
{
    Inherited::DragOver(data, point, accept);
    // Accepts every drag, whatever the inherited handler decided; Filter is not consulted here.
    accept = true;
}

void TwzDropTarget::DragDrop(const TwzDragObject& data, const TwzPoint& point)
{
    Inherited::DragDrop(data, point);
    OnDroped(this, data, point);
}

// ---- TwzPlotGrid ---------------------------------------------------------------------------

TwzPlotGrid::TwzPlotGrid(rtl::TComponent* owner)
    : TwzVisualObject(owner)
    , m_lineFill(std::make_unique<TwzBrush>(wzBrushSolid, 0xFF505050))
{
    m_lineFill->OnChanged.Bind<&TwzPlotGrid::LineFillChanged>(this);
}

TwzPlotGrid::~TwzPlotGrid() = default;

void TwzPlotGrid::SetMarks(float value)
{
    if (value == m_marks)
        return;
    m_marks = value;
    InvalidateObject();
}

void TwzPlotGrid::SetFrequency(float value)
{
    if (value == m_frequency)
        return;
    // NaN is no frequency either.
    m_frequency = value >= kMinFrequency ? value : kMinFrequency;
    InvalidateObject();
}

void TwzPlotGrid::SetLineFill(TwzBrush* value)
{
    // Copies the brush's settings; passing null or the grid's own brush does nothing.
    if (value && value != m_lineFill.get())
        m_lineFill->Assign(*value);
}

// Example: width 100, Frequency 5, Marks 25. The centre is 50, and a 2-unit centre line is drawn
// once at x 51. At d 5 the step count 0.2 is fractional, so the lines at 55.5 and 45.5 are faint.
// At d 25 the count is 1, so the lines at 75.5 and 25.5 are full strength. The loop stops at d 50.
void TwzPlotGrid::Paint()
{
    TwzCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    canvas->GetStroke().Assign(*m_lineFill);
    const float opacity = GetAbsoluteOpacity();
    const float width = GetWidth();
    const float height = GetHeight();
    // One axis: lines across `across` at offsets from the rounded centre of `along`.
    auto drawAxis = [&](float along, float across, bool vertical) {
        const float centre = float(rtl::Round(along / 2));
        for (int32_t i = 0; i < kMaxGridLines; ++i) {
            const float d = float(i) * m_frequency;
            // The negated test also ends the loop when d is NaN.
            if (!(d < along / 2))
                break;
            float thickness = 1;
            float lineOpacity = opacity;
            if (i == 0) {
                thickness = 2;
            } else {
                const float steps = d / m_frequency / m_marks;
                // A mark needs a whole offset and a whole number of Frequency steps per Marks.
                // With Marks 0 the step count is infinite, so no line is a mark.
                const bool mark = d == std::trunc(d) && std::isfinite(steps) && steps == std::trunc(steps);
                if (!mark)
                    lineOpacity *= kFaintOpacity;
            }
            canvas->SetStrokeThickness(thickness);
            for (const float at : { centre + d, centre - d }) {
                const float x = at + thickness / 2;
                if (vertical)
                    canvas->DrawLine({ x, 0 }, { x, across }, lineOpacity);
                else
                    canvas->DrawLine({ 0, x }, { across, x }, lineOpacity);
                // Offset 0 lies on the centre, so the centre line is drawn only once.
                if (i == 0)
                    break;
            }
        }
    };
    // Vertical lines are spaced along the width and span the height; horizontal lines are the
    // reverse.
    drawAxis(width, height, true);
    drawAxis(height, width, false);
}

// ---- TwzIPhoneButton -----------------------------------------------------------------------

TwzIPhoneButton::TwzIPhoneButton(rtl::TComponent* owner)
    : TwzBitmapButton(owner)
    , m_background(std::make_unique<TwzBrush>(wzBrushSolid, 0xFF808080))
{
    m_background->OnChanged.Bind<&TwzIPhoneButton::BackgroundChanged>(this);
}

TwzIPhoneButton::~TwzIPhoneButton() = default;

void TwzIPhoneButton::SetBackground(TwzBrush* value)
{
    if (value && value != m_background.get())
        m_background->Assign(*value);
}

void TwzIPhoneButton::BackgroundChanged(rtl::TObject*)
{
    // No-op when the style has no "background" shape; the shape is given the owned brush.
    if (auto* shape = dynamic_cast<TwzShape*>(FindResource("background")))
        shape->SetFill(m_background.get());
}

void TwzIPhoneButton::ApplyStyle()
{
    Inherited::ApplyStyle();
    // Reapplied on each style load, since the freshly loaded style has its own "background" shape.
    BackgroundChanged(this);
}
