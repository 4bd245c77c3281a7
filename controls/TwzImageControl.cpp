/*
 * Builds the messages shown to a person for picture files that cannot be used, and implements a
 * picture well that shows a fitted copy of its bitmap. A load passes through WhyNoPictureFile,
 * then ReadPictureStart and ReadPictureRest on a file stream, and only then decodes the read bytes
 * into m_bitmap. Each step that fails returns its message instead. The bitmap's OnChange is bound
 * to BitmapChanged, which refits the copy in the style's image part through ShowPicture and raises
 * OnChange; the part is known only between ApplyStyle and FreeStyle. Clicks and drops both end in
 * TakeFile, which loads the file unless an OnPictureFile handler takes it.
 */
#include "controls/TwzImageControl.h"

#include "graphics/Geometry.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFilter.h"
#include "graphics/TwzFilterGdiPlus.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Dialogs.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The properties the class registers, each with its default value; Bitmap has no default.
constexpr rtl::TPropInfo kImageControlProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
    RTL_PROP(TwzImageControl, Bitmap, Class, rtl::kNoDefault),
};

constexpr rtl::TEventInfo kImageControlEvents[] = {
    RTL_EVENT(TwzImageControl, OnChange),
};

/// The extension with its dot, from the last dot of the name after its last folder
/// separator; empty when the name has none or ends with the dot.
std::string_view ExtensionOf(std::string_view fileName)
{
    // Only '/' counts as a folder separator, so a dot in a folder name is never taken:
    // "pics.v/name" gives empty, "a/b.tar.gz" gives ".gz" and "name." gives empty.
    const size_t slash = fileName.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

bool IsRegularFile(const std::string& fileName)
{
    std::error_code error;
    // With the error_code overload, a missing or unreadable path does not throw; it simply reads
    // as no regular file.
    return std::filesystem::is_regular_file(std::filesystem::u8path(fileName), error);
}

/// The largest picture the program takes: "67108864 pixels (8192 x 8192)".
std::string PictureSizeLimitText()
{
    using platform::raster::kMaxImagePixels;
    // The side of a square holding kMaxImagePixels pixels: the square root, truncated to an
    // integer.
    const auto edge = static_cast<int64_t>(std::sqrt(static_cast<double>(kMaxImagePixels)));
    return std::to_string(kMaxImagePixels) + " pixels (" + std::to_string(edge) + " x " + std::to_string(edge)
        + ")";
}

/// "a JPEG picture", "a PNG picture of 16 bits a sample", or "a picture" for a limit of every
/// format.
std::string PictureOfLimit(const platform::raster::SideLimit& limit)
{
    // Unknown format marks a limit that holds for every format, so no format is named.
    if (limit.format == platform::raster::ImageFormat::Unknown)
        return "a picture";
    std::string text = "a " + std::string(platform::raster::ImageFormatName(limit.format)) + " picture";
    // Above 8 bits the limit names an exact depth, from 1 to 8 it names an upper bound, and 0 adds
    // nothing.
    if (limit.bitsPerSample > 8)
        text += " of " + std::to_string(limit.bitsPerSample) + " bits a sample";
    else if (limit.bitsPerSample > 0)
        text += " of up to " + std::to_string(limit.bitsPerSample) + " bits a sample";
    return text;
}

} // namespace

namespace controls {

std::string PictureTooLargeText(std::string_view what, platform::raster::ImageSize size)
{
    return PictureTooLargeText(
        what, platform::raster::Oversize { uint64_t(size.width), uint64_t(size.height) });
}

std::string PictureTooLargeText(std::string_view what, platform::raster::Oversize size)
{
    return "The " + std::string(what) + " is too large: " + std::to_string(size.width) + " x "
        + std::to_string(size.height) + " pixels, where a picture may have at most " + PictureSizeLimitText()
        + ".";
}

std::string PictureSideTooLongText(
    std::string_view what, platform::raster::ImageSize size, const platform::raster::SideLimit& limit)
{
    const bool wide = limit.side == platform::raster::SideLimit::Side::Width;
    return "The " + std::string(what) + (wide ? " is too wide: " : " is too high: ")
        + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels, where "
        + PictureOfLimit(limit) + " may be at most " + std::to_string(limit.pixels)
        + (wide ? " pixels wide." : " pixels high.");
}

std::string WhyNoPictureFile(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::u8path(fileName);
    // status follows symbolic links, so a link is judged by what it points to; the error_code
    // overload reports failures instead of throwing.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::not_found:
        return "The file does not exist.";
    case std::filesystem::file_type::directory:
        return "It is a folder, not a file.";
    case std::filesystem::file_type::fifo:
        return "It is a named pipe, not a file.";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
        return "It is a device, not a file.";
    // Any other type, such as a socket or a status that could not be read, gets the file system's
    // message when it gave one.
    default:
        return error ? "It cannot be read: " + error.message() + "." : "It is not a file.";
    }
    // A size that cannot be read does not refuse the file: only a known size of 0, or one above
    // kMaxPictureFileBytes, refuses it, and the read decides the rest.
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (!error && bytes == 0)
        return "The file is empty.";
    if (!error && bytes > kMaxPictureFileBytes)
        return PictureFileTooLargeText(bytes);
    return {};
}

