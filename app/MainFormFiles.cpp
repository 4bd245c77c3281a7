// Design files of the main window: the whole lettering design as the object text of a
// key/value store (".qgf").

#include "app/MainForm.h"

#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzImageControl.h"
#include "controls/TwzMemo.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzBitmap.h"
#include "graphics/TwzFilter.h"
#include "graphics/TwzFilterGdiPlus.h"
#include "graphics/TwzStorage.h"
#include "scene3d/Math3D.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvDummy.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvLight.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"

#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Properties.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/ValueStream.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const char* const kFilter = "Glyphforge|*.qgf";
const char* const kExtension = "qgf";
// The file holds its pictures as hexadecimal text, two characters a byte. Six photographs of
// the largest size the picture reader takes stay below this (six JPEG pictures of 8192 x 8192
// at quality 100 are about 100 to 300 MB); reading the file holds its pictures' bytes, about
// half its size, for as long as the design is open.
constexpr std::uintmax_t kMaxDesignFileBytes = std::uintmax_t(1) << 30;
// Lettering longer than this is no design anyone makes, and extruding it would stall the
// window for minutes: such a file is refused.
constexpr size_t kMaxTextLength = 10000;
constexpr size_t kMaxFontNameLength = 256;
std::atomic<app::ReadPieceHook> g_readPieceHook { nullptr };

// Asked before each piece a read aside takes: true once the work is cancelled.
bool CancelledBeforePiece(const std::atomic<bool>& cancel)
{
    if (const app::ReadPieceHook hook = g_readPieceHook.load())
        hook(cancel);
    return cancel.load();
}

// Raised through the design file's reader when its work is cancelled: nothing is left to say.
class ReadCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "The read was cancelled."; }
};

// A design file whose read stops at its next piece once the work is cancelled (the reader
// takes the text a piece at a time).
class DesignText final : public rtl::TStream {
public:
    DesignText(const std::string& fileName, const std::atomic<bool>& cancel)
        : m_file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite)
        , m_cancel(cancel)
    { }
    size_t Read(void* buffer, size_t count) override
    {
        if (CancelledBeforePiece(m_cancel))
            throw ReadCancelled();
        return m_file.Read(buffer, count);
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override { return m_file.Seek(offset, origin); }
    int64_t GetSize() override { return m_file.GetSize(); }

private:
    rtl::TFileStream m_file;
    const std::atomic<bool>& m_cancel;
};

std::u16string Wide(const std::string& text)
{
    return rtl::Utf8ToUtf16(text);
}

std::string Narrow(const TwzStorageItem& item)
{
    return rtl::Utf16ToUtf8(item.GetAsString());
}

// A number of a point text with six significant digits, as the design file keeps them. The
// 3D library's own text cuts values below 1 to five decimals (-0.795477 would come back as
// -0.79547), so the fixed form is made here; whole numbers and the exponent form for very
// small and very large values are the library's.
std::string PointNumber(float value)
{
    const double d = value;
    const double magnitude = std::fabs(d);
    if (!std::isfinite(d) || d == std::trunc(d) || magnitude < 0.00001 || magnitude >= 999999.5)
        return hvFloatToStr(value);
    char buffer[32];
    const auto scientific
        = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific, 5);
    const std::string_view digits(buffer, scientific.ptr);
    const int exponent = std::stoi(std::string(digits.substr(digits.find('e') + 1)));
    std::string text = rtl::FormatFixed(d, std::max(0, 5 - exponent));
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string PointText(const ThvPoint& point)
{
    std::string text(1, '(');
    text.append(PointNumber(point.X)).append(1, ',').append(PointNumber(point.Y)).append(1, ',');
    text.append(PointNumber(point.Z)).append(1, ')');
    return text;
}

void PutText(TwzStorage& store, const char* key, const std::string& value)
{
    store.GetItem(key).SetAsString(Wide(value));
}

// The largest edge a face texture has; a picture beyond it shows no more detail on any face.
int32_t FaceEdge()
{
    return std::max(hvMaxTextureWidth, 1);
}

// Tells a face's picture from any other it may come to show: its size and its pixels.
uint64_t Fingerprint(const TwzBitmap& picture)
{
    uint64_t hash = 0xCBF29CE484222325u;
    auto mix = [&hash](uint64_t value) { hash = (hash ^ value) * 0x100000001B3u; };
    mix(static_cast<uint64_t>(static_cast<uint32_t>(picture.GetWidth())) << 32
        | static_cast<uint32_t>(picture.GetHeight()));
    for (const uint32_t pixel : picture.Pixels())
        mix(pixel);
    return hash;
}

// A picture the person did not change since the design was loaded is written as the file
// stored it, byte for byte, from the very bytes the design keeps; any other is encoded whole
// from its pixels.
void PutPicture(TwzStorage& store, const char* key, TwzBitmap* picture,
    const std::shared_ptr<const std::vector<uint8_t>>& stored, uint64_t fingerprint)
{
    TwzStorageItem& item = store.GetItem(key);
    const bool shown = picture && picture->Bits() && picture->GetWidth() > 0 && picture->GetHeight() > 0;
    if (shown && stored && !stored->empty() && Fingerprint(*picture) == fingerprint) {
        item.SetAsBinary(stored);
        return;
    }
    rtl::TMemoryStream& block = item.MakeBinary();
    block.SetSize(0);
    if (shown) {
        picture->SaveToStream(block);
    } else {
        TwzBitmap empty(1, 1);
        empty.SaveToStream(block);
    }
    block.SetPosition(0);
}

