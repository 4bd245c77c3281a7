#pragma once

#include "graphics/TwzFilterGdiPlus.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "ui2d/TwzControl.h"

#include <cstdint>

#include <memory>
#include <string>
#include <string_view>

class TwzBitmap;
class TwzImage;

namespace controls {

/// Whether the image codec reads files named so: the file's extension, in lower case and with
/// its dot, is one of the whole masks of DefaultFilterClass ("*.png" takes "PHOTO.PNG"; ".g"
/// matches no "*.gif"). A name without an extension never matches.
[[nodiscard]] bool IsPictureFileName(std::string_view fileName);

/// The open dialog's filter text for the pictures the image codec reads.
[[nodiscard]] std::string PictureFileFilter();

/// "The <what> is too large: 20000 x 20000 pixels, where a picture may have at most 67108864
/// pixels (8192 x 8192)."
[[nodiscard]] std::string PictureTooLargeText(std::string_view what, platform::raster::ImageSize size);
/// The same for sides beyond what ImageSize holds: "... 2147483648 x 5 pixels, ...".
[[nodiscard]] std::string PictureTooLargeText(std::string_view what, platform::raster::Oversize size);

/// "The <what> is too wide: 65535 x 1 pixels, where a JPEG picture may be at most 65500 pixels
/// wide." ("too high" for a height; "a PNG picture of 16 bits a sample", or "a picture" for a
/// limit of every format, as `limit` says).
[[nodiscard]] std::string PictureSideTooLongText(
    std::string_view what, platform::raster::ImageSize size, const platform::raster::SideLimit& limit);

/// Why the file `fileName` is no picture file to read at all, for the person who chose it: it
/// does not exist, is no regular file, is empty, or is larger than any picture file. Empty when
/// it may be read. Reads nothing of the file; safe on worker threads.
[[nodiscard]] std::string WhyNoPictureFile(const std::string& fileName);

/// "The file is too large to be a picture (2048 MB; at most 1024 MB)."
[[nodiscard]] std::string PictureFileTooLargeText(uint64_t fileBytes);

/// Why the picture whose file's start is `start` (ReadPictureStart) does not load, for the person
/// who chose it, from that alone: the file is too large to be a picture, or its headers declare
/// more pixels than the codec takes, or a side longer than the format's library reads, samples or
/// a compression it does not read, or no picture the codec reads, or reach past the file's end,
/// or show damage (named), or (when they declare a picture the codec takes) its pixels do not
/// decode.
[[nodiscard]] std::string WhyNotAPicture(const TwzPictureStart& start);

/// Why a picture file whose read began did not read to its end: "The file could not be read to
/// its end: it changed while it was read, or the disk failed."
[[nodiscard]] std::string PictureFileCutShortText();

/// Why a picture file whose rest disagrees with its start is not taken: "The file changed while
/// it was read: it no longer holds the picture its reading began with."
[[nodiscard]] std::string PictureFileChangedText();

/// Why the rest of a picture file was not read, for the person who chose it (PictureFileChangedText,
/// PictureFileCutShortText, or that its start refused it or its read was stopped); empty only where
/// the rest was read.
[[nodiscard]] std::string WhyTheRestIsNotRead(TwzPictureRest rest);

} // namespace controls

/// Raised with the name of a picture file the person chose for a picture well; setting the
/// flag (false at first) takes the file from the well.
using TwzPictureFileEvent = rtl::TEvent<rtl::TObject*, const std::string&, bool&>;

/// A picture well: it keeps the whole picture in Bitmap and shows a copy fitted into its
/// style's part "image" (a TwzImage). A click asks for a picture file; a picture file dropped
/// on it, or a picture object dragged from the same program, replaces the picture. OnChange
/// follows every change that reached the part; without the part (no style yet) nothing is
/// shown and nothing is raised until the style is applied.
class TwzImageControl : public TwzControl {
    RTL_CLASS(TwzImageControl, TwzControl)
public:
    explicit TwzImageControl(rtl::TComponent* owner);

    /// The whole picture (1 x 1 at first); never null.
    [[nodiscard]] TwzBitmap* GetBitmap() const { return m_bitmap.get(); }
    /// Copies `value` into Bitmap; null is ignored.
    void SetBitmap(TwzBitmap* value);

    rtl::TNotifyEvent OnChange;
    /// Raised with a file chosen in the open dialog or dropped on the well, before the well
    /// loads it. A handler that sets the flag takes the file itself: the well loads nothing,
    /// and its owner may decode the picture elsewhere and set Bitmap once it is ready.
    TwzPictureFileEvent OnPictureFile;

    void ApplyStyle() override;
    void FreeStyle() override;
    /// OnClick, then the open dialog; a confirmed file goes to OnPictureFile and, unless a
    /// handler took it, is loaded into Bitmap. A file that does not load leaves Bitmap as it
    /// was, and an error message says why.
    void Click() override;
    /// Accepts an existing picture file (the first one dragged) or a dragged TwzImage; a
    /// dropped file goes where a chosen one goes (Click).
    void DragOver(const TwzDragObject& data, const TwzPoint& point, bool& accept) override;
    void DragDrop(const TwzDragObject& data, const TwzPoint& point) override;
    /// A reference to Bitmap.
    [[nodiscard]] rtl::TValue GetData() override;
    /// A persistent object is copied into Bitmap; any other value names a file to load.
    void SetData(const rtl::TValue& value) override;

protected:
    ~TwzImageControl() override;

    /// Refits the copy in the image part, then OnChange; nothing without the part.
    virtual void BitmapChanged();

private:
    void BitmapChangedEvent(rtl::TObject*) { BitmapChanged(); }
    /// Refits the copy in the image part; nothing without the part.
    void ShowPicture();
    /// Empty when the picture was loaded; otherwise why it was not, and Bitmap is unchanged.
    std::string LoadFile(const std::string& fileName);
    void LoadFileOrSayWhy(const std::string& fileName);
    /// OnPictureFile, then LoadFileOrSayWhy unless a handler took the file.
    void TakeFile(const std::string& fileName);

    rtl::Watch<TwzImage> m_imagePart;
    std::unique_ptr<TwzBitmap> m_bitmap;
};
