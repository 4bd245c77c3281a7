#pragma once

// Private to platform/raster/codecs: the per-format entry points behind ImageCodecs.h and the
// small helpers they share. Includes no library header.

#include "platform/raster/codecs/ImageCodecs.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

// libtiff's handle, named without its header.
struct tiff;

namespace platform::raster::detail {

static_assert(std::endian::native == std::endian::little,
    "pixel words are shared with byte-order formats (BGRA bytes = ARGB words)");

using Bytes = std::span<const uint8_t>;
using EncodedBytes = std::optional<std::vector<uint8_t>>;

/// True when width x height is a picture the decoders accept: both above 0, both within
/// int32_t, and the product within kMaxImagePixels.
[[nodiscard]] constexpr bool IsAcceptedSize(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX
        && width <= kMaxImagePixels / height;
}

/// True when work given `cancel` is to stop: asked between rows and pieces of data, after the
/// tests' hook (SetCancelPollHook). False without a flag.
[[nodiscard]] bool Cancelled(const std::atomic<bool>* cancel);

/// Asks the target for memory; nullptr when it refuses.
[[nodiscard]] inline uint32_t* RequestPixels(const PixelTarget& target, ImageSize size)
{
    return target ? target(size) : nullptr;
}

[[nodiscard]] inline size_t PixelCount(ImageSize size)
{
    return size_t(size.width) * size_t(size.height);
}

/// Whether a header's size is held to what the decoders accept (IsAcceptedSize) or read as
/// declared (both sides above 0 and within int32_t).
enum class SizeCheck : uint8_t { Accepted, Declared };

[[nodiscard]] constexpr bool PassesSizeCheck(uint64_t width, uint64_t height, SizeCheck check)
{
    if (check == SizeCheck::Accepted)
        return IsAcceptedSize(width, height);
    return width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX;
}

/// True when an encoder can take the view: pixels present and an accepted size.
[[nodiscard]] inline bool IsEncodable(ImageView image)
{
    return image.pixels && image.width > 0 && image.height > 0
        && IsAcceptedSize(uint64_t(image.width), uint64_t(image.height));
}

// Little- and big-endian reads at an offset; callers check the bounds first.
[[nodiscard]] inline uint16_t Le16(Bytes b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}
[[nodiscard]] inline uint32_t Le32(Bytes b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16)
        | (uint32_t(b[at + 3]) << 24);
}
[[nodiscard]] inline uint16_t Be16(Bytes b, size_t at)
{
    return uint16_t((b[at] << 8) | b[at + 1]);
}
[[nodiscard]] inline uint32_t Be32(Bytes b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8)
        | uint32_t(b[at + 3]);
}

/// True when [offset, offset + length) lies inside a block of `size` bytes, without overflow.
[[nodiscard]] constexpr bool InRange(uint64_t offset, uint64_t length, uint64_t size)
{
    return offset <= size && length <= size - offset;
}

// PNG (libpng).
[[nodiscard]] std::optional<ImageSize> PngReadSize(Bytes data);
/// The size the header declares and the chunks up to the first of the image data.
[[nodiscard]] DeclaredImage PngReadDeclared(Bytes data);
[[nodiscard]] bool PngDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel);
/// Stops between strips once `cancel` turns true.
[[nodiscard]] EncodedBytes PngEncode(ImageView image, const std::atomic<bool>* cancel);
/// A picture that is not interlaced, decoded row by row and reduced to `size` (no larger than
/// the picture) as the rows arrive; false for an interlaced one, which is whole only after
/// its last pass.
[[nodiscard]] bool PngDecodeReduced(
    Bytes data, ImageSize size, const PixelTarget& target, const std::atomic<bool>* cancel);

// JPEG (libjpeg-turbo). A `minimum` asks for the smallest M/8 scale (M = 1 ... 8) whose
// output still covers it; without one the picture decodes at full size. Every read given a
// cancel flag asks it before each 64 KB of the file libjpeg reads, and a decode also as it
// walks the file's markers to count its scans before it decodes any (more than 256 are
// refused), and between rows.
/// The size the headers declare; a read of the headers given `cancel` stops once it is raised.
[[nodiscard]] std::optional<ImageSize> JpegReadSize(Bytes data, const std::atomic<bool>* cancel = nullptr);
/// The size the frame header declares and the segments up to the first scan's header.
[[nodiscard]] DeclaredImage JpegReadDeclared(Bytes data);
[[nodiscard]] bool JpegDecode(
    Bytes data, std::optional<ImageSize> minimum, const PixelTarget& target, const std::atomic<bool>* cancel);
