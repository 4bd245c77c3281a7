// Extruded text: laid out by the 2D canvas in a box ten times the object's size, placed on
// the object's face by its alignment, stretched, wrapped over several lines, measured, and
// stored.

#include "Scene3DTestClasses.h"
#include "VisualTestSupport.h"

#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvText3D.h"

#include "graphics/TwzCanvas.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Writer.h"

#include "tests/support/CountingCanvas.h"
#include "tests/support/Outlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace scene3dtest;
using testsupport::Bounds;
using testsupport::Figures;

namespace {

/// The rows of ink: the figures' vertical extents merged where they overlap, top first.
std::vector<TwzRect> Rows(const TwzPolygon& points)
{
    // Each figure's bounding box is taken first; the rows are then built from those boxes alone,
    // so the holes inside letters such as "o" or "e" merge into their own row.
    std::vector<TwzRect> boxes;
    for (const TwzPolygon& figure : Figures(points))
        boxes.push_back(Bounds(figure));
    // Sorting by top edge lets a single pass merge the boxes. Without it, a box lying between two
    // rows could arrive after a later row had started and would open a row of its own.
    std::sort(boxes.begin(), boxes.end(), [](const TwzRect& a, const TwzRect& b) { return a.Top < b.Top; });
    std::vector<TwzRect> rows;
    for (const TwzRect& box : boxes) {
        // A box joins the current row when its top is at or above that row's bottom, so touching
        // counts as overlapping. For example, boxes spanning 0 to 6 and 1 to 5 form one row, and a
        // box starting at 7 opens the next row.
        if (!rows.empty() && box.Top <= rows.back().Bottom)
            rows.back() = RectUnion(rows.back(), box);
        else
            rows.push_back(box);
    }
    return rows;
}

// Sums the lengths of consecutive segments only. The closing side is counted only when the figure
// repeats its first point at its end, as the plain-bar test expects when it compares the result
// with twice the width plus the height. A figure of fewer than two points gives 0.
double Perimeter(const TwzPolygon& figure)
{
    double sum = 0;
    for (size_t i = 1; i < figure.size(); ++i)
        sum += std::hypot(figure[i].X - figure[i - 1].X, figure[i].Y - figure[i - 1].Y);
    return sum;
}

// Lays text out on the GDI+ canvas so that real font outlines are measured. The canvas class in
// use before the test is put back afterwards.
class ThvText3DTest : public VisualFixture {
protected:
    void SetUp() override
    {
        VisualFixture::SetUp();
        // The class is saved so that TearDown can restore it. TearDown also undoes the counting
        // canvas that later tests install over this one.
        m_previousClass = DefaultCanvasClass;
        DefaultCanvasClass = &TwzCanvasGdiPlusClass;
        // GDI+ is started here, before any text in the test is laid out.
        StartGdiPlus();
    }
    void TearDown() override
    {
        // Restores the class saved in SetUp, whichever class the test body left in place.
        DefaultCanvasClass = m_previousClass;
        VisualFixture::TearDown();
    }

    /// A text in DejaVu Sans of size 5 (lines of about 6 layout units, in a box of 30 x 10).
    ThvText3D* MakeText(const std::u16string& value)
    {
        // Family and size are fixed so that ink heights, row spacing and bounds can be compared
        // between tests. Only the text differs from a plain new object.
        auto* text = Make<ThvText3D>();
        text->GetFont()->SetFamily("DejaVu Sans");
        text->GetFont()->SetSize(5);
        text->SetText(value);
        return text;
    }

    /// Paints the object as the render walk does; the extrusion lines it drew.
    std::vector<std::string> Paint(ThvVisualObject* object)
    {
        // Follows the render walk: the world matrix is set first, then BeforePaint, then Render.
        // Only the FillPolygon lines are returned, which means one line for each face drawn.
        canvas->SetMatrix(object->GetAbsoluteMatrix());
        canvas->ClearLog();
        object->BeforePaint();
        object->Render();
        return canvas->Lines("FillPolygon");
    }

    // Null until SetUp stores the class it replaces.
    const TwzCanvasClass* m_previousClass = nullptr;
};

// Cuts out the centre and size groups. For "FillPolygon (1.5,0.5,0) (3,1,0.3) 14 1 F--" it returns
// "(1.5,0.5,0) (3,1,0.3)". The line is assumed to hold both parenthesised groups.
std::string Box(const std::string& line)
{
    // "FillPolygon (c) (s) n o F--" -> "(c) (s)"
    const size_t first = line.find('(');
    // The first ") (" lies between the two groups; adding 2 points at the second group's opening
    // bracket.
    const size_t second = line.find(") (") + 2;
    // The search starts inside the second group, so the first group's ")" is skipped; the +1 keeps
    // the closing bracket.
    const size_t end = line.find(") ", second) + 1;
    return line.substr(first, end - first);
}

} // namespace

