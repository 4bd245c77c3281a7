/*
 * Implements a bitmap of premultiplied 32-bit pixels held in one block. The block is at least 1 x
 * 1 and capped by kMaxBitmapPixels, and the bitmap has a canvas made on first use through
 * installable services and a link to a named resource bitmap. Recreate runs OnBeforeRecreate,
 * fires OnDestroyHandle, drops the handle and canvas, then allocates and clears; when a size is
 * refused it sets 0 x 0 so PixelCount, Pixels and GetScanline yield nothing. Content operations
 * end in OnChange and set m_needUpdate so canvases refresh their cached image. Each load or save
 * creates a fresh filter of DefaultFilterClass for that call only.
 */
#include "graphics/TwzBitmap.h"

#include "graphics/TwzFilter.h"
#include "platform/raster/codecs/ImageCodecs.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Properties.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace {

// Property table handed to the class registration below: Resource holds a component and
// ResourceName a string that defaults to empty.
constexpr rtl::TPropInfo kBitmapProps[] = {
    RTL_PROP(TwzBitmap, Resource, Component, rtl::kNoDefault, false).WithTypeName("TwzBitmapObject"),
    RTL_PROP(TwzBitmap, ResourceName, String, ""),
};

// A function-local static, so it exists on first use whatever the order of static start-up; both
// pointers stay null until InstallBitmapCanvasServices, and then GetCanvas returns null and
// FreeCanvas frees nothing.
TwzBitmapCanvasServices& CanvasServices()
{
    static TwzBitmapCanvasServices services;
    return services;
}

bool FileExists(const std::string& fileName)
{
    std::error_code error;
    // The error_code overload turns an unreadable path into false instead of an exception;
    // directories also give false.
    return std::filesystem::is_regular_file(std::filesystem::u8path(fileName), error);
}

uint32_t AlphaOf(uint32_t pixel)
{
    // Alpha is the top byte of ARGB, e.g. 0x80FF0000 gives 128; premultiplying leaves this byte as
    // it is.
    return pixel >> 24;
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzBitmap, .props = kBitmapProps)

void InstallBitmapCanvasServices(const TwzBitmapCanvasServices& services)
{
    // Replaces both pointers at once; a canvas made earlier is later freed through whichever
    // freeCanvas is installed then.
    CanvasServices() = services;
}

TwzBitmap::TwzBitmap(int32_t width, int32_t height)
    : m_width(width)
    , m_height(height)
{
    // Recreate raises each side to at least 1, so TwzBitmap(0, 0) still holds one pixel.
    Recreate();
}

std::unique_ptr<TwzBitmap> TwzBitmap::CreateFromStream(rtl::TStream& stream)
{
    auto bitmap = std::make_unique<TwzBitmap>(0, 0);
    // Until the stream decodes, the bitmap has no pixels at all.
    bitmap->ReleasePixels();
    bitmap->m_width = 0;
    bitmap->m_height = 0;
    // The result is not checked: a failed decode shows only as a bitmap without pixels.
    bitmap->LoadFromStream(stream);
    return bitmap;
}

TwzBitmap::~TwzBitmap()
{
    // The canvas goes first because it may wrap the pixel block in place.
    FreeCanvas();
    OnDestroyHandle(this);
    m_handle = 0;
}

size_t TwzBitmap::PixelCount() const
{
    // Zero whenever m_bits is null, even while m_width and m_height hold a size, as they do inside
    // Recreate between release and allocation.
    return m_bits ? size_t(m_width) * size_t(m_height) : 0;
}

void TwzBitmap::FreeCanvas()
{
    // The member is cleared before freeCanvas runs, so the pointer is never freed twice.
    TwzCanvas* canvas = std::exchange(m_canvas, nullptr);
    if (canvas && CanvasServices().freeCanvas)
        CanvasServices().freeCanvas(canvas);
}

void TwzBitmap::ReleasePixels()
{
    // The hook runs while the pixels still exist; the canvas is freed before the block it may
    // wrap.
    OnDestroyHandle(this);
    m_handle = 0;
    FreeCanvas();
    m_bits.reset();
}