std::string PictureFileTooLargeText(uint64_t fileBytes)
{
    // Rounds up to whole MB of 2^20 bytes: 1572864 bytes gives (1572864 + 1048575) >> 20 = 2. The
    // limit is rounded down.
    return "The file is too large to be a picture (" + std::to_string((fileBytes + (1 << 20) - 1) >> 20)
        + " MB; at most " + std::to_string(kMaxPictureFileBytes >> 20) + " MB).";
}

std::string WhyNotAPicture(const TwzPictureStart& start)
{
    // The checks run in order and the first that holds gives the message, so a file that is too
    // large is reported as such even when its headers are damaged as well.
    if (start.FileTooLarge())
        return PictureFileTooLargeText(start.fileBytes);
    if (const std::optional<platform::raster::Oversize>& oversize = start.declared.oversize)
        return PictureTooLargeText("picture", *oversize);
    // The format is named from the file's first bytes, not from its extension.
    const std::string format
        = std::string(platform::raster::ImageFormatName(platform::raster::DetectImageFormat(start.bytes)));
    if (!start.declared.unreadSamples.empty())
        return "The picture is a " + format + " of " + start.declared.unreadSamples
            + " samples, which the program does not read.";
    if (!start.declared.unreadCompression.empty())
        return "The picture is a " + format + " compressed in a way (" + start.declared.unreadCompression
            + ") the program does not read.";
    const std::optional<platform::raster::ImageSize>& size = start.declared.size;
    // A missing declared size means the header was not understood; the message lists the default
    // filter's masks, or none when there is no default filter.
    if (!size)
        return "It is not a picture in a format the program reads ("
            + (DefaultFilterClass ? DefaultFilterClass->GetFileTypes() : std::string())
            + "), or its header is damaged.";
    // A size the codec refuses is reported before a side too long for the format's library, so a
    // picture that breaks both limits reads as too large.
    if (!platform::raster::IsAcceptedImageSize(*size))
        return PictureTooLargeText("picture", *size);
    if (const std::optional<platform::raster::SideLimit> side
        = platform::raster::FindSideBeyondLibrary(start.bytes, *size))
        return PictureSideTooLongText("picture", *size, *side);
    const std::string picture
        = "The picture of " + std::to_string(size->width) + " x " + std::to_string(size->height) + " pixels";
    // From here the size is acceptable, so the picture is called damaged, with the most specific
    // reason first: headers cut off by the end of the file, then damage the headers name, and
    // otherwise pixels that do not decode.
    if (start.HeadersPastTheEnd())
        return picture + " is damaged: the file ends inside its headers.";
    if (!start.declared.damage.empty())
        return picture + " is damaged: " + start.declared.damage + ".";
    return picture + " is damaged: its pixels do not decode.";
}

std::string PictureFileCutShortText()
{
    return "The file could not be read to its end: it changed while it was read, or the disk failed.";
}

std::string PictureFileChangedText()
{
    return "The file changed while it was read: it no longer holds the picture its reading began with.";
}

std::string WhyTheRestIsNotRead(TwzPictureRest rest)
{
    switch (rest) {
    case TwzPictureRest::Changed:
        return PictureFileChangedText();
    case TwzPictureRest::CutShort:
        return PictureFileCutShortText();
    case TwzPictureRest::Refused:
        return "The file was not read: its start already shows no picture the program reads.";
    case TwzPictureRest::Stopped:
        return "Reading the file was stopped before its end.";
    case TwzPictureRest::Read:
        break;
    }
    return {};
}