// Defaults are a 3 x 1 face, 0.3 deep, centred and wrapping. The layout box is ten times the face,
// so it is 30 x 10.
TEST_F(ThvText3DTest, ANewTextLaysOutInAThirtyByTenBoxAndIsThreeTenthsDeep)
{
    auto* text = Make<ThvText3D>();
    EXPECT_EQ(text->GetWidth(), 3);
    EXPECT_EQ(text->GetHeight(), 1);
    EXPECT_FLOAT_EQ(text->GetDepth(), 0.3f);
    EXPECT_EQ(text->GetFlatness(), 1);
    EXPECT_TRUE(text->GetZWrite());
    EXPECT_TRUE(text->GetWordWrap());
    EXPECT_FALSE(text->GetStretch());
    EXPECT_EQ(text->GetHorzTextAlign(), wzTextAlignCenter);
    EXPECT_EQ(text->GetVertTextAlign(), wzTextAlignCenter);

    text->GetFont()->SetFamily("DejaVu Sans");
    text->GetFont()->SetSize(5);
    text->SetText(u"Hi");
    const std::vector<std::string> lines = Paint(text);
    // Front, back and walls each give one line, all drawn from the same lettering outline.
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& line : lines)
        EXPECT_EQ(Box(line), "(1.5,0.5,0) (3,1,0.3)");
    // The polygon's mapping box is the layout box in layout units, not the face in object units.
    EXPECT_EQ(RectToText(canvas->lastPolygonRect), RectToText(MakeRect(0, 0, 30, 10)));
}

TEST_F(ThvText3DTest, AnEmptyTextDrawsNothingAndMeasuresNothing)
{
    auto* text = MakeText(u"");
    // Designing is switched on because the design box appears while designing, as a later test
    // shows. This test checks that an empty text draws not even that frame.
    scene->SetDesigning(true);
    canvas->SetMatrix(text->GetAbsoluteMatrix());
    canvas->ClearLog();
    text->BeforePaint();
    text->Render();
    scene->SetDesigning(false);
    EXPECT_TRUE(canvas->Lines("FillPolygon").empty());
    EXPECT_TRUE(canvas->Lines("DrawCube").empty());
    // An empty text measures as an empty rectangle and has an outline length of 0.
    EXPECT_EQ(RectToText(text->GetTextBounds()), RectToText({}));
    EXPECT_EQ(text->GetOutlineLength(), 0);
}

