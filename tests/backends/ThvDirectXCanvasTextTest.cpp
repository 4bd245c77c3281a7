/*
 * Checks text on the Direct3D-style canvas in two ways. Against a recording device, FillText,
 * MeasureText and BuildGlyphAtlas are judged by the draws, device calls and ring positions they
 * leave. On OpenGL, rendered pixels show where glyphs land and that translucent text is blended
 * once. The fixture opens a frame on a 200 x 100 window canvas with a 20-point font and
 * half-transparent red, then empties the log, so each test sees only its own calls. Glyph atlases
 * collect in the canvas's font list, one per family and size.
 */
#include "backends/DirectXModule.h"
#include "backends/ThvDirectXCanvas.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"

#include "platform/raster/GlyphFace.h"
#include "tests/backends/BackendTestSupport.h"

#include "tests/MissingDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace backendtest;

namespace {

// Sets family, size and style on the canvas's current font object; later text and measuring calls
// on that canvas use it.
void SetFont(ThvCanvas& canvas, const char* family, float size, ThvFontStyle style = hvFontRegular)
{
    canvas.GetFont()->SetFamily(family);
    canvas.GetFont()->SetSize(size);
    canvas.GetFont()->SetStyle(style);
}

// Flat text over the recording device: what reaches the rings and the device.
class CanvasTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_runtime = StartRecording({});
        m_canvas = MakeWindowCanvas(200, 100);
        ASSERT_TRUE(BeginFrame(*m_canvas, 0xFF000000));
        SetFont(*m_canvas, "DejaVu Sans", 20);
        UseColor(*m_canvas, 0x80FF0000);
        // Emptied after the frame start and colour setup, so the draw counts and call searches in
        // each test include nothing but the test's own work.
        Log().ClearCalls();
        Log().ClearDraws();
    }

    Recorder& Log() { return m_runtime->GetRecorder(); }
    ThvDirectXCanvas& Canvas() { return *m_canvas; }

    ModuleGuard m_guard;
    std::shared_ptr<RecordingRuntime> m_runtime;
    CanvasPtr m_canvas;
};

} // namespace

TEST_F(CanvasTextTest, TextIsOneIndexedDrawOfAQuadPerVisibleCharacter)
{
    const uint32_t vertexPos = Canvas().GetVertexPos();
    const uint32_t indexPos = Canvas().GetIndexPos();
    Canvas().FillText(u"Hi there", 4, 6, 0.5f);
    ASSERT_EQ(Log().Draws().size(), 1u);
    const RecordedDraw& draw = Log().Draws().back();
    // Of the 8 characters in "Hi there", only the space has no quad, which leaves 7.
    const uint32_t quads = 7; // the space makes none
    EXPECT_EQ(draw.Type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.NumVertices, 4 * quads);
    EXPECT_EQ(draw.PrimitiveCount, 2 * quads);
    // Each quad moves the vertex ring by 144 and the index ring by 12, so 7 quads move them by
    // 1008 and 84.
    EXPECT_EQ(Canvas().GetVertexPos(), vertexPos + 144 * quads);
    EXPECT_EQ(Canvas().GetIndexPos(), indexPos + 12 * quads);
    // The material's colour with the opacity, every vertex.
    for (uint32_t i = 0; i < 4 * quads; ++i)
        ASSERT_EQ(draw.Vertex(i).Color, 0x40FF0000u) << i;
    // Each quad is two triangles, 0-1-3 and 3-1-2, that share the edge from 1 to 3.
    EXPECT_EQ((std::vector<uint32_t>(draw.Indices.begin(), draw.Indices.begin() + 6)),
        (std::vector<uint32_t> { 0, 1, 3, 3, 1, 2 }));

    // The atlas texture with the modulating preset and no texture transform.
    EXPECT_FALSE(CallsWith(Log(), "SetTexture(0, Texture").empty());
    EXPECT_FALSE(CallsWith(Log(), "SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0)").empty())
        << Log().Log();
    EXPECT_TRUE(Canvas().GetStateOn(hvStateTextureModulate));
    // The single FillText built exactly one atlas.
    ASSERT_EQ(Canvas().GetFonts().size(), 1u);
}

TEST_F(CanvasTextTest, TextWithoutQuadsDrawsNothingAndLeavesTheRings)
{
    const uint32_t vertexPos = Canvas().GetVertexPos();
    // Empty text, spaces only, and a newline with a tab all yield no quad, so nothing is drawn and
    // the vertex ring keeps its position.
    for (const char16_t* text : { u"", u"    ", u"\n\t" }) {
        Canvas().FillText(text, 0, 0, 1);
        EXPECT_TRUE(Log().Draws().empty());
        EXPECT_EQ(Canvas().GetVertexPos(), vertexPos);
    }
}