bool IsPictureFileName(std::string_view fileName)
{
    const std::string_view extension = ExtensionOf(fileName);
    if (extension.empty() || !DefaultFilterClass)
        return false;
    // The wanted mask is "*" followed by the lower-cased extension, so "PHOTO.PNG" becomes
    // "*.png". Masks are compared exactly, so only a lower-case mask can match.
    const std::string wanted = std::string(1, '*').append(rtl::AsciiLowerCase(extension));
    const std::string masks = DefaultFilterClass->GetFileTypes();
    std::string_view rest = masks;
    // Tries the ';'-separated masks one at a time: "*.png;*.jpg" is tried as "*.png", then as
    // "*.jpg". An empty mask from ";;" can never equal the wanted one.
    while (!rest.empty()) {
        const size_t end = rest.find(';');
        const std::string_view mask = rest.substr(0, end);
        if (mask == wanted)
            return true;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::string PictureFileFilter()
{
    const std::string types = DefaultFilterClass ? DefaultFilterClass->GetFileTypes() : std::string();
    if (types.empty())
        return {};
    // A description and its pattern, joined by '|': "*.png;*.jpg" gives "Pictures
    // (*.png;*.jpg)|*.png;*.jpg". With no types, the filter is empty.
    return "Pictures (" + types + ")|" + types;
}

} // namespace controls

RTL_IMPLEMENT_CLASS(TwzImageControl, .props = kImageControlProps, .events = kImageControlEvents)

TwzImageControl::TwzImageControl(rtl::TComponent* owner)
    : TwzControl(owner)
    , m_bitmap(std::make_unique<TwzBitmap>(1, 1))
{
    SetCanFocused(true);
    // From here, every OnChange of the owned bitmap reaches BitmapChanged, which refits the copy
    // and raises the control's OnChange.
    m_bitmap->OnChange.Bind<&TwzImageControl::BitmapChangedEvent>(this);
}

TwzImageControl::~TwzImageControl() = default;

void TwzImageControl::SetBitmap(TwzBitmap* value)
{
    // A null value leaves the picture as it is; the caller keeps ownership of value, since
    // m_bitmap is never replaced.
    if (value)
        m_bitmap->Assign(*value);
}

void TwzImageControl::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The part is looked up again at each style application, so a new style's part replaces the
    // old one.
    if (auto* image = dynamic_cast<TwzImage*>(FindResource("image"))) {
        m_imagePart = image;
        // The fitted copy is made at once: the part's size is known only now. The picture
        // itself did not change, so no OnChange: a window applying its styles must not look
        // to its handlers as if every picture had just been chosen.
        ShowPicture();
    }
}

void TwzImageControl::FreeStyle()
{
    // The link is dropped before the inherited call frees the style's objects, so ShowPicture
    // finds no part while they are being freed.
    m_imagePart = nullptr;
    Inherited::FreeStyle();
}

void TwzImageControl::BitmapChanged()
{
    // Without the part there is neither a copy nor OnChange; changes made before a style is
    // applied are shown later by ApplyStyle, with no event.
    if (!m_imagePart.Get())
        return;
    ShowPicture();
    OnChange(this);
}

void TwzImageControl::ShowPicture()
{
    TwzImage* part = m_imagePart.Get();
    if (!part)
        return;
    // The part's own bitmap holds the fitted copy, while m_bitmap keeps the full picture. A bitmap
    // with no pixel data is shown as a single cleared pixel.
    TwzBitmap* copy = part->GetBitmap();
    if (m_bitmap->Bits()) {
        // RectFit sets r to the picture's rectangle fitted into the part's. Each side is rounded
        // and kept at least 1, so a fitted width of 0.4 still gives a copy 1 pixel wide.
        TwzRect r { 0, 0, float(m_bitmap->GetWidth()), float(m_bitmap->GetHeight()) };
        RectFit(r, TwzRect { 0, 0, part->GetWidth(), part->GetHeight() });
        const auto width = std::max<int32_t>(1, int32_t(rtl::Round(RectWidth(r))));
        const auto height = std::max<int32_t>(1, int32_t(rtl::Round(RectHeight(r))));
        copy->SetSize(width, height);
        // Cleared before drawing, so a scene that does not begin leaves a cleared copy rather than
        // the previous picture.
        copy->Clear(0);
        if (TwzCanvas* canvas = copy->GetCanvas(); canvas && canvas->BeginScene()) {
            // With the identity matrix, the whole picture is drawn from its full rectangle onto
            // the copy's full rectangle, at opacity 1.
            canvas->SetMatrix(IdentityMatrix);
            const TwzRect whole { 0, 0, float(m_bitmap->GetWidth()), float(m_bitmap->GetHeight()) };
            canvas->DrawBitmap(m_bitmap.get(), whole, TwzRect { 0, 0, float(width), float(height) }, 1);
            canvas->EndScene();
        }
    } else {
        copy->SetSize(1, 1);
        copy->Clear(0);
    }
    // The copy is marked for update and the part for repaint whether or not drawing took place.
    copy->SetNeedUpdate(true);
    part->InvalidateObject();
}

