/*
 * Tests TwzPathData, a list of kind-and-point elements. It covers the builders that append moves,
 * lines, curves and closes, the binary and text forms that replace the list, the shape builders,
 * bounds, flattening to polygons, and the link to a named path resource. Small helpers copy a path
 * into a plain vector, spell it out in letters for failure messages, compare points within a
 * tolerance, and build little-endian byte streams by hand. Most tests are tables of cases run in a
 * loop under SCOPED_TRACE, so a failure names its case. A change counter bound to OnChanged checks
 * which calls notify and how often.
 */
#include "graphics/TwzPathData.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Properties.h"
#include "tests/graphics/FakeResources.h"
#include "tests/graphics/Printers.h"
#include "tests/graphics/StreamHelpers.h"
#include "tests/support/ChangeCounter.h"
#include "tests/support/ValueHolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- helpers ----------------------------------------------------------------------------

using testsupport::TChangeCounter;

// Binds the counter's Changed method to the path's OnChanged event, so each notification raises
// counter.count and stores the sender in counter.lastSender.
void Watch(TwzPathData& path, TChangeCounter& counter)
{
    path.OnChanged.Bind<&TChangeCounter::Changed>(&counter);
}

// Copies the elements into a vector so whole paths can be compared with == and printed by gtest.
std::vector<TwzPathPoint> Elements(const TwzPathData& path)
{
    return { path.Points().begin(), path.Points().end() };
}

// M, L, C and Z build expected elements in the same letters Describe prints.
TwzPathPoint M(float x, float y)
{
    return { wzPathPointMoveTo, { x, y } };
}
TwzPathPoint L(float x, float y)
{
    return { wzPathPointLineTo, { x, y } };
}
TwzPathPoint C(float x, float y)
{
    return { wzPathPointCurveTo, { x, y } };
}
// A close element carries the point (0,0). The expected lists compare it exactly, so the path must
// store closes with that point.
TwzPathPoint Z()
{
    return { wzPathPointClose, { 0, 0 } };
}

std::string Describe(const std::vector<TwzPathPoint>& elements)
{
    // Kind values 0 to 3 index these letters in order, so move, line, curve and close print as M,
    // L, C and Z.
    static const char kLetters[] = "MLCZ";
    std::string s;
    for (const TwzPathPoint& e : elements) {
        // Kinds outside 0..3 print as '?', so damaged elements still show up in a failure message
        // instead of reading past the array.
        s += e.Kind >= 0 && e.Kind <= 3 ? kLetters[e.Kind] : '?';
        s += "(" + std::to_string(e.Point.X) + "," + std::to_string(e.Point.Y) + ") ";
    }
    return s;
}

// Compares kind exactly and coordinates within the tolerance, for results made with sines and
// square roots. The default is 1e-4.
void ExpectElementsNear(const std::vector<TwzPathPoint>& actual, const std::vector<TwzPathPoint>& expected,
    float tolerance = 1e-4f)
{
    // ASSERT rather than EXPECT: on a size mismatch the loop below would index past the shorter
    // vector, so the helper returns here.
    ASSERT_EQ(actual.size(), expected.size()) << "actual: " << Describe(actual);
    for (size_t i = 0; i < actual.size(); ++i) {
        // Tags every failure inside the loop with the element's index.
        SCOPED_TRACE("element " + std::to_string(i));
        EXPECT_EQ(actual[i].Kind, expected[i].Kind);
        EXPECT_NEAR(actual[i].Point.X, expected[i].Point.X, tolerance);
        EXPECT_NEAR(actual[i].Point.Y, expected[i].Point.Y, tolerance);
    }
}

std::vector<uint8_t> Written(const TwzPathData& path)
{
    // Writes through a memory stream and copies its bytes out, so byte layouts can be compared
    // directly.
    rtl::TMemoryStream stream;
    path.WritePath(stream);
    return { stream.Bytes().begin(), stream.Bytes().end() };
}

void Read(TwzPathData& path, const std::vector<uint8_t>& bytes)
{
    // Reads from a read-only view of the bytes. Any exception from ReadPath reaches the caller,
    // which the damaged-data test relies on.
    rtl::TConstMemoryStream stream(bytes.data(), bytes.size());
    path.ReadPath(stream);
}

// Appends the lowest byte first. For example, 2 becomes 02 00 00 00, the count layout the reader
// expects.
void PutLE32(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& bytes, float f)
{
    // memcpy copies the float's bits into an integer without breaking aliasing rules, so the bits
    // go out in the same little-endian order as the count.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutLE32(bytes, v);
}

// ---- elementary builders -------------------------------------------------------------------

TEST(TwzPathData, EmptyPath)
{
    TwzPathData path;
    EXPECT_TRUE(path.IsEmpty());
    // An empty path reports the origin as its last point and a zero rectangle as its bounds, and
    // it writes only a zero count.
    EXPECT_EQ(path.LastPoint(), MakePoint(0, 0));
    EXPECT_EQ(path.GetBounds(), MakeRect(0, 0, 0, 0));
    EXPECT_EQ(path.GetData(), "");
    EXPECT_TRUE(Written(path) == std::vector<uint8_t>({ 0, 0, 0, 0 }));
    // The polygon starts with one point so the test can show that FlattenPath replaces its
    // contents instead of appending.
    TwzPolygon polygon { { 1, 1 } };
    EXPECT_EQ(path.FlattenPath(polygon, 1), MakePoint(0, 0));
    EXPECT_TRUE(polygon.empty()) << "flattening replaces the polygon";
}

