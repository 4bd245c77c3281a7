/*
 * Tests the raster encoders by encoding pictures with EncodeImage and checking the bytes: through
 * DetectImageFormat and DecodeImage, and through an outside Python PIL decoder launched with
 * std::system. Two shared pictures feed most tests. Blocks is a strip of six flat blocks whose
 * centre pixels are compared with the per-format expectations in kFormats. TranslucentGradient
 * holds every alpha step. Further tests cover JPEG quality handling, refused inputs, single-colour
 * pictures, the RotateQuarterTurns pixel mapping, and whether concurrent encodes give the same
 * bytes as serial ones.
 */
#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/Pixels.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace platform::raster;

namespace {

using testsupport::ChannelDistance;
using testsupport::Hex;

// A file that cannot be opened yields an empty vector, which the size assertion of the caller then
// reports.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Binary mode writes the encoded bytes unchanged, with no newline translation.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/// Straight colours compare fully only where they are visible.
bool SameStraight(uint32_t got, uint32_t want, int tolerance)
{
    // Once unpremultiplied, the colour channels of a fully transparent pixel carry nothing, so
    // only alpha is checked; for example, 0x00FFFFFF matches 0x00000000.
    if ((want >> 24) == 0)
        return (got >> 24) == 0;
    return ChannelDistance(got, want) <= tolerance;
}

// Six 16 x 16 blocks of premultiplied colour, side by side.
constexpr int kBlock = 16;
constexpr int kBlocks = 6;
// Indexed by x / kBlock, so the strip is 96 pixels wide and block k covers columns 16k to 16k+15.
constexpr uint32_t kBlockColours[kBlocks] = {
    0xFF123456, // opaque
    0x80800000, // red at alpha 128
    0x40200000, // red at alpha 64 (straight 127)
    0x00000000, // transparent
    0x7F7F0000, // red just below half alpha
    0x80404040, // grey at alpha 128 (straight 127)
};

Image Blocks()
{
    // Starts with no pixels; the next line sizes the buffer to width times height before the loop
    // fills it in row-major order.
    Image image { kBlock * kBlocks, kBlock, {} };
    image.pixels.resize(size_t(image.width) * size_t(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[size_t(y * image.width + x)] = kBlockColours[x / kBlock];
    return image;
}

uint32_t BlockCentre(const Image& image, int block)
{
    // Samples row 8 and column 16 * block + 8, eight pixels from each block edge; for block 2 that
    // is index 8 * 96 + 40 = 808.
    return image.pixels[size_t((kBlock / 2) * image.width + block * kBlock + kBlock / 2)];
}

// ours is checked with ChannelDistance against our own decoder, straight is checked with
// SameStraight against PIL, and both use the one tolerance.
struct FormatCase {
    ImageFormat format;
    const char* extension;
    uint32_t ours[kBlocks]; // what our decoder gives back (premultiplied)
    uint32_t straight[kBlocks]; // what an independent decoder sees (straight)
    int tolerance;
};

// PNG and TIFF keep alpha; BMP and JPEG store the unpremultiplied colour and drop alpha, so a
// translucent red comes back full red, not darkened; GIF keeps pixels of alpha 128 and up.
const FormatCase kFormats[] = {
    { ImageFormat::Png, "png", { 0xFF123456, 0x80800000, 0x40200000, 0x00000000, 0x7F7F0000, 0x80404040 },
        { 0xFF123456, 0x80FF0000, 0x407F0000, 0x00000000, 0x7FFF0000, 0x807F7F7F }, 1 },
    { ImageFormat::Tiff, "tif", { 0xFF123456, 0x80800000, 0x40200000, 0x00000000, 0x7F7F0000, 0x80404040 },
        { 0xFF123456, 0x80FF0000, 0x407F0000, 0x00000000, 0x7FFF0000, 0x807F7F7F }, 1 },
    { ImageFormat::Bmp, "bmp", { 0xFF123456, 0xFFFF0000, 0xFF7F0000, 0xFF000000, 0xFFFF0000, 0xFF7F7F7F },
        { 0xFF123456, 0xFFFF0000, 0xFF7F0000, 0xFF000000, 0xFFFF0000, 0xFF7F7F7F }, 0 },
    { ImageFormat::Jpeg, "jpg", { 0xFF123456, 0xFFFF0000, 0xFF7F0000, 0xFF000000, 0xFFFF0000, 0xFF7F7F7F },
        { 0xFF123456, 0xFFFF0000, 0xFF7F0000, 0xFF000000, 0xFFFF0000, 0xFF7F7F7F }, 8 },
    { ImageFormat::Gif, "gif", { 0xFF123456, 0xFFFF0000, 0x00000000, 0x00000000, 0x00000000, 0xFF7F7F7F },
        { 0xFF123456, 0xFFFF0000, 0x00000000, 0x00000000, 0x00000000, 0xFF7F7F7F }, 8 },
};

// Tries each interpreter by importing PIL.Image with all output discarded and returns the first
// that exits with status 0; an empty result makes the caller skip.
std::string FindPythonWithPil()
{
    for (const char* candidate : { "/usr/bin/python3", "python3" }) {
        const std::string probe = std::string(candidate) + " -c \"import PIL.Image\" > /dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return candidate;
    }
    return {};
}

/// A picture with every alpha value and valid premultiplied channels (none above alpha).
Image TranslucentGradient()
{
    Image image { 16, 16, {} };
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // Alpha runs from 0 to 255 in steps of 17 across the 16 columns.
            const uint32_t a = x * 17;
            // Each channel is alpha times a fraction no greater than 15/15, so no channel exceeds
            // alpha; at x = 15 and y = 15 this gives a = 255, r = 255, g = 0 and b = 255 * 14 / 15
            // = 238.
            const uint32_t r = a * y / 15, g = a * (15 - y) / 15, b = a * ((x + y) % 16) / 15;
            image.pixels.push_back(a << 24 | r << 16 | g << 8 | b);
        }
    }
    return image;
}

} // namespace