TEST_F(ThvText3DTest, TextThatFitsKeepsItsAlignedPlaceOnTheFace)
{
    struct Case {
        const char* name;
        TwzTextAlign horz;
        bool wordWrap;
    };
    // "Hi there" fits within 30 units at size 5, so wrapping should change nothing. Each alignment
    // is tried both with and without wrapping.
    const Case cases[] = {
        { "centred, wrapping", wzTextAlignCenter, true },
        { "near, wrapping", wzTextAlignNear, true },
        { "far, wrapping", wzTextAlignFar, true },
        { "centred, one line", wzTextAlignCenter, false },
        { "near, one line", wzTextAlignNear, false },
        { "far, one line", wzTextAlignFar, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* text = MakeText(u"Hi there");
        text->SetHorzTextAlign(c.horz);
        text->SetWordWrap(c.wordWrap);
        const std::vector<std::string> lines = Paint(text);
        ASSERT_EQ(lines.size(), 3u);
        // The polygon is mapped through the layout box itself: one layout unit is a tenth of
        // an object unit wherever the ink is.
        EXPECT_EQ(Box(lines[0]), "(1.5,0.5,0) (3,1,0.3)");
        EXPECT_EQ(RectToText(canvas->lastPolygonRect), RectToText(MakeRect(0, 0, 30, 10)));
        // The ink bounds are in layout units and must lie strictly inside the 0 to 30 width of the
        // box.
        const TwzRect ink = Bounds(canvas->lastPolygon);
        EXPECT_GT(ink.Left, 0);
        EXPECT_LT(ink.Right, 30);
        // Vertical alignment is centred by default, so the middle of the ink should lie near 5,
        // half of the 10-unit box height.
        const float middle = (ink.Top + ink.Bottom) / 2;
        EXPECT_NEAR(middle, 5, 1.5);
        // The horizontal checks allow 1.5 units at the near and far edges, and 1 unit around the
        // centre at 15.
        switch (c.horz) {
        case wzTextAlignCenter:
            EXPECT_NEAR((ink.Left + ink.Right) / 2, 15, 1);
            break;
        case wzTextAlignNear:
            EXPECT_LT(ink.Left, 1.5);
            break;
        case wzTextAlignFar:
            EXPECT_GT(ink.Right, 28.5);
            break;
        }
    }
}

TEST_F(ThvText3DTest, ALineWiderThanTheBoxGrowsTheBoxWhenFarAlignedAndIsSqueezedOtherwise)
{
    struct Case {
        const char* name;
        TwzTextAlign horz;
        bool grows;
    };
    const Case cases[] = {
        { "far", wzTextAlignFar, true },
        { "centred", wzTextAlignCenter, false },
        { "near", wzTextAlignNear, false },
    };
    // The line is far wider than 30 units and does not wrap, so the only choice is whether the box
    // grows or the ink is squeezed into it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* text = MakeText(u"A line much wider than thirty units");
        text->SetWordWrap(false);
        text->SetHorzTextAlign(c.horz);
        const std::vector<std::string> lines = Paint(text);
        ASSERT_EQ(lines.size(), 3u);
        const TwzRect ink = Bounds(canvas->lastPolygon);
        const TwzRect& rect = canvas->lastPolygonRect;
        // Checked in every case so that the overflow is real and the far case has something to
        // grow for.
        EXPECT_GT(RectWidth(ink), 30);
        // Growing keeps the right edge at 30 and extends the box to the left. The size group then
        // reports the new width over 10: a box from -42 to 30 gives "(1.5,0.5,0) (7.2,1,0.3)".
        if (c.grows) {
            // The box takes the line's measured width, still centred on the object.
            EXPECT_LT(rect.Left, 0);
            EXPECT_EQ(rect.Right, 30);
            // The grown box reaches to within half a unit of the ink's left edge.
            EXPECT_LE(rect.Left, ink.Left + 0.5f);
            EXPECT_EQ(Box(lines[0]), "(1.5,0.5,0) (" + hvFloatToStr(RectWidth(rect) / 10) + ",1,0.3)");
        } else {
            // The box stays the face: the wider ink is mapped into it.
            EXPECT_EQ(RectToText(rect), RectToText(MakeRect(0, 0, 30, 10)));
            // The face size stays 3 x 1, so the wider ink is mapped into it.
            EXPECT_EQ(Box(lines[0]), "(1.5,0.5,0) (3,1,0.3)");
        }
    }
}