std::string TwzImageControl::LoadFile(const std::string& fileName)
{
    // The name is checked before any open, so a folder, a pipe or a device is never opened and
    // read.
    if (std::string why = controls::WhyNoPictureFile(fileName); !why.empty())
        return why;
    try {
        // A picture its start refuses is not read whole, and the start says why one whose
        // pixels do not decode is damaged.
        rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
        // Refused means the file's start alone shows no picture the program reads; the rest is
        // then not read, and the start gives the reason.
        TwzPictureStart start = ReadPictureStart(file);
        if (start.Refused())
            return controls::WhyNotAPicture(start);
        if (const TwzPictureRest rest = ReadPictureRest(file, start); rest != TwzPictureRest::Read)
            return controls::WhyTheRestIsNotRead(rest);
        // Decodes from the bytes held in start, without reading the file again.
        rtl::TConstMemoryStream bytes(start.bytes);
        if (!m_bitmap->LoadFromStream(bytes))
            return controls::WhyNotAPicture(start);
    } catch (const rtl::FileOpenError& e) {
        return e.what();
    }
    return {};
}

void TwzImageControl::LoadFileOrSayWhy(const std::string& fileName)
{
    const std::string why = LoadFile(fileName);
    if (!why.empty())
        platform::ui::Dialogs::ShowError("The picture " + fileName + " could not be loaded.\n" + why);
}

void TwzImageControl::Click()
{
    // Watches the control through the inherited click handlers and the modal dialog, either of
    // which may free it.
    rtl::Watch<TwzImageControl> self(this);
    Inherited::Click();
    // A control its click handler freed opens no dialog.
    if (!self)
        return;
    const std::optional<std::string> chosen
        = platform::ui::Dialogs::OpenFile({ .filter = controls::PictureFileFilter() });
    // Checked again because the dialog's message loop may have run code that freed the control.
    if (chosen && self)
        TakeFile(*chosen);
}

void TwzImageControl::TakeFile(const std::string& fileName)
{
    bool handled = false;
    OnPictureFile(this, fileName, handled);
    // The handler's dispatch held the control (its sender): one the handler freed, even in a
    // loop of its own, waits for the level outside to be torn down, so it is still whole to
    // ask here, and reads no file.
    if (!handled && !IsFreed())
        LoadFileOrSayWhy(fileName);
}

void TwzImageControl::DragOver(const TwzDragObject& data, const TwzPoint& point, bool& accept)
{
    Inherited::DragOver(data, point, accept);
    // A picture object dragged from this program is accepted without looking at files.
    if (dynamic_cast<TwzImage*>(data.Source)) {
        accept = true;
        return;
    }
    accept = false;
    if (data.Files.empty())
        return;
    // Only the first dragged file is judged. Its extension must be a picture's, and it must exist
    // as a regular file when the drag passes over.
    const std::string first = rtl::Utf16ToUtf8(data.Files.front());
    accept = controls::IsPictureFileName(first) && IsRegularFile(first);
}

void TwzImageControl::DragDrop(const TwzDragObject& data, const TwzPoint& point)
{
    Inherited::DragDrop(data, point);
    if (auto* image = dynamic_cast<TwzImage*>(data.Source)) {
        // Copies the dragged picture object's bitmap into the well.
        SetBitmap(image->GetBitmap());
        return;
    }
    if (!data.Files.empty())
        TakeFile(rtl::Utf16ToUtf8(data.Files.front()));
}

rtl::TValue TwzImageControl::GetData()
{
    return ObjectToVariant(m_bitmap.get());
}

void TwzImageControl::SetData(const rtl::TValue& value)
{
    if (!ui2d::AssignBoundObject(*m_bitmap, value))
        (void)LoadFile(ui2d::VariantToText(value));
}
