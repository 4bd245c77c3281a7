// Decodes and stored forms given a cancel flag: they ask it between rows and pieces of data,
// give what they give without it while it stays down, and stop at the question that finds it
// raised, however far they got: the rest of the picture is neither read nor written.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/CraftedPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace platform::raster;

namespace {

std::vector<uint8_t> Fixture(const std::string& name)
{
    std::ifstream in(std::string(GF_TEST_DATA) + "/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Waves of colour with grain on every pixel, so that the encoded data is long and comes in many
// pieces; translucent when `alpha` is below 255.
Image Grainy(int32_t width, int32_t height, uint32_t alpha = 255)
{
    Image image { width, height, std::vector<uint32_t>(size_t(width) * size_t(height)) };
    uint32_t seed = 0x2545F491u;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t pixel = alpha << 24;
            for (int channel = 0; channel < 3; ++channel) {
                const double wave = 0.5 + 0.4 * std::sin(0.05 * x * (channel + 1) + 0.03 * y);
                const auto value
                    = uint32_t(std::clamp(wave * 240 + double((seed >> (8 * channel)) & 15), 0.0, 255.0));
                pixel |= (value * alpha / 255) << (8 * channel);
            }
            image.pixels[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    return image;
}

// The questions cancellable work asks, counted on whichever thread asks; the one that reaches
// `raiseAt` (0: none) raises the flag before the work reads it. Those the thread that started
// the work asks before any other thread asks are counted apart.
struct Questions {
    std::atomic<int> asked { 0 };
    std::atomic<int> raiseAt { 0 };
    std::atomic<int> afterRaised { 0 };
    std::atomic<bool>* flag = nullptr;
    std::thread::id caller;
    std::atomic<int> askedAlone { 0 };
    std::atomic<bool> othersAsked { false };
};
Questions g_questions;

void Ask(const std::atomic<bool>*)
{
    if (std::this_thread::get_id() != g_questions.caller)
        g_questions.othersAsked = true;
    else if (!g_questions.othersAsked)
        ++g_questions.askedAlone;
    const int n = ++g_questions.asked;
    const int raiseAt = g_questions.raiseAt.load();
    if (raiseAt > 0 && n == raiseAt)
        g_questions.flag->store(true);
    else if (raiseAt > 0 && n > raiseAt)
        ++g_questions.afterRaised;
}

// Counts the questions of the work done while it lives, raising its flag at the `raiseAt`-th.
class CountedQuestions {
public:
    explicit CountedQuestions(int raiseAt)
        : m_previous(SetCancelPollHook(Ask))
    {
        g_questions.asked = 0;
        g_questions.afterRaised = 0;
        g_questions.raiseAt = raiseAt;
        g_questions.flag = &m_flag;
        g_questions.caller = std::this_thread::get_id();
        g_questions.askedAlone = 0;
        g_questions.othersAsked = false;
    }
    ~CountedQuestions()
    {
        SetCancelPollHook(m_previous);
        g_questions.flag = nullptr;
    }
    CountedQuestions(const CountedQuestions&) = delete;
    CountedQuestions& operator=(const CountedQuestions&) = delete;

    [[nodiscard]] const std::atomic<bool>* Flag() const { return &m_flag; }
    [[nodiscard]] int Asked() const { return g_questions.asked; }
    [[nodiscard]] int AfterRaised() const { return g_questions.afterRaised; }
    /// Questions asked by the thread that made this before any other thread asked one.
    [[nodiscard]] int AskedAlone() const { return g_questions.askedAlone; }
    [[nodiscard]] bool OthersAsked() const { return g_questions.othersAsked; }

private:
    std::atomic<bool> m_flag { false };
    CancelPollHook m_previous;
};

struct Picture {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<Picture> Pictures()
{
    const Image grainy = Grainy(256, 192);
    std::vector<Picture> pictures {
        { "PNG", EncodeImage(grainy, ImageFormat::Png).value() },
        { "JPEG", EncodeImage(grainy, ImageFormat::Jpeg, { .quality = 90 }).value() },
        { "GIF", EncodeImage(grainy, ImageFormat::Gif).value() },
        { "TIFF", EncodeImage(grainy, ImageFormat::Tiff).value() },
        { "BMP", EncodeImage(grainy, ImageFormat::Bmp).value() },
    };
    for (const char* file : { "png_interlaced.png", "jpeg_progressive.jpg", "bmp_rle8.bmp",
             "gif_interlaced.gif", "gif_offset.gif", "ico_png_entry.ico" })
        pictures.push_back({ file, Fixture(file) });

    // Run-length data that never ends a line: a run across the bottom row, then 2 MB of runs
    // beyond the picture's right edge; or 2 MB of moves by nothing before the run.
    constexpr size_t kLongData = size_t(2) << 20;
    std::vector<uint8_t> runs { 100, 1 };
    while (runs.size() < kLongData)
        runs.insert(runs.end(), { 255, 1 });
    runs.insert(runs.end(), { 0, 1 });
    std::vector<uint8_t> moves;
    while (moves.size() < kLongData)
        moves.insert(moves.end(), { 0, 2, 0, 0 });
    moves.insert(moves.end(), { 100, 1, 0, 1 });
    // Indices without a colour table: shown as greys once the frame's largest index is known.
    testsupport::GifParts tableless;
    tableless.screenWidth = tableless.width = 256;
    tableless.screenHeight = tableless.height = 192;
    tableless.codeSize = 8;
    std::vector<uint8_t> indices;
    for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x)
            indices.push_back(uint8_t((x ^ y) & 0x7F));
    tableless.data = testsupport::GifCodesOf(indices, 8);
    pictures.push_back({ "GIF without a colour table", testsupport::GifOf(tableless) });
    pictures.push_back(
        { "RLE BMP of 2 MB of runs without a line end", testsupport::BmpRle8(100, 100, runs) });
    pictures.push_back({ "RLE BMP of 2 MB of moves by nothing", testsupport::BmpRle8(100, 100, moves) });
    return pictures;
}

} // namespace

TEST(CodecCancel, ADecodeStopsAtTheQuestionThatFindsItCancelled)
{
    using Decode
        = std::function<bool(const std::vector<uint8_t>&, const PixelTarget&, const std::atomic<bool>*)>;
    const struct {
        const char* name;
        Decode decode;
    } ways[] = {
        { "whole",
            [](const std::vector<uint8_t>& bytes, const PixelTarget& target,
                const std::atomic<bool>* cancel) { return DecodeImage(bytes, target, cancel); } },
        { "reduced to half",
            [](const std::vector<uint8_t>& bytes, const PixelTarget& target,
                const std::atomic<bool>* cancel) {
                const ImageSize full = ReadImageSize(bytes).value_or(ImageSize { 2, 2 });
                return DecodeReduced(
                    bytes, { std::max(1, full.width / 2), std::max(1, full.height / 2) }, target, cancel);
            } },
    };
    for (const Picture& picture : Pictures()) {
        for (const auto& way : ways) {
            SCOPED_TRACE(picture.name + ", " + way.name);
            std::vector<uint32_t> memory;
            const PixelTarget target = [&memory](ImageSize size) {
                memory.assign(size_t(size.width) * size_t(size.height), 0x00FFFFFFu);
                return memory.data();
            };
            ASSERT_TRUE(way.decode(picture.bytes, target, nullptr));
            const std::vector<uint32_t> plain = memory;

            // Asked all along while the flag stays down, the decode gives the very same pixels.
            int asked = 0;
            {
                const CountedQuestions questions(0);
                ASSERT_TRUE(way.decode(picture.bytes, target, questions.Flag()));
                EXPECT_TRUE(memory == plain) << "the pixels differ when the decode may be cancelled";
                asked = questions.Asked();
            }
            ASSERT_GE(asked, 1) << "the decode never asks whether to stop";

            // Raised halfway through the questions: the decode stops at that very one.
            memory.clear();
            const int raiseAt = std::max(1, asked / 2);
            const CountedQuestions questions(raiseAt);
            EXPECT_FALSE(way.decode(picture.bytes, target, questions.Flag()));
            EXPECT_EQ(questions.Asked(), raiseAt) << "the decode went on after it was cancelled";
            if (asked > 1 && !memory.empty()) {
                EXPECT_FALSE(memory == plain) << "the whole picture was written all the same";
            }
        }
    }
}

TEST(CodecCancel, AStoredFormStopsAtTheQuestionThatFindsItCancelled)
{
    const Image opaque = Grainy(256, 192);
    const Image glass = Grainy(256, 192, 128);
    const Picture pictures[] = {
        // Decoded row by row and written as JPEG on two threads.
        { "opaque PNG", EncodeImage(opaque, ImageFormat::Png).value() },
        { "JPEG", EncodeImage(opaque, ImageFormat::Jpeg, { .quality = 90 }).value() },
        // Reads all its scans before it hands on its first row.
        { "progressive JPEG", Fixture("jpeg_progressive.jpg") },
        // Read to its last row, then kept as its own bytes.
        { "translucent PNG", EncodeImage(glass, ImageFormat::Png).value() },
        // Decoded whole, then written as JPEG or, translucent, as PNG on helper threads.
        { "GIF", EncodeImage(opaque, ImageFormat::Gif).value() },
        { "translucent TIFF", EncodeImage(glass, ImageFormat::Tiff).value() },
    };
    // The threads a stored form's work may run on: the caller, a decoder, the PNG encoder's
    // helpers. Each asks at most once more after another raised the flag.
    constexpr int kThreads = 10;
    for (const Picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::optional<StoredForm> plain = MakeStoredForm(picture.bytes);
        ASSERT_TRUE(plain);
        int asked = 0;
        {
            const CountedQuestions questions(0);
            const std::optional<StoredForm> form = MakeStoredForm(picture.bytes, questions.Flag());
            ASSERT_TRUE(form);
            EXPECT_TRUE(form->bytes == plain->bytes);
            asked = questions.Asked();
        }
        ASSERT_GE(asked, 2) << "the work never asks whether to stop";
        const CountedQuestions questions(asked / 2);
        EXPECT_FALSE(MakeStoredForm(picture.bytes, questions.Flag()).has_value());
        EXPECT_LE(questions.AfterRaised(), kThreads) << "the work went on after it was cancelled";
    }
}

// A progressive JPEG picture reads all its scans before it hands on its first row, and only then
// does its stored form start the thread that decodes the rows: the questions its caller asks
// before any other thread asks one are those of the scans. Cancelled there, the work goes no
// further, and no row is decoded.
TEST(CodecCancel, AProgressiveJpegsStoredFormStopsWhileItReadsItsScans)
{
    const std::vector<uint8_t> bytes = Fixture("jpeg_progressive.jpg");
    ASSERT_TRUE(MakeStoredForm(bytes));
    int scanQuestions = 0;
    {
        const CountedQuestions questions(0);
        ASSERT_TRUE(MakeStoredForm(bytes, questions.Flag()));
        scanQuestions = questions.AskedAlone();
    }
    ASSERT_GE(scanQuestions, 2) << "the scans are read without asking whether to stop";
    const CountedQuestions questions(scanQuestions / 2);
    EXPECT_FALSE(MakeStoredForm(bytes, questions.Flag()).has_value());
    EXPECT_EQ(questions.Asked(), scanQuestions / 2) << "the work went on after it was cancelled";
    EXPECT_FALSE(questions.OthersAsked()) << "rows were decoded after the work was cancelled";
}

// The records before a GIF picture's frame may be of any length (comments of a gigabyte): the
// decode asks as it reads them, and cancelled there it stops before it asks for memory.
TEST(CodecCancel, AGifDecodeStopsWhileItReadsTheRecordsBeforeItsFrame)
{
    const std::vector<uint8_t> bytes = testsupport::GifDeclaring(1, 1, size_t(2) << 20);
    ASSERT_TRUE(DecodeImage(bytes).has_value());
    uint32_t pixel = 0;
    bool memoryAsked = false;
    const PixelTarget target = [&pixel, &memoryAsked](ImageSize) {
        memoryAsked = true;
        return &pixel;
    };
    const CountedQuestions questions(1);
    EXPECT_FALSE(DecodeImage(bytes, target, questions.Flag()));
    EXPECT_EQ(questions.Asked(), 1) << "the decode went on after it was cancelled";
    EXPECT_FALSE(memoryAsked) << "the comments were read to their end unasked";
}

// giflib reads a frame's rows of LZW data whole, and a row's data may be of any length: clear
// codes, each of which has the library start its code table afresh, without a pixel between
// them (a gigabyte of them would take twenty minutes), or data blocks after the last pixel,
// which it reads to their end. Decoded whole, reduced, or for its stored form, the decode asks
// as the library reads the data, and cancelled there it reads no further.
TEST(CodecCancel, AGifDecodeStopsWhileTheLibraryReadsItsFramesData)
{
    constexpr size_t kClears = size_t(64) << 10;
    constexpr size_t kAfter = size_t(1) << 20;
    const auto frame = [](std::vector<uint8_t> data) {
        testsupport::GifParts parts;
        parts.screenWidth = parts.screenHeight = 2;
        parts.globalColours = { 0x000000, 0xFFFFFF };
        parts.width = parts.height = 1;
        parts.data = std::move(data);
        return testsupport::GifOf(parts);
    };
    std::vector<uint8_t> pixelThenData = testsupport::GifCodesOf({ 1 }, 2);
    pixelThenData.resize(pixelThenData.size() + kAfter, 0x5A);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t dataBytes;
    } files[] = {
        { "64 KB of clear codes before its pixel", frame(testsupport::GifClearCodes(kClears)), kClears },
        { "1 MB of data after its pixel", frame(pixelThenData), kAfter },
    };
    using Work = std::function<bool(const std::vector<uint8_t>&, const std::atomic<bool>*)>;
    const struct {
        const char* name;
        Work work;
    } ways[] = {
        { "whole",
            [](const std::vector<uint8_t>& bytes, const std::atomic<bool>* cancel) {
                return DecodeImage(bytes, cancel).has_value();
            } },
        { "reduced",
            [](const std::vector<uint8_t>& bytes, const std::atomic<bool>* cancel) {
                return DecodeReduced(bytes, { 1, 1 }, cancel).has_value();
            } },
        { "stored form",
            [](const std::vector<uint8_t>& bytes, const std::atomic<bool>* cancel) {
                return MakeStoredForm(bytes, cancel).has_value();
            } },
    };
    // At least a question for each this many bytes of the frame's data.
    constexpr size_t kBytesAQuestion = size_t(8) << 10;
    for (const auto& file : files) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(file.name) + ", " + way.name);
            int asked = 0;
            {
                const CountedQuestions questions(0);
                ASSERT_TRUE(way.work(file.bytes, questions.Flag()));
                asked = questions.Asked();
            }
            EXPECT_GE(size_t(asked), file.dataBytes / kBytesAQuestion)
                << "the frame's data is read without asking whether to stop";
            const int raiseAt = std::max(1, asked / 2);
            const CountedQuestions questions(raiseAt);
            EXPECT_FALSE(way.work(file.bytes, questions.Flag()));
            EXPECT_EQ(questions.Asked(), raiseAt) << "the work went on after it was cancelled";
        }
    }
}