std::string ColorOf(const TwzColorButton* button)
{
    return button ? button->GetColor() : "#FF000000";
}

float ValueOf(const TwzCustomTrack* track)
{
    return track ? track->GetValue() : 0;
}

bool CheckedOf(const TwzToggleControl* box)
{
    return box && box->GetIsChecked();
}

// A design value that is not what its key holds: the file is refused as a whole.
[[noreturn]] void Damaged(const std::string& key)
{
    throw rtl::ReadError("The design file is damaged: the value of \"" + key + "\" is not valid.");
}

// The face a picture key belongs to, as the inspector names it, for messages; null for a key
// that is no face's picture.
const char* FaceOfPictureKey(std::string_view key)
{
    constexpr struct {
        const char* key;
        const char* face;
    } kFaces[] = {
        { "frontbitmap", "the lettering's front face" },
        { "leftbitmap", "the lettering's left face" },
        { "backbitmap", "the lettering's back face" },
        { "framefrontbitmap", "the frame's front face" },
        { "frameleftbitmap", "the frame's left face" },
        { "framebackbitmap", "the frame's back face" },
    };
    for (const auto& [pictureKey, face] : kFaces)
        if (rtl::SameText(key, pictureKey))
            return face;
    return nullptr;
}

// "picture of the lettering's front face ("frontbitmap")", or "value of "key"" for a key that
// is no face's picture.
std::string ValueName(const std::string& key)
{
    if (const char* face = FaceOfPictureKey(key))
        return std::string("picture of ") + face + " (\"" + key + "\")";
    return "value of \"" + key + "\"";
}

// A stored picture that did not decode: too large for the program, or with a side longer than
// its format's library reads (naming its size and the limit, as a picture chosen for a face
// does), or damaged.
[[noreturn]] void PictureRefused(const std::string& key, const std::vector<uint8_t>& bytes)
{
    const std::optional<platform::raster::ImageSize> size = platform::raster::ReadDeclaredImageSize(bytes);
    if (size && !platform::raster::IsAcceptedImageSize(*size))
        throw rtl::ReadError(controls::PictureTooLargeText(ValueName(key), *size));
    if (const std::optional<platform::raster::SideLimit> side
        = size ? platform::raster::FindSideBeyondLibrary(bytes, *size) : std::nullopt)
        throw rtl::ReadError(controls::PictureSideTooLongText(ValueName(key), *size, *side));
    if (size)
        throw rtl::ReadError("The design file is damaged: the " + ValueName(key) + ", of "
            + std::to_string(size->width) + " x " + std::to_string(size->height)
            + " pixels, does not decode.");
    throw rtl::ReadError("The design file is damaged: the " + ValueName(key)
        + " is no picture the program reads: its header is damaged or its format unknown.");
}

// The store's text that does not read, with a lead saying where: the parser's own message
// after it names the fault and its place in the file.
[[noreturn]] void TextRefused(const graphics::StorageTextError& e)
{
    switch (e.Place()) {
    case graphics::StorageTextPlace::Block:
    case graphics::StorageTextPlace::Value:
        throw rtl::ReadError("The design file is damaged in the " + ValueName(e.Item()) + ":\n" + e.what());
    case graphics::StorageTextPlace::AfterEnd:
        throw rtl::ReadError(
            std::string("The design file is damaged: text follows the end of the design.\n") + e.what());
    case graphics::StorageTextPlace::Elsewhere:
        break;
    }
    throw e;
}

// The kinds of value a design keeps, as the storage writes them.
enum class Kind { Text, Float, Integer, Boolean, Binary };

bool IsKind(rtl::TValueType type, Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return type == rtl::vaString || type == rtl::vaLString || type == rtl::vaWString;
    case Kind::Float:
        return type == rtl::vaExtended || type == rtl::vaSingle;
    case Kind::Integer:
        return type == rtl::vaInt8 || type == rtl::vaInt16 || type == rtl::vaInt32;
    case Kind::Boolean:
        return type == rtl::vaFalse || type == rtl::vaTrue;
    case Kind::Binary:
        return type == rtl::vaBinary;
    }
    return false;
}

const char* KindName(Kind kind)
{
    switch (kind) {
    case Kind::Text:
        return "a text";
    case Kind::Float:
        return "a number with a decimal point";
    case Kind::Integer:
        return "a whole number";
    case Kind::Boolean:
        return "True or False";
    case Kind::Binary:
        return "a picture";
    }
    return "a value";
}

const char* KindNameOf(rtl::TValueType type)
{
    for (Kind kind : { Kind::Text, Kind::Float, Kind::Integer, Kind::Boolean, Kind::Binary })
        if (IsKind(type, kind))
            return KindName(kind);
    return "a value of another kind";
}

