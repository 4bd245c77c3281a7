/*
 * Detects a picture's format from its first bytes and passes each request (size reading, header
 * reading, decoding, encoding) to that format's routine in detail. The overloads that return an
 * Image wrap the PixelTarget ones through DecodeToImage, which sizes a vector only when the
 * decoder asks for memory. DecodeReduced reduces JPEG and non-interlaced PNG pictures as they
 * decode; other pictures decode whole under a process-wide mutex and are then reduced row by row
 * with a RowReducer. The only state shared across calls is the cancel-poll hook, an atomic
 * function pointer that Cancelled reads on every check of a cancel flag.
 */
#include "platform/raster/codecs/ImageCodecs.h"

#include "platform/raster/codecs/CodecDetail.h"
#include "platform/raster/codecs/RowReducer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform::raster {
namespace {

using detail::Bytes;

// Null means Cancelled calls nothing; SetCancelPollHook swaps it with exchange and hands back the
// previous hook, so a caller can put it back afterwards.
std::atomic<CancelPollHook> g_cancelPollHook { nullptr };

/// Enough bytes to tell every format by its magic number.
constexpr uint64_t kMagicBytes = 4;

bool StartsWith(Bytes data, std::initializer_list<uint8_t> magic)
{
    // Data shorter than the magic fails before std::equal could read past its end: a 3-byte span
    // never matches a 4-byte magic.
    return data.size() >= magic.size() && std::equal(magic.begin(), magic.end(), data.begin());
}

/// A target that remembers whether the decoder got as far as asking for memory.
PixelTarget Watching(const PixelTarget& target, bool& asked)
{
    // The lambda holds target and asked by reference, so the returned PixelTarget must not outlive
    // either one; DecodeThumbnail keeps both alive for the whole decode.
    return [&target, &asked](ImageSize size) -> uint32_t* {
        // Set before forwarding the request, so asked is true even when the target returns
        // nullptr.
        asked = true;
        return detail::RequestPixels(target, size);
    };
}

std::optional<Image> DecodeToImage(const std::function<bool(const PixelTarget&)>& decode)
{
    Image image;
    // The size is taken from the decoder's request; the vector is not resized again, so the
    // pointer handed back stays valid while the decoder writes. On failure the partly filled image
    // is thrown away.
    const bool ok = decode([&image](ImageSize size) -> uint32_t* {
        image.width = size.width;
        image.height = size.height;
        image.pixels.resize(detail::PixelCount(size));
        return image.pixels.data();
    });
    if (!ok)
        return std::nullopt;
    return image;
}

/// Thumbnail and picture agree in shape to within one thumbnail pixel.
bool HasAspectOf(ImageSize thumbnail, ImageSize picture)
{
    // Cross product in 64 bits, since the product of two int32 sides can overflow 32. Example:
    // 160x120 against 4000x3000 gives 480000 - 480000 = 0, a match; against 4000x2250 it gives
    // 360000 - 480000, and 120000 > 4000, a mismatch.
    const int64_t cross
        = int64_t(thumbnail.width) * picture.height - int64_t(thumbnail.height) * picture.width;
    return (cross < 0 ? -cross : cross) <= std::max(picture.width, picture.height);
}

} // namespace

std::optional<detail::WholePicture> detail::DecodeWhole(Bytes data, const std::atomic<bool>* cancel)
{
    // The size is recorded before the buffer is allocated with new[], leaving it uninitialised; if
    // the decode fails, returning nothing releases the buffer through the unique pointer.
    WholePicture picture;
    const bool ok = DecodeImage(
        data,
        [&picture](ImageSize size) {
            picture.size = size;
            picture.pixels.reset(new uint32_t[PixelCount(size)]);
            return picture.pixels.get();
        },
        cancel);
    if (!ok)
        return std::nullopt;
    return picture;
}

bool detail::Cancelled(const std::atomic<bool>* cancel)
{
    // A null flag never cancels, and the hook is not called for it.
    if (!cancel)
        return false;
    // The hook runs before the flag is read, so a hook that raises the flag makes this same check
    // return true.
    if (const CancelPollHook hook = g_cancelPollHook.load(std::memory_order_relaxed))
        hook(cancel);
    return cancel->load(std::memory_order_relaxed);
}

CancelPollHook SetCancelPollHook(CancelPollHook hook)
{
    return g_cancelPollHook.exchange(hook);
}