TEST_F(ThvText3DTest, StretchedTextFillsTheWholeFace)
{
    // The face is 5 x 2, so the layout box would be 50 x 20. Stretching instead leaves the mapping
    // rectangle empty, as it is for a plain rectangle.
    auto* text = MakeText(u"Wide");
    text->SetWidth(5);
    text->SetHeight(2);
    text->SetStretch(true);
    const std::vector<std::string> lines = Paint(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(Box(lines[0]), "(2.5,1,0) (5,2,0.3)");
    EXPECT_TRUE(RectIsEmpty(canvas->lastPolygonRect));
    // The text bounds of a stretched text are the whole face, in object units.
    EXPECT_EQ(RectToText(text->GetTextBounds()), RectToText(MakeRect(0, 0, 5, 2)));
}

TEST_F(ThvText3DTest, SeveralLinesAreLaidOutOneBelowTheOtherInTheirAlignment)
{
    struct Case {
        const char* name;
        std::u16string value;
        float width, height;
        TwzTextAlign horz;
        size_t rows;
    };
    // The width of 1.5 gives a 15-unit line, so every word of "One two three" takes a row of its
    // own.
    const Case cases[] = {
        { "line breaks, centred", u"One\nTwo\nThree", 3, 3, wzTextAlignCenter, 3 },
        { "line breaks, near", u"One\nTwo\nThree", 3, 3, wzTextAlignNear, 3 },
        { "line breaks, far", u"One\nTwo\nThree", 3, 3, wzTextAlignFar, 3 },
        // No two of the words fit a line of 15 units together.
        { "wrapped words", u"One two three", 1.5f, 3, wzTextAlignNear, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* text = MakeText(c.value);
        text->SetWidth(c.width);
        text->SetHeight(c.height);
        text->SetHorzTextAlign(c.horz);
        Paint(text);
        // Each row gathers every figure of one line, including holes and dots.
        const std::vector<TwzRect> rows = Rows(canvas->lastPolygon);
        ASSERT_EQ(rows.size(), c.rows);
        // The right edge of the layout box: a width of 3 gives 30.
        const float right = 10 * c.width;
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            // Each gap between consecutive row bottoms must match the first gap within half a
            // unit.
            if (i > 0) { // evenly spaced, top to bottom
                EXPECT_NEAR(rows[i].Bottom - rows[i - 1].Bottom, rows[1].Bottom - rows[0].Bottom, 0.5);
            }
            if (c.horz == wzTextAlignCenter) {
                EXPECT_NEAR((rows[i].Left + rows[i].Right) / 2, right / 2, 1);
            } else if (c.horz == wzTextAlignNear) {
                EXPECT_LT(rows[i].Left, 1.5);
            } else {
                EXPECT_GT(rows[i].Right, right - 1.5);
            }
        }
        // The block is centred vertically in the layout box.
        EXPECT_NEAR((rows.front().Top + rows.back().Bottom) / 2, 5 * c.height, 1.5);
    }
}

TEST_F(ThvText3DTest, TheFontSizeScalesTheLetters)
{
    // Both texts stay in the default box, where a single "H" fits at either size, so only the font
    // size differs between them.
    auto* small = MakeText(u"H");
    Paint(small);
    const float smallHeight = RectHeight(Bounds(canvas->lastPolygon));
    auto* large = MakeText(u"H");
    large->GetFont()->SetSize(8);
    Paint(large);
    // The ratio of the heights should be 8 / 5 = 1.6, within 0.02.
    EXPECT_NEAR(RectHeight(Bounds(canvas->lastPolygon)) / smallHeight, 8.0 / 5, 0.02);
}

TEST_F(ThvText3DTest, RoundLettersStayRoundHoweverLongTheText)
{
    // The first letter of each text is an "o": the figure that runs around its outside is
    // counted. Flattened for the length of the text, twenty more lines made it a ring of
    // eight to ten sides.
    const std::u16string line = u"opqrs tuvwx yzabc defgh ijklm nopqr stuv";
    // 21 lines joined by line breaks; the paragraph joins the same 21 copies with spaces, so
    // wrapping has to break them.
    std::u16string lines = line;
    for (int i = 0; i < 20; ++i)
        lines += u"\n" + line;
    std::u16string paragraph = line;
    for (int i = 0; i < 20; ++i)
        paragraph += u" " + line;
    std::u16string longLine;
    // Each append adds 41 characters. Six appends reach 246 characters, which are then cut to 228.
    while (longLine.size() < 228)
        longLine += line + u" ";
    longLine.resize(228);

    struct Case {
        const char* name;
        std::u16string value;
        bool wordWrap;
    };
    const Case cases[] = {
        { "one line", line, false },
        { "a line of 228 characters", longLine, false },
        { "21 lines", lines, false },
        { "the same wrapped", paragraph, true },
    };
    // Holds the side count of the first case, the single line, as the baseline for the longer
    // texts.
    size_t oneLine = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* text = MakeText(c.value);
        // Size 20 on a 50 x 4 face gives a 500 x 40 layout box.
        text->GetFont()->SetSize(20);
        text->SetWidth(50);
        text->SetHeight(4);
        text->SetWordWrap(c.wordWrap);
        text->SetHorzTextAlign(wzTextAlignNear);
        Paint(text);
        // The leftmost figure of the first row: the outside of the first "o".
        const TwzRect row = Rows(canvas->lastPolygon).at(0);
        const std::vector<TwzPolygon> figures = Figures(canvas->lastPolygon);
        const TwzPolygon* o = nullptr;
        for (const TwzPolygon& figure : figures) {
            const TwzRect box = Bounds(figure);
            if (box.Top >= row.Top && box.Bottom <= row.Bottom && (!o || box.Left < Bounds(*o).Left))
                o = &figure;
        }
        ASSERT_NE(o, nullptr);
        const TwzRect ring = Bounds(*o);
        EXPECT_NEAR(RectWidth(ring) / RectHeight(ring), 1, 0.2) << "the outside of an o";
        // A closed figure repeats its first point, so it has one side fewer than it has points.
        const size_t sides = o->size() - 1;
        if (oneLine == 0)
            oneLine = sides;
        // At least 32 sides, and at least 80% of the baseline: a baseline of 40 sides needs 32.
        EXPECT_GE(sides, 32u);
        EXPECT_GE(sides, oneLine * 8 / 10);
        // The wall texture runs along the very polygon that is drawn.
        double length = 0;
        // Figure-end markers are skipped as targets. A point that follows a marker is measured
        // from the point before the marker, so the jump between figures counts. For points a, b,
        // END, c, the lengths ab and bc are added.
        for (size_t i = 1; i < canvas->lastPolygon.size(); ++i) {
            const TwzPoint& to = canvas->lastPolygon[i];
            const TwzPoint& from = scene3d::IsFigureEnd(canvas->lastPolygon[i - 1])
                ? canvas->lastPolygon[i - 2]
                : canvas->lastPolygon[i - 1];
            if (!scene3d::IsFigureEnd(to))
                length += std::hypot(to.X - from.X, to.Y - from.Y);
        }
        // The outline length is in object units, so the layout-unit length is divided by 10. The
        // tolerance is relative to the length.
        EXPECT_NEAR(text->GetOutlineLength(), length / 10, length * 1e-5);
    }
}