// Every key the design reads with the kind it is written in. A missing key reads as an empty
// value of its kind; a value of another kind would read as that empty value too, so a
// design holding one is refused instead of loading something the file does not say.
constexpr struct {
    const char* key;
    Kind kind;
} kDesignKeys[] = {
    { "camera", Kind::Text },
    { "lightrot", Kind::Text },
    { "lightpos", Kind::Text },
    { "backgroundcolor", Kind::Text },
    { "background", Kind::Boolean },
    { "text", Kind::Text },
    { "font", Kind::Text },
    { "fontsize", Kind::Float },
    { "textdepth", Kind::Float },
    { "front", Kind::Text },
    { "frontdiffuse", Kind::Text },
    { "frontbitmap", Kind::Binary },
    { "left", Kind::Text },
    { "leftdiffuse", Kind::Text },
    { "leftbitmap", Kind::Binary },
    { "back", Kind::Text },
    { "backdiffuse", Kind::Text },
    { "backbitmap", Kind::Binary },
    { "framevis", Kind::Boolean },
    { "framedepth", Kind::Float },
    { "framepaddinghorz", Kind::Float },
    { "framepaddingvert", Kind::Float },
    { "framecorner", Kind::Integer },
    { "frametopleft", Kind::Boolean },
    { "frametopright", Kind::Boolean },
    { "framebottomleft", Kind::Boolean },
    { "framebottomright", Kind::Boolean },
    { "frameradius", Kind::Float },
    { "framefront", Kind::Text },
    { "framefrontdiffuse", Kind::Text },
    { "framefrontbitmap", Kind::Binary },
    { "frameleft", Kind::Text },
    { "frameleftdiffuse", Kind::Text },
    { "frameleftbitmap", Kind::Binary },
    { "frameback", Kind::Text },
    { "framebackdiffuse", Kind::Text },
    { "framebackbitmap", Kind::Binary },
    { "fontstyle", Kind::Integer },
};

void RequireKinds(TwzStorage& store)
{
    for (const auto& [key, kind] : kDesignKeys) {
        const rtl::TValueType type = store.GetItem(key).GetValueType();
        if (type != rtl::vaNull && !IsKind(type, kind))
            throw rtl::ReadError(std::string("The design file is damaged: \"") + key + "\" holds "
                + KindNameOf(type) + " where " + KindName(kind) + " belongs.");
    }
}

float FloatOf(TwzStorage& store, const char* key)
{
    TwzStorageItem& item = store.GetItem(key);
    const float value = item.GetAsFloat();
    if (!std::isfinite(value))
        Damaged(key);
    return value;
}

// A colour text as the colour buttons read it: "#" and eight hexadecimal digits, or empty.
std::string ColorText(TwzStorage& store, const char* key)
{
    std::string text = Narrow(store.GetItem(key));
    if (text.empty())
        return text;
    bool valid = (text.size() == 9 || text.size() == 7) && (text[0] == '#' || text[0] == '$');
    for (size_t i = 1; valid && i < text.size(); ++i)
        valid = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!valid)
        Damaged(key);
    return text;
}

// A stored picture decoded and reduced, as it decodes, to fit a square of `edge` as a
// bitmap's thumbnail is fitted: no face texture shows more of it, and a picture of any size
// the reader takes costs little more than its reduced size. Null when it does not decode or
// `cancel` turns true meanwhile. Runs on worker threads: each has its own bitmap.
std::unique_ptr<TwzBitmap> DecodeForFaces(
    const std::vector<uint8_t>& bytes, float edge, const std::atomic<bool>* cancel)
{
    namespace raster = platform::raster;
    const std::optional<raster::ImageSize> size = raster::ReadImageSize(bytes);
    const std::optional<raster::ImageSize> reduced
        = size ? TwzFilterGdiPlus::ReducedSize(*size, edge, edge) : std::nullopt;
    if (!reduced)
        return nullptr;
    auto picture = std::make_unique<TwzBitmap>(1, 1);
    const auto into = [&picture](raster::ImageSize decoded) {
        picture->SetSize(decoded.width, decoded.height);
        return picture->Bits();
    };
    if (!raster::DecodeReduced(bytes, *reduced, into, cancel))
        return nullptr;
    picture->SetNeedUpdate(true);
    return picture;
}

// Refuses at once what no design can be, before anything is read: a folder, a named pipe (a
// read that would wait for a writer), a device, and files beyond kMaxDesignFileBytes.
void RequireDesignSizedFile(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fileName, error);
    if (error || !std::filesystem::exists(status))
        return; // opening it names the cause
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::directory:
        throw rtl::ReadError("It is a folder, not a design file.");
    case std::filesystem::file_type::fifo:
        throw rtl::ReadError("It is a named pipe, not a design file.");
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
        throw rtl::ReadError("It is a device, not a design file.");
    default:
        throw rtl::ReadError("It is not a file.");
    }
    const std::uintmax_t size = std::filesystem::file_size(fileName, error);
    if (!error && size > kMaxDesignFileBytes)
        throw rtl::ReadError("The file is too large to be a design file (" + std::to_string(size >> 20)
            + " MB; a design file takes at most " + std::to_string(kMaxDesignFileBytes >> 20) + " MB).");
}

} // namespace

// ---- saving -------------------------------------------------------------------------------------

