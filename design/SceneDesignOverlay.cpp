// The overlays of the 2D design mode, painted over a designed host's objects: the
// selection's frame with its handles, the alignment lines of a drag and the hint of the
// object an Alt-drag drops into.

#include "design/SceneDesignMode.h"

#include "design/SceneDesignGeometry.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFont.h"
#include "platform/rtl/Text.h"
#include "ui2d/TwzVisualObject.h"

#include <cmath>

namespace design {

// The geometry the design mode shares between its files.
using namespace detail;

namespace {

constexpr TwzColor kFrameColor = 0xFF1072C5;
constexpr TwzColor kHandleColor = 0xFFFFFFFF;
constexpr TwzColor kHoverColor = 0xFFFF0000;
constexpr TwzColor kDropColor = 0xFF5B91DE;
constexpr float kDropLabelWidth = 160;
constexpr float kDropLabelHeight = 19;

} // namespace

void SceneDesignMode::PaintOverlay(TwzCanvas& canvas)
{
    const auto keep = shared_from_this();
    // The overlay's pens, brushes and font are not the next paint's.
    const int32_t state = canvas.SaveState();
    // The drop hint is painted after the selection, so its frame and label lie over the handles
    // wherever the two overlap.
    PaintSelection(canvas);
    PaintDropTarget(canvas);
    canvas.RestoreState(state);
}

void SceneDesignMode::PaintSelection(TwzCanvas& canvas)
{
    TwzVisualObject* selection = Selection();
    if (selection && !selection->GetNoDesignHandles()) {
        // The frame and handles are drawn in the selection's own coordinates, so they follow
        // whatever transform it has. The alignment lines further down switch to the parent's
        // matrix.
        canvas.SetMatrix(selection->GetAbsoluteMatrix());
        canvas.GetFill().SetStyle(wzBrushSolid);
        canvas.GetFill().SetSolidColor(kHandleColor);
        canvas.GetStroke().SetStyle(wzBrushSolid);
        canvas.GetStroke().SetSolidColor(kFrameColor);
        canvas.SetStrokeThickness(1);

        const TwzRect r = selection->GetDesignRect();
        // Insetting by half a pixel puts the 1-wide stroke on whole pixels. A design rect from 0
        // to 100 gives a frame from 0.5 to 99.5, whose line covers pixel 0 and pixel 99.
        const TwzRect frame { r.Left + 0.5f, r.Top + 0.5f, r.Right - 0.5f, r.Bottom - 0.5f };
        canvas.SetStrokeDash(wzDashDash);
        // The frame is dashed. The dash is set back to solid right after, so the handle outlines
        // are drawn solid.
        canvas.DrawRect(frame, 0, 0, AllCorners, 1);
        canvas.SetStrokeDash(wzDashSolid);

        // Before each handle is drawn, its fill is set: the handle under the pointer fills with
        // kHoverColor and the others with kHandleColor. The stroke stays kFrameColor for all of
        // them.
        const auto fillFor = [&](DesignDrag handle) {
            canvas.GetFill().SetSolidColor(GetHover(handle) ? kHoverColor : kHandleColor);
        };
        // Corner handles and the rotation handle are circles; each is filled and then outlined.
        // The box is 2 * kHandleHalf on each side and centred on the given point.
        const auto circle = [&](const TwzPoint& c) {
            const TwzRect box { c.X - kHandleHalf, c.Y - kHandleHalf, c.X + kHandleHalf, c.Y + kHandleHalf };
            canvas.FillEllipse(box, 1);
            canvas.DrawEllipse(box, 1);
        };
        // The handles in the middle of each side are squares, filled and then outlined the same
        // way as the circles.
        const auto square = [&](const TwzPoint& c) {
            const TwzRect box { c.X - kHandleHalf, c.Y - kHandleHalf, c.X + kHandleHalf, c.Y + kHandleHalf };
            canvas.FillRect(box, 0, 0, TwzCorners {}, 1);
            canvas.DrawRect(box, 0, 0, TwzCorners {}, 1);
        };
        const float middleX = (frame.Left + frame.Right) / 2;
        const float middleY = (frame.Top + frame.Bottom) / 2;
        // The rotation handle sits 10 units above the middle of the top edge, joined to the frame
        // by a short line.
        canvas.DrawLine({ middleX, frame.Top }, { middleX, frame.Top - 10 }, 1);
        fillFor(DesignDrag::Rotation);
        circle({ middleX, frame.Top - 10 });
        fillFor(DesignDrag::LeftTop);
        circle({ frame.Left, frame.Top });
        fillFor(DesignDrag::RightTop);
        circle({ frame.Right, frame.Top });
        fillFor(DesignDrag::LeftBottom);
        circle({ frame.Left, frame.Bottom });
        fillFor(DesignDrag::RightBottom);
        circle({ frame.Right, frame.Bottom });
        // The top and bottom middle squares appear only when the object is wider than 12, and the
        // left and right ones only when it is taller than 12. An object 10 wide gets corners,
        // rotation and, if tall enough, only its side squares.
        if (selection->GetWidth() > 12) {
            fillFor(DesignDrag::Top);
            square({ middleX, frame.Top });
            fillFor(DesignDrag::Bottom);
            square({ middleX, frame.Bottom });
        }
        if (selection->GetHeight() > 12) {
            fillFor(DesignDrag::Left);
            square({ frame.Left, middleY });
            fillFor(DesignDrag::Right);
            square({ frame.Right, middleY });
        }

        TwzVisualObject* parent = VisualParentOf(selection);
        // Alignment lines appear only during a move or a resize, and only when the selection has a
        // visual parent and there are snap candidates. They are drawn in the parent's coordinates,
        // where the sibling boxes and the selection's box are compared.
        if ((m_drag == DesignDrag::Move || IsResize(m_drag)) && parent && !m_snapObjects.empty()) {
            canvas.SetMatrix(parent->GetAbsoluteMatrix());
            canvas.SetStrokeDash(wzDashDash);
            const Box a = BoxOf(*selection);
            // A snap object freed since the drag began reads as null through its watch and is
            // skipped.
            for (const rtl::Watch<TwzVisualObject>& snapObject : m_snapObjects) {
                if (!snapObject)
                    continue;
                const Box s = BoxOf(*snapObject);
                // Each of the ten relations pairs a coordinate of the snap box s with one of the
                // selection box a. A line is drawn only where the two are exactly equal.
                const std::array<Relation, 10> relations = RelationsOf(s, a);
                for (size_t i = 0; i < relations.size(); ++i) {
                    const Relation& relation = relations[i];
                    if (relation.s != relation.a)
                        continue;
                    // The centre lines stand on whole pixels.
                    const float shared = (i == 0 || i == 1) ? std::trunc(relation.s) : relation.s;
                    // A vertical relation shares a y value, so its line runs across at that y from
                    // the snap box's x to the selection's x. Otherwise the line runs up and down
                    // at the shared x. The half-pixel offset keeps the 1-wide dash on one pixel
                    // row or column.
                    if (relation.vertical)
                        canvas.DrawLine({ s.x + 0.5f, shared + 0.5f }, { a.x + 0.5f, shared + 0.5f }, 1);
                    else
                        canvas.DrawLine({ shared + 0.5f, s.y + 0.5f }, { shared + 0.5f, a.y + 0.5f }, 1);
                }
            }
            canvas.SetStrokeDash(wzDashSolid);
        }
    }
}

void SceneDesignMode::PaintDropTarget(TwzCanvas& canvas)
{
    if (TwzVisualObject* target = m_dropTarget) {
        // GetAbsoluteRect is already in absolute coordinates, so the matrix is reset rather than
        // taken from the target.
        canvas.SetMatrix(IdentityMatrix);
        const TwzRect r = target->GetAbsoluteRect();
        canvas.GetStroke().SetStyle(wzBrushSolid);
        canvas.GetStroke().SetSolidColor(kDropColor);
        canvas.SetStrokeThickness(1);
        canvas.DrawRect(r, 0, 0, AllCorners, 1);
        // The label is kDropLabelWidth by kDropLabelHeight and sits directly above the target's
        // top-left corner, so it does not cover the target itself.
        const TwzRect label { r.Left, r.Top - kDropLabelHeight, r.Left + kDropLabelWidth, r.Top };
        canvas.GetFill().SetStyle(wzBrushSolid);
        canvas.GetFill().SetSolidColor(kDropColor);
        canvas.FillRect(label, 0, 0, AllCorners, 1);
        canvas.GetFill().SetSolidColor(0xFFFFFFFF);
        TwzFont& font = canvas.GetFont();
        font.SetFamily("Tahoma");
        font.SetSize(9);
        font.SetStyle(wzFontRegular);
        // An unnamed object is labelled with its class name instead.
        const std::string name
            = target->GetName().empty() ? std::string(target->ClassName()) : target->GetName();
        // The text is inset by 2 on every side of the label, placed at the near edge and centred
        // vertically.
        const TwzRect textRect { label.Left + 2, label.Top + 2, label.Right - 2, label.Bottom - 2 };
        canvas.FillText(textRect, textRect, rtl::Utf8ToUtf16("ALT-drag to place into [" + name + "]"), false,
            1, wzTextAlignNear, wzTextAlignCenter);
    }
}

} // namespace design