TEST_F(ThvText3DTest, TextBoundsAreTheLaidOutBlockFromTheTopLeftCorner)
{
    auto* one = MakeText(u"Hi");
    // Bounds are asked for before any paint, so measuring needs no earlier layout.
    const TwzRect bounds = one->GetTextBounds();
    EXPECT_EQ(bounds.Left, 0);
    EXPECT_EQ(bounds.Top, 0);
    Paint(one);
    const TwzRect ink = Bounds(canvas->lastPolygon);
    // The bounds in layout units must cover the ink, with at most 4 units of margin beyond its
    // width.
    EXPECT_GE(bounds.Right * 10, RectWidth(ink));
    EXPECT_LT(bounds.Right * 10, RectWidth(ink) + 4);
    EXPECT_GE(bounds.Bottom * 10, RectHeight(ink));

    auto* two = MakeText(u"Hi\nHi");
    const TwzRect twoLines = two->GetTextBounds();
    // Two equal lines double the block height within 0.05 and keep the same width.
    EXPECT_NEAR(twoLines.Bottom, 2 * bounds.Bottom, 0.05);
    EXPECT_FLOAT_EQ(twoLines.Right, bounds.Right);
}

TEST_F(ThvText3DTest, TheOutlineLengthRunsAroundEveryFigureAndBetweenThem)
{
    // In a sans-serif face an "I" is a plain bar.
    auto* one = MakeText(u"I");
    Paint(one);
    const std::vector<TwzPolygon> bar = Figures(canvas->lastPolygon);
    ASSERT_EQ(bar.size(), 1u);
    const TwzRect barBox = Bounds(bar[0]);
    // A perimeter equal to twice the width plus the height confirms that the bar is a plain
    // rectangle.
    EXPECT_NEAR(Perimeter(bar[0]), 2 * (RectWidth(barBox) + RectHeight(barBox)), 1e-3);
    EXPECT_NEAR(one->GetOutlineLength(), Perimeter(bar[0]) / 10, 1e-4);

    auto* two = MakeText(u"II");
    Paint(two);
    const std::vector<TwzPolygon> bars = Figures(canvas->lastPolygon);
    ASSERT_EQ(bars.size(), 2u);
    // Both bars start at the same corner, so the step between them is the advance.
    const double step = Bounds(bars[1]).Left - Bounds(bars[0]).Left;
    EXPECT_NEAR(two->GetOutlineLength(), (Perimeter(bars[0]) + Perimeter(bars[1]) + step) / 10, 1e-3);
}