TEST(CodecEncode, RoundTripThroughOurDecoder)
{
    const Image picture = Blocks();
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.extension);
        // The quality of 90 matters only to JPEG; the other formats ignore it, as
        // OtherEncodersIgnoreQuality checks.
        const std::optional<std::vector<uint8_t>> bytes = EncodeImage(picture, c.format, { 90 });
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(DetectImageFormat(*bytes), c.format);
        const std::optional<Image> back = DecodeImage(*bytes);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->width, picture.width);
        ASSERT_EQ(back->height, picture.height);
        for (int block = 0; block < kBlocks; ++block) {
            const uint32_t got = BlockCentre(*back, block);
            EXPECT_LE(ChannelDistance(got, c.ours[block]), c.tolerance)
                << "block " << block << ": " << Hex(got) << ", expected " << Hex(c.ours[block]);
        }
    }
}

TEST(CodecEncode, PngAndTiffKeepEveryTranslucentPixel)
{
    const Image picture = TranslucentGradient();
    // TIFF stores premultiplied samples as they are; PNG stores straight ones, and the
    // truncating conversions there and back may lose one step per channel.
    for (auto [format, tolerance] :
        { std::pair { ImageFormat::Tiff, 0 }, std::pair { ImageFormat::Png, 1 } }) {
        SCOPED_TRACE(int(format));
        const std::optional<std::vector<uint8_t>> bytes = EncodeImage(picture, format);
        ASSERT_TRUE(bytes.has_value());
        const std::optional<Image> back = DecodeImage(*bytes);
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->pixels.size(), picture.pixels.size());
        for (size_t i = 0; i < picture.pixels.size(); ++i) {
            ASSERT_LE(ChannelDistance(back->pixels[i], picture.pixels[i]), tolerance)
                << "pixel " << i << ": " << Hex(back->pixels[i]) << ", expected " << Hex(picture.pixels[i]);
            // Alpha must come back exact even where the colour channels may be off by the
            // tolerance.
            ASSERT_EQ(back->pixels[i] >> 24, picture.pixels[i] >> 24) << "pixel " << i;
        }
    }
}

TEST(CodecEncode, SavedFilesOpenInAnIndependentDecoder)
{
    const std::string python = FindPythonWithPil();
    if (python.empty())
        GTEST_SKIP() << "python3 with PIL is not installed";
    const Image picture = Blocks();
    const std::string folder = GF_TEST_OUTPUT;
    std::string files;
    for (const FormatCase& c : kFormats) {
        const std::optional<std::vector<uint8_t>> bytes = EncodeImage(picture, c.format, { 90 });
        ASSERT_TRUE(bytes.has_value());
        const std::string path = folder + "/independent." + c.extension;
        WriteFile(path, *bytes);
        // Removes any output left by an earlier run, so that a script that writes nothing cannot
        // pass on stale bytes.
        std::remove((path + ".rgba").c_str());
        // Each path is single-quoted so the shell passes it as one argument.
        files += " '" + path + "'";
    }
    const std::string script = folder + "/independent_decode.py";
    {
        std::ofstream out(script);
        // Writes each picture converted to RGBA as raw bytes, row-major, four bytes a pixel in the
        // order R, G, B, A.
        out << "import sys\nfrom PIL import Image\n"
               "for name in sys.argv[1:]:\n"
               "    im = Image.open(name)\n"
               "    im.load()\n"
               "    open(name + '.rgba', 'wb').write(im.convert('RGBA').tobytes())\n";
    }
    // A single interpreter launch decodes all five files; a nonzero exit status stops the test
    // before any output is read.
    ASSERT_EQ(std::system((python + " '" + script + "'" + files).c_str()), 0);

    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.extension);
        const std::vector<uint8_t> rgba = ReadFile(folder + "/independent." + c.extension + ".rgba");
        ASSERT_EQ(rgba.size(), size_t(picture.width) * size_t(picture.height) * 4);
        for (int block = 0; block < kBlocks; ++block) {
            // The same centre pixel that BlockCentre reads, scaled to a byte offset.
            const size_t at = (size_t((kBlock / 2) * picture.width + block * kBlock + kBlock / 2)) * 4;
            // Repacks the R, G, B, A bytes into the 0xAARRGGBB layout that the expectations use.
            const uint32_t got = uint32_t(rgba[at + 3]) << 24 | uint32_t(rgba[at]) << 16
                | uint32_t(rgba[at + 1]) << 8 | rgba[at + 2];
            EXPECT_TRUE(SameStraight(got, c.straight[block], c.tolerance))
                << "block " << block << ": " << Hex(got) << ", expected " << Hex(c.straight[block]);
        }
    }
}

