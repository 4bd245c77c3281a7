// Every route of the TIFF decode held to libtiff's own decoders: the file's own first directory
// (mapped) and a directory of our own, and for tiles the tiles as they are and a column of them
// read as the strips they make. Where libtiff decodes the picture (its RGBA reader takes the
// layout and every strip or tile reads whole), each route takes the file, asks for the picture's
// size once, and writes every pixel within 2 levels a channel of what libtiff's decoded samples
// show, converted as its RGBA reader converts them (platform/raster/testing/TiffReference);
// elsewhere a route may take or refuse the file. A decode whose cancel flag is raised after a few
// questions reports no success. Judged: grey (1 to 16 bits), RGB (8 and 16) and palettes (1 to 8)
// with or without alpha, uncompressed, LZW, PackBits or Deflate, with or without the horizontal
// predictor, in strips or tiles, contiguous or planar, either fill order, any orientation.

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/raster/testing/TiffReference.h"

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

using namespace platform::raster;
using detail::TiffRoute;
using testing::TiffReference;

namespace {

/// How far a channel may be from libtiff's: its reader rounds where the program truncates, and
/// takes 16-bit samples by their high byte in some layouts and rounded in others.
constexpr int kTolerance = 2;

/// The largest picture the target lets a route decode, as the reference limits its own.
constexpr uint64_t kMaxPixels = testing::TiffReferenceLimits {}.pixels;

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("tiff_differential: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

struct NamedRoute {
    const char* name;
    TiffRoute route;
};

using Directory = TiffRoute::Directory;
using Tiles = TiffRoute::Tiles;

constexpr NamedRoute kStripRoutes[] = {
    { "the file's directory", { Directory::Files, Tiles::Chosen } },
    { "a directory of our own", { Directory::Own, Tiles::Chosen } },
};

constexpr NamedRoute kTileRoutes[] = {
    { "the file's directory, as tiles", { Directory::Files, Tiles::AsTiles } },
    { "the file's directory, as strips", { Directory::Files, Tiles::AsStrips } },
    { "a directory of our own, as tiles", { Directory::Own, Tiles::AsTiles } },
    { "a directory of our own, as strips", { Directory::Own, Tiles::AsStrips } },
};

/// A route's decode into memory the target owns, filled first with a colour above its alpha so
/// that a pixel left unwritten differs from any libtiff shows.
struct Decoded {
    bool ok = false;
    std::optional<ImageSize> asked;
    std::vector<uint32_t> pixels;
};

Decoded DecodeBy(std::span<const uint8_t> bytes, const NamedRoute& route, const std::atomic<bool>* cancel)
{
    Decoded decoded;
    const PixelTarget target = [&decoded, &route](ImageSize size) -> uint32_t* {
        if (decoded.asked)
            Fail("%s asks for the picture's memory twice", route.name);
        decoded.asked = size;
        const uint64_t count = uint64_t(size.width) * uint64_t(size.height);
        if (size.width <= 0 || size.height <= 0 || count > kMaxPixels)
            return nullptr;
        decoded.pixels.assign(size_t(count), 0x00FFFFFFu);
        return decoded.pixels.data();
    };
    decoded.ok = detail::TiffDecode(bytes, target, cancel, route.route);
    return decoded;
}

bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > kTolerance || d < -kTolerance)
            return false;
    }
    return true;
}

/// A route's decode of a picture libtiff decodes: taken, of the picture's size, and every pixel
/// libtiff writes near libtiff's.
void CheckAgainst(const TiffReference& reference, const Decoded& decoded, const char* route)
{
    if (!decoded.ok)
        Fail("%s refuses a picture libtiff decodes (%s)", route, reference.layout.c_str());
    if (!decoded.asked || decoded.asked->width != int32_t(reference.width)
        || decoded.asked->height != int32_t(reference.height))
        Fail("%s decodes a picture of %d x %d where libtiff's is %u x %u (%s)", route,
            decoded.asked ? decoded.asked->width : 0, decoded.asked ? decoded.asked->height : 0,
            reference.width, reference.height, reference.layout.c_str());
    for (size_t i = 0; i < reference.pixels.size(); ++i)
        if (reference.written[i] && !Near(decoded.pixels[i], reference.pixels[i]))
            Fail("%s shows %08X at (%zu, %zu) where libtiff shows %08X (%s)", route, decoded.pixels[i],
                i % reference.width, i / reference.width, reference.pixels[i], reference.layout.c_str());
}

/// The cancel flag of one decode, raised by the tests' hook at a chosen question.
struct RaisedAfter {
    std::atomic<bool> flag { false };
    int questions = 0;
    int raiseAt = 0;
};
RaisedAfter g_raised;

void AskRaised(const std::atomic<bool>* cancel)
{
    if (cancel == &g_raised.flag && ++g_raised.questions >= g_raised.raiseAt)
        g_raised.flag.store(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (DetectImageFormat(bytes) != ImageFormat::Tiff)
        return 0;
    const TiffReference reference = testing::TiffDecodeReference(bytes);
    if (reference.verdict == TiffReference::Verdict::TooLarge)
        return 0;
    const bool judged = reference.verdict == TiffReference::Verdict::Decoded;
    // A file libtiff does not open may still open through the directory of our own, in tiles.
    const std::span<const NamedRoute> routes
        = reference.tiled || reference.verdict == TiffReference::Verdict::Unopened
        ? std::span<const NamedRoute>(kTileRoutes)
        : std::span<const NamedRoute>(kStripRoutes);
    for (const NamedRoute& route : routes) {
        const Decoded decoded = DecodeBy(bytes, route, nullptr);
        if (judged)
            CheckAgainst(reference, decoded, route.name);
    }

    // One route more, its flag raised after a few questions: no success once it is raised, and
    // the picture as the others show it where the decode ends before.
    const NamedRoute& route = routes[bytes[size / 2] % routes.size()];
    g_raised.flag.store(false);
    g_raised.questions = 0;
    g_raised.raiseAt = 1 + bytes[size / 3] % 4;
    const CancelPollHook previous = SetCancelPollHook(AskRaised);
    const Decoded cancelled = DecodeBy(bytes, route, &g_raised.flag);
    SetCancelPollHook(previous);
    if (g_raised.flag.load()) {
        if (cancelled.ok)
            Fail("%s reports success after its cancel flag was raised at question %d", route.name,
                g_raised.raiseAt);
    } else if (judged) {
        CheckAgainst(reference, cancelled, route.name);
    }
    return 0;
}