TEST(TwzPathData, RelativeBuildersCountFromTheLastElement)
{
    // Each case holds a captureless lambda, converted to a plain function pointer, that builds the
    // path, plus the elements expected after it.
    struct Case {
        const char* name;
        void (*build)(TwzPathData&);
        std::vector<TwzPathPoint> expected;
    };
    // Relative builders add their offsets to the point of the last element, or to the origin when
    // there is none.
    const Case cases[] = {
        { "MoveToRel on an empty path counts from the origin",
            [](TwzPathData& p) {
                p.MoveToRel({ 2, 3 });
            },
            { M(2, 3) } },
        { "HLineTo keeps Y, VLineToRel moves from there",
            [](TwzPathData& p) {
                p.MoveTo({ 1, 2 });
                p.HLineTo(5);
                p.VLineToRel(-1);
            },
            { M(1, 2), L(5, 2), L(5, 1) } },
        { "HLineToRel and VLineTo",
            [](TwzPathData& p) {
                p.MoveTo({ 1, 2 });
                p.HLineToRel(3);
                p.VLineTo(7);
            },
            { M(1, 2), L(4, 2), L(4, 7) } },
        { "LineToRel",
            [](TwzPathData& p) {
                p.MoveTo({ 1, 2 });
                p.LineToRel({ -1, 3 });
            },
            { M(1, 2), L(0, 5) } },
        { "CurveToRel takes one current point for all three",
            [](TwzPathData& p) {
                p.MoveTo({ 10, 10 });
                // All three relative points are offsets from the same point (10,10), not each from
                // the one before.
                p.CurveToRel({ 1, 0 }, { 1, 1 }, { 0, 1 });
            },
            { M(10, 10), C(11, 10), C(11, 11), C(10, 11) } },
        { "relative element after a close counts from the origin",
            [](TwzPathData& p) {
                p.MoveTo({ 10, 10 });
                p.LineTo({ 20, 10 });
                p.ClosePath();
                // The close element holds (0,0), so the relative line after it lands at
                // (0,0)+(1,1).
                p.LineToRel({ 1, 1 });
            },
            { M(10, 10), L(20, 10), Z(), L(1, 1) } },
        { "SmoothCurveTo reflects the preceding control point",
            [](TwzPathData& p) {
                p.MoveTo({ 0, 0 });
                p.CurveTo({ 0, 1 }, { 1, 1 }, { 1, 0 });
                // The new first control point is the last curve's second control (1,1) reflected
                // about the current point (1,0), which gives (1,-1).
                p.SmoothCurveTo({ 2, -1 }, { 3, 0 });
            },
            { M(0, 0), C(0, 1), C(1, 1), C(1, 0), C(1, -1), C(2, -1), C(3, 0) } },
        { "SmoothCurveTo after a line reflects the line's start",
            [](TwzPathData& p) {
                p.MoveTo({ 0, 0 });
                p.LineTo({ 2, 0 });
                p.LineTo({ 2, 2 });
                // The element before last, (2,0), is reflected about the current point (2,2),
                // which gives the first control (2,4).
                p.SmoothCurveTo({ 5, 5 }, { 6, 6 });
            },
            { M(0, 0), L(2, 0), L(2, 2), C(2, 4), C(5, 5), C(6, 6) } },
        { "SmoothCurveTo with fewer than three elements starts at its control point",
            [](TwzPathData& p) {
                p.MoveTo({ 0, 0 });
                p.LineTo({ 4, 0 });
                // With only two elements nothing is reflected, and the given control point (5,5)
                // also serves as the first control.
                p.SmoothCurveTo({ 5, 5 }, { 6, 6 });
            },
            { M(0, 0), L(4, 0), C(5, 5), C(5, 5), C(6, 6) } },
        { "SmoothCurveToRel with fewer than three elements",
            [](TwzPathData& p) {
                p.MoveTo({ 1, 1 });
                // Both offsets count from (1,1): the control (2,0) becomes (3,1) and is used
                // twice, and the end (3,3) becomes (4,4).
                p.SmoothCurveToRel({ 2, 0 }, { 3, 3 });
            },
            { M(1, 1), C(3, 1), C(3, 1), C(4, 4) } },
        { "SmoothCurveToRel reflects about the current point",
            [](TwzPathData& p) {
                p.MoveTo({ 0, 0 });
                p.CurveTo({ 0, 1 }, { 1, 1 }, { 1, 0 });
                // Offsets count from the current point (1,0), so (1,-1) becomes (2,-1) and (2,0)
                // becomes (3,0). The reflected control is (1,-1), as in the absolute case.
                p.SmoothCurveToRel({ 1, -1 }, { 2, 0 });
            },
            { M(0, 0), C(0, 1), C(1, 1), C(1, 0), C(1, -1), C(2, -1), C(3, 0) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh path and counter for each case, so counts and elements from earlier cases never
        // leak in.
        TwzPathData path;
        TChangeCounter counter;
        Watch(path, counter);
        c.build(path);
        EXPECT_EQ(Elements(path), c.expected) << Describe(Elements(path));
        // None of the builders fire OnChanged, so callers that batch edits must notify on their
        // own.
        EXPECT_EQ(counter.count, 0) << "builders never notify";
    }
}

TEST(TwzPathData, ClearNotifiesEvenWhenEmpty)
{
    TwzPathData path;
    TChangeCounter counter;
    Watch(path, counter);
    // MoveTo adds nothing to the count; only the two Clear calls do.
    path.MoveTo({ 1, 1 });
    path.Clear();
    EXPECT_TRUE(path.IsEmpty());
    // Clearing a path that is already empty still notifies, giving a count of 2 with the path
    // itself as sender.
    path.Clear();
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(counter.lastSender, &path);
}

// ---- binary form ----------------------------------------------------------------------------

TEST(TwzPathData, BinaryFormByteForByte)
{
    TwzPathData path;
    path.MoveTo({ 1, 0 });
    path.LineTo({ 1, 1 });
    path.ClosePath();
    // A 4-byte element count followed by one 12-byte record per element: 4 + 3 × 12 = 40 bytes.
    const std::vector<uint8_t> expected = {
        0x03, 0x00, 0x00, 0x00, // count
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, // MoveTo (1, 0)
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F, // LineTo (1, 1)
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Close
    };
    EXPECT_EQ(Written(path), expected);

    TwzPathData copy;
    TChangeCounter counter;
    Watch(copy, counter);
    // The stale element must disappear: reading replaces the whole list instead of appending to
    // it.
    copy.LineTo({ 9, 9 });
    Read(copy, expected);
    EXPECT_EQ(Elements(copy), Elements(path)) << "the old elements go";
    // ReadPath fires no event, so a caller that reads a path must notify on its own if listeners
    // need to know.
    EXPECT_EQ(counter.count, 0) << "reading does not notify";
}

TEST(TwzPathData, OlderNineByteRecordsLoadAsTheSamePath)
{
    TwzPathData current;
    current.MoveTo({ 1.5f, -2 });
    current.CurveTo({ 3, 4 }, { 5, 6 }, { 7, 8 });
    current.ClosePath();

    // Writes each element as one kind byte and two floats, nine bytes per record, instead of the
    // twelve that WritePath uses.
    std::vector<uint8_t> older;
    PutLE32(older, static_cast<uint32_t>(current.Count()));
    for (const TwzPathPoint& e : current.Points()) {
        older.push_back(static_cast<uint8_t>(e.Kind));
        PutFloat(older, e.Point.X);
        PutFloat(older, e.Point.Y);
    }
    // Five elements (move, three curve points, close) make 4 + 9 × 5 = 49 bytes.
    ASSERT_EQ(older.size(), 4u + 9u * 5u);

    TwzPathData fromOlder, fromCurrent;
    Read(fromOlder, older);
    Read(fromCurrent, Written(current));
    // The reader accepts both record sizes for the same count and yields the same elements from
    // either.
    EXPECT_EQ(Elements(fromOlder), Elements(current));
    EXPECT_EQ(Elements(fromCurrent), Elements(current));
}

TEST(TwzPathData, DamagedBinaryFormFailsAndLeavesThePathEmpty)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Declares two elements but supplies one full 12-byte record and 11 bytes of the next.
    std::vector<uint8_t> oneRecordShort;
    PutLE32(oneRecordShort, 2);
    // resize pads with zero bytes, so the data is short but otherwise well formed.
    oneRecordShort.resize(4 + 12 + 11);
    // A count far above what the 12 bytes of data could hold.
    std::vector<uint8_t> hugeCount;
    PutLE32(hugeCount, 0x7FFFFFFF);
    hugeCount.resize(4 + 12);
    // All bits set, which the reader must treat as a negative count and reject rather than
    // allocate for.
    std::vector<uint8_t> negativeCount;
    PutLE32(negativeCount, 0xFFFFFFFF);
    negativeCount.resize(4 + 12);
    const Case cases[] = {
        { "no count at all", { 1, 0 } },
        { "records end early", oneRecordShort },
        { "count far beyond the data", hugeCount },
        { "negative count", negativeCount },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        // The element added first must be gone after the failed read, which the check below
        // verifies.
        path.MoveTo({ 1, 1 });
        EXPECT_THROW(Read(path, c.bytes), rtl::ReadError);
        // Only when the four count bytes were present is emptiness checked. With two bytes the
        // test does not check what the path holds after the throw.
        if (c.bytes.size() >= 4) {
            EXPECT_TRUE(path.IsEmpty());
        }
    }
}

// A component holding a path, to see its stored form inside an object.
using TPathHolder = testsupport::THolder<TwzPathData, "Path">;

TEST(TwzPathData, StoredFormHoldsTheNameAndTheBinaryPathOnly)
{
    // Component streaming: an empty path with no resource name writes no property lines.
    rtl::TOwned<TPathHolder> empty(new TPathHolder(nullptr));
    EXPECT_EQ(streamtest::PropertyLines(streamtest::ComponentToText(*empty)), "")
        << "an empty unnamed path stores nothing";

    rtl::TOwned<TPathHolder> holder(new TPathHolder(nullptr));
    holder->GetValue()->SetData("M 0,0 L 10,0 L 5,8.5 Z");
    // The name is set without any object of that name existing, so it is stored as given.
    holder->GetValue()->SetResourceName("arrow");
    const std::string text = streamtest::ComponentToText(*holder);
    EXPECT_NE(text.find("Path.ResourceName = 'arrow'"), std::string::npos) << text;
    EXPECT_NE(text.find("Path.Path = {"), std::string::npos) << text;
    // The elements are stored in binary, never as the text that SetData reads.
    EXPECT_EQ(text.find("Data"), std::string::npos) << "the text form is never stored";

    rtl::TOwned<TPathHolder> back(new TPathHolder(nullptr));
    std::string errors;
    // Reading the text back must raise no errors and reproduce both the elements and the name.
    streamtest::TextToComponent(text, *back, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Elements(*back->GetValue()), Elements(*holder->GetValue()));
    EXPECT_EQ(back->GetValue()->GetResourceName(), "arrow");
}

// ---- shape builders -------------------------------------------------------------------------

TEST(TwzPathData, AddEllipseUsesTheQuarterCurveConstant)
{
    TwzPathData path;
    TChangeCounter counter;
    Watch(path, counter);
    path.AddEllipse({ 0, 0, 2, 2 });
    // The usual constant for drawing a quarter circle as one cubic Bezier. The control points sit
    // k times the radius from each on-axis point.
    const float k = 0.5522847498f;
    // In a 2 by 2 rectangle the centre is (1,1) with radius 1. The ellipse starts at the left
    // middle (0,1), passes the top, right and bottom middles, and returns to (0,1). That makes a
    // move plus four curves of three points, with no close.
    ExpectElementsNear(Elements(path),
        { M(0, 1), C(0, 1 - k), C(1 - k, 0), C(1, 0), C(1 + k, 0), C(2, 1 - k), C(2, 1), C(2, 1 + k),
            C(1 + k, 2), C(1, 2), C(1 - k, 2), C(0, 1 + k), C(0, 1) });
    EXPECT_EQ(counter.count, 0);

    TwzPathData wide;
    // The rectangle is left, top, right, bottom, so the centre is (30,25) with radii 20 and 5. The
    // first control's Y is 25 - 5k and the second's X is 30 - 20k.
    wide.AddEllipse({ 10, 20, 50, 30 });
    EXPECT_NEAR(wide.Points()[1].Point.Y, 25 - 5 * k, 1e-4) << "each axis takes its own radius";
    EXPECT_NEAR(wide.Points()[2].Point.X, 30 - 20 * k, 1e-4);
}

TEST(TwzPathData, AddRectangleCorners)
{
    struct Case {
        const char* name;
        TwzRect r;
        float xRadius, yRadius;
        TwzCorners corners;
        TwzCornerType type;
        std::vector<TwzPathPoint> expected;
    };
    // Corner controls sit half a radius from the corner. In a 10 by 4 rectangle with radius 3, the
    // y radius becomes 2 = 4/2, giving C(0,1) and C(1.5,0). The right side then has zero length,
    // hence the line from (10,2) to (10,2).
    const Case cases[] = {
        { "round corners, y radius limited to half the height", { 0, 0, 10, 4 }, 3, 3, AllCorners,
            wzCornerRound,
            { M(0, 2), C(0, 1), C(1.5f, 0), C(3, 0), L(7, 0), C(8.5f, 0), C(10, 1), C(10, 2), L(10, 2),
                C(10, 3), C(8.5f, 4), C(7, 4), L(3, 4), C(1.5f, 4), C(0, 3), C(0, 2), Z() } },
        { "no corners: a sharp outline with extra edge points", { 0, 0, 10, 10 }, 2, 2, {}, wzCornerBevel,
            { M(0, 2), L(0, 0), L(2, 0), L(8, 0), L(10, 0), L(10, 2), L(10, 8), L(10, 10), L(8, 10), L(2, 10),
                L(0, 10), L(0, 8), Z() } },
        { "bevel on two corners", { 0, 0, 10, 10 }, 2, 2, { wzCornerTopLeft, wzCornerBottomRight },
            wzCornerBevel,
            { M(0, 2), L(2, 0), L(8, 0), L(10, 0), L(10, 2), L(10, 8), L(8, 10), L(2, 10), L(0, 10), L(0, 8),
                Z() } },
        { "inner line notch on the top-left corner", { 0, 0, 10, 10 }, 2, 2, { wzCornerTopLeft },
            wzCornerInnerLine,
            { M(0, 2), L(1, 2), L(2, 1), L(2, 0), L(8, 0), L(10, 0), L(10, 2), L(10, 8), L(10, 10), L(8, 10),
                L(2, 10), L(0, 10), L(0, 8), Z() } },
        { "inner round on the bottom-right corner bends inwards", { 0, 0, 10, 10 }, 2, 2,
            { wzCornerBottomRight }, wzCornerInnerRound,
            { M(0, 2), L(0, 0), L(2, 0), L(8, 0), L(10, 0), L(10, 2), L(10, 8), C(9, 8), C(8, 9), C(8, 10),
                L(2, 10), L(0, 10), L(0, 8), Z() } },
        { "an unknown corner type draws round", { 0, 0, 4, 4 }, 2, 2, { wzCornerTopRight },
            static_cast<TwzCornerType>(7),
            { M(0, 2), L(0, 0), L(2, 0), L(2, 0), C(3, 0), C(4, 1), C(4, 2), L(4, 2), L(4, 4), L(2, 4),
                L(2, 4), L(0, 4), L(0, 2), Z() } },
    };
    // Each case gets a fresh path, so the first element is the rectangle's own move to the left
    // edge.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.AddRectangle(c.r, c.xRadius, c.yRadius, c.corners, c.type);
        ExpectElementsNear(Elements(path), c.expected);
    }
}