TEST(CodecEncode, JpegQualityIsHonoured)
{
    // Deterministic noise: every quality step changes what survives.
    Image picture { 64, 64, {} };
    uint32_t state = 12345;
    for (int i = 0; i < 64 * 64; ++i) {
        // An unsigned linear congruential step, which wraps modulo 2^32, so every run produces the
        // same noise.
        state = state * 1664525u + 1013904223u;
        // Drops the low 8 bits of the state, keeps 24 bits of colour, and forces the pixel opaque.
        picture.pixels.push_back(0xFF000000u | (state >> 8 & 0xFFFFFF));
    }
    // value() throws if encoding fails, which fails the test.
    auto encode = [&](int quality) { return EncodeImage(picture, ImageFormat::Jpeg, { quality }).value(); };
    auto error = [&](const std::vector<uint8_t>& bytes) {
        const Image back = DecodeImage(bytes).value();
        double sum = 0;
        // The inner loop covers blue, green and red only; alpha is skipped because shift stops
        // below 24.
        for (size_t i = 0; i < picture.pixels.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                sum += std::abs(
                    int((back.pixels[i] >> shift) & 0xFF) - int((picture.pixels[i] >> shift) & 0xFF));
        // Mean absolute error per colour channel.
        return sum / double(picture.pixels.size() * 3);
    };
    size_t previousSize = 0;
    // Starts high so the first quality always passes the decreasing-error check.
    double previousError = 1e9;
    for (int quality : { 5, 25, 50, 75, 95, 100 }) {
        SCOPED_TRACE(quality);
        const std::vector<uint8_t> bytes = encode(quality);
        const double e = error(bytes);
        // Each higher quality must give a strictly larger file and a strictly smaller error.
        EXPECT_GT(bytes.size(), previousSize);
        EXPECT_LT(e, previousError);
        previousSize = bytes.size();
        previousError = e;
    }
    // Omitting the options must give the same bytes as asking for kDefaultJpegQuality.
    EXPECT_EQ(EncodeImage(picture, ImageFormat::Jpeg).value(), encode(kDefaultJpegQuality));
    EXPECT_EQ(encode(-5), encode(1)); // out of range: clamped (libjpeg's lowest is 1)
    // Qualities above 100 are clamped to 100.
    EXPECT_EQ(encode(150), encode(100));
}

TEST(CodecEncode, OtherEncodersIgnoreQuality)
{
    const Image picture = Blocks();
    for (ImageFormat format : { ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Gif, ImageFormat::Tiff }) {
        SCOPED_TRACE(int(format));
        // The comparison of the two optionals compares the encoded bytes, so any byte that depends
        // on quality fails it.
        EXPECT_EQ(EncodeImage(picture, format, { 5 }), EncodeImage(picture, format, { 100 }));
    }
}

TEST(CodecEncode, RefusedPictures)
{
    const std::vector<uint32_t> four(4, 0xFF0000FF);
    // Enough pixels for a picture 70000 wide and one row high, beyond the GIF and JPEG width
    // limits named below.
    const std::vector<uint32_t> wide(70000, 0xFF0000FF);
    struct Case {
        const char* what;
        ImageView view;
        ImageFormat format;
    } cases[] = {
        { "no pixels", ImageView(nullptr, 2, 2), ImageFormat::Png },
        { "zero width", ImageView(four.data(), 0, 2), ImageFormat::Png },
        { "negative height", ImageView(four.data(), 2, -2), ImageFormat::Bmp },
        { "empty view", ImageView(), ImageFormat::Tiff },
        { "no ICO encoder", ImageView(four.data(), 2, 2), ImageFormat::Ico },
        { "unknown format", ImageView(four.data(), 2, 2), ImageFormat::Unknown },
        { "GIF wider than 65535", ImageView(wide.data(), 70000, 1), ImageFormat::Gif },
        { "JPEG wider than 65500", ImageView(wide.data(), 70000, 1), ImageFormat::Jpeg },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(EncodeImage(c.view, c.format).has_value());
    }
    // Formats without such a limit take the wide picture.
    for (ImageFormat format : { ImageFormat::Png, ImageFormat::Bmp, ImageFormat::Tiff }) {
        SCOPED_TRACE(int(format));
        const std::optional<std::vector<uint8_t>> bytes
            = EncodeImage(ImageView(wide.data(), 70000, 1), format);
        ASSERT_TRUE(bytes.has_value());
        // The encoded header must declare the full width.
        EXPECT_EQ(ReadImageSize(*bytes), (ImageSize { 70000, 1 }));
    }
}

TEST(CodecEncode, FullyTransparentAndSingleColourPictures)
{
    struct Case {
        uint32_t colour;
        ImageFormat format;
        // back is the expected decoded colour: BMP keeps no alpha, so transparent returns as
        // opaque black; GIF keeps alpha 128, and grey 0x80 at alpha 0x80 unpremultiplies to 0x80 *
        // 255 / 0x80 = 255, which is white.
        uint32_t back;
    } cases[] = {
        { 0x00000000, ImageFormat::Gif, 0x00000000 },
        { 0x00000000, ImageFormat::Png, 0x00000000 },
        { 0x00000000, ImageFormat::Bmp, 0xFF000000 },
        { 0xFF00FF00, ImageFormat::Gif, 0xFF00FF00 },
        { 0xFFFFFFFF, ImageFormat::Gif, 0xFFFFFFFF },
        { 0x80808080, ImageFormat::Gif, 0xFFFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.colour) + " format " + std::to_string(int(c.format)));
        const std::vector<uint32_t> pixels(7 * 5, c.colour);
        const std::optional<std::vector<uint8_t>> bytes
            = EncodeImage(ImageView(pixels.data(), 7, 5), c.format);
        ASSERT_TRUE(bytes.has_value());
        const std::optional<Image> back = DecodeImage(*bytes);
        ASSERT_TRUE(back.has_value());
        for (uint32_t p : back->pixels)
            ASSERT_LE(ChannelDistance(p, c.back), 8) << Hex(p);
    }
}

