// Every image decoder over arbitrary bytes (PNG, JPEG, GIF, TIFF, BMP, ICO, picked by the
// magic number as the library picks them): the size query and the decoder agree, no picture
// beyond the accepted maximum is asked for, nor more memory at once than such a picture takes
// (by the decoders or the libraries behind them), what decodes is premultiplied (also when
// reduced as it decodes), a decode that may be cancelled gives the same answer and pixels, and
// what decodes encodes again in every format with an encoder. The size a file declares is the
// whole file's also when read from its first bytes and the pieces its headers then ask for, as
// the program's own start reader reads them, and a TIFF file declares what libtiff itself reads
// of its sides (too large where they are beyond what a size holds), or nothing where libtiff
// reads none.

#include "graphics/TwzFilterGdiPlus.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/Streams.h"
#include "tests/support/LargestAllocation.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace platform::raster;

namespace {

// The target refuses larger pictures: a fuzzer's time is better spent in the parsers than in
// clearing memory. The decoders' own checks still run first.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 22;

[[noreturn]] void Fail()
{
    __builtin_trap();
}

bool IsPremultiplied(uint32_t p)
{
    const uint32_t a = p >> 24;
    return ((p >> 16) & 0xFF) <= a && ((p >> 8) & 0xFF) <= a && (p & 0xFF) <= a;
}

/// A target that checks the size asked for and hands out memory filled with a pattern, so
/// that a pixel the decoder leaves unwritten shows up as a colour above its alpha.
struct CheckingTarget {
    std::vector<uint32_t> pixels;
    std::optional<ImageSize> asked;

    PixelTarget Get()
    {
        return [this](ImageSize s) -> uint32_t* {
            if (asked)
                Fail(); // asked twice
            asked = s;
            const uint64_t count = uint64_t(s.width) * uint64_t(s.height);
            if (s.width <= 0 || s.height <= 0 || count > kMaxImagePixels)
                Fail();
            if (count > kFuzzMaxPixels)
                return nullptr;
            pixels.assign(count, 0x00FFFFFFu);
            return pixels.data();
        };
    }

    void CheckPremultiplied() const
    {
        for (uint32_t p : pixels)
            if (!IsPremultiplied(p))
                Fail();
    }
};

bool Same(const std::optional<ImageSize>& a, const std::optional<ImageSize>& b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

/// libtiff's own reading of a TIFF file's sides: what it opens the file with, the messages it
/// refused the file with.
struct LibtiffReading {
    bool opened = false;
    uint32_t width = 0;
    uint32_t length = 0;
    std::string errors;
};

struct MemoryFile {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
    std::string* errors = nullptr;
};

LibtiffReading ReadWithLibtiff(std::span<const uint8_t> bytes)
{
    LibtiffReading reading;
    MemoryFile file { bytes, 0, &reading.errors };
    const auto read = [](thandle_t h, void* buffer, tmsize_t count) -> tmsize_t {
        auto* f = static_cast<MemoryFile*>(h);
        if (count <= 0 || f->position >= f->bytes.size())
            return 0;
        const uint64_t n = std::min<uint64_t>(uint64_t(count), f->bytes.size() - f->position);
        std::memcpy(buffer, f->bytes.data() + f->position, size_t(n));
        f->position += n;
        return tmsize_t(n);
    };
    const auto write = [](thandle_t, void*, tmsize_t) -> tmsize_t { return -1; };
    const auto seek = [](thandle_t h, toff_t offset, int whence) -> toff_t {
        auto* f = static_cast<MemoryFile*>(h);
        const uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->bytes.size() : 0;
        if (base + offset > (uint64_t(1) << 40))
            return toff_t(-1);
        f->position = base + offset;
        return f->position;
    };
    const auto close = [](thandle_t) { return 0; };
    const auto size = [](thandle_t h) -> toff_t { return static_cast<MemoryFile*>(h)->bytes.size(); };
    const auto map = [](thandle_t, void**, toff_t*) { return 0; };
    const auto unmap = [](thandle_t, void*, toff_t) {};
    const auto error = [](TIFF*, void* user, const char* module, const char* format, va_list args) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *static_cast<MemoryFile*>(user)->errors += std::string(module ? module : "") + ": " + text + "\n";
        return 1;
    };
    const auto warning = [](TIFF*, void*, const char*, const char*, va_list) { return 1; };
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warning, &file);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxImagePixels * 4));
    TIFF* tif = TIFFClientOpenExt("image", "rm", &file, read, write, seek, close, size, map, unmap, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return reading;
    reading.opened = true;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &reading.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &reading.length);
    TIFFClose(tif);
    return reading;
}

