/*
 * Keeps the 3D library's pixel block together with one version count that serves every canvas
 * drawing it. Each change takes the next version: Unmap and the copies call Changed, which either
 * logs clipped areas tagged with that version or marks a whole change by moving m_areasFrom up to
 * it. Canvases ask DueFor what their texture lacks and answer with TextureRefreshed, and
 * PruneAreas then drops the areas every account has seen. Reallocate always tells the listed
 * canvases to drop their textures before the pixels change, and copies and storage go through
 * canvases, 2D bitmaps and the installed codec class.
 */
#include "scene3d/ThvBitmap.h"

#include "graphics/TwzBitmap.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvFilter.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

RTL_IMPLEMENT_CLASS(ThvBitmap)

ThvBitmap::ThvBitmap(int32_t width, int32_t height)
{
    Reallocate(width, height);
}

ThvBitmap::~ThvBitmap()
{
    // The listed canvases are not owned, so they must be told here while the bitmap is still
    // whole.
    ReleaseDependents();
}

std::unique_ptr<ThvBitmap> ThvBitmap::CreateFromStream(rtl::TStream& stream)
{
    auto bitmap = std::make_unique<ThvBitmap>();
    bitmap->LoadFromStream(stream);
    return bitmap;
}

void ThvBitmap::ReleaseDependents()
{
    // Each canvas is taken off the list before it is told, so one that does not remove
    // itself is not told twice, and none keeps a texture of pixels about to go.
    while (!m_textureCanvases.empty()) {
        ThvCanvas* canvas = m_textureCanvases.back();
        m_textureCanvases.pop_back();
        // The two vectors are parallel and must stay aligned index by index.
        m_textureVersions.pop_back();
        // Unlisting first means the canvas no longer points back at this bitmap when it drops its
        // handle.
        std::erase(canvas->m_listedIn, this);
        canvas->DestroyBitmapHandle(this);
        canvas->RemoveBitmapHandle(this);
    }
    // The bitmap's own canvas renders into these pixels, so it goes with them.
    m_canvas.reset();
}

void ThvBitmap::Reallocate(int32_t width, int32_t height)
{
    ReleaseDependents();
    // A negative side counts as 0: -5 x 10 gives count 0 and no pixels.
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_bits.clear();
    m_bits.shrink_to_fit();
    // A refused size leaves a bitmap without pixels, not one whose size promises pixels it
    // does not have.
    const uint64_t count = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
    const std::string size = rtl::IntToStr(m_width) + " x " + rtl::IntToStr(m_height);
    {
        rtl::ScopeFailure noPixels([this] {
            m_width = 0;
            m_height = 0;
        });
        if (count > kMaxBitmapPixels)
            throw rtl::GraphicsError("A bitmap of " + size + " pixels is larger than the limit of "
                + std::to_string(kMaxBitmapPixels) + " pixels");
        try {
            m_bits.assign(static_cast<size_t>(count), 0);
        } catch (const std::bad_alloc&) {
            throw rtl::GraphicsError("Out of memory for a bitmap of " + size + " pixels");
        }
    }
    // Changed({}) sets m_areasFrom to the new version, so GetNeedUpdate turns true and every
    // account counts as due whole.
    SetNeedUpdate(true);
}

void ThvBitmap::SetSize(int32_t width, int32_t height)
{
    if (width == m_width && height == m_height)
        return;
    Reallocate(width, height);
}

bool ThvBitmap::Map(uint32_t*& bits, bool writing)
{
    if (m_bits.empty()) {
        bits = nullptr;
        return false;
    }
    bits = m_bits.data();
    // A read-only Map leaves the flag clear, so its Unmap records nothing and fires no OnChange.
    if (writing)
        m_writing = true;
    return true;
}

void ThvBitmap::Unmap()
{
    Unmap({});
}

void ThvBitmap::Unmap(std::span<const Area> areas)
{
    const bool wrote = m_writing;
    m_writing = false;
    if (!wrote)
        return;
    std::vector<Area> clipped;
    clipped.reserve(areas.size());
    for (const Area& a : areas) {
        // On an 8 x 6 bitmap, {-4, 2, 10, 8} becomes {0, 2, 8, 6}. An area clipped to nothing is
        // left out, and if none is left, Changed gets an empty list and records a whole change.
        const Area c { std::max(a.left, 0), std::max(a.top, 0), std::min(a.right, m_width),
            std::min(a.bottom, m_height) };
        if (c.right > c.left && c.bottom > c.top)
            clipped.push_back(c);
    }
    Changed(clipped);
    OnChange(this);
}

// ---- what each texture lacks ------------------------------------------------------------------

