/*
 * Tests of TwzBitmap: sizing and its pixel limit, pixel operations, copying, the choice of stored
 * format, loading and saving through the default filter class, resource links and cleanup on
 * destruction. TFakeFilter writes and reads a plain uncompressed layout and records every hook it
 * receives in the global gLog, so tests can check what reached the codec. TEvents records the
 * bitmap's four events in firing order. MakeCanvas and FreeCanvas count canvases made and freed.
 * The TwzBitmapTest fixture installs the filter class and the canvas functions in SetUp and
 * removes them in TearDown; TEST cases under the plain TwzBitmap suite run without that fixture.
 */
#include "graphics/TwzBitmap.h"

#include "graphics/TwzFilter.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/graphics/FakeResources.h"
#include "tests/graphics/StreamHelpers.h"
#include "tests/support/ValueHolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- a lossless stand-in codec ------------------------------------------------------------

// "FAKE", width, height (32-bit little-endian), then the pixels as they are.
struct FilterLog {
    // Names of the hooks called, in call order. SetUp empties it, and tests empty it again before
    // a step whose calls must be counted alone.
    std::vector<std::string> calls;
    // Format and params passed to the most recent SaveToStream; SaveToFile updates only
    // lastParams.
    std::string lastFormat, lastParams;
    float lastRotate = 0;
};
// The test never holds a TFakeFilter; instances come from kFakeFilterClass, so they can only
// report through this global.
FilterLog gLog;

class TFakeFilter final : public TwzFilter {
    RTL_CLASS(TFakeFilter, TwzFilter)
public:
    static std::string GetFileTypes() { return "*.fake"; }

    // The rotation is only recorded and never applied, so a test can see that the value reached
    // the codec, but the pixels stay as stored.
    bool LoadFromFile(const std::string& fileName, float rotate, TwzBitmap& bitmap) override
    {
        gLog.calls.push_back("LoadFromFile");
        gLog.lastRotate = rotate;
        rtl::TFileStream file(fileName, rtl::fmOpenRead);
        return Decode(file, bitmap);
    }
    // The thumbnail size and flag are ignored, and the full image is decoded.
    bool LoadThumbnailFromFile(const std::string& fileName, float, float, bool, TwzBitmap& bitmap) override
    {
        gLog.calls.push_back("LoadThumbnailFromFile");
        rtl::TFileStream file(fileName, rtl::fmOpenRead);
        return Decode(file, bitmap);
    }
    // No file is written here; only the params are recorded, so a save through this codec can be
    // checked by params alone.
    void SaveToFile(const std::string&, TwzBitmap&, const std::string& params) override
    {
        gLog.calls.push_back("SaveToFile");
        gLog.lastParams = params;
    }
    // The check requires the bitmap to give the codec a stream that starts at the image.
    // LoadFromStreamReadsFromThePosition puts a 4-byte header first and positions the stream after
    // it, and this hook must still see position 0.
    bool LoadFromStream(rtl::TStream& stream, TwzBitmap& bitmap) override
    {
        gLog.calls.push_back("LoadFromStream");
        EXPECT_EQ(stream.GetPosition(), 0) << "the codec always gets its image at the start";
        return Decode(stream, bitmap);
    }
    // Layout: the 4 bytes "FAKE", then width and height, then one 32-bit little-endian word per
    // pixel in Pixels() order. A 2 x 1 bitmap gives 4 + 4 + 4 + 8 = 20 bytes.
    void SaveToStream(rtl::TStream& stream, TwzBitmap& bitmap, const std::string& format,
        const std::string& params) override
    {
        gLog.calls.push_back("SaveToStream");
        gLog.lastFormat = format;
        gLog.lastParams = params;
        stream.WriteBuffer("FAKE", 4);
        stream.WriteLE<int32_t>(bitmap.GetWidth());
        stream.WriteLE<int32_t>(bitmap.GetHeight());
        for (uint32_t p : bitmap.Pixels())
            stream.WriteLE<uint32_t>(p);
    }

private:
    // Returns false on a wrong magic, a side below 1, or fewer bytes left than w * h * 4. A 2 x 1
    // image needs 8 bytes after the header. The bitmap is resized only after all checks pass, so a
    // failed decode leaves it untouched.
    static bool Decode(rtl::TStream& stream, TwzBitmap& bitmap)
    {
        char magic[4] = {};
        if (stream.Read(magic, 4) != 4 || std::memcmp(magic, "FAKE", 4) != 0)
            return false;
        const int32_t w = stream.ReadLE<int32_t>();
        const int32_t h = stream.ReadLE<int32_t>();
        // The product is taken in int64, so large sides such as 65536 x 65536 cannot wrap the
        // 32-bit byte count.
        if (w < 1 || h < 1 || int64_t(w) * h * 4 > stream.BytesLeft())
            return false;
        bitmap.SetSize(w, h);
        for (uint32_t& p : bitmap.Pixels())
            p = stream.ReadLE<uint32_t>();
        return true;
    }
};

} // namespace