TEST(TwzPathData, AddArcPieces)
{
    struct Case {
        const char* name;
        float start, sweep;
        int curves; // -1: nothing at all
    };
    // The sweep is cut into pieces of about 90 degrees with a little slack: 90.5 degrees fits one
    // piece, 95 needs two. Sweeps are clamped to ±360, and a start of 725 degrees is 5 degrees
    // past two turns.
    const Case cases[] = {
        { "no sweep appends nothing", 0, 0, -1 },
        { "90.5 degrees are one piece", 0, 90.5f, 1 },
        { "95 degrees are a quarter and a rest", 0, 95, 2 },
        { "a full turn is four pieces", 30, 360, 4 },
        { "400 degrees are a full turn", 30, 400, 4 },
        { "negative sweeps turn the other way", 0, -180, 2 },
        { "start angles of several turns", 725, 90, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.AddArc({ 10, 20 }, { 5, 3 }, c.start, c.sweep);
        // A zero sweep appends no elements at all, not even the move.
        if (c.curves < 0) {
            EXPECT_TRUE(path.IsEmpty());
            continue;
        }
        // A move followed by three points per curve.
        ASSERT_EQ(path.Count(), 1 + 3 * c.curves);
        EXPECT_EQ(path.Points()[0].Kind, wzPathPointMoveTo) << "an empty path starts with a move";
        // Angles are in degrees and points are the centre plus the radii times cosine and sine, so
        // a positive angle turns toward +Y. a1 repeats the ±360 clamp to find where the arc must
        // end.
        const double a0 = c.start * std::numbers::pi / 180;
        const double a1 = (c.start + std::clamp(c.sweep, -360.0f, 360.0f)) * std::numbers::pi / 180;
        EXPECT_NEAR(path.Points()[0].Point.X, 10 + 5 * std::cos(a0), 1e-3);
        EXPECT_NEAR(path.Points()[0].Point.Y, 20 + 3 * std::sin(a0), 1e-3);
        EXPECT_NEAR(path.LastPoint().X, 10 + 5 * std::cos(a1), 1e-3);
        EXPECT_NEAR(path.LastPoint().Y, 20 + 3 * std::sin(a1), 1e-3);
        // Every curve point of a circular arc stays near the ellipse (within the curve error).
        TwzPolygon polygon;
        // Each flattened point must lie on the ellipse (10,20) with radii 5 and 3 within 2e-3 in
        // normalized coordinates.
        path.FlattenPath(polygon, 0.1f);
        for (const TwzPoint& p : polygon) {
            const double u = (p.X - 10) / 5, v = (p.Y - 20) / 3;
            EXPECT_NEAR(u * u + v * v, 1, 2e-3);
        }
    }

    TwzPathData full;
    full.AddArc({ 0, 0 }, { 1, 1 }, 0, 360);
    TwzPathData more;
    more.AddArc({ 0, 0 }, { 1, 1 }, 0, 400);
    // Clamping 400 degrees to 360 gives the same elements as a full turn.
    ExpectElementsNear(Elements(more), Elements(full), 1e-5f);
    // Points[3] ends the first curve, at 90 degrees on a unit circle: (0,1).
    EXPECT_NEAR(full.Points()[3].Point.X, 0, 1e-6)
        << "the first quarter ends at 90 degrees, below the centre";
    EXPECT_NEAR(full.Points()[3].Point.Y, 1, 1e-6);
}

TEST(TwzPathData, AddArcConnectsAndAddArcContinuedDoesNot)
{
    TwzPathData path;
    path.MoveTo({ 0, 0 });
    path.AddArc({ 10, 0 }, { 2, 2 }, 180, 90);
    // The arc starts at 180 degrees, at (8,0). Since the path is not empty, AddArc draws a line
    // there first. The curve's controls lie 2k ≈ 1.1045695 along the tangents, and it ends at 270
    // degrees, at (10,-2).
    ExpectElementsNear(Elements(path), { M(0, 0), L(8, 0), C(8, -1.1045695f), C(8.8954305f, -2), C(10, -2) });

    TwzPathData continued;
    continued.MoveTo({ 0, 0 });
    continued.AddArcContinued({ 10, 0 }, { 2, 2 }, 180, 90);
    // AddArcContinued adds no connecting line: after the move come only the three curve points.
    ASSERT_EQ(continued.Count(), 4);
    EXPECT_EQ(continued.Points()[1].Kind, wzPathPointCurveTo);
}

TEST(TwzPathData, AddSvgArc)
{
    struct Case {
        const char* name;
        TwzPoint from, radius;
        float rotation;
        bool largeArc, sweep;
        TwzPoint to;
        std::vector<TwzPoint> ends; // the end point of each curve
    };
    // Radii of 1 cannot span a chord of 10, so they grow to 5 and the arc becomes a half turn. For
    // radius 10 and chord 10 the arcs are 60 and 300 degrees: the small one takes one curve, the
    // large one four.
    const Case cases[] = {
        { "half turn over the top with sweep", { 0, 0 }, { 5, 5 }, 0, false, true, { 10, 0 },
            { { 5, -5 }, { 10, 0 } } },
        { "half turn below without sweep", { 0, 0 }, { 5, 5 }, 0, false, false, { 10, 0 },
            { { 5, 5 }, { 10, 0 } } },
        { "radii too small are scaled to just reach", { 0, 0 }, { 1, 1 }, 0, false, true, { 10, 0 },
            { { 5, -5 }, { 10, 0 } } },
        { "negative radii act as their absolute value", { 0, 0 }, { -5, -5 }, 0, false, true, { 10, 0 },
            { { 5, -5 }, { 10, 0 } } },
        { "small arc of a larger circle", { 0, 0 }, { 10, 10 }, 0, false, true, { 10, 0 }, { { 10, 0 } } },
        { "large arc of the same circle", { 0, 0 }, { 10, 10 }, 0, true, true, { 10, 0 },
            { { -3.660254f, -13.660254f }, { 10, -17.320508f }, { 13.660254f, -3.660254f }, { 10, 0 } } },
        { "rotated ellipse", { 0, 0 }, { 10, 5 }, 90, false, true, { 0, 20 }, { { 5, 10 }, { 0, 20 } } },
    };
    // The path starts with a move to the arc's start, so curve i ends at element 3 + 3i.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.MoveTo(c.from);
        path.AddSvgArc(c.from, c.radius, c.rotation, c.largeArc, c.sweep, c.to);
        // On a count mismatch the indexed reads below would go out of range, so the test stops
        // here.
        ASSERT_EQ(path.Count(), 1 + 3 * static_cast<int>(c.ends.size())) << Describe(Elements(path));
        for (size_t i = 0; i < c.ends.size(); ++i) {
            SCOPED_TRACE("curve " + std::to_string(i));
            const TwzPoint end = path.Points()[3 + 3 * i].Point;
            EXPECT_NEAR(end.X, c.ends[i].X, 1e-3);
            EXPECT_NEAR(end.Y, c.ends[i].Y, 1e-3);
        }
    }
}

