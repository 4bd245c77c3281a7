#pragma once

#include "graphics/TwzFilter.h"
#include "platform/raster/codecs/ImageCodecs.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/// The image codec of the 2D library, over the raster layer's decoders and encoders. Reads
/// PNG, JPEG, GIF, TIFF, BMP and ICO, recognised by their bytes, not by the file's name;
/// writes PNG, JPEG, GIF, TIFF and BMP. Every operation works on its own buffers, so
/// instances may run on picture-loading threads, each with bitmaps of its own.
///
/// A picture that does not decode gives false and leaves the bitmap exactly as it was; a
/// file that cannot be opened raises rtl::FileOpenError. A picture that decodes replaces
/// the bitmap's pixels (it is never blended over them) and marks the bitmap for update.
class TwzFilterGdiPlus final : public TwzFilter {
    RTL_CLASS(TwzFilterGdiPlus, TwzFilter)
public:
    TwzFilterGdiPlus() = default;

    /// "*.bmp;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.gif;*.ico"
    [[nodiscard]] static std::string GetFileTypes();
    /// The picture's pixel size from its headers (read as ReadPictureStart reads them, the
    /// rest of the file not at all); (0, 0) when the file holds no readable picture.
    [[nodiscard]] static TwzPoint GetImageSize(const std::string& fileName);
    /// The size LoadThumbnailFromStream decodes a picture of `size` at to fit fitWidth x
    /// fitHeight: its own when it fits, else reduced keeping its shape, each side rounded and
    /// at least 1; nothing for a room that is no number.
    [[nodiscard]] static std::optional<platform::raster::ImageSize> ReducedSize(
        platform::raster::ImageSize size, float fitWidth, float fitHeight);

    /// Whole multiples of 90 degrees turn losslessly (negative ones turn the other way);
    /// other angles draw the picture turned into a bitmap that holds it whole, the corners
    /// transparent.
    bool LoadFromFile(const std::string& fileName, float rotate, TwzBitmap& bitmap) override;
    /// Never enlarges. With `useEmbedded` a preview stored in the file is taken when it has
    /// the picture's shape and is large enough; otherwise the picture itself is scaled.
    bool LoadThumbnailFromFile(const std::string& fileName, float fitWidth, float fitHeight, bool useEmbedded,
        TwzBitmap& bitmap) override;
    /// The format by the extension (".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".gif",
    /// any case). The file is replaced only once the new content is complete. Raises
    /// rtl::WriteError naming the file for another extension and for a bitmap without
    /// pixels, rtl::ConvertError for a "quality" value that is not an integer,
    /// rtl::FileOpenError or rtl::WriteError when the file cannot be written and
    /// rtl::WriteError when the picture cannot be encoded.
    void SaveToFile(const std::string& fileName, TwzBitmap& bitmap, const std::string& params) override;
    /// Reads the stream from its position to its end.
    bool LoadFromStream(rtl::TStream& stream, TwzBitmap& bitmap) override;
    /// As LoadThumbnailFromFile without a stored preview, reduced while it decodes (each pixel
    /// the mean of what it stands for): a JPEG image at the smallest of its reduced scales
    /// that covers the fitted size, a PNG image row by row, so memory stays near the fitted
    /// size. Safe on worker threads, each with its own filter and bitmap.
    bool LoadThumbnailFromStream(
        rtl::TStream& stream, float fitWidth, float fitHeight, TwzBitmap& bitmap) override;
    [[nodiscard]] TwzPoint GetStreamImageSize(rtl::TStream& stream) override;
    /// As SaveToFile, the format named without the dot ("jpg", "png", ...); a name outside
    /// the table writes PNG.
    void SaveToStream(rtl::TStream& stream, TwzBitmap& bitmap, const std::string& format,
        const std::string& params) override;
};

/// A picture file is read a piece of this size at a time, asking between pieces whether the
/// work goes on; the first piece holds the headers of nearly every picture.
inline constexpr size_t kPictureStartPieceBytes = size_t(1) << 20;

/// The start of a picture file and what its headers declare: its first piece (the whole of a
/// smaller file), and what its headers need further, unless they already refuse the file: read
/// on from there where they run on (a JPEG picture's frame header after large metadata, an
/// icon's pictures), read where they lie elsewhere (a TIFF picture's directory at the end of its
/// file, and the values it keeps beside it). Nothing of a file larger than kMaxPictureFileBytes
/// is read.
struct TwzPictureStart {
    uint64_t fileBytes = 0; // the file's size as the read began
    std::vector<uint8_t> bytes; // its first bytes
    std::vector<platform::raster::FilePiece> pieces; // read further on, where its headers lie
    platform::raster::DeclaredImage declared; // what they declare

    /// Larger than any picture file the program reads: none of it was read.
    [[nodiscard]] bool FileTooLarge() const { return fileBytes > kMaxPictureFileBytes; }
    /// The headers reach past the file's end: the file is damaged, whatever size they declare.
    [[nodiscard]] bool HeadersPastTheEnd() const { return declared.headerBytes > fileBytes; }
    /// The file is refused from its start: too large a file, headers that declare more pixels
    /// than the codec takes (or sides beyond what a size holds), a side longer than the format's library
    /// reads (FindSideBeyondLibrary), samples or a compression no decoder reads, damage the headers
    /// show, or no picture it reads at all, or that reach past the file's end.
    [[nodiscard]] bool Refused() const;
    /// What of the file was read, for the raster layer's size queries.
    [[nodiscard]] platform::raster::PartialFile Known() const { return { bytes, pieces, fileBytes }; }
};

/// Reads the start of the picture file `file`, a piece at a time: its first piece (of
/// `firstPieceBytes`; a smaller one reads a small file in pieces, as a large file is read), then
/// what its headers need further, as long as they do: on from the start at least twice as far
/// each time, so that headers of any length are walked a few times only, and where they lie
/// elsewhere, so that a TIFF picture whose directory ends a file of any size, or an icon whose
/// pictures lie anywhere in it, is sized and refused after a few kilobytes more. `stop` is asked
/// before each piece read or moved and each walk of the headers read so far, and ends the read
/// early; so does the file's end coming before its size. The memory taken is what the start
/// holds, until it would hold more than a quarter of the file: then the whole file's is taken at
/// once, which ReadPictureRest reads on into.
[[nodiscard]] TwzPictureStart ReadPictureStart(rtl::TStream& file, const std::function<bool()>& stop = {},
    size_t firstPieceBytes = kPictureStartPieceBytes);

/// How a read of a picture file's rest ended.
enum class TwzPictureRest : uint8_t {
    Read, // start.bytes hold the whole file
    Refused, // the start refuses its file: nothing was read
    Stopped, // `stop` ended it
    CutShort, // the file ended before the size it had as the read began
    /// The file changed between its start and its rest: the headers of what was read declare
    /// another picture than the start's did.
    Changed,
};

/// Reads the rest of the file `start` was read from, on from where its first bytes end, a piece
/// at a time asking `stop` before each (and before each piece of the first bytes moved into the
/// whole file's memory): then start.bytes holds the whole file, whose memory is taken once.
/// start.pieces go at once. The rest must agree with the start: where the start read headers
/// apart from its first bytes, the whole file's headers must declare what they declared.
[[nodiscard]] TwzPictureRest ReadPictureRest(
    rtl::TStream& file, TwzPictureStart& start, const std::function<bool()>& stop = {});

/// The class reference the 2D library's start-up puts into DefaultFilterClass.
inline constexpr TwzFilterClass kTwzFilterGdiPlusClass = MakeFilterClass<TwzFilterGdiPlus>();