namespace {
// Past this many areas one refresh of the whole costs less than the separate ones.
constexpr size_t kMaxChangedAreas = 32;
} // namespace

void ThvBitmap::Changed(std::span<const Area> areas)
{
    ++m_version;
    if (areas.empty()) {
        m_areas.clear();
        m_areaVersions.clear();
        // Any account older than this version now fails version >= m_areasFrom and is due whole.
        m_areasFrom = m_version;
        return;
    }
    m_areas.insert(m_areas.end(), areas.begin(), areas.end());
    // The versions never decrease along the list, which the upper_bound searches rely on.
    m_areaVersions.insert(m_areaVersions.end(), areas.size(), m_version);
    PruneAreas();
}

void ThvBitmap::PruneAreas()
{
    // The oldest account: GetNeedUpdate's or any texture's. Areas at or below it are seen by every
    // account.
    uint64_t floor = m_seenVersion;
    for (const uint64_t version : m_textureVersions)
        floor = std::min(floor, version);
    // Whatever is behind the oldest areas kept is due whole anyway.
    if (m_areas.size() > kMaxChangedAreas)
        floor = std::max(floor, m_areaVersions[m_areas.size() - kMaxChangedAreas - 1]);
    if (floor <= m_areasFrom)
        return;
    // Cuts after the last area whose version is at most the floor.
    const auto cut = std::upper_bound(m_areaVersions.begin(), m_areaVersions.end(), floor);
    m_areas.erase(m_areas.begin(), m_areas.begin() + (cut - m_areaVersions.begin()));
    m_areaVersions.erase(m_areaVersions.begin(), cut);
    // An account at or above the floor is still served by AreasAfter.
    m_areasFrom = floor;
}

std::span<const ThvBitmap::Area> ThvBitmap::AreasAfter(uint64_t version) const
{
    // For version v, the run starts at the first area tagged above v.
    const auto first = std::upper_bound(m_areaVersions.begin(), m_areaVersions.end(), version);
    return std::span<const Area>(m_areas).subspan(static_cast<size_t>(first - m_areaVersions.begin()));
}

bool ThvBitmap::GetNeedUpdate() const
{
    return m_seenVersion < m_areasFrom;
}

void ThvBitmap::SetNeedUpdate(bool value)
{
    if (value) {
        Changed({});
        return;
    }
    // This account may have been the floor, so pruning may now forget more.
    m_seenVersion = m_version;
    PruneAreas();
}

std::span<const ThvBitmap::Area> ThvBitmap::ChangedAreas() const
{
    return GetNeedUpdate() ? std::span<const Area> {} : AreasAfter(m_seenVersion);
}

size_t ThvBitmap::TextureIndex(const ThvCanvas* canvas) const
{
    // Gives the vector's size when the canvas is not listed, which callers test with i < size.
    return static_cast<size_t>(
        std::find(m_textureCanvases.begin(), m_textureCanvases.end(), canvas) - m_textureCanvases.begin());
}

ThvBitmap::TextureDue ThvBitmap::DueFor(const ThvCanvas* canvas) const
{
    const size_t i = TextureIndex(canvas);
    // An unlisted canvas reads as version 0. m_version starts at 1 and m_areasFrom never drops
    // below 1, so such a canvas is always due whole.
    const uint64_t version = i < m_textureVersions.size() ? m_textureVersions[i] : 0;
    if (version == m_version)
        return {};
    if (version < m_areasFrom)
        return { .whole = true };
    return { .areas = AreasAfter(version) };
}

void ThvBitmap::TextureRefreshed(const ThvCanvas* canvas)
{
    if (const size_t i = TextureIndex(canvas); i < m_textureVersions.size()) {
        // This may have been the oldest account, so older areas can go.
        m_textureVersions[i] = m_version;
        PruneAreas();
    }
}

void ThvBitmap::TextureEmptied(const ThvCanvas* canvas)
{
    if (const size_t i = TextureIndex(canvas); i < m_textureVersions.size())
        m_textureVersions[i] = 0;
}

ThvCanvas* ThvBitmap::GetCanvas()
{
    if (!m_canvas && hvDefaultCanvasClass)
        m_canvas = hvDefaultCanvasClass->CreateFromBitmap(this);
    return m_canvas.get();
}

void ThvBitmap::AddTextureCanvas(ThvCanvas* canvas)
{
    if (!canvas
        || std::find(m_textureCanvases.begin(), m_textureCanvases.end(), canvas) != m_textureCanvases.end())
        return;
    m_textureCanvases.push_back(canvas);
    // A new texture starts at version 0, so its first DueFor is the whole bitmap.
    m_textureVersions.push_back(0);
    canvas->m_listedIn.push_back(this);
}

