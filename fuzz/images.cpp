// Every image decoder over arbitrary bytes (PNG, JPEG, GIF, TIFF, BMP, ICO, picked by the
// magic number as the library picks them): the size query and the decoder agree, no picture
// beyond the accepted maximum is asked for, nor more memory at once than such a picture takes
// (by the decoders or the libraries behind them), what decodes is premultiplied (also when
// reduced as it decodes), a decode that may be cancelled gives the same answer and pixels, and
// what decodes encodes again in every format with an encoder.

#include "platform/raster/codecs/ImageCodecs.h"
#include "tests/support/LargestAllocation.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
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