void TfrmMain::SaveDesign(const std::string& fileName)
{
    FlushFrameUpdate();
    TwzStorage store;
    const ThvPoint camera { CameraX ? CameraX->GetRotateAngle()->GetX() : 0,
        CameraZ ? CameraZ->GetRotateAngle()->GetZ() : 0, Camera1 ? Camera1->GetPosition()->GetY() : 0 };
    PutText(store, "camera", PointText(camera));
    PutText(store, "lightrot", Light1 ? PointText(Light1->GetRotateAngle()->GetPoint()) : "");
    PutText(store, "lightpos", Light1 ? PointText(Light1->GetPosition()->GetPoint()) : "");
    PutText(store, "backgroundcolor", ColorOf(colorBackground));
    store.GetItem("background").SetAsBoolean(CheckedOf(radioTransparent));
    std::u16string text = Text ? Text->GetText() : std::u16string();
    if (textEditor)
        text = textEditor->GetText();
    store.GetItem("text").SetAsString(text);
    PutText(store, "font", Text ? Text->GetFont()->GetFamily() : "");
    // The size the lettering shows, which the font dialog may have set beyond the slider.
    store.GetItem("fontsize").SetAsFloat(Text ? Text->GetFont()->GetSize() : ValueOf(trackSize));
    store.GetItem("textdepth").SetAsFloat(ValueOf(trackDepth));

    size_t written = 0;
    auto face = [&](const char* key, const char* diffuse, const char* bitmap, ThvMaterial* material,
                    TwzColorButton* color, TwzControl* picture) {
        PutText(store, key, material ? material->GetBitmap() : "");
        PutText(store, diffuse, ColorOf(color));
        // The faces are written in the order of their indexes.
        const StoredPicture& stored = m_storedPictures[written++];
        PutPicture(store, bitmap, app::PictureOf(picture), stored.bytes, stored.fingerprint);
    };
    face(
        "front", "frontdiffuse", "frontbitmap", Text ? Text->GetMaterial() : nullptr, colorFront, imageFront);
    face("left", "leftdiffuse", "leftbitmap", Text ? Text->GetMaterialLeft() : nullptr, colorLeft, imageLeft);
    face("back", "backdiffuse", "backbitmap", Text ? Text->GetMaterialBack() : nullptr, colorBack, imageBack);

    store.GetItem("framevis").SetAsBoolean(Frame && Frame->GetVisible());
    store.GetItem("framedepth").SetAsFloat(ValueOf(trackFrameDepth));
    store.GetItem("framepaddinghorz").SetAsFloat(ValueOf(trackFramePaddingHorz));
    store.GetItem("framepaddingvert").SetAsFloat(ValueOf(trackFramePaddingVert));
    int32_t corner = 0;
    if (listFrameCorner) {
        const rtl::TValue index = rtl::GetPropValue(*listFrameCorner, "ItemIndex");
        if (const auto* i = std::get_if<int64_t>(&index))
            corner = static_cast<int32_t>(*i);
    }
    store.GetItem("framecorner").SetAsInteger(corner);
    store.GetItem("frametopleft").SetAsBoolean(CheckedOf(checkFrameTopLeft));
    store.GetItem("frametopright").SetAsBoolean(CheckedOf(checkFrameTopRight));
    store.GetItem("framebottomleft").SetAsBoolean(CheckedOf(checkFrameBottomLeft));
    store.GetItem("framebottomright").SetAsBoolean(CheckedOf(checkFrameBottomRight));
    store.GetItem("frameradius").SetAsFloat(ValueOf(trackFrameRadius));
    face("framefront", "framefrontdiffuse", "framefrontbitmap", Frame ? Frame->GetMaterial() : nullptr,
        frameFrontColor, frameFrontImage);
    face("frameleft", "frameleftdiffuse", "frameleftbitmap", Frame ? Frame->GetMaterialLeft() : nullptr,
        frameLeftColor, frameLeftImage);
    face("frameback", "framebackdiffuse", "framebackbitmap", Frame ? Frame->GetMaterialBack() : nullptr,
        frameBackColor, frameBackImage);
    // Added after the 37 keys, so readers that do not know it skip it.
    store.GetItem("fontstyle").SetAsInteger(Text ? static_cast<int32_t>(Text->GetFont()->GetStyle()) : 0);

    store.SaveToFile(fileName);
}

bool TfrmMain::AdoptPicture(Face face)
{
    const FaceParts parts = PartsOf(face);
    TwzBitmap* picture = app::PictureOf(parts.picture);
    StoredPicture& stored = m_storedPictures[static_cast<size_t>(face)];
    if (!picture || !picture->Bits() || picture->GetWidth() < 1 || picture->GetHeight() < 1)
        return false;
    if (stored.bytes && Fingerprint(*picture) == stored.fingerprint)
        return false;
    stored = {};
    // The well keeps the picture as it was set; the work has a copy of its own.
    TwzBitmap chosen(1, 1);
    chosen.Assign(*picture);
    const auto edge = static_cast<float>(FaceEdge());
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::unique_ptr<TwzBitmap> shown;
    uint64_t fingerprint = 0;
    if (!RunAside([&](const std::atomic<bool>& cancel) {
            rtl::TMemoryStream encoded;
            chosen.SaveToStream(encoded);
            bytes = std::make_shared<const std::vector<uint8_t>>(encoded.Release());
            if (!bytes->empty())
                shown = DecodeForFaces(*bytes, edge, &cancel);
            if (shown)
                fingerprint = Fingerprint(*shown);
        }))
        return true; // the window went meanwhile
    if (!shown)
        return false; // no codec: the picture stays as chosen and is encoded when saved
    const int before = m_faceChanges;
    ShowAdopted(face, std::move(bytes), *shown, fingerprint);
    return m_faceChanges != before;
}