void ThvBitmap::RemoveTextureCanvas(ThvCanvas* canvas)
{
    const size_t i = TextureIndex(canvas);
    if (!canvas || i == m_textureCanvases.size())
        return;
    // Removing an account may lift the floor that held old areas.
    m_textureVersions.erase(m_textureVersions.begin() + static_cast<std::ptrdiff_t>(i));
    m_textureCanvases.erase(m_textureCanvases.begin() + static_cast<std::ptrdiff_t>(i));
    std::erase(canvas->m_listedIn, this);
    PruneAreas();
}

bool ThvBitmap::HasTransparency() const
{
    // The alpha is the top byte of the ARGB word.
    return std::any_of(m_bits.begin(), m_bits.end(), [](uint32_t pixel) { return (pixel >> 24) < 255; });
}

// ---- copies -------------------------------------------------------------------------------

void ThvBitmap::Assign(const rtl::TPersistent& source)
{
    if (const auto* canvas = dynamic_cast<const ThvCanvas*>(&source)) {
        // After SetSize the pixel block holds exactly the canvas's width x height, which is what
        // CopyBits fills.
        SetSize(canvas->GetWidth(), canvas->GetHeight());
        // Reading the frame back changes nothing the canvas shows, but the device calls it
        // takes are not const. A canvas of no area has no frame to give.
        if (!m_bits.empty())
            const_cast<ThvCanvas*>(canvas)->CopyBits(m_bits.data());
    } else if (const auto* other = dynamic_cast<const ThvBitmap*>(&source)) {
        if (other != this) {
            SetSize(other->m_width, other->m_height);
            // Both now have the same size, so the copy fits the block.
            std::copy(other->m_bits.begin(), other->m_bits.end(), m_bits.begin());
        }
    } else if (const auto* picture = dynamic_cast<const TwzBitmap*>(&source)) {
        // A 2D bitmap that did not decode has a size but no pixels: the size is taken and the
        // pixels stay cleared.
        SetSize(picture->GetWidth(), picture->GetHeight());
        const std::span<const uint32_t> pixels = picture->Pixels();
        // A mismatch (a 2D bitmap with no decoded pixels) leaves the cleared pixels.
        if (pixels.size() == m_bits.size())
            std::copy(pixels.begin(), pixels.end(), m_bits.begin());
    } else {
        // Other sources go to the base class, which neither sets NeedUpdate nor fires OnChange
        // here.
        Inherited::Assign(source);
        return;
    }
    SetNeedUpdate(true);
    OnChange(this);
}

void ThvBitmap::AssignTo(rtl::TPersistent& dest) const
{
    auto* picture = dynamic_cast<TwzBitmap*>(&dest);
    if (!picture) {
        Inherited::AssignTo(dest);
        return;
    }
    picture->SetSize(m_width, m_height);
    // A 2D bitmap is never smaller than 1 x 1: only the rows and columns both have are copied.
    const int32_t width = std::min(m_width, picture->GetWidth());
    const int32_t height = std::min(m_height, picture->GetHeight());
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = picture->GetScanline(y);
        // A missing scanline ends the copy, leaving the rows below as they were.
        if (!row)
            break;
        const uint32_t* source = m_bits.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width);
        std::copy(source, source + width, row);
    }
    picture->OnChange(const_cast<ThvBitmap*>(this));
}

// ---- stored form --------------------------------------------------------------------------

void ThvBitmap::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "PNG", [this](rtl::TStream& stream) { LoadFromStream(stream); },
        [this](rtl::TStream& stream) { SaveToStream(stream); }, !m_bits.empty());
}

void ThvBitmap::LoadFromStream(rtl::TStream& stream)
{
    if (!hvDefaultFilterClass)
        throw rtl::ReadError("No image codec is installed to read a picture");
    rtl::TOwned<ThvFilter> filter = hvDefaultFilterClass->Create();
    // OnChange fires only when the codec reports a picture read.
    if (filter->LoadFromStream(stream, *this))
        OnChange(this);
}

void ThvBitmap::SaveToStream(rtl::TStream& stream)
{
    if (!hvDefaultFilterClass)
        throw rtl::WriteError("No image codec is installed to store a picture");
    rtl::TOwned<ThvFilter> filter = hvDefaultFilterClass->Create();
    // Only pixels that are all opaque go to JPEG, whose stored form does not keep alpha.
    if (HasTransparency())
        filter->SaveToStream(stream, *this, "png", "");
    else
        filter->SaveToStream(stream, *this, "jpg", "quality=100");
}