ImageFormat DetectImageFormat(std::span<const uint8_t> data)
{
    if (StartsWith(data, { 0x89, 'P', 'N', 'G' }))
        return ImageFormat::Png;
    if (StartsWith(data, { 0xFF, 0xD8, 0xFF }))
        return ImageFormat::Jpeg;
    if (StartsWith(data, { 'G', 'I', 'F', '8' }))
        return ImageFormat::Gif;
    if (StartsWith(data, { 'I', 'I', '*', 0 }) || StartsWith(data, { 'M', 'M', 0, '*' })
        || StartsWith(data, { 'I', 'I', '+', 0 }) || StartsWith(data, { 'M', 'M', 0, '+' }))
        return ImageFormat::Tiff;
    if (StartsWith(data, { 'B', 'M' }))
        return ImageFormat::Bmp;
    if (StartsWith(data, { 0, 0, 1, 0 }))
        return ImageFormat::Ico;
    return ImageFormat::Unknown;
}

std::string_view ImageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Gif:
        return "GIF";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Ico:
        return "ICO";
    case ImageFormat::Unknown:
        break;
    }
    // Returns an empty view for Unknown and for any value outside the enum.
    return {};
}

std::optional<ImageSize> ReadImageSize(std::span<const uint8_t> data)
{
    switch (DetectImageFormat(data)) {
    case ImageFormat::Png:
        return detail::PngReadSize(data);
    case ImageFormat::Jpeg:
        return detail::JpegReadSize(data);
    case ImageFormat::Gif:
        return detail::GifReadSize(data);
    case ImageFormat::Tiff:
        // As over the file's pieces: what its first directory shows refuses the file before
        // libtiff opens it.
        return detail::TiffReadSize(PartialFile { data, {}, data.size() });
    case ImageFormat::Bmp:
        return detail::BmpReadSize(data);
    case ImageFormat::Ico:
        return detail::IcoReadSize(data);
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

bool IsAcceptedImageSize(ImageSize size)
{
    // Each side is checked for being positive before the cast, because a negative int32 would
    // become a huge uint64.
    return size.width > 0 && size.height > 0
        && detail::IsAcceptedSize(uint64_t(size.width), uint64_t(size.height));
}

std::optional<SideLimit> FindSideBeyondLibrary(std::span<const uint8_t> start, ImageSize size)
{
    switch (DetectImageFormat(start)) {
    case ImageFormat::Jpeg:
        // Width is checked first, so a picture too large on both sides is reported by its width.
        if (size.width > kMaxJpegSide)
            return SideLimit { SideLimit::Side::Width, kMaxJpegSide, ImageFormat::Jpeg };
        if (size.height > kMaxJpegSide)
            return SideLimit { SideLimit::Side::Height, kMaxJpegSide, ImageFormat::Jpeg };
        break;
    case ImageFormat::Png:
        if (const std::optional<detail::PngHeader> header
            = detail::PngReadHeader(start, detail::SizeCheck::Declared)) {
            const uint32_t widest = detail::PngWidthLimit(header->bitDepth);
            // The size.width > 0 test keeps a negative width from becoming a huge uint32. A header
            // that does not read gives no limit.
            if (size.width > 0 && uint32_t(size.width) > widest)
                return SideLimit { SideLimit::Side::Width, int32_t(widest), ImageFormat::Png,
                    header->bitDepth > 8 ? 16 : 8 };
        }
        break;
    default:
        break;
    }
    return std::nullopt;
}

std::optional<SideLimit> FindSideBeyondStoredForm(ImageSize size)
{
    // A picture that wide is kept as PNG, of 8 bits a sample.
    const uint32_t widest = detail::PngWidthLimit(8);
    // Only the width is limited, because the PNG limit here depends on row length and not on the
    // number of rows.
    if (size.width > 0 && uint32_t(size.width) > widest)
        return SideLimit { SideLimit::Side::Width, int32_t(widest) };
    return std::nullopt;
}

DeclaredImage ReadDeclaredImage(std::span<const uint8_t> start, uint64_t fileBytes)
{
    return ReadDeclaredImage(PartialFile { start, {}, fileBytes });
}

DeclaredImage ReadDeclaredImage(const PartialFile& file)
{
    const Bytes start = file.start;
    // Raised to at least the bytes given, so an understated file size never cuts the requested
    // range short of data already held.
    const uint64_t fileBytes = std::max<uint64_t>(file.fileBytes, start.size());
    DeclaredImage declared;
    switch (DetectImageFormat(start)) {
    case ImageFormat::Png:
        declared = detail::PngReadDeclared(start);
        break;
    case ImageFormat::Jpeg:
        declared = detail::JpegReadDeclared(start);
        break;
    case ImageFormat::Gif:
        declared = detail::GifReadDeclared(start);
        break;
    // Read where their headers lie.
    case ImageFormat::Tiff:
        // TIFF and ICO return their own missing list straight away, built from the pieces; every
        // other format falls through to the single continuing range below.
        return detail::TiffReadDeclared(PartialFile { start, file.pieces, fileBytes });
    case ImageFormat::Ico:
        return detail::IcoReadDeclared(PartialFile { start, file.pieces, fileBytes });
    case ImageFormat::Bmp:
        declared = detail::BmpReadDeclared(start);
        break;
    case ImageFormat::Unknown:
        // Too few bytes yet to tell the format by: a file that has more may still tell.
        declared = DeclaredImage { std::nullopt, std::min<uint64_t>(fileBytes, kMagicBytes), {} };
        break;
    }
    // The headers of the other formats run on from the file's start.
    const uint64_t reach = std::min(declared.headerBytes, fileBytes);
    if (reach > start.size())
        declared.missing = { FileRange { start.size(), reach - start.size() } };
    return declared;
}

std::optional<ImageSize> ReadImageSize(const PartialFile& file)
{
    // Only TIFF and ICO read the pieces; every other format reads its size from the first bytes
    // alone.
    switch (DetectImageFormat(file.start)) {
    case ImageFormat::Tiff:
        return detail::TiffReadSize(file);
    case ImageFormat::Ico:
        return detail::IcoReadSize(file);
    default:
        return ReadImageSize(file.start);
    }
}

std::optional<ImageSize> ReadDeclaredImageSize(std::span<const uint8_t> data)
{
    // The data's own length is passed as the file size, so the answer is the whole file's.
    return ReadDeclaredImage(data, data.size()).size;
}

bool DecodeImage(std::span<const uint8_t> data, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    switch (DetectImageFormat(data)) {
    case ImageFormat::Png:
        return detail::PngDecode(data, target, cancel);
    case ImageFormat::Jpeg:
        // std::nullopt in place of the output size that DecodeThumbnail and DecodeReduced pass
        // decodes at full size.
        return detail::JpegDecode(data, std::nullopt, target, cancel);
    case ImageFormat::Gif:
        return detail::GifDecode(data, target, cancel);
    case ImageFormat::Tiff:
        return detail::TiffDecode(data, target, cancel);
    case ImageFormat::Bmp:
        return detail::BmpDecode(data, target, cancel);
    case ImageFormat::Ico:
        return detail::IcoDecode(data, target, cancel);
    case ImageFormat::Unknown:
        break;
    }
    // Unknown data fails without ever calling the target.
    return false;
}

std::optional<Image> DecodeImage(std::span<const uint8_t> data, const std::atomic<bool>* cancel)
{
    return DecodeToImage(
        [data, cancel](const PixelTarget& target) { return DecodeImage(data, target, cancel); });
}

bool DecodeThumbnail(
    std::span<const uint8_t> data, ImageSize minimum, EmbeddedThumbnail embedded, const PixelTarget& target)
{
    if (DetectImageFormat(data) != ImageFormat::Jpeg)
        return DecodeImage(data, target);
    const std::optional<ImageSize> full = detail::JpegReadSize(data);
    if (!full)
        return false;
    // Clamps the minimum to the picture. Example: a minimum of 256x256 on a 200x1000 picture gives
    // 200x256.
    const ImageSize needed { std::min(minimum.width, full->width), std::min(minimum.height, full->height) };
    if (embedded == EmbeddedThumbnail::Use) {
        const std::optional<Bytes> stored = FindExifThumbnail(data);
        const std::optional<ImageSize> size = stored ? detail::JpegReadSize(*stored) : std::nullopt;
        // A thumbnail smaller than needed would be enlarged, and one of another shape (letter-
        // boxed, or left over from before an edit) would show the wrong picture.
        if (size && size->width >= needed.width && size->height >= needed.height
            && HasAspectOf(*size, *full)) {
            // A damaged thumbnail that failed before asking for memory leaves the picture.
            bool asked = false;
            if (detail::JpegDecode(*stored, needed, Watching(target, asked), nullptr))
                return true;
            if (asked)
                return false;
        }
    }
    // Reached when thumbnails are ignored, when the stored thumbnail is missing, too small or of
    // another shape, or when it failed before asking for memory.
    return detail::JpegDecode(data, needed, target, nullptr);
}

std::optional<Image> DecodeThumbnail(
    std::span<const uint8_t> data, ImageSize minimum, EmbeddedThumbnail embedded)
{
    return DecodeToImage(
        [&](const PixelTarget& target) { return DecodeThumbnail(data, minimum, embedded, target); });
}

bool DecodeReduced(
    std::span<const uint8_t> data, ImageSize size, const PixelTarget& target, const std::atomic<bool>* cancel)
{
    // A JPEG picture's headers may follow hundreds of megabytes of segments: read asking.
    const std::optional<ImageSize> full = DetectImageFormat(data) == ImageFormat::Jpeg
        ? detail::JpegReadSize(data, cancel)
        : ReadImageSize(data);
    if (!full)
        return false;
    // A size that is empty, larger than the picture in either direction, or equal to it decodes at
    // full size, so the target is asked for the full size. Example: 5000x100 on a 4000x3000
    // picture.
    if (size.width < 1 || size.height < 1 || size.width > full->width || size.height > full->height
        || size == *full)
        return DecodeImage(data, target, cancel);
    const ImageFormat format = DetectImageFormat(data);
    if (format == ImageFormat::Jpeg)
        return detail::JpegDecodeReduced(data, size, target, cancel);
    if (format == ImageFormat::Png) {
        const std::optional<detail::PngHeader> header = detail::PngReadHeader(data);
        // An interlaced PNG falls through to the whole decode below.
        if (header && !header->interlaced)
            return detail::PngDecodeReduced(data, size, target, cancel);
    }
    // The target is asked for the reduced memory before the lock is taken, so a refusing target
    // fails without waiting for its turn.
    uint32_t* pixels = detail::RequestPixels(target, size);
    if (!pixels)
        return false;
    // Work cancelled while it waited for its turn does not decode once it has it; the turn's
    // holder, cancelled with it, stops within a row.
    const std::lock_guard<std::mutex> lock(detail::WholeDecodeMutex());
    if (detail::Cancelled(cancel))
        return false;
    const std::optional<detail::WholePicture> whole = detail::DecodeWhole(data, cancel);
    if (!whole)
        return false;
    const ImageSize from = whole->size;
    // The decoded size is checked again, because the reducer needs the output to fit inside the
    // size that was actually decoded.
    if (size.width > from.width || size.height > from.height)
        return false;
    detail::RowReducer reducer(from, size, pixels);
    for (int32_t y = 0; y < from.height; ++y) {
        if (detail::Cancelled(cancel))
            return false;
        // Rows are from.width pixels apart; the offset is computed in size_t so large pictures do
        // not overflow int32.
        reducer.Push(whole->pixels.get() + size_t(y) * size_t(from.width));
    }
    return reducer.Done();
}

std::optional<Image> DecodeReduced(
    std::span<const uint8_t> data, ImageSize size, const std::atomic<bool>* cancel)
{
    return DecodeToImage(
        [&](const PixelTarget& target) { return DecodeReduced(data, size, target, cancel); });
}

std::optional<std::vector<uint8_t>> EncodeImage(ImageView image, ImageFormat format, EncoderOptions options)
{
    switch (format) {
    case ImageFormat::Png:
        // Only the JPEG encoder receives options.quality.
        return detail::PngEncode(image, nullptr);
    case ImageFormat::Jpeg:
        return detail::JpegEncode(image, options.quality, nullptr);
    case ImageFormat::Gif:
        return detail::GifEncode(image);
    case ImageFormat::Tiff:
        return detail::TiffEncode(image);
    case ImageFormat::Bmp:
        return detail::BmpEncode(image);
    case ImageFormat::Ico:
    // ICO and Unknown have no encoder and give nothing.
    case ImageFormat::Unknown:
        break;
    }
    return std::nullopt;
}

void RotateQuarterTurns(ImageView source, int32_t quarterTurns, uint32_t* target)
{
    // Missing pointers or an empty source leave the target untouched.
    if (!source.pixels || !target || source.width <= 0 || source.height <= 0)
        return;
    const size_t w = size_t(source.width);
    const size_t h = size_t(source.height);
    const uint32_t* from = source.pixels;
    // Folds any integer into 0 to 3: -1 and -5 both become 3, and 6 becomes 2.
    switch (((quarterTurns % 4) + 4) % 4) {
    case 0:
        std::copy(from, from + w * h, target);
        break;
    case 1: // the top row becomes the right column
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                target[x * h + (h - 1 - y)] = from[y * w + x];
        break;
    case 2:
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                target[(h - 1 - y) * w + (w - 1 - x)] = from[y * w + x];
        break;
    case 3: // the top row becomes the left column, read upwards
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                target[(w - 1 - x) * h + y] = from[y * w + x];
        break;
    }
}

} // namespace platform::raster