/// Stops between rows once `cancel` turns true.
[[nodiscard]] EncodedBytes JpegEncode(ImageView image, int32_t quality, const std::atomic<bool>* cancel);
/// Decoded at the smallest scale that covers `size` and reduced to it as the rows arrive.
[[nodiscard]] bool JpegDecodeReduced(
    Bytes data, ImageSize size, const PixelTarget& target, const std::atomic<bool>* cancel);

/// The rows of a picture from top to bottom, premultiplied, decoded one at a time: the
/// picture is never whole in memory.
class RowSource {
public:
    virtual ~RowSource() = default;
    [[nodiscard]] virtual ImageSize Size() const = 0;
    /// Writes the next row (Size().width pixels); false once the picture is damaged or ends.
    [[nodiscard]] virtual bool Next(uint32_t* row) = 0;
};

/// True when every quantisation table of the JPEG picture's headers steps by 1, as quality
/// 100 quantises: decoding and encoding it again at quality 100 would only lose. False too
/// once `cancel` is found raised.
[[nodiscard]] bool JpegAtFullQuality(Bytes data, const std::atomic<bool>* cancel = nullptr);
/// A JPEG picture at full size row by row; null when its headers do not read. A progressive
/// picture reads all its scans before its first row, asking `cancel` as it goes.
[[nodiscard]] std::unique_ptr<RowSource> JpegRows(Bytes data, const std::atomic<bool>* cancel);
/// A PNG picture that is not interlaced row by row; null for an interlaced one or headers that
/// do not read. A row fails once `cancel` turns true, asked after each 64 KB of the file.
[[nodiscard]] std::unique_ptr<RowSource> PngRows(Bytes data, const std::atomic<bool>* cancel);

/// A JPEG file written row by row from premultiplied rows (their colours unpremultiplied,
/// alpha dropped), as JpegEncode writes it whole.
class JpegRowEncoder {
public:
    JpegRowEncoder(ImageSize size, int32_t quality);
    ~JpegRowEncoder();
    JpegRowEncoder(const JpegRowEncoder&) = delete;
    JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;

    /// The next of the size's rows; false once anything failed.
    bool Write(const uint32_t* row);
    /// The file, once every row was written, joined from its blocks asking `cancel` between
    /// them; nothing after a failure or once cancelled.
    [[nodiscard]] EncodedBytes Finish(const std::atomic<bool>* cancel = nullptr);

private:
    struct State;
    ImageSize m_size;
    int32_t m_written = 0;
    std::unique_ptr<State> m_state;
};

/// A picture decoded whole into memory that is not cleared first: the decoders write every
/// pixel, and clearing the largest picture's quarter of a gigabyte in one go would keep
/// cancelled work from its next question for most of a second.
struct WholePicture {
    ImageSize size;
    std::unique_ptr<uint32_t[]> pixels;

    [[nodiscard]] ImageView View() const { return { pixels.get(), size.width, size.height }; }
};
/// DecodeImage into a WholePicture; nothing when it fails or is cancelled.
[[nodiscard]] std::optional<WholePicture> DecodeWhole(Bytes data, const std::atomic<bool>* cancel);

/// Held while a picture of a format that decodes only whole lies in memory at its full size:
/// one at a time in the process, so callers decoding several pictures at once hold at most one.
[[nodiscard]] std::mutex& WholeDecodeMutex();

// GIF (giflib): the first frame on its logical screen.
[[nodiscard]] std::optional<ImageSize> GifReadSize(Bytes data);
/// The records up to the first frame's descriptor and colour table.
[[nodiscard]] DeclaredImage GifReadDeclared(Bytes data);
[[nodiscard]] bool GifDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel);
[[nodiscard]] EncodedBytes GifEncode(ImageView image);