namespace {

using testsupport::AppendJpegSegment;
using testsupport::JpegFrame;
using testsupport::JpegHeaders;
using testsupport::JpegScanHeader;

constexpr size_t kFloodBytes = size_t(4) << 20;
/// The pieces of a JPEG file a decode reads or walks between two questions.
constexpr size_t kJpegPieceBytes = size_t(64) << 10;

std::vector<uint8_t> EmptySegments(size_t bytes)
{
    std::vector<uint8_t> segments;
    while (segments.size() < bytes)
        AppendJpegSegment(segments, 0xE1, {});
    return segments;
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t>& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

const std::vector<uint8_t> kEndOfImage { 0xFF, 0xD9 };

} // namespace

// libjpeg reports no progress while it reads markers, the bytes between them or the bytes
// before a restart marker, and it was handed the whole file at once: a file of hundreds of
// megabytes of empty segments or of bytes that are no marker kept a cancelled decode going for
// most of a second. Every way of decoding now asks its flag as it goes over 4 MB of each: the
// walk of the markers that counts the scans first, and the read after it, each once every
// 64 KB at least.
TEST(CodecCancel, AJpegDecodeAsksItsFlagAsItReadsDataThatMakesNoRow)
{
    const JpegFrame baseline { 16, 16 };
    const JpegFrame progressive { 16, 16, { testsupport::JpegComponent {} }, 0xC2 };
    const JpegFrame restarts { 16, 8, { testsupport::JpegComponent {} }, 0xC0, std::nullopt, 1 };
    const std::vector<uint8_t> firstScan = JpegScanHeader(progressive, { 0 });
    const std::vector<uint8_t> headers = JpegHeaders(progressive);
    // A block's data: a DC difference of 0 and the end of the block, two bits of 0, then the
    // bits of 1 that fill the byte.
    const std::vector<uint8_t> block { 0x3F };
    const std::vector<uint8_t> zeros(kFloodBytes, 0);
    const std::vector<uint8_t> plain = testsupport::JpegOfNothing(baseline);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } floods[] = {
        { "empty segments before the frame header",
            Joined({ { 0xFF, 0xD8 }, EmptySegments(kFloodBytes), { plain.begin() + 2, plain.end() } }) },
        { "empty segments between two scans",
            Joined({ headers, firstScan, EmptySegments(kFloodBytes), firstScan, kEndOfImage }) },
        { "zero bytes before the second scan",
            Joined({ headers, firstScan, zeros, firstScan, kEndOfImage }) },
        { "zero bytes before the first restart marker",
            Joined({ JpegHeaders(restarts), JpegScanHeader(restarts, { 0 }), block, zeros, { 0xFF, 0xD0 },
                block, kEndOfImage }) },
    };
    const struct {
        const char* name;
        std::function<bool(const std::vector<uint8_t>&, const std::atomic<bool>*)> decode;
    } ways[] = {
        { "whole",
            [](const std::vector<uint8_t>& file, const std::atomic<bool>* flag) {
                return DecodeImage(file, flag).has_value();
            } },
        { "reduced",
            [](const std::vector<uint8_t>& file, const std::atomic<bool>* flag) {
                return DecodeReduced(file, ImageSize { 1, 1 }, flag).has_value();
            } },
        { "stored form",
            [](const std::vector<uint8_t>& file, const std::atomic<bool>* flag) {
                return MakeStoredForm(file, flag).has_value();
            } },
    };
    for (const auto& flood : floods) {
        ASSERT_TRUE(DecodeImage(flood.file).has_value()) << flood.what;
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(flood.what) + ", " + way.name);
            const CountedQuestions questions(0);
            EXPECT_TRUE(way.decode(flood.file, questions.Flag()));
            EXPECT_GE(questions.Asked(), int(2 * kFloodBytes / kJpegPieceBytes))
                << "questions over the flood";
        }
    }
}