TEST_F(CanvasTextTest, ScreenTextStartsOnAWholePixelWhereverTheWorldMovesIt)
{
    Canvas().SetState(hvStateScreenProjection);
    Canvas().SetMatrix(Translation(10.3f, 0, 0));
    Canvas().FillText(u"H", 0, 2, 1);
    ASSERT_EQ(Log().Draws().size(), 1u);
    const ThvInternalFont& font = Canvas().GetFonts().at(0);
    const TCharCoord& h = *font.Find(u'H');
    const RecordedVertex first = Log().Draws().back().Vertex(0);
    // With a world shift of 10.3, the 0.3 fraction is taken back so the glyph starts on a whole
    // pixel. LeadIn and a half-pixel offset are then added. Y is 2 plus the same half pixel, which
    // gives 2.5.
    EXPECT_NEAR(first.X, -0.3f + static_cast<float>(h.LeadIn) + 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(first.Y, 2.5f);
    EXPECT_FLOAT_EQ(first.U, h.U0);
    EXPECT_FLOAT_EQ(first.V, h.V0);
}

TEST_F(CanvasTextTest, MeasuringUsesTheAtlasOfTheCanvasFont)
{
    ThvPoint size { 1, 1, 1 };
    // Empty text zeroes the size and overwrites the 1, 1, 1 that was there before.
    Canvas().MeasureText(u"", size);
    EXPECT_EQ(size, (ThvPoint {}));
    Canvas().MeasureText(u"Hi there", size);
    auto face = platform::raster::GlyphFace::Create("DejaVu Sans", 20, false, false);
    int advances = 0;
    for (const char16_t unit : std::u16string(u"Hi there"))
        advances += face->Advance(unit);
    // The width is the sum of GlyphFace advances at the same family and size, the height is the
    // face's height, and the depth is 0.
    EXPECT_EQ(size, (ThvPoint { static_cast<float>(advances), static_cast<float>(face->Height()), 0 }));
    EXPECT_TRUE(Log().Draws().empty()) << "measuring draws nothing";

    // Another size of the same family is another atlas.
    SetFont(Canvas(), "dejavu sans", 20.5f);
    Canvas().MeasureText(u"Hi", size);
    // A size of 20.5 makes a second atlas. "DEJAVU SANS" at 20 reuses the first one, so family
    // names match regardless of case.
    EXPECT_EQ(Canvas().GetFonts().size(), 2u);
    SetFont(Canvas(), "DEJAVU SANS", 20);
    Canvas().MeasureText(u"Hi", size);
    EXPECT_EQ(Canvas().GetFonts().size(), 2u);
}

TEST(CanvasTextWithoutDevice, MeasuresNothingAndDrawsNothing)
{
    ModuleGuard guard;
    // With no device, measuring zeroes the size, FillText does nothing, BuildGlyphAtlas returns
    // -1, and no atlas is kept.
    auto canvas = MakeWindowCanvas(64, 48); // no module started: no device
    ASSERT_FALSE(canvas->GetDevice());
    ThvPoint size { 1, 1, 1 };
    canvas->MeasureText(u"Hi", size);
    EXPECT_EQ(size, (ThvPoint {}));
    canvas->FillText(u"Hi", 0, 0, 1);
    EXPECT_EQ(canvas->BuildGlyphAtlas(u"Hi", *canvas->GetFont()), -1);
    EXPECT_TRUE(canvas->GetFonts().empty());
}

TEST(CanvasTextLifetime, AtlasesAndTheirTexturesGoWithTheCanvas)
{
    ModuleGuard guard;
    auto runtime = StartRecording({});
    auto canvas = MakeWindowCanvas(64, 48);
    ASSERT_TRUE(BeginFrame(*canvas, 0));
    canvas->FillText(u"abc", 0, 0, 1);
    // The é is not in the first atlas, which forces a rebuild. The third call finds every
    // character present and draws from the rebuilt atlas.
    canvas->FillText(u"abc\u00e9", 0, 0, 1); // a rebuilt atlas: the old one and its texture go
    canvas->FillText(u"abc\u00e9", 0, 0, 1);
    canvas->EndScene();
    canvas.reset(); // ASan checks that no bitmap is left pointing at the canvas
}

// ---- pixels on OpenGL ---------------------------------------------------------------------

TEST(CanvasTextPixels, WhiteTextShowsItsGlyphsWhereItWasDrawn)
{
    ModuleGuard guard;
    if (!StartOpenGl())
        GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the canvas cannot render");
    ThvBitmap bitmap(64, 32);
    auto canvas = MakeBitmapCanvas(bitmap);
    ASSERT_TRUE(canvas->GetDevice());
    ASSERT_TRUE(BeginFrame(*canvas, 0xFF000000));
    UseColor(*canvas, 0xFFFFFFFF);
    canvas->SetState(hvStateScreenProjection);
    canvas->SetState(hvStateZTestOff);
    canvas->SetState(hvStateCullNone);
    canvas->SetMatrix(hvIdentityMatrix);
    SetFont(*canvas, "DejaVu Sans", 20);
    canvas->FillText(u"I I", 4, 2, 1);
    canvas->EndScene();

    // Along a row through the capitals: two stems, one advance and one space cell apart (the
    // space advances by its cell only), starting just right of the origin; nothing above.
    auto face = platform::raster::GlyphFace::Create("DejaVu Sans", 20, false, false);
    const ThvInternalFont& font = canvas->GetFonts().at(0);
    // The row lies 7 pixels above the baseline, which is the text top (2) plus the ascent, so it
    // crosses the capital stems.
    const int32_t row = 2 + face->Ascent() - 7;
    std::vector<int32_t> starts;
    bool inStem = false;
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
        // A pixel with blue above 128 counts as ink. Each change from dark to bright records a
        // stem start.
        const bool bright = (PixelOf(bitmap, x, row) & 0xFF) > 128;
        if (bright && !inStem)
            starts.push_back(x);
        inStem = bright;
    }
    ASSERT_EQ(starts.size(), 2u);
    // Ink should begin at the origin (4) plus the A width of 'I', with up to 2 pixels of slack for
    // coverage at the edge.
    const int32_t inkStart = 4 + static_cast<int32_t>(face->Widths(u'I').A);
    EXPECT_GE(starts[0], inkStart);
    EXPECT_LE(starts[0], inkStart + 2);
    // Between the stems lies one advance of 'I' plus the cell width of the space, not the space's
    // advance.
    EXPECT_EQ(
        starts[1] - starts[0], face->Advance(u'I') + static_cast<int32_t>(font.CellWidth(*font.Find(u' '))));
    EXPECT_TRUE(Near(PixelOf(bitmap, starts[0], row), 0xFFFFFFFF, 8)) << "white, fully covered";
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
        ASSERT_TRUE(Near(PixelOf(bitmap, x, 1), 0xFF000000, 8)) << "above the line at " << x;
}