// ---- resource link ------------------------------------------------------------------------

void TwzBitmap::SetResource(rtl::TComponent* value)
{
    // When Link reports no change, neither the name nor OnChange is touched.
    if (!m_resource.Link(value))
        return;
    if (!value)
        m_resource.SetName({});
    OnChange(this);
}

void TwzBitmap::SetResourceName(const std::string& value)
{
    if (value == m_resource.Name())
        return;
    m_resource.SetName(value);
    OnChange(this);
}

void TwzBitmap::FreeNotify(rtl::TComponent* object)
{
    m_resource.Forget(object);
}

TwzBitmap* TwzBitmap::GetResourceBitmap()
{
    // A name that resolves is linked through SetResource, which may fire OnChange.
    if (rtl::TComponent* found = m_resource.Lookup())
        SetResource(found);
    return m_resource.Value();
}

// ---- pixels -------------------------------------------------------------------------------

void TwzBitmap::SetSize(int32_t width, int32_t height)
{
    // An unchanged size keeps pixels, canvas and handle untouched, without clearing.
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    Recreate();
}

void TwzBitmap::Recreate()
{
    OnBeforeRecreate(this);
    ReleasePixels();
    // E.g. SetSize(0, -5) becomes 1 x 1.
    m_width = std::max(m_width, 1);
    m_height = std::max(m_height, 1);
    // A refused size leaves a bitmap without pixels, not one whose size promises pixels it
    // does not have.
    const uint64_t count = uint64_t(m_width) * uint64_t(m_height);
    // Built before the refusal zeroes the sides, so the message names the size that was asked for.
    const std::string size = rtl::IntToStr(m_width) + " x " + rtl::IntToStr(m_height);
    // 16384 x 16384 = 2^28 passes; 16385 x 16384 is refused.
    if (count > kMaxBitmapPixels) {
        m_width = 0;
        m_height = 0;
        throw rtl::GraphicsError("A bitmap of " + size + " pixels is larger than the limit of "
            + std::to_string(kMaxBitmapPixels) + " pixels");
    }
    try {
        // Plain new leaves the memory uninitialised; Clear below writes every pixel.
        m_bits.reset(new uint32_t[size_t(count)]);
    } catch (const std::bad_alloc&) {
        m_width = 0;
        m_height = 0;
        throw rtl::GraphicsError("Out of memory for a bitmap of " + size + " pixels");
    }
    Clear(0);
    m_needUpdate = true;
    OnAfterRecreate(this);
}

void TwzBitmap::Clear(TwzColor color)
{
    // The colour is premultiplied once and written to all pixels; with no pixels the count is 0
    // and nothing is written.
    std::fill_n(m_bits.get(), PixelCount(), PremultiplyColor(color));
    m_needUpdate = true;
}

uint32_t* TwzBitmap::GetScanline(int32_t y)
{
    if (!m_bits || y < 0 || y >= m_height)
        return nullptr;
    // Rows lie without gaps: width 4, y 2 starts at index 8.
    return m_bits.get() + size_t(y) * size_t(m_width);
}

TwzCanvas* TwzBitmap::GetCanvas()
{
    if (!m_canvas && CanvasServices().createCanvas)
        m_canvas = CanvasServices().createCanvas(*this);
    return m_canvas;
}

void TwzBitmap::FlipVertical()
{
    if (m_bits) {
        std::vector<uint32_t> row(static_cast<size_t>(m_width));
        // Only height / 2 rows are swapped; for height 5 that is 0 with 4 and 1 with 3, and the
        // middle row stays.
        for (int32_t y = 0; y < m_height / 2; ++y) {
            uint32_t* top = GetScanline(y);
            uint32_t* bottom = GetScanline(m_height - 1 - y);
            std::memcpy(row.data(), top, row.size() * sizeof(uint32_t));
            std::memcpy(top, bottom, row.size() * sizeof(uint32_t));
            std::memcpy(bottom, row.data(), row.size() * sizeof(uint32_t));
        }
    }
    OnChange(this);
}