void TfrmMain::ShowAdopted(
    Face face, std::shared_ptr<const std::vector<uint8_t>> stored, TwzBitmap& shown, uint64_t fingerprint)
{
    const FaceParts parts = PartsOf(face);
    if (!parts.picture)
        return;
    {
        const rtl::ScopedAssign adopting(m_adoptingPicture, true);
        const int before = m_faceChanges;
        rtl::SetPropValue(*parts.picture, "Bitmap", rtl::TValue(static_cast<rtl::TObject*>(&shown)));
        // A well whose look is not applied yet raises no change: run the handler as the
        // change would have.
        if (m_faceChanges == before)
            SetFacePicture(face);
    }
    // The well holds a copy of `shown`, whose fingerprint the work took.
    if (app::PictureOf(parts.picture))
        m_storedPictures[static_cast<size_t>(face)] = { std::move(stored), fingerprint };
}

namespace {

// A picture file chosen for a face: its stored form and what that form shows, reduced as a
// design file's picture is; or why it does not load.
struct ChosenPicture {
    std::shared_ptr<const std::vector<uint8_t>> stored;
    std::unique_ptr<TwzBitmap> shown;
    uint64_t fingerprint = 0; // of `shown`
    std::string why;
};

// Runs on a worker: touches nothing but the file and its own memory.
ChosenPicture ReadChosenPicture(const std::string& fileName, float edge, const std::atomic<bool>& cancel)
{
    ChosenPicture chosen;
    // What is no picture file at all (a folder, an empty file, one beyond the limit) is not read.
    chosen.why = controls::WhyNoPictureFile(fileName);
    if (!chosen.why.empty())
        return chosen;
    TwzPictureStart start;
    try {
        // Its start first, a piece at a time: a picture whose headers declare more than the
        // reader takes, or no picture, is refused before the rest is read; then the rest.
        rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
        const auto cancelled = [&cancel] { return CancelledBeforePiece(cancel); };
        start = ReadPictureStart(file, cancelled);
        if (cancel)
            return chosen;
        if (start.Refused()) {
            chosen.why = controls::WhyNotAPicture(start);
            return chosen;
        }
        // A picture the face could not keep: its stored form holds no side that long.
        if (const std::optional<platform::raster::SideLimit> side = start.declared.size
                ? platform::raster::FindSideBeyondStoredForm(*start.declared.size)
                : std::nullopt) {
            chosen.why = controls::PictureSideTooLongText("picture", *start.declared.size, *side);
            return chosen;
        }
        if (const TwzPictureRest rest = ReadPictureRest(file, start, cancelled);
            rest != TwzPictureRest::Read) {
            if (!cancel)
                chosen.why = controls::WhyTheRestIsNotRead(rest);
            return chosen;
        }
    } catch (const rtl::FileOpenError& e) {
        chosen.why = e.what();
        return chosen;
    }
    // What is left of the start once its bytes went: enough to say why the picture fails.
    std::vector<uint8_t> bytes = std::move(start.bytes);
    start.bytes = {};
    std::optional<platform::raster::StoredForm> form
        = platform::raster::MakeStoredForm(std::move(bytes), &cancel);
    if (cancel)
        return chosen;
    // The reasons come from the start already read: the file is never read again to say why.
    if (!form) {
        chosen.why = controls::WhyNotAPicture(start);
        return chosen;
    }
    auto stored = std::make_shared<const std::vector<uint8_t>>(std::move(form->bytes));
    form.reset();
    chosen.shown = DecodeForFaces(*stored, edge, &cancel);
    if (!chosen.shown) {
        if (!cancel)
            chosen.why = controls::WhyNotAPicture(start);
        return chosen;
    }
    chosen.fingerprint = Fingerprint(*chosen.shown);
    chosen.stored = std::move(stored);
    return chosen;
}

} // namespace

void TfrmMain::TakePictureFile(Face face, const std::string& fileName)
{
    const auto edge = static_cast<float>(FaceEdge());
    ChosenPicture chosen;
    if (!RunAside(
            [&](const std::atomic<bool>& cancel) { chosen = ReadChosenPicture(fileName, edge, cancel); }))
        return;
    if (!chosen.shown) {
        platform::ui::Dialogs::ShowError(
            "The picture " + fileName + " could not be loaded.\n" + chosen.why, GetWindow());
        return;
    }
    ShowAdopted(face, std::move(chosen.stored), *chosen.shown, chosen.fingerprint);
}

void TfrmMain::PictureFileChosen(rtl::TObject* sender, const std::string& fileName, bool& handled)
{
    for (Face face : { Face::TextFront, Face::TextLeft, Face::TextBack, Face::FrameFront, Face::FrameLeft,
             Face::FrameBack }) {
        if (PartsOf(face).picture != sender || !sender)
            continue;
        handled = true;
        m_chosenFiles.push_back({ face, fileName });
        ScheduleChosenFiles();
        return;
    }
}