TEST(CodecEncode, RotateQuarterTurns)
{
    // Rows are {1, 2, 3} and {4, 5, 6}. One turn gives the clockwise rotation, 2 wide and 3 high.
    // Turns count modulo 4, so -1 acts as 3, 5 acts as 1, and -6 acts as 2.
    const uint32_t source[6] = { 1, 2, 3, 4, 5, 6 }; // 3 x 2
    struct Case {
        int turns;
        int width, height;
        uint32_t expected[6];
    } cases[] = {
        { 0, 3, 2, { 1, 2, 3, 4, 5, 6 } },
        { 1, 2, 3, { 4, 1, 5, 2, 6, 3 } },
        { 2, 3, 2, { 6, 5, 4, 3, 2, 1 } },
        { 3, 2, 3, { 3, 6, 2, 5, 1, 4 } },
        { 4, 3, 2, { 1, 2, 3, 4, 5, 6 } },
        { -1, 2, 3, { 3, 6, 2, 5, 1, 4 } },
        { 5, 2, 3, { 4, 1, 5, 2, 6, 3 } },
        { -6, 3, 2, { 6, 5, 4, 3, 2, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turns);
        // Zeroed, so a slot the rotation fails to write shows as 0, a value the source never
        // holds.
        uint32_t target[6] = {};
        RotateQuarterTurns(ImageView(source, 3, 2), c.turns, target);
        EXPECT_EQ(
            std::vector<uint32_t>(target, target + 6), std::vector<uint32_t>(c.expected, c.expected + 6));
    }
}

// Saves may run beside each other and beside decodes: no encoder may share state between
// calls.
TEST(CodecEncode, ConcurrentEncodesAgreeWithSerialOnes)
{
    const Image picture = TranslucentGradient();
    const ImageFormat formats[]
        = { ImageFormat::Gif, ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff, ImageFormat::Bmp };
    // Reference bytes from single-threaded encodes, one entry per format in formats order.
    std::vector<std::vector<uint8_t>> serial;
    for (ImageFormat format : formats)
        serial.push_back(EncodeImage(picture, format).value());
    constexpr int kThreads = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value; each thread writes only its own mismatches slot, so the counters
        // need no lock.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                for (size_t i = 0; i < std::size(formats); ++i) {
                    // Each thread starts at a different format, so different encoders run at the
                    // same time.
                    const size_t k = (i + size_t(t)) % std::size(formats);
                    // A failed encode gives nullopt, which also counts as a mismatch.
                    if (EncodeImage(picture, formats[k]) != serial[k])
                        ++mismatches[size_t(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
}