void TwzBitmap::InvertAlpha()
{
    for (uint32_t& pixel : Pixels()) {
        // Working on the straight colour keeps the RGB from staying scaled by the old alpha once
        // the alpha changes.
        const uint32_t straight = UnpremultiplyColor(pixel);
        pixel = PremultiplyColor((straight & 0x00FFFFFF) | ((255 - AlphaOf(straight)) << 24));
    }
    OnChange(this);
}

void TwzBitmap::FillColorKeepAlpha(TwzColor color)
{
    for (uint32_t& pixel : Pixels()) {
        const uint32_t alpha = AlphaOf(pixel);
        if (alpha > 0)
            pixel = PremultiplyColor(ScaleColorAlpha(color, static_cast<float>(alpha) / 255.0f));
    }
    OnChange(this);
    m_needUpdate = true;
}

std::vector<uint8_t> TwzBitmap::CreateAlphaMask() const
{
    std::vector<uint8_t> mask;
    // Exactly Width x Height bytes; empty for a bitmap without pixels.
    mask.reserve(PixelCount());
    for (uint32_t pixel : Pixels())
        mask.push_back(static_cast<uint8_t>(AlphaOf(pixel)));
    return mask;
}

void TwzBitmap::ApplyAlphaMask(std::span<const uint8_t> mask, int32_t offsetX, int32_t offsetY)
{
    if (m_bits) {
        for (int32_t y = 0; y < m_height; ++y) {
            // 64-bit arithmetic keeps extreme offsets from overflowing; with offsetY 2, rows 0 and
            // 1 are skipped and row 2 reads mask row 0.
            const int64_t my = int64_t(y) - offsetY;
            if (my < 0 || my >= m_height)
                continue;
            uint32_t* row = GetScanline(y);
            for (int32_t x = 0; x < m_width; ++x) {
                const int64_t mx = int64_t(x) - offsetX;
                if (mx < 0 || mx >= m_width)
                    continue;
                // A mask shorter than the bitmap ends early rather than being read past.
                const uint64_t index = uint64_t(my) * uint64_t(m_width) + uint64_t(mx);
                if (index >= mask.size())
                    continue;
                const uint8_t m = mask[index];
                if (m == 0)
                    continue;
                // Mask 255 gives factor 0, fully transparent; mask 128 keeps 127/255 of the alpha.
                row[x] = PremultiplyColor(
                    ScaleColorAlpha(UnpremultiplyColor(row[x]), static_cast<float>(255 - m) / 255.0f));
            }
        }
    }
    OnChange(this);
    m_needUpdate = true;
}

bool TwzBitmap::HasTransparency() const
{
    const std::span<const uint32_t> pixels = Pixels();
    // A bitmap without pixels has no transparency.
    return std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return AlphaOf(p) != 255; });
}

// ---- copying and stored form --------------------------------------------------------------

void TwzBitmap::Assign(const rtl::TPersistent& source)
{
    // const_cast because resolving the source's name may link it, changing the source.
    auto* other = const_cast<TwzBitmap*>(dynamic_cast<const TwzBitmap*>(&source));
    if (!other)
        return Inherited::Assign(source);
    // Resolving the source's name links the source, as any user of it would.
    if (other->GetResourceBitmap()) {
        // Link and name are copied; the pixels of this bitmap are left as they are.
        SetResource(other->m_resource.Object());
        m_resource.SetName(other->m_resource.Name());
        OnChange(this);
        return;
    }
    if (other != this) {
        SetSize(other->m_width, other->m_height);
        // The smaller count covers a source without pixels: for a 0 x 0 source SetSize gives 1 x 1
        // and nothing is copied.
        const size_t count = std::min(PixelCount(), other->PixelCount());
        if (count)
            std::memcpy(m_bits.get(), other->m_bits.get(), count * sizeof(uint32_t));
    }
    m_needUpdate = true;
    OnChange(this);
}