RTL_IMPLEMENT_CLASS(TFakeFilter)

namespace {

// Built once. SetUp points DefaultFilterClass at it, and some tests clear that pointer to see the
// bitmap without a codec.
const TwzFilterClass kFakeFilterClass = MakeFilterClass<TFakeFilter>();

// Produces the same bytes as TFakeFilter::SaveToStream without needing a bitmap, so tests can
// build any image and add bytes before it.
std::vector<uint8_t> Encoded(int32_t w, int32_t h, const std::vector<uint32_t>& pixels)
{
    rtl::TMemoryStream s;
    s.WriteBuffer("FAKE", 4);
    s.WriteLE<int32_t>(w);
    s.WriteLE<int32_t>(h);
    for (uint32_t p : pixels)
        s.WriteLE<uint32_t>(p);
    return { s.Bytes().begin(), s.Bytes().end() };
}

// Copies into a vector so pixel buffers compare with == and print on failure.
std::vector<uint32_t> PixelsOf(const TwzBitmap& b)
{
    return { b.Pixels().begin(), b.Pixels().end() };
}

// ASSERT_EQ returns only from this helper, so with a wrong count the pixels stay as they were and
// the calling test goes on.
void SetPixels(TwzBitmap& b, const std::vector<uint32_t>& pixels)
{
    ASSERT_EQ(b.Pixels().size(), pixels.size());
    std::copy(pixels.begin(), pixels.end(), b.Pixels().begin());
}

// Binds all four bitmap events. log keeps them in firing order, and Changes counts only the
// "change" entries.
class TEvents : public rtl::TObject {
public:
    void Changed(rtl::TObject*) { log.push_back("change"); }
    void DestroyHandle(TwzBitmap*) { log.push_back("destroy-handle"); }
    void Before(TwzBitmap*) { log.push_back("before"); }
    void After(TwzBitmap*) { log.push_back("after"); }
    void Watch(TwzBitmap& b)
    {
        b.OnChange.Bind<&TEvents::Changed>(this);
        b.OnDestroyHandle.Bind<&TEvents::DestroyHandle>(this);
        b.OnBeforeRecreate.Bind<&TEvents::Before>(this);
        b.OnAfterRecreate.Bind<&TEvents::After>(this);
    }
    int Changes() const { return static_cast<int>(std::count(log.begin(), log.end(), "change")); }
    std::vector<std::string> log;
};

// A stand-in canvas library: counts the canvases made and freed.
int gCanvasesAlive = 0;
int gCanvasesMade = 0;
// Each call allocates a new int numbered by gCanvasesMade, so every canvas pointer is distinct and
// the counters show whether a canvas was reused or made again.
TwzCanvas* MakeCanvas(TwzBitmap&)
{
    ++gCanvasesAlive;
    ++gCanvasesMade;
    return reinterpret_cast<TwzCanvas*>(new int(gCanvasesMade));
}
// Deletes the int made by MakeCanvas and lowers the live count that TearDown checks.
void FreeCanvas(TwzCanvas* canvas)
{
    --gCanvasesAlive;
    delete reinterpret_cast<int*>(canvas);
}

class TwzBitmapTest : public FakeResourcesTest {
protected:
    void SetUp() override
    {
        FakeResourcesTest::SetUp();
        DefaultFilterClass = &kFakeFilterClass;
        InstallBitmapCanvasServices({ &MakeCanvas, &FreeCanvas });
        // gLog and the counters are globals, so they are reset for each test to keep earlier tests
        // from leaking into later ones.
        gLog = {};
        gCanvasesAlive = gCanvasesMade = 0;
    }
    void TearDown() override
    {
        // The bitmaps are locals of the test body and are already destroyed here, so a live canvas
        // means one was never freed.
        EXPECT_EQ(gCanvasesAlive, 0) << "every canvas made was freed";
        // Empty services and a null class put the shared state back for the tests that follow.
        InstallBitmapCanvasServices({});
        DefaultFilterClass = nullptr;
        FakeResourcesTest::TearDown();
    }
};

// ---- size and pixels ----------------------------------------------------------------------

TEST(TwzBitmap, NeverSmallerThanOnePixel)
{
    struct Case {
        int32_t w, h, expectedW, expectedH;
    };
    // A side of 0 or below becomes 1. For example, -5 x 3 gives 1 x 3 with three zero pixels, and
    // 7 x -1 gives 7 x 1.
    const Case cases[] = { { 0, 0, 1, 1 }, { -5, 3, 1, 3 }, { 4, 2, 4, 2 }, { 7, -1, 7, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TwzBitmap b(c.w, c.h);
        EXPECT_EQ(b.GetWidth(), c.expectedW);
        EXPECT_EQ(b.GetHeight(), c.expectedH);
        EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(size_t(c.expectedW * c.expectedH), 0));
        // A new bitmap starts with NeedUpdate set.
        EXPECT_TRUE(b.GetNeedUpdate());
    }
}

// Sizes beyond the documented limit are refused with the library's error before anything is
// allocated (46341 x 46341 once asked for 8.6 GB, and 100000 x 100000 let std::bad_alloc out);
// the bitmap is left without pixels rather than claiming a size it does not have.
TEST(TwzBitmap, SizesBeyondTheLimitAreRefused)
{
    // The limit is 268435456 pixels, 16384 on each side.
    EXPECT_EQ(kMaxBitmapPixels, uint64_t(16384) * 16384);
    struct Case {
        int32_t w, h;
    } const cases[] = { { 46341, 46341 }, { 100000, 100000 }, { 16384, 16385 }, { INT32_MAX, INT32_MAX } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        TwzBitmap b(3, 2);
        try {
            b.SetSize(c.w, c.h);
            ADD_FAILURE() << "no error";
        } catch (const rtl::GraphicsError& e) {
            // The message must name the requested size as "w x h".
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.w) + " x " + std::to_string(c.h)),
                std::string::npos)
                << e.what();
        }
        // After a refusal, the 3 x 2 bitmap is 0 x 0 with no buffer, not left at its old size.
        EXPECT_EQ(b.GetWidth(), 0);
        EXPECT_EQ(b.GetHeight(), 0);
        EXPECT_EQ(b.Bits(), nullptr);
        EXPECT_TRUE(b.Pixels().empty());
        // The constructor refuses the same sizes with the same error.
        EXPECT_THROW(TwzBitmap(c.w, c.h), rtl::GraphicsError);
        // A size within the limit works again.
        b.SetSize(4, 4);
        EXPECT_EQ(b.Pixels().size(), 16u);
    }
}