/// The walk of a TIFF file's headers reads its sides as libtiff does: where libtiff opens the
/// file, the size it reads (when the program's sizes hold it); where libtiff refuses it for its
/// header, its directory or its sides, none.
void CheckTiffAgainstLibtiff(std::span<const uint8_t> bytes, const DeclaredImage& declared)
{
    const LibtiffReading libtiff = ReadWithLibtiff(bytes);
    if (libtiff.opened) {
        const bool declares = libtiff.width > 0 && libtiff.length > 0;
        const bool held = libtiff.width <= INT32_MAX && libtiff.length <= INT32_MAX;
        const std::optional<ImageSize> read = declares && held
            ? std::optional(ImageSize { int32_t(libtiff.width), int32_t(libtiff.length) })
            : std::nullopt;
        const std::optional<Oversize> oversize
            = declares && !held ? std::optional(Oversize { libtiff.width, libtiff.length }) : std::nullopt;
        if (!Same(declared.size, read) || declared.oversize != oversize)
            Fail();
        return;
    }
    const std::string& e = libtiff.errors;
    const bool beforeTheSize = e.find("Not a TIFF") != std::string::npos
        || e.find("Cannot read TIFF header") != std::string::npos
        || e.find("Failed to read directory") != std::string::npos
        || e.find("\"ImageWidth\"") != std::string::npos || e.find("\"ImageLength\"") != std::string::npos;
    if (beforeTheSize && (declared.size || declared.oversize))
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    if (DetectImageFormat(bytes) == ImageFormat::Unknown)
        return 0;
    // No read, nor the library behind it, asks at once for more than the largest picture's memory
    // (or the input's own size); a TIFF picture's, in the layout of its file's samples: 16-bit
    // RGBA's at most.
    const size_t pixelBytes = DetectImageFormat(bytes) == ImageFormat::Tiff ? 8 : 4;
    const testsupport::AllocationCeiling ceiling(
        std::max<size_t>(size_t(kMaxImagePixels) * pixelBytes, size));
    const std::optional<ImageSize> reported = ReadImageSize(bytes);
    if (reported && uint64_t(reported->width) * uint64_t(reported->height) > kMaxImagePixels)
        Fail();

    // What the file's start declares: the size it reads as, and from its headers alone (a
    // start of headerBytes) the same answer, which ReadImageSize also reads there as it reads
    // the whole; a start cut inside the headers asks for more.
    const DeclaredImage declared = ReadDeclaredImage(bytes, size);
    if (reported && !(declared.size && *declared.size == *reported))
        Fail();
    if (declared.headerBytes <= size) {
        const std::span<const uint8_t> headers = bytes.first(size_t(declared.headerBytes));
        const DeclaredImage start = ReadDeclaredImage(headers, size);
        if (start.headerBytes != declared.headerBytes || start.size.has_value() != declared.size.has_value()
            || (start.size && !(*start.size == *declared.size)))
            Fail();
        const std::optional<ImageSize> fromHeaders = ReadImageSize(headers);
        if (fromHeaders.has_value() != reported.has_value() || (reported && !(*fromHeaders == *reported)))
            Fail();
        if (declared.headerBytes > 0) {
            const size_t cut = size_t(bytes[size / 2] % declared.headerBytes);
            if (ReadDeclaredImage(bytes.first(cut), size).headerBytes <= cut)
                Fail();
        }
    }
    if (DetectImageFormat(bytes) == ImageFormat::Tiff)
        CheckTiffAgainstLibtiff(bytes, declared);

    // Read as the program reads a file's start, from its first bytes (as few as tell the format,
    // up to all) and the pieces its headers then ask for: the whole file's answer, or the same size
    // refused before the rest is read; a start that asks on and on is a fault. The rest then read
    // agrees with the start, and makes the whole file.
    {
        const size_t first = std::min(size, 4 + size_t(bytes[size / 3]) * size_t(bytes[size / 5]));
        rtl::TConstMemoryStream file(bytes);
        int questions = 0;
        const auto stop = [&questions] {
            if (++questions > (1 << 16))
                Fail();
            return false;
        };
        TwzPictureStart start = ReadPictureStart(file, stop, first);
        if (!Same(start.declared.size, declared.size) || start.declared.oversize != declared.oversize)
            Fail();
        if (start.declared.missing.empty()) {
            if (start.declared.headerBytes != declared.headerBytes)
                Fail();
            if (!Same(ReadImageSize(start.Known()), reported))
                Fail();
        }
        if (!start.Refused()
            && (ReadPictureRest(file, start, stop) != TwzPictureRest::Read
                || !std::equal(start.bytes.begin(), start.bytes.end(), bytes.begin(), bytes.end())))
            Fail();
    }

    // Reduced as it decodes to a third of its size (the path of large pictures): it asks for
    // exactly that size, and every pixel is written and premultiplied.
    if (reported) {
        const ImageSize third { (reported->width + 2) / 3, (reported->height + 2) / 3 };
        CheckingTarget reduced;
        if (DecodeReduced(bytes, third, reduced.Get())) {
            if (!reduced.asked || !(*reduced.asked == third))
                Fail();
            reduced.CheckPremultiplied();
        }
    }

    CheckingTarget target;
    const bool ok = DecodeImage(bytes, target.Get());
    const std::atomic<bool> never { false };
    CheckingTarget cancellable;
    if (DecodeImage(bytes, cancellable.Get(), &never) != ok || cancellable.asked != target.asked
        || (ok && cancellable.pixels != target.pixels))
        Fail();
    if (!ok)
        return 0;
    if (!target.asked || !reported || !(*reported == *target.asked))
        Fail();
    target.CheckPremultiplied();

    // A picture that decodes has a stored form (unless a PNG picture's later rows are damaged,
    // which a decode of the first frame as a whole may not read), and that form decodes to the
    // picture's size.
    if (target.pixels.size() <= (size_t(1) << 16)) {
        const std::optional<StoredForm> form
            = MakeStoredForm(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        if (form) {
            const std::optional<ImageSize> stored = ReadImageSize(form->bytes);
            if (!stored || !(*stored == *reported))
                Fail();
        }
    }

    // Small pictures go round through every encoder: what a decoder delivers, an encoder
    // takes, and it reads back premultiplied at its size.
    if (target.pixels.size() <= 4096) {
        const ImageView view(target.pixels.data(), target.asked->width, target.asked->height);
        for (ImageFormat format :
            { ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Gif, ImageFormat::Tiff, ImageFormat::Bmp }) {
            const std::optional<std::vector<uint8_t>> encoded = EncodeImage(view, format);
            if (!encoded)
                Fail();
            const std::optional<Image> back = DecodeImage(*encoded);
            if (!back || back->width != view.width || back->height != view.height)
                Fail();
            for (uint32_t p : back->pixels)
                if (!IsPremultiplied(p))
                    Fail();
        }
    }
    return 0;
}