TEST(TwzPathData, AddSvgArcThatCannotBeComputedRaisesAndAppendsNothing)
{
    struct Case {
        const char* name;
        TwzPoint radius, to;
    };
    // A zero radius on either axis, or an end point equal to the start, leaves no arc to compute.
    const Case cases[] = {
        { "zero x radius", { 0, 5 }, { 10, 0 } },
        { "zero y radius", { 5, 0 }, { 10, 0 } },
        { "end point on the start point", { 5, 5 }, { 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.MoveTo({ 1, 1 });
        // AddSvgArc raises instead of appending anything, so only the first move remains.
        EXPECT_THROW(path.AddSvgArc({ 1, 1 }, c.radius, 0, false, true, c.to), rtl::Exception);
        EXPECT_EQ(path.Count(), 1);
    }
}

// ---- bounds and flattening ------------------------------------------------------------------

TEST(TwzPathData, GetBounds)
{
    struct Case {
        const char* name;
        std::vector<TwzPathPoint> elements;
        TwzRect expected;
    };
    // A zero extent on one axis grows by 0.001 on that axis only. Close elements are skipped.
    // Curve control points count toward the bounds, not just the curve itself. With only closes,
    // the bounds keep their starting values of 65535 and -65535, inverted.
    const Case cases[] = {
        { "a flat line is widened by 0.001", { M(1, 1), L(5, 1) }, { 1, 1, 5, 1.001f } },
        { "a single point is widened both ways", { M(3, 4) }, { 3, 4, 3.001f, 4.001f } },
        { "close elements take no part", { M(1, 2), L(3, 4), Z() }, { 1, 2, 3, 4 } },
        { "curve control points count", { M(0, 0), C(-2, 5), C(4, 5), C(2, 0) }, { -2, 0, 4, 5 } },
        { "close elements only keep the inverted start values", { Z(), Z() },
            { 65535, 65535, -65535, -65535 } },
        { "coordinates beyond 65535 get their true bounds", { M(100000, -100000), L(100010, -99990) },
            { 100000, -100000, 100010, -99990 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        // AddPoint appends raw elements, so the cases can hold shapes the builders would not make.
        for (const TwzPathPoint& e : c.elements)
            path.AddPoint(e.Kind, e.Point);
        const TwzRect b = path.GetBounds();
        // Compared field by field, so a failure names the side that is off.
        EXPECT_FLOAT_EQ(b.Left, c.expected.Left);
        EXPECT_FLOAT_EQ(b.Top, c.expected.Top);
        EXPECT_FLOAT_EQ(b.Right, c.expected.Right);
        EXPECT_FLOAT_EQ(b.Bottom, c.expected.Bottom);
    }
}

// A stored path of thousands of long curves in thin bounds once flattened to hundreds of
// millions of points; the curves of one path now share a budget of about a million.
TEST(TwzPathData, FlatteningIsBoundedForThePathAsAWhole)
{
    TwzPathData path;
    path.MoveTo({ 0, 0 });
    // 4000 curves, each 10000 units tall, in bounds only 0.001 wide.
    for (int i = 0; i < 4000; ++i)
        path.CurveTo({ 0, 0 }, { 0.001f, 5000 }, { 0, 10000 });
    TwzPolygon polygon;
    path.FlattenPath(polygon, 1);
    // At most 1 << 20 points for the whole path, plus two per curve and one for the move.
    EXPECT_LE(polygon.size(), size_t(1 << 20) + 2 * 4000 + 1);
    // Each curve still gives at least its start again and its end.
    EXPECT_GE(polygon.size(), 2u * 4000);
    // A path within the budget keeps its step.
    TwzPathData small;
    small.MoveTo({ 0, 0 });
    small.CurveTo({ 0, 0 }, { 50, 100 }, { 100, 100 });
    // FlattenPath replaces the polygon's contents, so the points of the large path do not count
    // here.
    small.FlattenPath(polygon, 1);
    EXPECT_GT(polygon.size(), 100u);
}

// Runs of whole figures flattened alone with the path's step and tolerance give the very
// points the path flattened whole gives them: what lets an outline be kept figure run by
// figure run.
TEST(TwzPathData, FiguresFlattenedAloneWithThePathsStepComeOutAsInTheWholePath)
{
    TwzPathData bounded;
    bounded.MoveTo({ 0, 0 });
    // 400 tall curves, enough that the path's step is widened beyond what flatness alone asks for.
    for (int i = 0; i < 400; ++i)
        bounded.CurveTo({ 0, 0 }, { 0.001f, 5000 }, { 0, 10000 });
    bounded.ClosePath();
    bounded.AddEllipse(MakeRect(10, 10, 30, 20));
    struct Case {
        const char* name;
        std::string data;
        float flatness;
        float tolerance;
    };
    // The third case is written as text from the bounded path, so it is read through the same
    // SetData as the others.
    const Case cases[] = {
        { "curves and lines",
            "M 0,0 C 10,0 20,10 20,20 L 0,20 Z M 30,0 C 40,5 50,5 60,0 Z M 5,5 L 6,5 L 5,6 Z", 1, 0 },
        { "with a tolerance", "M 0,0 C 10,0 20,10 20,20 L 0,20 Z M 300,0 C 340,50 350,5 360,0 Z", 0.3f,
            0.01f },
        { "a path whose curves grow the step", bounded.GetData(), 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.SetData(c.data);
        TwzPolygon whole;
        path.FlattenPath(whole, c.flatness, c.tolerance);
        // FlattenStep computes the step from the flatness and the path's bounds. Each figure run
        // is then flattened with that step instead of its own bounds.
        const float step = path.FlattenStep(c.flatness, path.GetBounds());
        // Cut before every figure.
        TwzPolygon runs;
        const std::span<const TwzPathPoint> elements = path.Points();
        size_t start = 0;
        // i starts at 1 so the first move never cuts off an empty run. i == size flushes the last
        // run.
        for (size_t i = 1; i <= elements.size(); ++i) {
            if (i == elements.size() || elements[i].Kind == wzPathPointMoveTo) {
                TwzPolygon run;
                // FlattenElements is static and takes the step and tolerance directly, so a single
                // figure can be flattened outside any path.
                TwzPathData::FlattenElements(elements.subspan(start, i - start), run, step, c.tolerance);
                runs.insert(runs.end(), run.begin(), run.end());
                start = i;
            }
        }
        ASSERT_EQ(runs.size(), whole.size());
        // memcmp demands the same bit patterns, stricter than float ==, so the runs must match the
        // whole path point for point.
        EXPECT_EQ(std::memcmp(runs.data(), whole.data(), whole.size() * sizeof(TwzPoint)), 0);
    }
}

TEST(TwzPathData, FlattenPathFigures)
{
    struct Case {
        const char* name;
        const char* data;
        TwzPolygon expected;
        TwzPoint extent;
    };
    // The marker point that FlattenPath puts after each closed figure.
    const TwzPoint end = TwzPathData::kFigureEnd;
    // A closed figure repeats its first point and then the marker. An open figure has neither and
    // runs straight into the next one. The expected extents are the largest X and Y of each path.
    const Case cases[] = {
        { "closed square", "M 0,0 L 100,0 L 100,100 Z", { { 0, 0 }, { 100, 0 }, { 100, 100 }, { 0, 0 }, end },
            { 100, 100 } },
        { "open figures run together without a marker", "M 0,0 L 10,0 M 20,20 L 30,20 Z",
            { { 0, 0 }, { 10, 0 }, { 20, 20 }, { 30, 20 }, { 20, 20 }, end }, { 30, 20 } },
        { "two closed figures", "M 0,0 L 10,0 L 0,10 Z M 5,5 L 6,5 L 5,6 Z",
            { { 0, 0 }, { 10, 0 }, { 0, 10 }, { 0, 0 }, end, { 5, 5 }, { 6, 5 }, { 5, 6 }, { 5, 5 }, end },
            { 10, 10 } },
        { "a curve shorter than a step gives its start again and its end",
            "M 0,0 L 100,100 M 50,50 C 50,50 50.5,50 50.5,50",
            { { 0, 0 }, { 100, 100 }, { 50, 50 }, { 50, 50 }, { 50.5f, 50 } }, { 100, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.SetData(c.data);
        TwzPolygon polygon;
        // The returned extent is compared exactly along with the polygon.
        const TwzPoint extent = path.FlattenPath(polygon, 1);
        EXPECT_EQ(polygon, c.expected);
        EXPECT_EQ(extent, c.extent);
    }
}

TEST(TwzPathData, FlattenPathStepFollowsBoundsAndFlatness)
{
    // A path 200 by 100 units has a step of 1 at flatness 1: a curve gives one point per
    // unit of the distance from its first control point to its end, rounded half to even.
    struct Case {
        const char* name;
        float controlToEnd;
        float flatness;
        size_t points;
    };
    const Case cases[] = {
        { "10.5 rounds down to even", 10.5f, 1, 10 },
        { "11.5 rounds up to even", 11.5f, 1, 12 },
        { "flatness 0.5 halves the step", 10.5f, 0.5f, 21 },
        { "a step of zero flatness becomes 0.05", 1, 0, 20 },
        { "flatness not a number falls back to the minimum step", 1, std::nanf(""), 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzPathData path;
        path.MoveTo({ 0, 0 });
        path.LineTo({ 200, 100 });
        path.MoveTo({ 100, 50 });
        // The curve starts and ends at (100,50) with its first control d units to the left, so d
        // is the distance the count is based on.
        path.CurveTo({ 100 - c.controlToEnd, 50 }, { 100, 60 }, { 100, 50 });
        TwzPolygon polygon;
        path.FlattenPath(polygon, c.flatness);
        // Two line points, the move, then the curve's points, the first of which repeats the
        // current point. For example, d = 10.5 at step 1 gives 10 points and 13 in all.
        EXPECT_EQ(polygon.size(), 3 + c.points);
        EXPECT_EQ(polygon[3], MakePoint(100, 50)) << "the curve's first point repeats the current point";
        EXPECT_NEAR(polygon.back().X, 100, 1e-3);
        EXPECT_NEAR(polygon.back().Y, 50, 1e-3);
    }

    // In a 1 by 1 path the step is the minimum 0.05 whatever the flatness: the chord of
    // length sqrt(2) gives Round(28.28) points.
    TwzPathData tiny;
    tiny.MoveTo({ 0, 0 });
    tiny.CurveTo({ 1, 0 }, { 1, 1 }, { 0, 1 });
    // In a 1 by 1 path the step stays at 0.05, so both flatness values give the same count: the
    // move plus Round(1.414 / 0.05) = 28.
    for (float flatness : { 1.0f, 5.0f }) {
        TwzPolygon polygon;
        tiny.FlattenPath(polygon, flatness);
        EXPECT_EQ(polygon.size(), 1u + 28u) << "flatness " << flatness;
    }
}

TEST(TwzPathData, FlattenPathWithAToleranceCutsCurvesNoFinerThanItNeeds)
{
    // A circle of radius 50 in a path of 1000 x 1000 units: step 0.5 at flatness 0.05.
    TwzPathData path;
    // The long line makes the bounds 1000 by 1000, so the step follows from those bounds, not from
    // the circle.
    path.MoveTo({ 0, 0 });
    path.LineTo({ 1000, 1000 });
    path.AddEllipse({ 0, 0, 100, 100 });
    // A long curve whose control points lie on its chord is a straight line.
    path.MoveTo({ 0, 500 });
    path.CurveTo({ 300, 500 }, { 600, 500 }, { 900, 500 });
    TwzPolygon fine;
    path.FlattenPath(fine, 0.05f);
    TwzPolygon same;
    // A tolerance of 0 gives the same points as no tolerance argument.
    path.FlattenPath(same, 0.05f, 0);
    EXPECT_EQ(same, fine) << "no tolerance, no limit";
    for (float tolerance : { 0.01f, 0.1f, 1.0f }) {
        SCOPED_TRACE(tolerance);
        TwzPolygon polygon;
        // The return value is the largest X and Y of the path, set by the long line.
        EXPECT_EQ(path.FlattenPath(polygon, 0.05f, tolerance), MakePoint(1000, 1000));
        ASSERT_GE(polygon.size(), 2u + 4 * 2 + 2);
        EXPECT_LT(polygon.size(), fine.size());
        // The circle: every chord stays within the tolerance of it.
        const size_t circleEnd = polygon.size() - 3;
        for (size_t i = 3; i < circleEnd; ++i) {
            // The midpoint of each chord may fall inside the circle by no more than the tolerance
            // (1% slack), while each point stays on the circle within 0.05.
            const double x = (polygon[i - 1].X + polygon[i].X) / 2.0 - 50;
            const double y = (polygon[i - 1].Y + polygon[i].Y) / 2.0 - 50;
            EXPECT_LE(50 - std::hypot(x, y), tolerance * 1.01) << i;
            EXPECT_NEAR(std::hypot(polygon[i].X - 50.0, polygon[i].Y - 50.0), 50, 0.05);
        }
        // The straight curve: its start (again) and its end.
        EXPECT_EQ(polygon[polygon.size() - 3], MakePoint(0, 500));
        EXPECT_EQ(polygon[polygon.size() - 2], MakePoint(0, 500));
        EXPECT_EQ(polygon.back(), MakePoint(900, 500));
    }
    // A tolerance finer than the steps leaves a curve that is not straight as it was.
    TwzPathData circle;
    circle.AddEllipse({ 0, 0, 100, 100 });
    TwzPolygon loose;
    circle.FlattenPath(loose, 1);
    TwzPolygon tight;
    // A tolerance tighter than the step leaves the step's points unchanged.
    circle.FlattenPath(tight, 1, 1e-6f);
    EXPECT_EQ(tight, loose);
}

TEST(TwzPathData, FlattenPathOfAnEllipseHasNoMarker)
{
    TwzPathData path;
    path.AddEllipse({ 0, 0, 100, 50 });
    TwzPolygon polygon;
    // An ellipse has no close element, so no figure-end marker appears.
    const TwzPoint extent = path.FlattenPath(polygon, 1);
    EXPECT_EQ(extent, MakePoint(100, 50));
    for (const TwzPoint& p : polygon) {
        EXPECT_NE(p, TwzPathData::kFigureEnd);
        const double u = (p.X - 50) / 50.0, v = (p.Y - 25) / 25.0;
        EXPECT_NEAR(u * u + v * v, 1, 2e-3) << "every point lies near the ellipse";
    }
    // The first point is the ellipse's starting point at the left middle.
    EXPECT_EQ(polygon.front(), MakePoint(0, 25));
}

TEST(TwzPathData, FlattenPathSurvivesDamagedElements)
{
    TwzPathData path;
    path.MoveTo({ 0, 0 });
    path.LineTo({ 10, 10 });
    // An unknown kind is skipped by both FlattenPath and GetData.
    path.AddPoint(static_cast<TwzPathPointKind>(42), { 5, 5 }); // unknown kinds are skipped
    // Two curve points without a third do not make a curve, so both outputs drop them.
    path.AddPoint(wzPathPointCurveTo, { 20, 20 }); // a curve cut short at the end
    path.AddPoint(wzPathPointCurveTo, { 30, 20 });
    TwzPolygon polygon;
    path.FlattenPath(polygon, 1);
    EXPECT_EQ(polygon, (TwzPolygon { { 0, 0 }, { 10, 10 } }));
    EXPECT_EQ(path.GetData(), "M 0,0 L 10,10 ");

    // A long curve in very thin bounds would ask for millions of points.
    TwzPathData thin;
    thin.MoveTo({ 0, 0 });
    // The curve runs 3e7 units while the bounds are zero high, which on its own would ask for
    // millions of points.
    thin.CurveTo({ -1e7f, 0 }, { 1e7f, 0 }, { 2e7f, 0 });
    thin.FlattenPath(polygon, 1);
    // One curve is capped at 65536 points after the move, the first of which repeats the start.
    EXPECT_EQ(polygon.size(), 1u + 65536u);
    EXPECT_EQ(polygon[1], MakePoint(0, 0));
}

// ---- text form ------------------------------------------------------------------------------

TEST(TwzPathData, TextFormReadsLikeSvgPathData)
{
    struct Case {
        const char* text;
        const char* data; // written back
    };
    // Plain numbers after M read as more moves, not lines. Relative m and l add to the last point.
    // Unknown commands such as Q, T and X skip their numbers. An incomplete curve either fills in
    // 0,0 or is dropped. Some faults, such as a tab, an exponent, a plus sign or a double dot,
    // leave the path empty. Fractions are written with three decimals.
    const Case cases[] = {
        { "M 10,10 L 20,10 20,20 Z", "M 10,10 L 20,10 L 20,20 Z " },
        { "M1,2L3,4", "M 1,2 L 3,4 " },
        { "M 0,0 L 10,10", "M 0,0 L 10,10 " },
        { "M 0,0 10,10", "M 0,0 M 10,10 " },
        { "m 1,1 2,2 l 1,0 0,1", "M 1,1 M 3,3 L 4,3 L 4,4 " },
        { "M 0,0 Q 5,5 10,0 L 10,10", "M 0,0 L 10,10 " },
        { "M 0,0 T 5,5 L 10,10", "M 0,0 L 10,10 " },
        { "M 0,0 X 5,5", "M 0,0 " },
        { "M 0,0\r\nL 5,5", "M 0,0 L 5,5 " },
        { "M 1\t2", "" },
        { "M 1.5.5,2", "" },
        { "M 1.5,-2.25", "M 1.500,-2.250 " },
        { "M -1-2", "M -1,-2 " },
        { "M 1e5,3", "" },
        { "M 0,0 H 5 V 6 h -1 v -1", "M 0,0 L 5,0 L 5,6 L 4,6 L 4,5 " },
        { "M 0,0 C 1,1 2,2 3,3 4,4 5,5 6,6", "M 0,0 C 1,1 2,2 3,3 C 4,4 5,5 6,6 " },
        { "M 10,10 c 1,0 1,1 0,1", "M 10,10 C 11,10 11,11 10,11 " },
        { "M 0,0 C 0,1 1,1 1,0 S 2,-1 3,0", "M 0,0 C 0,1 1,1 1,0 C 1,-1 2,-1 3,0 " },
        { "M 0,0 C 1,1 2,2 L 3,3", "M 0,0 L 3,3 " },
        { "M 0,0 C 1,1", "M 0,0 C 1,1 0,0 0,0 " },
        { "M 0,0 C 1,1 2", "M 0,0 " },
        { "ZM 1,1", "Z M 1,1 " },
        { "M 5,5 Z l 1,1", "M 5,5 Z L 1,1 " },
        { "L 3,3", "L 3,3 " },
        { "  ", "" },
        { "M 0,0 L 1,1 , , L 2,2", "M 0,0 L 1,1 L 2,2 " },
        { "M +1,2", "" },
        { "M 0,0 A 0,5 0 0,1 20,0 L 1,1", "M 0,0 L 1,1 " },
        { "M 3,3 A 5,5 0 0,1 3,3", "M 3,3 " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        TwzPathData path;
        TChangeCounter counter;
        Watch(path, counter);
        // An element added before SetData, so each case shows that the text replaces the whole
        // path.
        path.MoveTo({ 99, 99 });
        path.SetData(c.text);
        EXPECT_EQ(path.GetData(), c.data);
        // SetData fires exactly one change, whether it reads a full path or nothing.
        EXPECT_EQ(counter.count, 1) << "one change event, whatever was read";
    }
}

TEST(TwzPathData, ArcCommands)
{
    // The control offset for radius 5. Radii of 1 in the last case grow to 5 to span the chord of
    // 10.
    const float k = 5 * 0.5522847498f;
    struct Case {
        const char* text;
        std::vector<TwzPathPoint> expected;
    };
    // Flags may be split by commas or spaces. A sweep flag of 1 goes over the top (negative Y) and
    // 0 goes below. A lowercase a counts from the current point.
    const Case cases[] = {
        { "M 0,0 A 5,5 0 0,1 10,0",
            { M(0, 0), C(0, -k), C(5 - k, -5), C(5, -5), C(5 + k, -5), C(10, -k), C(10, 0) } },
        { "M 0,0 A 5,5 0 0 1 10 0",
            { M(0, 0), C(0, -k), C(5 - k, -5), C(5, -5), C(5 + k, -5), C(10, -k), C(10, 0) } },
        { "M 0,0 a 5,5 0 0,0 10,0",
            { M(0, 0), C(0, k), C(5 - k, 5), C(5, 5), C(5 + k, 5), C(10, k), C(10, 0) } },
        { "M 10,10 a 5,5 0 0,0 10,0",
            { M(10, 10), C(10, 10 + k), C(15 - k, 15), C(15, 15), C(15 + k, 15), C(20, 10 + k), C(20, 10) } },
        { "M 0,0 A 1,1 0 0,1 10,0 Z",
            { M(0, 0), C(0, -k), C(5 - k, -5), C(5, -5), C(5 + k, -5), C(10, -k), C(10, 0), Z() } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text: ") + c.text);
        TwzPathData path;
        path.SetData(c.text);
        ExpectElementsNear(Elements(path), c.expected, 1e-4f);
    }
}

TEST(TwzPathData, ArcFlagsMustBeSeparated)
{
    // "01" reads as the flags' X; the end point's X then becomes the flags' Y.
    TwzPathData separated, joined;
    separated.SetData("M 0,0 A 5,5 0 0,1 10,0");
    joined.SetData("M 0,0 A 5,5 0 01 10,0");
    // A move and two curves of three points each.
    EXPECT_EQ(separated.Count(), 7);
    EXPECT_NE(joined.GetData(), separated.GetData());
}

TEST(TwzPathData, TextRoundTripKeepsThePath)
{
    TwzPathData original;
    // The values mix fractions, curves from the ellipse and a coordinate of 100000, so the text
    // has to carry all of them.
    original.AddRectangle({ 0.25f, 0, 10, 4 }, 3, 3, AllCorners, wzCornerRound);
    original.AddEllipse({ 2, 1, 4, 3 });
    original.MoveTo({ -5, -5 });
    original.LineTo({ 100000, 0.125f });
    TwzPathData copy;
    copy.SetData(original.GetData());
    // The text keeps three decimals, so elements can drift by up to half of 0.001. Writing the
    // copy again must give the same text.
    ExpectElementsNear(Elements(copy), Elements(original), 5e-4f);
    EXPECT_EQ(copy.GetData(), original.GetData());
}

TEST(TwzPathData, HostileTextNeverCrashesOrGrowsBeyondTheText)
{
    // Fragments chosen to break numbers, flags and commands midway.
    const std::string pieces[]
        = { "C", "A", "M-", "1.5.5", "Z", "s", "a 1,1 0 1,1 ", "\t", "-", "9", ",", " ", "q" };
    std::string text;
    // A linear congruential generator with a fixed seed, so every run builds the same text.
    uint32_t seed = 12345;
    while (text.size() < 200000) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits of the seed pick each fragment; the low bits of this generator repeat too
        // soon.
        text += pieces[(seed >> 16) % std::size(pieces)];
    }
    text += std::string(5000, '9'); // a number beyond the Single range
    TwzPathData path;
    path.SetData(text);
    // The element count stays within three per character of input, however the text is cut.
    EXPECT_LE(static_cast<size_t>(path.Count()), 3 * text.size());
    TwzPathData copy;
    // Whatever was read must survive a write and a second read with the same count.
    copy.SetData(path.GetData());
    EXPECT_EQ(copy.Count(), path.Count());
}

// ---- Assign and the resource link -----------------------------------------------------------

class TwzPathDataLink : public FakeResourcesTest { };

TEST_F(TwzPathDataLink, SetResourceTakesTheNameAndRegisters)
{
    rtl::TOwned<TFakeResourceObject> object(new TFakeResourceObject(nullptr, "Arrow"));
    object->path = new TwzPathData;
    TwzPathData path;
    TChangeCounter counter;
    Watch(path, counter);

    // Linking takes the object's name, registers the path for the object's free notification, and
    // makes the object's path the resource path.
    path.SetResource(object.get());
    EXPECT_EQ(path.GetResource(), object.get());
    EXPECT_EQ(path.GetResourceName(), "Arrow");
    EXPECT_EQ(object->freeNotifies, std::vector<rtl::TPersistent*> { &path });
    EXPECT_EQ(path.GetResourcePath(), object->path);
    // A second SetResource with the same object fires no event, so the count is still 1 from the
    // first link.
    path.SetResource(object.get());
    EXPECT_EQ(counter.count, 1) << "linking the same object again changes nothing";

    path.SetResourceName("Arrow");
    EXPECT_EQ(counter.count, 1) << "the same name fires nothing";
    // Changing the name fires an event but keeps the current link.
    path.SetResourceName("other");
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(path.GetResource(), object.get()) << "a new name leaves the link";

    // Unlinking clears the name, removes the registration and notifies.
    path.SetResource(nullptr);
    EXPECT_EQ(path.GetResource(), nullptr);
    EXPECT_EQ(path.GetResourceName(), "");
    EXPECT_TRUE(object->freeNotifies.empty());
    EXPECT_EQ(counter.count, 3);

    rtl::TOwned<TFakeResourceObject> notAPath(new TFakeResourceObject(nullptr, "Brush"));
    path.SetResource(notAPath.get());
    EXPECT_EQ(path.GetResource(), nullptr) << "only path resources link";
}

TEST_F(TwzPathDataLink, ResourceIsPublishedButNeverStored)
{
    rtl::TOwned<TFakeResourceObject> object(new TFakeResourceObject(nullptr, "Arrow"));
    object->path = new TwzPathData;
    TwzPathData path;
    // The Resource property is set through RTTI as a plain TObject pointer and links like
    // SetResource.
    ASSERT_TRUE(rtl::SetPropValue(path, "Resource", rtl::TValue(static_cast<rtl::TObject*>(object.get()))));
    EXPECT_EQ(path.GetResource(), object.get());
    EXPECT_EQ(rtl::GetPropText(path, "ResourceName"), "Arrow");
    const rtl::TPropInfo* resource = path.ClassInfo().FindProp("Resource");
    ASSERT_NE(resource, nullptr);
    // Resource is published for editing but not stored; only ResourceName is written with the
    // component.
    EXPECT_FALSE(resource->IsStored(path));
    EXPECT_EQ(resource->DeclaredTypeName(), "TwzPathObject");
    EXPECT_TRUE(path.ClassInfo().FindProp("ResourceName")->IsStored(path));
}

TEST_F(TwzPathDataLink, NameIsLookedUpLazilyAndAgainAfterTheObjectDies)
{
    TwzPathData path;
    TChangeCounter counter;
    Watch(path, counter);
    // Only the name is kept; no object by that name exists yet.
    path.SetResourceName("arrow");
    EXPECT_EQ(path.GetResourcePath(), nullptr) << "no object of that name yet";
    EXPECT_EQ(path.GetResource(), nullptr);

    // Created with new, not held by TOwned, so Free can destroy it partway through the test.
    auto* first = new TFakeResourceObject(nullptr, "ARROW");
    first->path = new TwzPathData;
    const int before = counter.count;
    // GetResourcePath looks the name up when called, ignoring ASCII case, and links the object it
    // finds.
    EXPECT_EQ(path.GetResourcePath(), first->path) << "the lookup ignores ASCII case";
    EXPECT_EQ(path.GetResource(), first);
    EXPECT_EQ(path.GetResourceName(), "ARROW") << "linking takes the object's own spelling";
    EXPECT_EQ(counter.count, before + 1) << "linking by name notifies";

    // The free notification clears the link without firing an event, but the name is kept for a
    // later lookup.
    first->Free();
    EXPECT_EQ(path.GetResource(), nullptr);
    EXPECT_EQ(path.GetResourceName(), "ARROW") << "the name stays for the next lookup";
    EXPECT_EQ(counter.count, before + 1) << "the dying object clears the link quietly";

    rtl::TOwned<TFakeResourceObject> second(new TFakeResourceObject(nullptr, "Arrow"));
    second->path = new TwzPathData;
    // A new object with the same name is found on the next call.
    EXPECT_EQ(path.GetResourcePath(), second->path);
}

TEST_F(TwzPathDataLink, ObjectFreedBeforeOrAfterThePath)
{
    {
        rtl::TOwned<TFakeResourceObject> object(new TFakeResourceObject(nullptr, "a"));
        object->path = new TwzPathData;
        auto path = std::make_unique<TwzPathData>();
        path->SetResource(object.get());
        // Destroying the path first must take it off the object's notification list.
        path.reset();
        EXPECT_TRUE(object->freeNotifies.empty()) << "a dying path unregisters itself";
    }
    {
        // A path object whose own path links to itself by name.
        auto* object = new TFakeResourceObject(nullptr, "self");
        object->path = new TwzPathData;
        // The object's own path names the object itself, so the lookup resolves to its owner.
        object->path->SetResourceName("self");
        EXPECT_EQ(object->path->GetResourcePath(), object->path);
        // Freeing an object linked to its own path must finish without failure.
        object->Free();
    }
}

TEST_F(TwzPathDataLink, AssignCopiesTheLinkOrTheElements)
{
    rtl::TOwned<TFakeResourceObject> object(new TFakeResourceObject(nullptr, "Star"));
    object->path = new TwzPathData;
    object->path->SetData("M 0,0 L 1,1");

    TwzPathData linked;
    linked.SetResourceName("star");
    linked.MoveTo({ 5, 5 });
    TwzPathData target;
    target.LineTo({ 7, 7 });
    TChangeCounter counter;
    Watch(target, counter);
    // The source's name resolves to an object, so Assign links the target to it and leaves the
    // target's elements alone. That fires two events, one for the link and one for the copy.
    target.Assign(linked);
    EXPECT_EQ(linked.GetResource(), object.get()) << "assigning resolves the source's name";
    EXPECT_EQ(target.GetResource(), object.get());
    EXPECT_EQ(target.GetResourceName(), "Star");
    EXPECT_EQ(Elements(target), (std::vector<TwzPathPoint> { L(7, 7) })) << "the elements are not copied";
    EXPECT_EQ(counter.count, 2) << "the link, then the copy";

    TwzPathData plain;
    plain.SetData("M 1,2 L 3,4 Z");
    // This name matches no object, so Assign copies the elements instead.
    plain.SetResourceName("nothing by that name");
    counter.count = 0;
    target.Assign(plain);
    EXPECT_EQ(Elements(target), Elements(plain));
    // A name that resolves to nothing does not replace the target's existing link or name.
    EXPECT_EQ(target.GetResource(), object.get()) << "the target's own link stays";
    EXPECT_EQ(target.GetResourceName(), "Star");
    EXPECT_EQ(counter.count, 1);

    // Assigning a path to itself must keep its elements.
    target.Assign(target);
    EXPECT_EQ(Elements(target), Elements(plain)) << "assigning to itself keeps the elements";
}

TEST(TwzPathData, AssignFromAnotherClassRaises)
{
    TwzPathData path;
    // Allocated with new and released by Free after the throw, matching how the other tests create
    // holders.
    TPathHolder* holder = new TPathHolder(nullptr);
    // Assign raises ConvertError when the source is not a path.
    EXPECT_THROW(path.Assign(*holder), rtl::ConvertError);
    holder->Free();
}

} // namespace
