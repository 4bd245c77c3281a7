#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Image decoding and encoding over bytes in memory. Pixels are premultiplied ARGB32 in
// top-down rows with a stride of width x 4 bytes: the layout of the system's bitmaps and of
// cairo's ARGB32 surfaces. Every call owns its codec objects and shares no state, so pictures
// may be decoded on worker threads. Bad input (wrong magic, truncated data, zero or absurd
// sizes) gives a clean failure, never a crash or an unbounded allocation: no file makes a
// decoder, or the library behind it, ask at once for more memory than the largest picture
// takes (kMaxImagePixels x 4 bytes; a TIFF decode, in the layout of its file's samples, up to
// 16-bit RGBA's 8 bytes a pixel), unless the file is that large itself.
namespace platform::raster {

enum class ImageFormat : uint8_t { Unknown, Png, Jpeg, Gif, Tiff, Bmp, Ico };

/// Largest picture (width x height) any decoder accepts: 64 Mi pixels (256 MB of pixels, a
/// square of 8192 x 8192). Every decoder compares the size its headers declare with it before
/// asking for memory; larger declared sizes fail without allocating.
inline constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

inline constexpr int32_t kDefaultJpegQuality = 75;

struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

/// A decoded picture that owns its pixels (width x height premultiplied ARGB32 values).
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

/// Pixels to encode, not owned: width x height premultiplied ARGB32 values, stride width.
struct ImageView {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    ImageView() = default;
    ImageView(const uint32_t* pixels, int32_t width, int32_t height)
        : pixels(pixels)
        , width(width)
        , height(height)
    { }
    ImageView(const Image& image)
        : pixels(image.pixels.data())
        , width(image.width)
        , height(image.height)
    { }
};

/// Where a decoder puts its pixels. Called at most once, after the headers have been checked
/// and before any pixel is written, with the size of the picture that follows; returns
/// memory for width x height pixels (stride width x 4), or nullptr to cancel the decode.
/// The decoder writes every pixel (it never blends with what the memory held); when it
/// fails after the call, the memory may hold part of the picture. Exceptions thrown by the
/// target propagate to the caller after the decoder has released its resources.
using PixelTarget = std::function<uint32_t*(ImageSize size)>;

/// The format of a picture by its first bytes; only the magic numbers are looked at (a TIFF
/// picture's classic header or its BigTIFF one).
[[nodiscard]] ImageFormat DetectImageFormat(std::span<const uint8_t> data);

/// The format's name as people know it: "PNG", "JPEG", "GIF", "TIFF", "BMP" or "ICO"; empty for
/// Unknown.
[[nodiscard]] std::string_view ImageFormatName(ImageFormat format);

/// The size a decode would produce, read from the headers only (for GIF the logical screen,
/// for ICO the entry a decode would pick). Nothing when the headers do not read or the size
/// is zero or above kMaxImagePixels.
[[nodiscard]] std::optional<ImageSize> ReadImageSize(std::span<const uint8_t> data);

/// True for a size the decoders accept: both sides above 0 and at most kMaxImagePixels in all.
[[nodiscard]] bool IsAcceptedImageSize(ImageSize size);

/// The longest side of a JPEG picture, read or written: libjpeg's own limit.
inline constexpr int32_t kMaxJpegSide = 65500;

/// A side of a picture longer than what reads or keeps it takes, for a refusal to name.
struct SideLimit {
    enum class Side : uint8_t { Width, Height };
    Side side = Side::Width;
    /// The most pixels the side may have.
    int32_t pixels = 0;
    /// The format whose library sets the limit; Unknown for a limit on pictures of any format.
    ImageFormat format = ImageFormat::Unknown;
    /// The bits a sample the limit is for, where it depends on them (a PNG picture's width);
    /// else 0.
    int32_t bitsPerSample = 0;
};

/// The side of an accepted size (IsAcceptedImageSize) that the library of the picture's format
/// does not read, told from `start`, the first bytes of the file whose headers declare `size`:
/// a JPEG picture's side beyond kMaxJpegSide, or a PNG picture's width beyond what libpng's two
/// rows of the file's layout take within the largest picture's memory (kMaxImagePixels x 4
/// bytes): 67108848 pixels of up to 8 bits a sample, 33554424 of 16. A PNG picture may have as
/// many rows as pixels. Nothing when the library reads both sides.
[[nodiscard]] std::optional<SideLimit> FindSideBeyondLibrary(std::span<const uint8_t> start, ImageSize size);

/// The side of a picture of `size` that its stored form (MakeStoredForm) cannot hold: a picture
/// with a side beyond kMaxJpegSide is kept as PNG, of 8 bits a sample, which libpng reads only
/// as wide as FindSideBeyondLibrary says. Nothing when the form holds both sides.
[[nodiscard]] std::optional<SideLimit> FindSideBeyondStoredForm(ImageSize size);

/// Bytes [offset, offset + bytes) of a file.
struct FileRange {
    uint64_t offset = 0;
    uint64_t bytes = 0;
    friend bool operator==(const FileRange&, const FileRange&) = default;
};

/// Bytes of a file read where they lie: the file's from `offset` on.
struct FilePiece {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
};

/// A picture file of `fileBytes` bytes known in part: its first bytes, and pieces read further
/// on where its headers lie (a TIFF picture's directory at the end of its file). Where they
/// overlap, they hold the same bytes.
struct PartialFile {
    std::span<const uint8_t> start;
    std::span<const FilePiece> pieces;
    uint64_t fileBytes = 0;
};

/// A picture's sides as its headers declare them, where one is beyond what ImageSize holds.
struct Oversize {
    uint64_t width = 0;
    uint64_t height = 0;
    friend bool operator==(const Oversize&, const Oversize&) = default;
};

/// What the headers of a picture file declare.
struct DeclaredImage {
    /// The size a decode would produce, as ReadImageSize reads it, also when it is above
    /// kMaxImagePixels, so that a picture refused for its size can be told from a damaged one
    /// and its size named: in every encoding the format's library reads (a TIFF picture's sides
    /// in any integer type libtiff takes, a JPEG frame header beyond the sides libjpeg takes);
    /// for an icon the entry a decode picks, or the largest when the decoders accept none.
    /// Nothing when the headers do not read, or lie beyond the bytes given (but a TIFF picture's
    /// directory tells its size while values it keeps elsewhere are still to be read, once its
    /// sides are, which are read before them).
    std::optional<ImageSize> size;
    /// How many bytes from the file's start its headers take, as far as the bytes given tell:
    /// more than were given while the headers go on beyond them (a JPEG picture's frame header
    /// after large application data, an icon's pictures, a TIFF picture's directory at the end
    /// of its file).
    uint64_t headerBytes = 0;
    /// What the headers need of the file that the bytes given do not hold, within the file, in
    /// its order: a range that starts where the file's first bytes end continues them (the
    /// headers of every format run on from the start, but for TIFF and ICO); a TIFF picture's
    /// directory and the values it keeps elsewhere (of each, what libtiff reads: of its lists of
    /// strips or tiles the picture's strips' or tiles' worth, none of a tag libtiff passes over),
    /// and the header of each picture an icon lists, are wanted where they lie. Empty once the
    /// bytes given hold the headers whole, or the file, or a TIFF picture's entries refuse it.
    std::vector<FileRange> missing;
    /// The sides the headers declare where one is beyond what ImageSize holds, and `size` is
    /// nothing: a TIFF picture's side of 2^31 to 2^32 - 1 pixels, which libtiff reads. Such a
    /// picture is too large for every decoder.
    std::optional<Oversize> oversize;
    /// The samples the headers declare where no decoder reads them, named for the person: a TIFF
    /// picture's "16-bit CMYK", "32-bit floating-point" or "32-bit integer" samples, say. Empty
    /// where the headers tell no such thing.
    std::string unreadSamples;
    /// The way the headers say the picture's data is compressed where no decoder reads it, named
    /// for the person: a TIFF picture's "number 12345" for a compression libtiff knows no codec
    /// of. Empty where the headers tell no such thing.
    std::string unreadCompression;
    /// The damage the headers show, for which the picture's library refuses the file or would
    /// read more than any picture needs, named for the person: a TIFF picture's "its directory
    /// does not say where its strips lie", "its JPEGTables take 900 MB, where a picture's take
    /// at most 1 MB". Told from the headers' entries before the values they name are read;
    /// empty where they show no damage.
    std::string damage;
};

/// What the headers of a picture file declare, read from `start`, its first bytes, of
/// `fileBytes` in all. While headerBytes is above start's size (and within the file), the
/// headers go on: read the file on to there and ask again. Once `start` reaches headerBytes or
/// the file's end, the answer is the whole file's, and ReadImageSize over `start` reads as
/// over the whole file. Headers that reach past the file's end are damaged, whatever they
/// declare; what the libraries pass over is passed over (a TIFF value kept past the file's end,
/// an icon's picture placed there). A PNG, BMP or GIF picture and a JPEG picture without large
/// metadata tell their size from their first kilobytes.
[[nodiscard]] DeclaredImage ReadDeclaredImage(std::span<const uint8_t> start, uint64_t fileBytes);

/// As above, over a file known in part: while `missing` names ranges, read them (on from the
/// start, or as pieces where they lie) and ask again. Once it names none, the answer is the
/// whole file's, and ReadImageSize over the same pieces reads as over the whole file. A TIFF
/// picture is read where its headers lie: its directory at the end of a file of any size is
/// reached reading a few kilobytes beyond the first bytes, and a side it keeps elsewhere is
/// asked for alone, so that a size too large is known before any other value is read; so is
/// an icon, whose pictures may lie anywhere in its file.
[[nodiscard]] DeclaredImage ReadDeclaredImage(const PartialFile& file);

/// ReadImageSize over a file known in part, whose pieces hold its headers (ReadDeclaredImage
/// names nothing missing): as over the whole file.
[[nodiscard]] std::optional<ImageSize> ReadImageSize(const PartialFile& file);

/// The size a whole picture file's headers declare (ReadDeclaredImage over all of it).
[[nodiscard]] std::optional<ImageSize> ReadDeclaredImageSize(std::span<const uint8_t> data);

/// Decodes the first frame of a PNG, JPEG, GIF, TIFF, BMP or ICO picture into the memory
/// `target` provides. False on any failure, including a cancelling target. A decode given
/// `cancel` asks it between rows (JPEG scanlines and the scans of a progressive JPEG, the rows
/// of PNG, GIF and BMP pictures) or between pieces of data (TIFF strips, each 64 KB of a PNG
/// file), and fails at the first answer of true: it stops within a row or a
/// piece of its work however large the picture, and its memory may hold part of it.
[[nodiscard]] bool DecodeImage(
    std::span<const uint8_t> data, const PixelTarget& target, const std::atomic<bool>* cancel = nullptr);
[[nodiscard]] std::optional<Image> DecodeImage(
    std::span<const uint8_t> data, const std::atomic<bool>* cancel = nullptr);

enum class EmbeddedThumbnail : uint8_t { Ignore, Use };

/// Decodes a picture for a thumbnail that will be drawn at `minimum` (the caller scales the
/// result down to that size). The result keeps the picture's aspect and is at least
/// `minimum` in both directions, or the full picture when that is smaller; it is only as
/// large as a cheap decode allows: a JPEG decodes at 1/8 ... 8/8 of its size, and with
/// EmbeddedThumbnail::Use the picture's Exif thumbnail is taken when it has the picture's
/// aspect and covers `minimum`. Other formats decode at full size. False on any failure.
[[nodiscard]] bool DecodeThumbnail(
    std::span<const uint8_t> data, ImageSize minimum, EmbeddedThumbnail embedded, const PixelTarget& target);
[[nodiscard]] std::optional<Image> DecodeThumbnail(
    std::span<const uint8_t> data, ImageSize minimum, EmbeddedThumbnail embedded);

/// Decodes a picture reduced to `size`, which the caller fits inside the picture's own size
/// (a larger size in either direction decodes the picture at full size). Every output pixel
/// is the mean of the part of the picture it stands for. Memory stays near the reduced size
/// however large the picture: a JPEG picture decodes at the smallest M/8 scale that covers
/// `size` and a PNG picture that is not interlaced row by row, each reduced as its rows
/// arrive. Other pictures decode at full size first, one at a time in the whole process,
/// so callers decoding several pictures at once hold at most one at its full size. `cancel`
/// stops the decode as it stops DecodeImage, also while it waits for its turn to decode whole.
[[nodiscard]] bool DecodeReduced(std::span<const uint8_t> data, ImageSize size, const PixelTarget& target,
    const std::atomic<bool>* cancel = nullptr);
[[nodiscard]] std::optional<Image> DecodeReduced(
    std::span<const uint8_t> data, ImageSize size, const std::atomic<bool>* cancel = nullptr);

/// The JPEG thumbnail stored in a JPEG picture's Exif block (IFD1), as a view into `jpeg`;
/// nothing when the picture has none.
[[nodiscard]] std::optional<std::span<const uint8_t>> FindExifThumbnail(std::span<const uint8_t> jpeg);

struct EncoderOptions {
    /// JPEG quality, 0 to 100 (values outside are clamped); the other encoders ignore it.
    int32_t quality = kDefaultJpegQuality;
};

/// Encodes premultiplied pixels as a complete file image. PNG and TIFF (LZW, associated
/// alpha) keep the alpha channel; JPEG and BMP (24-bit) store the unpremultiplied colours and
/// drop alpha; GIF quantises to at most 255 colours plus a transparent index for pixels whose
/// alpha is below 128. ICO and Unknown have no encoder. Nothing on failure (an empty or
/// oversized picture, a format without encoder, a library error). Memory running out raises
/// std::bad_alloc on the calling thread, also when it ran out on a helper thread of the PNG
/// encoder, and only once every thread the encoder started has ended.
[[nodiscard]] std::optional<std::vector<uint8_t>> EncodeImage(
    ImageView image, ImageFormat format, EncoderOptions options = {});

/// The form in which a picture is kept where its pixels must come back as they were shown:
/// PNG when any pixel is translucent or a side is longer than JPEG holds (kMaxJpegSide), else
/// JPEG at quality 100.
struct StoredForm {
    /// The picture's own bytes are that form already (a PNG picture with translucent pixels or
    /// a side beyond kMaxJpegSide, a JPEG picture quantised as quality 100 quantises): `bytes`
    /// are they.
    bool ownBytes = false;
    ImageFormat format = ImageFormat::Unknown;
    std::vector<uint8_t> bytes;
};

/// The stored form of the picture `data` holds, which it takes over: its memory goes as soon as
/// the picture is read, or becomes the form's own. A JPEG picture and a PNG picture that is not
/// interlaced are decoded row by row while the JPEG form is written on another thread, so
/// neither is ever whole in memory; other pictures decode whole first, one at a time in the
/// process, as DecodeReduced decodes them. Nothing when the picture does not decode (every row
/// of a PNG picture is decoded, also of one kept as its own bytes: damaged rows may look
/// translucent), when its headers declare a side the form cannot hold (FindSideBeyondStoredForm;
/// nothing of it is decoded) or `cancel` turns true (asked as DecodeImage asks it, and between the rows and
/// pieces the encoders write). A JPEG picture at quality 100 is known from its headers alone
/// and kept as its own bytes unread: decoding it for what it shows checks the rest.
[[nodiscard]] std::optional<StoredForm> MakeStoredForm(
    std::vector<uint8_t> data, const std::atomic<bool>* cancel = nullptr);

/// Called by decodes and encodes given a cancel flag each time they ask it, on the thread that
/// asks, before the flag is read.
using CancelPollHook = void (*)(const std::atomic<bool>* cancel);

/// Installs a hook that cancellable work calls each time it asks its flag and returns the one
/// it replaces; for tests only, which count the questions and raise the flag from it to see
/// where the work stops. Null (the program's setting) calls nothing.
CancelPollHook SetCancelPollHook(CancelPollHook hook);

/// Called by the PNG encoder on the thread about to compress a strip of rows: `onCaller` on
/// the thread that called EncodeImage, not on a helper thread.
using PngStripHook = void (*)(bool onCaller);

/// Installs a hook the PNG encoder calls before each strip and returns the one it replaces;
/// for tests only, which throw std::bad_alloc from it to see an encode fail there as memory
/// running out would. Null (the program's setting) calls nothing.
PngStripHook SetPngStripHook(PngStripHook hook);

/// Turns `source` clockwise by `quarterTurns` x 90 degrees (any integer; negative turns
/// counter-clockwise) into `target`, which holds width x height pixels of the turned picture
/// (width and height swapped for odd turns) and must not overlap `source`.
void RotateQuarterTurns(ImageView source, int32_t quarterTurns, uint32_t* target);

} // namespace platform::raster