// TIFF (libtiff): the first directory.
[[nodiscard]] std::optional<ImageSize> TiffReadSize(Bytes data);
/// The size a decode of the picture libtiff opened as `tif` produces; nothing when the decoder
/// does not take it.
[[nodiscard]] std::optional<ImageSize> TiffDecodableSize(tiff* tif);
/// Where libtiff's seek of a file in memory of `size` bytes lands from `position`: `offset`
/// from the start, from `position` or from the end, as `whence` (SEEK_SET, SEEK_CUR or SEEK_END)
/// says. Offsets arrive unsigned, a negative relative seek wrapped around; nothing for another
/// `whence`, or a place beyond 1 TB, which no picture file reaches.
[[nodiscard]] std::optional<uint64_t> TiffSeek(uint64_t position, uint64_t size, uint64_t offset, int whence);
/// The header, the first directory and the values it keeps elsewhere, walked where they lie
/// (TiffHeaders.cpp).
[[nodiscard]] DeclaredImage TiffReadDeclared(const PartialFile& file);
/// The samples of a TIFF picture of `bits` bits a sample, of the sample format and photometric
/// interpretation its headers name, where libtiff's RGBA reader does not convert them: "16-bit
/// CMYK", "32-bit floating-point", "32-bit integer"; empty where it may.
[[nodiscard]] std::string TiffUnreadSamples(uint64_t bits, uint64_t format, uint64_t photometric);
/// TiffReadSize over a file known in part, whose pieces hold what libtiff reads as it opens it.
[[nodiscard]] std::optional<ImageSize> TiffReadSize(const PartialFile& file);
/// The ways a TIFF decode may read one file, which give the same picture: through the file's
/// own first directory (libtiff maps the file) or through a directory of our own (only the tags
/// the program reads, the file read through client procedures); a picture in one column of
/// tiles as its tiles or as the strips they make. The decode chooses each where it is Chosen;
/// tests and the differential fuzz target force them (a column of tiles is read as strips only
/// where its strips read what the tiles would).
struct TiffRoute {
    enum class Directory : uint8_t { Chosen, Files, Own };
    enum class Tiles : uint8_t { Chosen, AsTiles, AsStrips };
    Directory directory = Directory::Chosen;
    Tiles tiles = Tiles::Chosen;
};
[[nodiscard]] bool TiffDecode(
    Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel, TiffRoute route = {});
[[nodiscard]] EncodedBytes TiffEncode(ImageView image);

// BMP files and the device-independent bitmaps inside them and inside icons.
[[nodiscard]] std::optional<ImageSize> BmpReadSize(Bytes data);
/// The file header and the bitmap's info header with its channel masks.
[[nodiscard]] DeclaredImage BmpReadDeclared(Bytes data);
[[nodiscard]] bool BmpDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel);
[[nodiscard]] EncodedBytes BmpEncode(ImageView image);

/// How an icon's bitmap differs from a BMP file's: doubled height and a 1-bit AND mask after
/// the colour rows.
enum class DibKind : uint8_t { File, Icon };

struct DibSummary {
    ImageSize size;
    int32_t bitCount = 0;
};

/// `dib` starts with the bitmap's info header (no file header); `pixelOffset` is where the
/// colour rows start, relative to `dib`, or 0 for "right after the header and palette".
[[nodiscard]] std::optional<DibSummary> DibReadSummary(
    Bytes dib, DibKind kind, SizeCheck check = SizeCheck::Accepted);
/// How many bytes of `dib` its info header takes with its channel masks, as far as the bytes
/// given tell (more than given when they end inside it).
[[nodiscard]] uint64_t DibHeaderBytes(Bytes dib);
[[nodiscard]] bool DibDecode(
    Bytes dib, size_t pixelOffset, DibKind kind, const PixelTarget& target, const std::atomic<bool>* cancel);

// ICO: the largest, then deepest entry.
[[nodiscard]] std::optional<ImageSize> IcoReadSize(Bytes data);
/// The directory, on from the file's start, and the header of every picture it lists, where the
/// picture lies; those placed beyond the file's end are passed over, as a decode passes them over.
[[nodiscard]] DeclaredImage IcoReadDeclared(const PartialFile& file);
/// IcoReadSize over a file known in part, whose pieces hold the headers IcoReadDeclared reads.
[[nodiscard]] std::optional<ImageSize> IcoReadSize(const PartialFile& file);
[[nodiscard]] bool IcoDecode(Bytes data, const PixelTarget& target, const std::atomic<bool>* cancel);

/// Width, height and bits per pixel from a PNG's IHDR, without libpng.
struct PngHeader {
    ImageSize size;
    int32_t bitsPerPixel = 0;
    bool interlaced = false;
    int32_t bitDepth = 0; // bits a sample
};
[[nodiscard]] std::optional<PngHeader> PngReadHeader(Bytes data, SizeCheck check = SizeCheck::Accepted);
/// The widest PNG picture of `bitDepth` bits a sample libpng is let read: the two rows it keeps
/// take at most the largest picture's memory (kMaxImagePixels x 4 bytes) at once.
[[nodiscard]] uint32_t PngWidthLimit(int32_t bitDepth);
/// The bytes a PNG file's signature and header chunk take.
inline constexpr size_t kPngHeaderBytes = 8 + 8 + 13;

} // namespace platform::raster::detail