// The reads of a JPEG picture's headers alone (its size, whether it is at full quality) given a
// flag ask it as the decodes do: the frame header may come after megabytes of segments.
// Cancelled, they stop at the question that finds the flag raised, and read nothing.
TEST(CodecCancel, AJpegHeaderReadAsksItsFlag)
{
    const std::vector<uint8_t> plain = testsupport::JpegOfNothing(JpegFrame { 16, 16 });
    const std::vector<uint8_t> file
        = Joined({ { 0xFF, 0xD8 }, EmptySegments(kFloodBytes), { plain.begin() + 2, plain.end() } });
    ASSERT_TRUE(detail::JpegReadSize(file).has_value());
    // Its quantisation table of steps of 1: a picture at full quality, which a cancelled read
    // could call otherwise only by stopping.
    std::vector<uint8_t> full = file;
    const uint8_t tableMarker[] = { 0xFF, 0xDB };
    const auto table = std::search(full.begin(), full.end(), std::begin(tableMarker), std::end(tableMarker));
    ASSERT_NE(table, full.end());
    std::fill_n(table + 5, 64, uint8_t(1));
    ASSERT_TRUE(detail::JpegAtFullQuality(full));
    const struct {
        const char* name;
        std::function<bool(const std::atomic<bool>*)> read; // whether the headers read
    } reads[] = {
        { "size",
            [&](const std::atomic<bool>* flag) { return detail::JpegReadSize(file, flag).has_value(); } },
        { "full quality",
            [&](const std::atomic<bool>* flag) { return detail::JpegAtFullQuality(full, flag); } },
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        {
            const CountedQuestions questions(0);
            EXPECT_TRUE(read.read(questions.Flag()));
            EXPECT_GE(questions.Asked(), int(kFloodBytes / kJpegPieceBytes)) << "questions over the flood";
        }
        const CountedQuestions questions(2);
        EXPECT_FALSE(read.read(questions.Flag()));
        EXPECT_EQ(questions.Asked(), 2) << "the read went on after it was cancelled";
    }
}