void TwzBitmap::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    // Without a codec nothing can be encoded: an empty block would only read back as nothing.
    filer.DefineBinaryProperty(
        "PNG", [this](rtl::TStream& stream) { LoadFromStream(stream); },
        [this](rtl::TStream& stream) { SaveToStream(stream); }, PixelCount() > 0 && DefaultFilterClass);
}

bool TwzBitmap::LoadFromFile(const std::string& fileName, float rotate)
{
    // The file is checked before any filter is created.
    if (!DefaultFilterClass || !FileExists(fileName))
        return false;
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass->Create();
    if (!filter || !filter->LoadFromFile(fileName, rotate, *this))
        return false;
    OnChange(this);
    return true;
}

bool TwzBitmap::LoadThumbnailFromFile(
    const std::string& fileName, float fitWidth, float fitHeight, bool useEmbedded)
{
    if (!DefaultFilterClass)
        return false;
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass->Create();
    if (!filter || !filter->LoadThumbnailFromFile(fileName, fitWidth, fitHeight, useEmbedded, *this))
        return false;
    OnChange(this);
    return true;
}

void TwzBitmap::SaveToFile(const std::string& fileName, const std::string& params)
{
    // Returning without a word would look like a save that worked.
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass ? DefaultFilterClass->Create() : nullptr;
    if (!filter)
        throw rtl::WriteError("Cannot save \"" + fileName + "\": no picture codec is installed");
    filter->SaveToFile(fileName, *this, params);
}

bool TwzBitmap::LoadFromStream(rtl::TStream& stream)
{
    if (!DefaultFilterClass)
        return false;
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass->Create();
    if (!filter)
        return false;
    bool loaded;
    // The bytes from the position onwards are copied into a memory stream starting at 0; the
    // original stream is advanced by the copy.
    if (stream.GetPosition() > 0) {
        // The codec reads an image from the start of its stream: hand it what follows.
        rtl::TMemoryStream rest;
        if (const int64_t left = stream.BytesLeft(); left > 0)
            rest.CopyFrom(stream, left);
        rest.SetPosition(0);
        loaded = filter->LoadFromStream(rest, *this);
    } else {
        loaded = filter->LoadFromStream(stream, *this);
    }
    if (loaded)
        OnChange(this);
    return loaded;
}

bool TwzBitmap::LoadThumbnailFromStream(rtl::TStream& stream, float fitWidth, float fitHeight)
{
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass ? DefaultFilterClass->Create() : nullptr;
    if (!filter || !filter->LoadThumbnailFromStream(stream, fitWidth, fitHeight, *this))
        return false;
    OnChange(this);
    return true;
}

TwzPoint TwzBitmap::GetStreamImageSize(rtl::TStream& stream)
{
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass ? DefaultFilterClass->Create() : nullptr;
    // (0, 0) when no filter class is installed or it creates nothing.
    return filter ? filter->GetStreamImageSize(stream) : TwzPoint {};
}

void TwzBitmap::SaveToStream(rtl::TStream& stream)
{
    // Without a filter nothing is written and nothing is raised.
    if (!DefaultFilterClass)
        return;
    std::unique_ptr<TwzFilter> filter = DefaultFilterClass->Create();
    if (!filter)
        return;
    // A stored form is one that reads back: none is written that the reader would refuse.
    if (const std::optional<platform::raster::SideLimit> side
        = platform::raster::FindSideBeyondStoredForm({ m_width, m_height }))
        throw rtl::WriteError("Cannot store a picture of " + rtl::IntToStr(m_width) + " x "
            + rtl::IntToStr(m_height) + " pixels: a stored picture may be at most "
            + rtl::IntToStr(side->pixels) + " pixels wide");
    // A JPEG picture has no side longer than kMaxJpegSide: the encoder would write nothing.
    using platform::raster::kMaxJpegSide;
    // E.g. an opaque picture with a side over kMaxJpegSide still goes to PNG.
    if (HasTransparency() || m_width > kMaxJpegSide || m_height > kMaxJpegSide)
        filter->SaveToStream(stream, *this, "png", "");
    else
        filter->SaveToStream(stream, *this, "jpeg", "quality=100");
}