void TfrmMain::ScheduleChosenFiles()
{
    if (m_chosenFiles.empty() || m_busy > 0 || m_takeChosenPosted)
        return;
    platform::ui::Application* application = platform::ui::Application::TryCurrent();
    if (!application) {
        TakeChosenFiles();
        return;
    }
    // The dialog or the drop ends first: the area the dialog covered is painted, and the
    // other program hears that its drop was taken, before the file is read.
    m_takeChosenPosted = true;
    auto take = [self = rtl::Watch<TfrmMain>(this)] {
        if (!self)
            return;
        self->m_takeChosenPosted = false;
        self->TakeChosenFiles();
    };
    // Nor does it start while a modal dialog runs over the window: it waits for its end.
    if (platform::ui::Form* window = GetWindow())
        application->PostFor(*window, take);
    else
        application->Post(take);
}

void TfrmMain::TakeChosenFiles()
{
    rtl::Watch<TfrmMain> self(this);
    while (self && m_busy == 0 && !m_chosenFiles.empty()) {
        const ChosenFile next = m_chosenFiles.front();
        m_chosenFiles.pop_front();
        TakePictureFile(next.face, next.fileName);
    }
}

void TfrmMain::btnSaveClick(rtl::TObject*)
{
    std::error_code error;
    if (m_fileName.empty() || !std::filesystem::is_regular_file(m_fileName, error)) {
        platform::ui::SaveFileOptions options;
        options.filter = kFilter;
        options.defaultExtension = kExtension;
        options.overwritePrompt = true;
        options.owner = GetWindow();
        // A design whose file went away (or could not be written) is proposed again where it
        // was, under its own name.
        if (!m_fileName.empty()) {
            const std::filesystem::path previous(m_fileName);
            options.initialFolder = previous.parent_path().string();
            options.fileName = previous.filename().string();
        }
        const std::optional<std::string> chosen = platform::ui::Dialogs::SaveFile(options);
        if (!chosen)
            return;
        m_fileName = *chosen;
    }
    try {
        SaveDesign(m_fileName);
    } catch (const std::exception& e) {
        platform::ui::Dialogs::ShowError(
            "The design could not be saved to " + m_fileName + ".\n" + e.what(), GetWindow());
    }
}

// ---- loading ------------------------------------------------------------------------------------