namespace {

/// A progressive grey JPEG picture of 8 x 2048, whose every scan (of its DC coefficients) reads
/// 256 rows of blocks: `scans` scans each holding `data`, `before` the first and `after` its end
/// of image.
std::vector<uint8_t> PictureOfScans(int scans, const std::vector<uint8_t>& data = {},
    const std::vector<uint8_t>& before = {}, const std::vector<uint8_t>& after = {})
{
    const JpegFrame frame { 8, 2048, { testsupport::JpegComponent {} }, 0xC2 };
    std::vector<uint8_t> jpeg = Joined({ JpegHeaders(frame), before });
    const std::vector<uint8_t> scan = Joined({ JpegScanHeader(frame, { 0 }), data });
    for (int i = 0; i < scans; ++i)
        jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    return Joined({ jpeg, kEndOfImage, after });
}

constexpr int kRowsOfBlocksAScan = 2048 / 8;

} // namespace

// A progressive picture passes its whole store of coefficients once a scan, and libjpeg counted
// the scans only as it read them: a small file of 300 scans of the largest picture was refused
// after 10 s, at its 257th. The scans are now counted over the file's markers before the first
// is read, passing over segments and a scan's data as libjpeg does: its stuffed bytes and
// restart markers start no segment, and nothing after the end of image is read. A picture of
// more than 256 scans is refused before it reads a row of blocks (a question each) or asks for
// memory.
TEST(CodecCancel, AJpegPictureOfTooManyScansIsRefusedBeforeItReadsOne)
{
    std::vector<uint8_t> scanHeaders;
    for (int i = 0; i < 100; ++i)
        scanHeaders.insert(scanHeaders.end(), { 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0, 0 });
    std::vector<uint8_t> application;
    AppendJpegSegment(application, 0xEC, scanHeaders);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        bool decodes;
    } cases[] = {
        { "256 scans", PictureOfScans(256), true },
        { "257 scans", PictureOfScans(257), false },
        { "300 scans", PictureOfScans(300), false },
        // Read as markers with segments, these lead the walk past the scans that follow.
        { "257 scans holding stuffed bytes", PictureOfScans(257, { 0xFF, 0x00, 0x40, 0x00 }), false },
        { "257 scans holding restart markers", PictureOfScans(257, { 0xFF, 0xD0, 0x40, 0x00 }), false },
        { "256 scans after an application segment holding 100 scan headers",
            PictureOfScans(256, {}, application), true },
        { "256 scans and 100 more after the end of image", PictureOfScans(256, {}, {}, scanHeaders), true },
        // Read on as if the end of image began a segment, two bytes of length lead to them.
        { "256 scans and 100 more two bytes after the end of image",
            PictureOfScans(256, {}, {}, Joined({ { 0, 2 }, scanHeaders })), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool memoryAsked = false;
        std::vector<uint32_t> memory;
        const PixelTarget target = [&](ImageSize size) {
            memoryAsked = true;
            memory.resize(size_t(size.width) * size_t(size.height));
            return memory.data();
        };
        const struct {
            const char* name;
            std::function<bool(const std::atomic<bool>*)> decode;
        } ways[] = {
            { "whole", [&](const std::atomic<bool>* flag) { return DecodeImage(c.file, target, flag); } },
            { "reduced",
                [&](const std::atomic<bool>* flag) {
                    return DecodeReduced(c.file, ImageSize { 1, 256 }, target, flag);
                } },
            { "stored form",
                [&](const std::atomic<bool>* flag) { return MakeStoredForm(c.file, flag).has_value(); } },
        };
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            memoryAsked = false;
            const CountedQuestions questions(0);
            EXPECT_EQ(way.decode(questions.Flag()), c.decodes);
            if (!c.decodes) {
                EXPECT_LT(questions.Asked(), kRowsOfBlocksAScan) << "rows of blocks were read";
                EXPECT_FALSE(memoryAsked);
            }
        }
        EXPECT_EQ(
            DecodeThumbnail(c.file, ImageSize { 1, 256 }, EmbeddedThumbnail::Use).has_value(), c.decodes);
    }
}