TEST(CanvasTextPixels, TranslucentTextIsBlendedOnceAtEveryCoverage)
{
    // Orange at alpha 192 over blue: each pixel shows the colour c x t + blue x (1 - t) for
    // its coverage's t, full coverage giving t = 192 / 255. A glyph's coverage blended twice
    // would leave the line between the two colours at every pixel the glyph partly covers.
    ModuleGuard guard;
    if (!StartOpenGl())
        GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the canvas cannot render");
    constexpr uint32_t kBehind = 0xFF2050A0;
    constexpr uint32_t kText = 0xC0FFA028;
    ThvBitmap bitmap(64, 32);
    auto canvas = MakeBitmapCanvas(bitmap);
    ASSERT_TRUE(canvas->GetDevice());
    ASSERT_TRUE(BeginFrame(*canvas, kBehind));
    UseColor(*canvas, kText);
    canvas->SetState(hvStateScreenProjection);
    canvas->SetState(hvStateZTestOff);
    canvas->SetState(hvStateCullNone);
    canvas->SetMatrix(hvIdentityMatrix);
    SetFont(*canvas, "DejaVu Sans", 22);
    canvas->FillText(u"Og", 4, 2, 1);
    canvas->EndScene();

    using testsupport::Channel;
    int partly = 0;
    double fullest = 0;
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const uint32_t p = PixelOf(bitmap, x, y);
            // t from red, where the two colours lie furthest apart.
            const double t = double(Channel(p, 16) - Channel(kBehind, 16)) / (255 - Channel(kBehind, 16));
            for (int shift : { 8, 0 }) {
                const double expected = Channel(kText, shift) * t + Channel(kBehind, shift) * (1 - t);
                ASSERT_NEAR(Channel(p, shift), expected, 2.5) << x << "," << y << ": " << testsupport::Hex(p);
            }
            // Blending over an opaque background keeps the alpha at 255.
            ASSERT_EQ(Channel(p, 24), 255);
            fullest = std::max(fullest, t);
            // Pixels with t between 0.1 and 0.6 are partly covered edges. A second blend would
            // push them away from the straight line between the two colours.
            partly += t > 0.1 && t < 0.6 ? 1 : 0;
        }
    }
    // Full coverage gives t = 192 / 255, which is about 0.753.
    EXPECT_NEAR(fullest, 192.0 / 255, 0.01);
    EXPECT_GT(partly, 10) << "the glyphs' edges are partly covered pixels";
}