TEST_F(ThvText3DTest, ChangesRepaintExceptWordWrap)
{
    auto* text = MakeText(u"a");
    struct Case {
        const char* name;
        std::function<void()> change;
        bool repaints;
    };
    // The order of the cases matters: "same text" only repeats the value that "text" has just set.
    // Word wrap is expected to take effect without asking for an update, as the final check shows.
    const Case cases[] = {
        { "text", [&] { text->SetText(u"b"); }, true },
        { "same text", [&] { text->SetText(u"b"); }, false },
        { "horizontal alignment", [&] { text->SetHorzTextAlign(wzTextAlignFar); }, true },
        { "vertical alignment", [&] { text->SetVertTextAlign(wzTextAlignNear); }, true },
        { "stretch", [&] { text->SetStretch(true); }, true },
        { "font", [&] { text->GetFont()->SetSize(9); }, true },
        { "word wrap", [&] { text->SetWordWrap(false); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->updateRequests = 0;
        c.change();
        EXPECT_EQ(scene->updateRequests > 0, c.repaints);
    }
    EXPECT_FALSE(text->GetWordWrap());
}

using testsupport::CountingCanvas;

TEST_F(ThvText3DTest, UnchangedLetteringIsLaidOutOnceForAllItsPaintsAndQueries)
{
    // Each count of made canvases is read as one layout. Set after SetUp, so TearDown restores the
    // GDI+ class.
    DefaultCanvasClass = &CountingCanvas::Class();
    CountingCanvas::made = 0;
    auto* text = MakeText(u"Kept\nlines");
    const std::vector<std::string> first = Paint(text);
    const TwzPolygon polygon = canvas->lastPolygon;
    ASSERT_FALSE(polygon.empty());
    EXPECT_EQ(CountingCanvas::made, 1);

    // Neither a repaint nor what only places or colours the lettering lays it out again.
    EXPECT_EQ(Paint(text), first);
    // Depth, position, colour, opacity and faces only place or colour the outline, so each is
    // expected to reuse the outline already laid out.
    text->SetDepth(0.7f);
    text->GetPosition()->SetX(2);
    text->GetMaterial()->SetDiffuse("#FF123456");
    text->SetOpacity(0.5f);
    text->SetSides({ hvShape3DFront, hvShape3DLeft });
    const std::vector<std::string> moved = Paint(text);
    EXPECT_EQ(canvas->lastPolygon, polygon);
    EXPECT_EQ(CountingCanvas::made, 1);
    // Only the front and the walls are asked for, so there are two lines, and the size group now
    // ends in the new depth.
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_NE(moved[0].find(",0.7) "), std::string::npos) << moved[0];

    // The bounds are measured once; the length is that of the outline painted, which lays
    // nothing out again.
    const TwzRect bounds = text->GetTextBounds();
    const float length = text->GetOutlineLength();
    // Measuring the bounds takes one canvas. The outline length reuses the painted outline, and
    // repeating either query takes no further canvas.
    EXPECT_EQ(CountingCanvas::made, 2);
    EXPECT_EQ(text->GetTextBounds(), bounds);
    EXPECT_EQ(text->GetOutlineLength(), length);
    EXPECT_EQ(CountingCanvas::made, 2);
}

TEST_F(ThvText3DTest, AChangeAskedForItsOutlineLengthBeforeThePaintIsLaidOutOnceForBoth)
{
    // As the main window builds the texture of the walls for a changed text before the frame
    // shows it.
    DefaultCanvasClass = &CountingCanvas::Class();
    auto* text = MakeText(u"Kept\nlines");
    Paint(text);
    struct Case {
        const char* name;
        const char16_t* value;
    };
    // Each case asks for the length before painting; both together must lay the text out once.
    for (const Case& c :
        { Case { "a line grown", u"Kept\nlines and more" }, Case { "a new word", u"Other" } }) {
        SCOPED_TRACE(c.name);
        text->SetText(c.value);
        const int before = CountingCanvas::made;
        const float length = text->GetOutlineLength();
        Paint(text);
        EXPECT_EQ(CountingCanvas::made, before + 1) << "laid out once";
        // Exact equality, so the length comes from the very polygon that is drawn.
        EXPECT_EQ(length, scene3d::OutlineLength(canvas->lastPolygon) / 10) << "the length of what is drawn";
    }
}

TEST_F(ThvText3DTest, EachChangeOfWhatTheLetteringIsMadeOfLaysItOutAgainAsANewObjectWould)
{
    DefaultCanvasClass = &CountingCanvas::Class();
    // Each change goes to a text painted and measured all along and to a new one that takes
    // every change so far before its first paint.
    struct Case {
        const char* name;
        std::function<void(ThvText3D*)> change;
    };
    // Changes accumulate, and their order matters: "text while stretched" is applied on top of the
    // earlier stretch.
    const Case cases[] = {
        { "text", [](ThvText3D* t) { t->SetText(u"Other words to wrap"); } },
        { "font family", [](ThvText3D* t) { t->GetFont()->SetFamily("DejaVu Serif"); } },
        { "font style", [](ThvText3D* t) { t->GetFont()->SetStyle(hvFontItalic); } },
        { "font size", [](ThvText3D* t) { t->GetFont()->SetSize(4); } },
        { "width", [](ThvText3D* t) { t->SetWidth(2.5f); } },
        { "height", [](ThvText3D* t) { t->SetHeight(3); } },
        { "horizontal alignment", [](ThvText3D* t) { t->SetHorzTextAlign(wzTextAlignFar); } },
        { "vertical alignment", [](ThvText3D* t) { t->SetVertTextAlign(wzTextAlignNear); } },
        { "word wrap", [](ThvText3D* t) { t->SetWordWrap(false); } },
        { "flatness", [](ThvText3D* t) { t->SetFlatness(6); } },
        { "stretch", [](ThvText3D* t) { t->SetStretch(true); } },
        { "text while stretched", [](ThvText3D* t) { t->SetText(u"Stretched"); } },
    };
    auto* kept = MakeText(u"Kept words wrap");
    Paint(kept);
    std::vector<std::function<void(ThvText3D*)>> applied;
    TwzPolygon previous = canvas->lastPolygon;
    std::vector<std::string> previousLines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(kept);
        applied.push_back(c.change);
        const int before = CountingCanvas::made;
        const std::vector<std::string> lines = Paint(kept);
        const TwzPolygon polygon = canvas->lastPolygon;
        const TwzRect rect = canvas->lastPolygonRect;
        EXPECT_EQ(CountingCanvas::made, before + 1) << "laid out once";
        // A change may leave either the polygon or the extrusion lines as before, but not both.
        EXPECT_TRUE(polygon != previous || lines != previousLines) << "the change shows";
        previous = polygon;
        previousLines = lines;

        // The fresh text starts from the same words and replays every change so far in order, then
        // it must match the kept text in lines, polygon, box, bounds and length.
        auto* fresh = MakeText(u"Kept words wrap");
        for (const auto& change : applied)
            change(fresh);
        EXPECT_EQ(Paint(fresh), lines);
        EXPECT_EQ(canvas->lastPolygon, polygon);
        EXPECT_EQ(canvas->lastPolygonRect, rect);
        EXPECT_EQ(kept->GetTextBounds(), fresh->GetTextBounds());
        EXPECT_EQ(kept->GetOutlineLength(), fresh->GetOutlineLength());
    }
}

TEST_F(ThvText3DTest, AChangeOfOneLineFlattensThatLineAloneAndTheOthersKeepTheirStamps)
{
    // Lines that fit the box, each starting at its left edge.
    const auto make = [&](const char16_t* value, TwzTextAlign vertical) {
        auto* made = MakeText(value);
        made->SetWidth(20);
        made->SetHorzTextAlign(wzTextAlignNear);
        made->SetVertTextAlign(vertical);
        return made;
    };
    // Three lines that each fit within a width of 20 give three pieces, one for each line.
    auto* text = make(u"First line of words\nSecond line here\nThird", wzTextAlignCenter);
    Paint(text);
    ASSERT_EQ(canvas->lastPieces.size(), 3u) << "a piece a line";
    struct Step {
        const char* name;
        const char16_t* value;
        TwzTextAlign vertical;
        std::vector<bool> kept; // each piece from the step before
    };
    // Each step rewrites one line, so only that line's piece gets a new stamp. The last step
    // changes only the vertical alignment, which moves every line and renews all three stamps.
    const Step steps[] = {
        { "the last line", u"First line of words\nSecond line here\nThirst", wzTextAlignCenter,
            { true, true, false } },
        { "the middle line", u"First line of words\nSecond lime here\nThirst", wzTextAlignCenter,
            { true, false, true } },
        { "the first line", u"Fist line of words\nSecond lime here\nThirst", wzTextAlignCenter,
            { false, true, true } },
        { "every line moved", u"Fist line of words\nSecond lime here\nThirst", wzTextAlignNear,
            { false, false, false } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Copied, because the next paint replaces the recorded pieces.
        const std::vector<RecordingCanvas::Piece> before = canvas->lastPieces;
        text->SetText(step.value);
        text->SetVertTextAlign(step.vertical);
        Paint(text);
        const std::vector<RecordingCanvas::Piece> after = canvas->lastPieces;
        const TwzPolygon drawn = canvas->lastPolygon;
        ASSERT_EQ(after.size(), step.kept.size());
        for (size_t n = 0; n < after.size(); ++n) {
            SCOPED_TRACE(n);
            // A kept stamp must also mean identical points, so a reused piece is the same outline
            // and not merely the same identity.
            EXPECT_EQ(after[n].stamp == before[n].stamp, step.kept[n]);
            if (step.kept[n]) {
                EXPECT_EQ(after[n].points, before[n].points);
            }
        }
        // The pieces run along the outline as its length counts it.
        TwzPolygon whole;
        for (const RecordingCanvas::Piece& piece : after) {
            TwzPolygon upTo = whole;
            upTo.push_back(piece.points.front());
            EXPECT_EQ(piece.along, scene3d::OutlineLength(upTo));
            whole.insert(whole.end(), piece.points.begin(), piece.points.end());
        }
        // The recorded total is the length of all the pieces joined in order.
        EXPECT_EQ(canvas->lastLength, scene3d::OutlineLength(whole));

        // What is drawn is what a text laid out anew draws, bit for bit.
        Paint(make(step.value, step.vertical));
        EXPECT_EQ(canvas->lastPolygon, drawn);
        // Painting the text again puts its own pieces back on the canvas, so the next step
        // compares against the text and not against the new one.
        Paint(text);
    }
}

TEST_F(ThvText3DTest, TypingAtTheEndOfALongTextKeepsTheLinesBeforeIt)
{
    // Long enough that its length, not its font, bounds the scale it is laid out at.
    std::u16string value;
    for (int line = 0; line < 24; ++line) {
        if (line)
            value += u"\n";
        // Line letters run from A to X over the 24 lines.
        value += u"Line " + std::u16string(1, char16_t(u'A' + line))
            + u" of running words, long enough to count";
    }
    auto* text = MakeText(value);
    text->SetWidth(40);
    text->SetHorzTextAlign(wzTextAlignNear);
    text->SetVertTextAlign(wzTextAlignNear);
    Paint(text);
    // One piece for each of the 24 lines.
    ASSERT_EQ(canvas->lastPieces.size(), 24u);
    // The last line grows the widest, the text's bounds with it.
    for (const char16_t* typed :
        { u"s", u"!", u" and more", u"w", u"w", u"w", u"w", u"w", u"w", u"w", u"w" }) {
        SCOPED_TRACE(rtl::Utf16ToUtf8(typed));
        const std::vector<RecordingCanvas::Piece> before = canvas->lastPieces;
        value += typed;
        text->SetText(value);
        Paint(text);
        const std::vector<RecordingCanvas::Piece>& after = canvas->lastPieces;
        ASSERT_EQ(after.size(), before.size());
        // Every piece but the last keeps its stamp, and the last, where the typing lands, gets a
        // new stamp, even once the widening of that line grows the text's bounds.
        for (size_t n = 0; n + 1 < after.size(); ++n)
            EXPECT_EQ(after[n].stamp, before[n].stamp) << n;
        EXPECT_NE(after.back().stamp, before.back().stamp);
    }
}

TEST_F(ThvText3DTest, TheDesignBoxFramesTheObjectWhileDesigning)
{
    auto* text = MakeText(u"Hi");
    scene->SetDesigning(true);
    canvas->SetMatrix(text->GetAbsoluteMatrix());
    canvas->ClearLog();
    text->BeforePaint();
    text->Render();
    scene->SetDesigning(false);
    // The design box is the last thing drawn: a material change followed by a cube of the object's
    // own centre, size and depth.
    ASSERT_GE(canvas->log.size(), 2u);
    EXPECT_EQ(canvas->log[canvas->log.size() - 2], "MaterialChanged #8060A799 ");
    EXPECT_EQ(canvas->log.back(), "DrawCube (1.5,0.5,0) (3,1,0.3) 1");
}

TEST_F(ThvText3DTest, TextFontAndLayoutAreStored)
{
    RegisterTestClasses3D();
    rtl::RegisterClass<ThvText3D>();
    // The text mixes non-ASCII letters and a line break, so storing has to keep both.
    auto* text = MakeText(u"Gr\u00fc\u00dfe\nzwei");
    text->GetFont()->SetStyle(hvFontBold);
    text->SetWordWrap(false);
    text->SetStretch(true);
    text->SetHorzTextAlign(wzTextAlignFar);
    text->SetVertTextAlign(wzTextAlignNear);
    // Values that differ from the text's own defaults are chosen so that each one is written and
    // read back.
    text->SetHeight(4); // the extruded shapes' default, not the text's
    text->SetWidth(1); // a plain object's default, not the text's
    rtl::TMemoryStream stream;
    rtl::WriteComponentToStream(stream, *text);
    stream.SetPosition(0);
    // Read back into the form that owns the test objects.
    auto* copy = dynamic_cast<ThvText3D*>(rtl::ReadComponentFromStream(stream, nullptr, form.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetText(), u"Gr\u00fc\u00dfe\nzwei");
    EXPECT_EQ(copy->GetFont()->GetFamily(), "DejaVu Sans");
    EXPECT_EQ(copy->GetFont()->GetStyle(), hvFontBold);
    EXPECT_FALSE(copy->GetWordWrap());
    EXPECT_TRUE(copy->GetStretch());
    EXPECT_EQ(copy->GetHorzTextAlign(), wzTextAlignFar);
    EXPECT_EQ(copy->GetVertTextAlign(), wzTextAlignNear);
    EXPECT_EQ(copy->GetHeight(), 4);
    EXPECT_EQ(copy->GetWidth(), 1);
    // Depth was not changed, so the stored copy must still show the text's default of 0.3.
    EXPECT_FLOAT_EQ(copy->GetDepth(), 0.3f);
}
