#pragma once

#include "scene3d/Forward.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/Object.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The picture of the 3D library: Width x Height 32-bit ARGB pixels in top-down rows, which
// canvases turn into textures and which a bitmap canvas renders into. The pixels are
// premultiplied, as the 2D bitmaps' (taken over unchanged) and a canvas's frames are; canvases
// blend textures made of them as premultiplied colours.
//
// The bitmap knows every canvas that holds a texture of it and makes each drop it before the
// pixels are reallocated or freed, so no canvas keeps a texture of a bitmap that changed size
// or is gone. Stored inside its owner as the binary value "PNG": an encoded picture, PNG when
// any pixel is not opaque, else JPEG at quality 100.
class ThvBitmap : public rtl::TPersistent {
    RTL_CLASS(ThvBitmap, rtl::TPersistent)
public:
    /// A bitmap of that size cleared to transparent black; a size below 0 counts as 0.
    explicit ThvBitmap(int32_t width = 0, int32_t height = 0);
    /// Drops every texture of the bitmap and frees its own canvas.
    ~ThvBitmap() override;

    /// A bitmap read from an encoded picture at the stream's position (see LoadFromStream).
    [[nodiscard]] static std::unique_ptr<ThvBitmap> CreateFromStream(rtl::TStream& stream);

    [[nodiscard]] int32_t GetWidth() const { return m_width; }
    [[nodiscard]] int32_t GetHeight() const { return m_height; }
    /// Nothing when the size is the current one. Otherwise every texture of the bitmap is
    /// dropped, its own canvas freed, and the pixels reallocated and cleared; NeedUpdate is
    /// set, OnChange stays silent. A size beyond kMaxBitmapPixels, or one the memory cannot
    /// hold, raises rtl::GraphicsError and leaves the bitmap at 0 x 0.
    void SetSize(int32_t width, int32_t height);

    /// The pixels, read-only; empty for a bitmap of no area.
    [[nodiscard]] std::span<const uint32_t> Bits() const { return m_bits; }
    /// Gives the pixel block; false (and null) when there are none. With `writing`, Unmap
    /// records the change and fires OnChange.
    bool Map(uint32_t*& bits, bool writing);
    void Unmap();
    /// A pixel rectangle, right and bottom exclusive.
    struct Area {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    /// As Unmap, but only `areas` were written: a texture that holds the pixels before them
    /// refreshes only them. No areas counts as the whole bitmap.
    void Unmap(std::span<const Area> areas);
    [[nodiscard]] bool GetWriting() const { return m_writing; }

    /// True once the pixels changed as a whole (SetNeedUpdate(true), a new size, a copy)
    /// since SetNeedUpdate(false), or in more parts than ChangedAreas keeps.
    [[nodiscard]] bool GetNeedUpdate() const;
    /// True: the whole bitmap changed, and every texture of it is due whole. False: what
    /// changed so far counts as seen (GetNeedUpdate and ChangedAreas start afresh); the
    /// textures keep their own account (TextureDue), whatever this says.
    void SetNeedUpdate(bool value);
    /// The areas written since SetNeedUpdate(false) when only parts changed; empty when the
    /// whole bitmap is due (GetNeedUpdate) or nothing changed.
    [[nodiscard]] std::span<const Area> ChangedAreas() const;

    /// What a canvas's texture lacks of the present pixels: the whole, some areas (written
    /// since the canvas refreshed it), or nothing. Each canvas holding a texture keeps its own
    /// account: a scene's window and a screenshot's tile canvas may draw one bitmap, and one
    /// refreshing its texture leaves the other's due.
    struct TextureDue {
        bool whole = false;
        std::span<const Area> areas;
        [[nodiscard]] bool Nothing() const { return !whole && areas.empty(); }
    };
    [[nodiscard]] TextureDue DueFor(const ThvCanvas* canvas) const;
    /// The canvas's texture holds the present pixels now.
    void TextureRefreshed(const ThvCanvas* canvas);
    /// The canvas's texture holds none of the pixels (it was made anew): due whole.
    void TextureEmptied(const ThvCanvas* canvas);

    /// The bitmap's own canvas, which renders into it; made on first use from
    /// hvDefaultCanvasClass. Null when no canvas class is set.
    [[nodiscard]] ThvCanvas* GetCanvas();

    /// The canvases holding a texture of this bitmap. A canvas joins when it makes the
    /// texture and leaves when it drops it.
    [[nodiscard]] std::span<ThvCanvas* const> TextureCanvases() const { return m_textureCanvases; }
    void AddTextureCanvas(ThvCanvas* canvas);
    void RemoveTextureCanvas(ThvCanvas* canvas);

    rtl::TNotifyEvent OnChange;

    /// From a 3D canvas (its rendered frame), another ThvBitmap or a 2D bitmap: the size and
    /// the pixels, then NeedUpdate and OnChange.
    void Assign(const rtl::TPersistent& source) override;
    /// "PNG", written when the bitmap has pixels.
    void DefineProperties(rtl::TFiler& filer) override;

    /// Reads an encoded picture through the codec class; OnChange fires when one was read.
    /// Raises rtl::ReadError when no codec class is set.
    void LoadFromStream(rtl::TStream& stream);
    /// Writes the bitmap as PNG when any pixel's alpha is below 255, else as JPEG at quality
    /// 100. Raises rtl::WriteError when no codec class is set, so a picture is never dropped
    /// from a stored form unnoticed.
    void SaveToStream(rtl::TStream& stream);
    /// True when any pixel's alpha is below 255.
    [[nodiscard]] bool HasTransparency() const;

protected:
    /// To a 2D bitmap: its size and pixels, then its change event.
    void AssignTo(rtl::TPersistent& dest) const override;

private:
    /// Drops every texture and the own canvas, then the pixels.
    void ReleaseDependents();
    void Reallocate(int32_t width, int32_t height);

    /// Records a change of the pixels: the whole, or `areas` (clipped, not empty).
    void Changed(std::span<const Area> areas);
    /// Forgets the areas every account has seen, and the oldest beyond what is worth keeping.
    void PruneAreas();
    /// The canvas's place in m_textureCanvases; their count for a canvas without a texture.
    [[nodiscard]] size_t TextureIndex(const ThvCanvas* canvas) const;
    /// The areas written after `version`, as a run of m_areas.
    [[nodiscard]] std::span<const Area> AreasAfter(uint64_t version) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint32_t> m_bits;
    rtl::TOwned<ThvCanvas> m_canvas;
    std::vector<ThvCanvas*> m_textureCanvases; // not owned
    // The pixels' changes, numbered: every change takes the next version. A texture's account
    // is the version its pixels are of (m_textureVersions[i] for m_textureCanvases[i], 0 for
    // none yet); GetNeedUpdate's is m_seenVersion. The areas written after m_areasFrom are all
    // kept: an account older than that is due whole, any other the areas written after it.
    std::vector<uint64_t> m_textureVersions;
    uint64_t m_version = 1;
    uint64_t m_areasFrom = 1;
    uint64_t m_seenVersion = 0;
    std::vector<Area> m_areas; // written after m_areasFrom, in order
    std::vector<uint64_t> m_areaVersions; // the version of each of m_areas
    bool m_writing = false;
};