TEST_F(TwzBitmapTest, SetSizeKeepsOrRecreates)
{
    TEvents events;
    TwzBitmap b(2, 2);
    events.Watch(b);
    b.Clear(0xFF112233);
    // A handle and a canvas are set so the test can see both survive a same-size SetSize and both
    // go on a real resize.
    b.SetHandle(42);
    ASSERT_NE(b.GetCanvas(), nullptr);
    TwzCanvas* canvas = b.GetCanvas();
    EXPECT_EQ(gCanvasesMade, 1) << "made once, on first use";

    b.SetSize(2, 2);
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(4, 0xFF112233)) << "the same size keeps the pixels";
    EXPECT_EQ(b.GetCanvas(), canvas);
    EXPECT_EQ(b.GetHandle(), 42u);
    // Keeping the size fires no event at all.
    EXPECT_TRUE(events.log.empty());

    // The flag is cleared first so the test can see that the resize sets it again.
    b.SetNeedUpdate(false);
    b.SetSize(3, 1);
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(3, 0)) << "another size clears";
    EXPECT_EQ(b.GetHandle(), 0u);
    EXPECT_TRUE(b.GetNeedUpdate());
    EXPECT_EQ(gCanvasesAlive, 0) << "the canvas is dropped with the pixels";
    // A resize fires before, destroy-handle and after in that order, and no change event.
    EXPECT_EQ(events.log, (std::vector<std::string> { "before", "destroy-handle", "after" }))
        << "no change event";
    EXPECT_NE(b.GetCanvas(), nullptr);
    EXPECT_EQ(gCanvasesMade, 2) << "a new canvas on demand";
}