namespace {

// Everything of a design file, read and checked before any control changes.
struct Design {
    ThvPoint camera {}, lightRot {}, lightPos {};
    std::string backgroundColor;
    bool transparent = false;
    std::u16string text;
    std::string font;
    float fontSize = 0, textDepth = 0;
    struct FaceValues {
        std::string mode, color;
        std::unique_ptr<TwzBitmap> picture;
        std::shared_ptr<const std::vector<uint8_t>> stored; // as the file holds it; null for none
        uint64_t fingerprint = 0; // of `picture`, taken where the file is read
    };
    FaceValues faces[6];
    float frameDepth = 0, paddingHorz = 0, paddingVert = 0, radius = 0;
    int32_t corner = 0;
    bool topLeft = false, topRight = false, bottomLeft = false, bottomRight = false;
    bool frameVisible = false;
    int32_t fontStyle = 0;
};

// A design file is the object text of one object of class "Root" without a name: any other
// object text (a stored window, a style) is no design, even though the store could read it.
void RequireDesignHeader(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        throw rtl::FileOpenError("Cannot open file \"" + fileName + "\".");
    std::string head(256, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    size_t at = 0;
    if (head.rfind("\xEF\xBB\xBF", 0) == 0)
        at = 3;
    while (at < head.size() && std::isspace(static_cast<unsigned char>(head[at])))
        ++at;
    size_t end = head.find_first_of("\r\n", at);
    if (end == std::string::npos)
        end = head.size();
    std::string line = head.substr(at, end - at);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    for (char& c : line)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (line != "object root")
        throw rtl::ReadError("The file is not a Glyphforge design.");
}

// Raises ReadCancelled, at its next piece or picture row, once `cancel` turns true.
Design ReadDesign(const std::string& fileName, const std::atomic<bool>& cancel)
{
    RequireDesignSizedFile(fileName);
    RequireDesignHeader(fileName);
    TwzStorage store;
    try {
        DesignText text(fileName, cancel);
        store.LoadFromText(text, kObjectTextChunkBytes, ObjectTextRest::OnlyBlanks);
    } catch (const graphics::StorageTextError& e) {
        TextRefused(e);
    }
    RequireKinds(store);

    Design d;
    d.camera = hvStrToPoint(Narrow(store.GetItem("camera")));
    d.lightRot = hvStrToPoint(Narrow(store.GetItem("lightrot")));
    d.lightPos = hvStrToPoint(Narrow(store.GetItem("lightpos")));
    for (float v : { d.camera.X, d.camera.Y, d.camera.Z, d.lightRot.X, d.lightRot.Y, d.lightRot.Z,
             d.lightPos.X, d.lightPos.Y, d.lightPos.Z })
        if (!std::isfinite(v))
            Damaged("camera");
    d.backgroundColor = ColorText(store, "backgroundcolor");
    d.transparent = store.GetItem("background").GetAsBoolean();
    d.text = store.GetItem("text").GetAsString();
    if (d.text.size() > kMaxTextLength)
        throw rtl::ReadError("The design's text is too long (" + std::to_string(d.text.size())
            + " characters; at most " + std::to_string(kMaxTextLength) + ").");
    const std::u16string& font = store.GetItem("font").GetAsString();
    if (font.size() > kMaxFontNameLength)
        throw rtl::ReadError("The design's font name is too long (" + std::to_string(font.size())
            + " characters; at most " + std::to_string(kMaxFontNameLength) + ").");
    d.font = rtl::Utf16ToUtf8(font);
    d.fontSize = FloatOf(store, "fontsize");
    d.textDepth = FloatOf(store, "textdepth");
    const char* const faceKeys[6][3] = {
        { "front", "frontdiffuse", "frontbitmap" },
        { "left", "leftdiffuse", "leftbitmap" },
        { "back", "backdiffuse", "backbitmap" },
        { "framefront", "framefrontdiffuse", "framefrontbitmap" },
        { "frameleft", "frameleftdiffuse", "frameleftbitmap" },
        { "frameback", "framebackdiffuse", "framebackbitmap" },
    };
    for (int i = 0; i < 6; ++i) {
        d.faces[i].mode = Narrow(store.GetItem(faceKeys[i][0]));
        d.faces[i].color = ColorText(store, faceKeys[i][1]);
        // The bytes leave the store rather than being copied: the store's copy is gone with it.
        std::vector<uint8_t> bytes = store.GetItem(faceKeys[i][2]).MakeBinary().Release();
        if (!bytes.empty())
            d.faces[i].stored = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    }
    // The pictures decode side by side; a damaged one refuses the file before anything
    // changes. A key missing from the file gives the initial 1 x 1 transparent picture.
    const auto edge = static_cast<float>(FaceEdge());
    std::future<std::unique_ptr<TwzBitmap>> decoding[6];
    for (int i = 0; i < 6; ++i)
        if (const auto stored = d.faces[i].stored)
            decoding[i] = std::async(std::launch::async,
                [stored, edge, &cancel] { return DecodeForFaces(*stored, edge, &cancel); });
    for (int i = 0; i < 6; ++i) {
        if (!decoding[i].valid()) {
            d.faces[i].picture = std::make_unique<TwzBitmap>(1, 1);
            continue;
        }
        d.faces[i].picture = decoding[i].get();
        if (cancel)
            throw ReadCancelled();
        if (!d.faces[i].picture)
            PictureRefused(faceKeys[i][2], *d.faces[i].stored);
        d.faces[i].fingerprint = Fingerprint(*d.faces[i].picture);
    }
    d.frameDepth = FloatOf(store, "framedepth");
    d.paddingHorz = FloatOf(store, "framepaddinghorz");
    d.paddingVert = FloatOf(store, "framepaddingvert");
    d.corner = store.GetItem("framecorner").GetAsInteger();
    d.topLeft = store.GetItem("frametopleft").GetAsBoolean();
    d.topRight = store.GetItem("frametopright").GetAsBoolean();
    d.bottomLeft = store.GetItem("framebottomleft").GetAsBoolean();
    d.bottomRight = store.GetItem("framebottomright").GetAsBoolean();
    d.radius = FloatOf(store, "frameradius");
    d.frameVisible = store.GetItem("framevis").GetAsBoolean();
    d.fontStyle = store.GetItem("fontstyle").GetAsInteger();
    return d;
}

// Turns an object to the angles given, about X, then Y, then Z, as a stored description
// turns it: the current turns are undone in reverse order first. Setting a whole point at
// once would only store the angles.
void SetAngles(ThvVisualObject& object, const ThvPoint& angles)
{
    ThvPosition* rotate = object.GetRotateAngle();
    if (rotate->GetPoint() == angles)
        return;
    rotate->SetZ(0);
    rotate->SetY(0);
    rotate->SetX(0);
    rotate->SetX(angles.X);
    rotate->SetY(angles.Y);
    rotate->SetZ(angles.Z);
}

void SetChecked(TwzToggleControl* box, bool value)
{
    if (box)
        box->SetIsChecked(value);
}

void SetTrack(TwzCustomTrack* track, float value)
{
    if (track)
        track->SetValue(value);
}

} // namespace

bool TfrmMain::LoadDesign(const std::string& fileName)
{
    std::optional<Design> read;
    std::exception_ptr failure;
    if (!RunAside([&](const std::atomic<bool>& cancel) {
            try {
                read.emplace(ReadDesign(fileName, cancel));
            } catch (...) {
                failure = std::current_exception();
            }
        }))
        return false;
    if (failure)
        std::rethrow_exception(failure);
    Design& d = *read;
    // The frame update runs once, at the end, instead of after every control.
    m_updateSuspended = true;
    // The pictures come with their stored form: none is adopted as if the person chose it.
    m_loadingDesign = true;

    if (CameraX)
        CameraX->GetRotateAngle()->SetX(d.camera.X);
    if (CameraZ)
        CameraZ->GetRotateAngle()->SetZ(d.camera.Y);
    if (Camera1)
        Camera1->GetPosition()->SetY(d.camera.Z);
    if (Light1) {
        SetAngles(*Light1, d.lightRot);
        Light1->GetPosition()->SetPoint(d.lightPos);
    }

    if (colorBackground)
        colorBackground->SetColor(d.backgroundColor.empty() ? "#FF000000" : d.backgroundColor);
    if (d.transparent)
        SetChecked(radioTransparent, true);

    if (textEditor)
        textEditor->SetText(d.text);
    else if (Text)
        Text->SetText(d.text);
    if (Text) {
        if (!d.font.empty())
            Text->GetFont()->SetFamily(d.font);
        Text->GetFont()->SetStyle(static_cast<ThvFontStyle>(std::clamp(d.fontStyle, 0, 3)));
    }
    // The slider shows the size as far as its range goes; the lettering takes the size itself.
    const float fontSize = LetteringFontSize(d.fontSize);
    SetTrack(trackSize, fontSize);
    if (Text)
        Text->GetFont()->SetSize(fontSize);
    SetTrack(trackDepth, d.textDepth);

    auto applyFace = [&](Face face, Design::FaceValues& values) {
        const FaceParts parts = PartsOf(face);
        if (parts.material)
            parts.material->SetBitmap(values.mode);
        auto setPicture = [&] {
            if (!parts.picture)
                return;
            const int before = m_faceChanges;
            rtl::SetPropValue(
                *parts.picture, "Bitmap", rtl::TValue(static_cast<rtl::TObject*>(values.picture.get())));
            // An image control whose look is not applied yet raises no change: run the
            // handler as the change would have.
            if (m_faceChanges == before)
                SetFacePicture(face);
        };
        auto setColor = [&] {
            if (parts.color)
                parts.color->SetColor(values.color.empty() ? "#FF000000" : values.color);
            else
                SetFaceColor(face);
        };
        if (values.mode.empty()) {
            setPicture();
            setColor();
        } else {
            setColor();
            setPicture();
        }
        // The control holds its own copy now; six large pictures need not wait for the end.
        values.picture.reset();
    };
    for (Face face : { Face::TextFront, Face::TextLeft, Face::TextBack })
        applyFace(face, d.faces[static_cast<int>(face)]);

    SetTrack(trackFrameDepth, d.frameDepth);
    SetTrack(trackFramePaddingHorz, d.paddingHorz);
    SetTrack(trackFramePaddingVert, d.paddingVert);
    if (listFrameCorner)
        rtl::SetPropValue(*listFrameCorner, "ItemIndex", rtl::TValue(static_cast<int64_t>(d.corner)));
    SetChecked(checkFrameTopLeft, d.topLeft);
    SetChecked(checkFrameTopRight, d.topRight);
    SetChecked(checkFrameBottomLeft, d.bottomLeft);
    SetChecked(checkFrameBottomRight, d.bottomRight);
    SetTrack(trackFrameRadius, d.radius);

    for (Face face : { Face::FrameFront, Face::FrameLeft, Face::FrameBack })
        applyFace(face, d.faces[static_cast<int>(face)]);

    SetChecked(checkFrame, d.frameVisible);
    m_loadingDesign = false;
    for (Face face : { Face::TextFront, Face::TextLeft, Face::TextBack, Face::FrameFront, Face::FrameLeft,
             Face::FrameBack }) {
        const auto index = static_cast<size_t>(face);
        // The well holds a copy of the decoded picture, whose fingerprint the read took.
        m_storedPictures[index] = {};
        if (app::PictureOf(PartsOf(face).picture) && d.faces[index].stored)
            m_storedPictures[index] = { d.faces[index].stored, d.faces[index].fingerprint };
    }
    m_updateSuspended = false;
    UpdateFrame();
    // The pictures were built for the sizes before the update: build the ones in use again.
    for (Face face : { Face::TextBack, Face::FrameBack }) {
        const FaceParts parts = PartsOf(face);
        if (parts.material && !parts.material->GetBitmap().empty())
            BuildFace(face);
    }
    return true;
}

void TfrmMain::btnLoadClick(rtl::TObject*)
{
    platform::ui::OpenFileOptions options;
    options.filter = kFilter;
    options.owner = GetWindow();
    const std::optional<std::string> chosen = platform::ui::Dialogs::OpenFile(options);
    if (!chosen)
        return;
    OpenDesign(*chosen);
}

bool TfrmMain::OpenDesign(const std::string& fileName)
{
    rtl::Watch<TfrmMain> self(this);
    try {
        if (!LoadDesign(fileName))
            return false;
    } catch (const std::exception& e) {
        m_updateSuspended = false;
        m_loadingDesign = false;
        // The box runs a loop of its own, whose teardown would take the window of a form the
        // handlers of loading freed while the box stands over it.
        platform::ui::Dialogs::ShowError("The design file " + fileName + " could not be loaded.\n" + e.what(),
            self ? GetWindow() : nullptr);
        return false;
    }
    if (!self)
        return false;
    m_fileName = fileName;
    return true;
}

app::ReadPieceHook app::SetReadPieceHook(ReadPieceHook hook)
{
    return g_readPieceHook.exchange(hook);
}