TEST(TwzBitmap, ClearStoresThePremultipliedColour)
{
    TEvents events;
    TwzBitmap b(3, 2);
    events.Watch(b);
    b.SetNeedUpdate(false);
    // The colour is stored premultiplied: alpha 0x80 is 128, and red becomes 255 * 128 / 255 =
    // 128, giving 0x80800000. NeedUpdate is set, but no change event fires.
    b.Clear(0x80FF0000);
    EXPECT_EQ(PixelsOf(b), std::vector<uint32_t>(6, 0x80800000));
    EXPECT_TRUE(b.GetNeedUpdate());
    EXPECT_EQ(events.Changes(), 0);
}

TEST(TwzBitmap, ScanlinesAddressRowsInsideTheBitmapOnly)
{
    TwzBitmap b(3, 4);
    EXPECT_EQ(b.GetScanline(0), b.Bits());
    // In a bitmap 3 pixels wide, row 3 starts 3 * 3 = 9 pixels into the buffer. Rows below 0 or at
    // the height and beyond give nullptr.
    EXPECT_EQ(b.GetScanline(3), b.Bits() + 9);
    EXPECT_EQ(b.GetScanline(4), nullptr);
    EXPECT_EQ(b.GetScanline(-1), nullptr);
}

TEST(TwzBitmap, PixelOperations)
{
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<uint32_t> before;
        std::function<void(TwzBitmap&)> operation;
        std::vector<uint32_t> after;
        bool needUpdate;
    };
    // Every operation fires exactly one change. The flips and InvertAlpha leave NeedUpdate
    // cleared, while the fills and masks set it. In the inverted-alpha case, alpha 128 becomes 127
    // and red 0x40 is rescaled to 0x3F.
    const Case cases[] = {
        { "flip of one row", 2, 1, { 1, 2 }, [](TwzBitmap& b) { b.FlipVertical(); }, { 1, 2 }, false },
        { "flip of three rows swaps the outer ones", 2, 3, { 1, 2, 3, 4, 5, 6 },
            [](TwzBitmap& b) { b.FlipVertical(); }, { 5, 6, 3, 4, 1, 2 }, false },
        { "flip of four rows", 1, 4, { 1, 2, 3, 4 }, [](TwzBitmap& b) { b.FlipVertical(); }, { 4, 3, 2, 1 },
            false },
        { "inverted alpha", 3, 1, { 0, 0xFF000000, 0x80400000 }, [](TwzBitmap& b) { b.InvertAlpha(); },
            { 0xFF000000, 0, 0x7F3F0000 }, false },
        { "fill keeping alpha", 3, 1, { 0x80102030, 0, 0xFF000000 },
            [](TwzBitmap& b) { b.FillColorKeepAlpha(0xFFFF0000); }, { 0x80800000, 0, 0xFFFF0000 }, true },
        { "fill with a translucent colour scales both alphas", 1, 1, { 0xFF000000 },
            [](TwzBitmap& b) { b.FillColorKeepAlpha(0x80FFFFFF); }, { 0x80808080 }, true },
        { "mask bytes 255 clear, 0 keep, 128 halve", 3, 1, { 0xFF00FF00, 0xFF00FF00, 0xFF00FF00 },
            [](TwzBitmap& b) {
                // A mask byte m keeps alpha * (255 - m) / 255, with the colour scaled the same
                // way. For 128: 255 * 127 / 255 = 127, so 0xFF00FF00 becomes 0x7F007F00.
                const uint8_t mask[] = { 255, 0, 128 };
                b.ApplyAlphaMask(mask, 0, 0);
            },
            { 0, 0xFF00FF00, 0x7F007F00 }, true },
        { "mask moved by an offset, outside positions keep", 3, 1, { 0xFF0000FF, 0xFF0000FF, 0xFF0000FF },
            [](TwzBitmap& b) {
                // The offset moves the mask to x = 1, so mask[0] = 255 clears pixel 1 and mask[1]
                // = 0 keeps pixel 2. Pixel 0 lies outside the mask and is kept.
                const uint8_t mask[] = { 255, 0, 0 };
                b.ApplyAlphaMask(mask, 1, 0);
            },
            { 0xFF0000FF, 0, 0xFF0000FF }, true },
        { "negative offsets", 2, 2, { 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF },
            [](TwzBitmap& b) {
                // At offset (-1, -1) only mask[3], the mask's bottom-right byte, lands on pixel
                // (0, 0). Its 255 clears that pixel, and the other three lie outside the mask.
                const uint8_t mask[] = { 0, 0, 0, 255 };
                b.ApplyAlphaMask(mask, -1, -1);
            },
            { 0, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF }, true },
        { "a mask shorter than the bitmap is not read past", 2, 2,
            { 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF },
            [](TwzBitmap& b) {
                // The one-byte mask covers only pixel 0. The length of the mask bounds what is
                // read, and the other pixels are kept.
                const uint8_t mask[] = { 255 };
                b.ApplyAlphaMask(mask, 0, 0);
            },
            { 0, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEvents events;
        TwzBitmap b(c.w, c.h);
        SetPixels(b, c.before);
        b.SetNeedUpdate(false);
        events.Watch(b);
        c.operation(b);
        EXPECT_EQ(PixelsOf(b), c.after);
        EXPECT_EQ(events.Changes(), 1);
        EXPECT_EQ(b.GetNeedUpdate(), c.needUpdate);
    }
}

TEST(TwzBitmap, AlphaMaskOfOneBitmapCutsItsShapeOutOfAnother)
{
    TwzBitmap shape(2, 2);
    SetPixels(shape, { 0xFF000000, 0, 0, 0x80000000 });
    // The mask holds each pixel's alpha in order, so opaque pixels become 255, which clears the
    // matching pixel when applied to another bitmap.
    const std::vector<uint8_t> mask = shape.CreateAlphaMask();
    EXPECT_EQ(mask, (std::vector<uint8_t> { 255, 0, 0, 128 }));

    TwzBitmap target(2, 2);
    target.Clear(0xFFFFFFFF);
    target.ApplyAlphaMask(mask, 0, 0);
    // On opaque white: 255 clears pixel 0, 0 keeps pixels 1 and 2, and 128 scales every channel of
    // pixel 3 to 0x7F.
    EXPECT_EQ(PixelsOf(target), (std::vector<uint32_t> { 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x7F7F7F7F }));
}

// ---- copying ------------------------------------------------------------------------------

TEST(TwzBitmap, AssignCopiesSizeAndPixels)
{
    TwzBitmap source(2, 3);
    SetPixels(source, { 1, 2, 3, 4, 5, 6 });
    TEvents events;
    TwzBitmap target(5, 5);
    events.Watch(target);
    target.SetNeedUpdate(false);
    // Assign replaces the size of 5 x 5 with 2 x 3, copies the pixels, sets NeedUpdate and fires
    // one change.
    target.Assign(source);
    EXPECT_EQ(target.GetWidth(), 2);
    EXPECT_EQ(target.GetHeight(), 3);
    EXPECT_EQ(PixelsOf(target), PixelsOf(source));
    EXPECT_TRUE(target.GetNeedUpdate());
    EXPECT_EQ(events.Changes(), 1);

    target.Assign(target);
    EXPECT_EQ(PixelsOf(target), PixelsOf(source)) << "assigning to itself keeps the pixels";

    // A TPersistent that is not a bitmap cannot be assigned and raises ConvertError.
    struct TOther : rtl::TPersistent {
    } other;
    EXPECT_THROW(target.Assign(other), rtl::ConvertError);
}

// ---- pictures through the codec -----------------------------------------------------------

TEST_F(TwzBitmapTest, StoredAsPngWhenTranslucentElseAsJpeg)
{
    struct Case {
        const char* name;
        uint32_t lastPixel;
        const char* format;
        const char* params;
        int32_t width = 2;
        int32_t height = 2;
    };
    // The choice is JPEG at quality=100 when every pixel has alpha 255 and neither side exceeds
    // 65500. Any other case is PNG with empty params, so one pixel of alpha 254, or a side of
    // 65501, gives PNG.
    const Case cases[] = {
        { "fully opaque", 0xFF123456, "jpeg", "quality=100" },
        { "one pixel of alpha 254", 0xFE123456, "png", "" },
        { "one transparent pixel", 0, "png", "" },
        // A JPEG picture may have no side longer: the JPEG encoder wrote nothing for these.
        { "opaque, as wide as JPEG holds", 0xFF123456, "jpeg", "quality=100", 65500, 1 },
        { "opaque, wider than JPEG holds", 0xFF123456, "png", "", 65501, 1 },
        { "opaque, higher than JPEG holds", 0xFF123456, "png", "", 1, 65501 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TEvents events;
        TwzBitmap b(c.width, c.height);
        b.Clear(0xFF000000);
        // Only the last pixel differs from opaque black, so the whole buffer must be scanned
        // before JPEG is chosen.
        b.Bits()[b.Pixels().size() - 1] = c.lastPixel;
        events.Watch(b);
        rtl::TMemoryStream stream;
        b.SaveToStream(stream);
        EXPECT_EQ(gLog.lastFormat, c.format);
        EXPECT_EQ(gLog.lastParams, c.params);
        // Saving fires no change.
        EXPECT_EQ(events.Changes(), 0);
    }
}

// A stored form is one the reader takes back: a bitmap wider than a stored PNG picture may be
// (67108848 pixels, libpng's rows within the largest picture's memory), opaque or not, raises
// naming the limit and writes nothing. Before, it was stored as a PNG picture that its own reader
// refused. (TwzFilterGdiPlus.TheWidestBitmapStoredReadsBack stores one as wide as may be.)
TEST_F(TwzBitmapTest, NoBitmapIsStoredInAFormThatDoesNotReadBack)
{
    // One row of either width is far below kMaxBitmapPixels, so the bitmap is created, and only
    // saving refuses. The opaque case is too wide for JPEG, and the PNG width limit of 67108848 is
    // the next check.
    const struct {
        const char* what;
        int32_t width;
        uint32_t lastPixel;
    } cases[] = {
        { "opaque, a pixel wider than a stored picture may be", 67108849, 0xFF123456 },
        { "translucent, as wide as the largest picture", 67108864, 0x80123456 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TwzBitmap b(c.width, 1);
        b.Clear(0xFF000000);
        b.Bits()[b.Pixels().size() - 1] = c.lastPixel;
        // Cleared per iteration so the check below sees only the calls made for this case.
        gLog = {};
        rtl::TMemoryStream stream;
        try {
            b.SaveToStream(stream);
            ADD_FAILURE() << "no error";
        } catch (const rtl::WriteError& e) {
            EXPECT_NE(std::string(e.what()).find(std::to_string(c.width) + " x 1 pixels"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("at most 67108848 pixels wide"), std::string::npos)
                << e.what();
        }
        EXPECT_TRUE(gLog.calls.empty()) << "nothing handed to the codec";
        // The refusal comes before any byte is written.
        EXPECT_EQ(stream.GetSize(), 0);
    }
}

// A component holding a bitmap, to see its stored form inside an object.
using TBitmapHolder = testsupport::THolder<TwzBitmap, "Bitmap">;

// The text form must carry both ResourceName and a PNG block. Reading it into a fresh holder must
// give the same width and pixels.
TEST_F(TwzBitmapTest, StoredFormRoundTrip)
{
    rtl::TOwned<TBitmapHolder> holder(new TBitmapHolder(nullptr, 1, 1));
    holder->GetValue()->SetSize(3, 2);
    SetPixels(*holder->GetValue(), { 0xFF000000, 0x80402010, 0, 0xFFFFFFFF, 0x01010101, 0xFF00FF00 });
    holder->GetValue()->SetResourceName("picture");
    const std::string text = streamtest::ComponentToText(*holder);
    EXPECT_NE(text.find("Bitmap.ResourceName = 'picture'"), std::string::npos) << text;
    EXPECT_NE(text.find("Bitmap.PNG = {"), std::string::npos) << text;

    TEvents events;
    rtl::TOwned<TBitmapHolder> back(new TBitmapHolder(nullptr, 1, 1));
    events.Watch(*back->GetValue());
    std::string errors;
    streamtest::TextToComponent(text, *back, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(back->GetValue()->GetWidth(), 3);
    EXPECT_EQ(PixelsOf(*back->GetValue()), PixelsOf(*holder->GetValue()));
    // At least one change, since a decoded picture may notify more than once.
    EXPECT_GE(events.Changes(), 1) << "a decoded picture notifies";

    // With no default filter class, no picture block is written at all.
    DefaultFilterClass = nullptr;
    EXPECT_EQ(streamtest::ComponentToText(*holder).find("PNG"), std::string::npos)
        << "without a codec no picture block is written";
}

TEST_F(TwzBitmapTest, LoadFromStreamReadsFromThePosition)
{
    const std::vector<uint8_t> image = Encoded(2, 1, { 0xFF0000FF, 0x80000080 });
    std::vector<uint8_t> withHeader = { 'h', 'e', 'a', 'd' };
    withHeader.insert(withHeader.end(), image.begin(), image.end());
    rtl::TConstMemoryStream stream(withHeader.data(), withHeader.size());
    // The image starts after the 4-byte header, where the stream is positioned.
    stream.SetPosition(4);

    TEvents events;
    TwzBitmap b(1, 1);
    events.Watch(b);
    EXPECT_TRUE(b.LoadFromStream(stream));
    EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t> { 0xFF0000FF, 0x80000080 }));
    EXPECT_EQ(events.Changes(), 1);

    const std::vector<uint8_t> junk = { 'n', 'o', 'p', 'e' };
    rtl::TConstMemoryStream bad(junk.data(), junk.size());
    events.log.clear();
    // The bytes "nope" fail the magic check, so the result is false, and the pixels and events
    // stay unchanged.
    EXPECT_FALSE(b.LoadFromStream(bad));
    EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t> { 0xFF0000FF, 0x80000080 }))
        << "a failed decode changes nothing";
    EXPECT_EQ(events.Changes(), 0);

    rtl::TConstMemoryStream atEnd(image.data(), image.size());
    atEnd.SetPosition(atEnd.GetSize());
    // With zero bytes after the position the load fails.
    EXPECT_FALSE(b.LoadFromStream(atEnd)) << "nothing follows the position";
}

TEST_F(TwzBitmapTest, CreateFromStreamThatDoesNotDecodeHasNoPixels)
{
    const std::vector<uint8_t> junk = { 1, 2, 3 };
    rtl::TConstMemoryStream stream(junk.data(), junk.size());
    // A bitmap is returned even when decoding fails. It is 0 x 0, with no buffer and no scanlines.
    std::unique_ptr<TwzBitmap> b = TwzBitmap::CreateFromStream(stream);
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(b->Bits(), nullptr);
    EXPECT_EQ(b->GetScanline(0), nullptr);
    // Every operation copes with the missing pixels.
    b->FlipVertical();
    b->InvertAlpha();
    b->FillColorKeepAlpha(0xFFFFFFFF);
    b->Clear(0xFFFFFFFF);
    const uint8_t mask[] = { 255 };
    b->ApplyAlphaMask(mask, 0, 0);
    EXPECT_TRUE(b->CreateAlphaMask().empty());
    TwzBitmap copy(3, 3);
    copy.Assign(*b);
    // Assigning a 0 x 0 bitmap gives 1 x 1, the smallest size the setter allows.
    EXPECT_EQ(copy.GetWidth(), 1) << "copying nothing leaves the smallest bitmap";

    const std::vector<uint8_t> image = Encoded(1, 2, { 7, 8 });
    rtl::TConstMemoryStream good(image.data(), image.size());
    std::unique_ptr<TwzBitmap> decoded = TwzBitmap::CreateFromStream(good);
    EXPECT_EQ(decoded->GetHeight(), 2);
    EXPECT_EQ(PixelsOf(*decoded), (std::vector<uint32_t> { 7, 8 }));
}

TEST_F(TwzBitmapTest, FilesGoThroughTheDefaultFilterClass)
{
    const std::string missing = std::string(GF_TEST_OUTPUT) + "/no-such-picture.fake";
    // Removed first so the file is surely missing.
    std::filesystem::remove(missing);
    TEvents events;
    TwzBitmap b(1, 1);
    events.Watch(b);
    EXPECT_FALSE(b.LoadFromFile(missing));
    // A missing file makes LoadFromFile return false before the codec is called.
    EXPECT_TRUE(gLog.calls.empty()) << "a missing file is not handed to the codec";

    const std::string file = std::string(GF_TEST_OUTPUT) + "/picture.fake";
    {
        const std::vector<uint8_t> image = Encoded(2, 2, { 1, 2, 3, 4 });
        rtl::TFileStream out(file, rtl::fmCreate);
        out.WriteBuffer(image.data(), image.size());
    }
    EXPECT_TRUE(b.LoadFromFile(file, 90));
    EXPECT_EQ(gLog.lastRotate, 90);
    EXPECT_EQ(PixelsOf(b), (std::vector<uint32_t> { 1, 2, 3, 4 }));
    EXPECT_TRUE(b.LoadThumbnailFromFile(file, 10, 10, true));
    // Each successful load, from file or as a thumbnail, fires one change.
    EXPECT_EQ(events.Changes(), 2);
    b.SaveToFile(file + ".png", "quality=80");
    EXPECT_EQ(gLog.lastParams, "quality=80");
    EXPECT_EQ(DefaultFilterClass->GetFileTypes(), "*.fake");
    // TFakeFilter does not override GetImageSize, so the base class operation answers (0, 0).
    EXPECT_EQ(DefaultFilterClass->GetImageSize(file), MakePoint(0, 0)) << "the base's class operation";

    // Without a class, loading returns false, and saving raises WriteError naming the quoted path
    // and "no picture codec" and creates no file.
    DefaultFilterClass = nullptr;
    gLog = {};
    EXPECT_FALSE(b.LoadFromFile(file));
    // Saving used to return without a word, which looked like a save that worked.
    const std::string target = file + ".saved";
    std::filesystem::remove(target);
    try {
        b.SaveToFile(target);
        ADD_FAILURE() << "saved without a codec";
    } catch (const rtl::WriteError& e) {
        EXPECT_NE(std::string(e.what()).find("\"" + target + "\""), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no picture codec"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(gLog.calls.empty()) << "without a codec nothing is loaded or saved";
}

// ---- resource link and lifetime -----------------------------------------------------------

TEST_F(TwzBitmapTest, ResourceLinkResolvesByNameAndClearsWhenTheObjectDies)
{
    // Held by a raw pointer because the test frees it with Free below.
    auto* object = new TFakeResourceObject(nullptr, "Logo");
    object->bitmap = new TwzBitmap(2, 2);
    TEvents events;
    TwzBitmap b(1, 1);
    events.Watch(b);
    // The name "LOGO" finds the object "Logo", and the stored name then takes the object's
    // spelling.
    b.SetResourceName("LOGO");
    EXPECT_EQ(events.Changes(), 1);
    EXPECT_EQ(b.GetResourceBitmap(), object->bitmap);
    EXPECT_EQ(b.GetResource(), object);
    EXPECT_EQ(b.GetResourceName(), "Logo");
    // The link resolves at the first lookup above, and that fires the second change.
    EXPECT_EQ(events.Changes(), 2) << "linking by name notifies";

    TwzBitmap copy(4, 4);
    // Assign from a linked bitmap copies the link, and the 4 x 4 size and pixels of the copy stay.
    copy.Assign(b);
    EXPECT_EQ(copy.GetResource(), object) << "the link is copied";
    EXPECT_EQ(copy.GetWidth(), 4) << "and not the pixels";

    // Freeing the object clears the link in both bitmaps without a change event. The name remains,
    // so a later lookup can resolve it again.
    object->Free();
    EXPECT_EQ(b.GetResource(), nullptr);
    EXPECT_EQ(copy.GetResource(), nullptr);
    EXPECT_EQ(b.GetResourceName(), "Logo");
    EXPECT_EQ(events.Changes(), 2) << "cleared quietly";
    EXPECT_EQ(b.GetResourceBitmap(), nullptr);

    // A null resource on a bitmap with no link keeps the name. Unlinking a live object clears the
    // name and removes the bitmap from that object's freeNotifies.
    b.SetResource(nullptr);
    EXPECT_EQ(b.GetResourceName(), "Logo") << "nil for nil changes nothing";
    rtl::TOwned<TFakeResourceObject> second(new TFakeResourceObject(nullptr, "Other"));
    second->bitmap = new TwzBitmap(1, 1);
    b.SetResource(second.get());
    b.SetResource(nullptr);
    EXPECT_EQ(b.GetResourceName(), "") << "unlinking clears the name";
    EXPECT_TRUE(second->freeNotifies.empty());
}

// Linking registers the bitmap with the object, as freeNotifies of size 1 shows. Destruction must
// remove that entry, free the canvas and fire only destroy-handle.
TEST_F(TwzBitmapTest, DyingBitmapUnregistersFreesItsCanvasAndReleasesItsHandle)
{
    rtl::TOwned<TFakeResourceObject> object(new TFakeResourceObject(nullptr, "Logo"));
    object->bitmap = new TwzBitmap(1, 1);
    TEvents events;
    {
        TwzBitmap b(2, 2);
        events.Watch(b);
        b.SetResource(object.get());
        (void)b.GetCanvas();
        EXPECT_EQ(object->freeNotifies.size(), 1u);
        // Cleared so that only the events fired by destruction are left.
        events.log.clear();
    }
    EXPECT_TRUE(object->freeNotifies.empty());
    EXPECT_EQ(gCanvasesAlive, 0);
    EXPECT_EQ(events.log, std::vector<std::string> { "destroy-handle" });
}

} // namespace
