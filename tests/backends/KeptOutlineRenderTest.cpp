// Extruded lettering and slabs keep their flattened outlines between paints: on OpenGL
// (llvmpipe here) a repaint draws exactly the pixels of the first paint, and after any change
// the picture is exactly that of the same scene built with the change from the start.

#include "backends/DirectXModule.h"
#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvBitmapObject.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvRectangle3D.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvText3D.h"

#include "graphics/TwzCanvas.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "graphics/TwzPathData.h"
#include "platform/rtl/Component.h"

#include "tests/backends/BackendTestSupport.h"
#include "tests/support/LetteringScene.h"

#include "tests/MissingDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace backendtest;

namespace {

/// The lettering scene in a 400 x 200 scene of its own, drawn into a bitmap.
class LetteringFrame {
public:
    static constexpr int32_t kWidth = 400;
    static constexpr int32_t kHeight = 200;

    LetteringFrame()
        : m_bitmap(kWidth, kHeight)
    {
        scene = new ThvScene(m_form.get());
        scene->SetSize(kWidth, kHeight);
        scene->SetCanvas(m_bitmap.GetCanvas());
        built = lettering::BuildLetteringScene(*scene, m_form.get());
    }
    ~LetteringFrame()
    {
        scene->SetCanvas(nullptr);
        m_form.reset();
    }
    LetteringFrame(const LetteringFrame&) = delete;
    LetteringFrame& operator=(const LetteringFrame&) = delete;

    std::vector<uint32_t> Draw()
    {
        scene->Render();
        return { m_bitmap.Bits().begin(), m_bitmap.Bits().end() };
    }

    ThvScene* scene = nullptr;
    lettering::LetteringScene built;

private:
    rtl::TOwned<rtl::TComponent> m_form { new rtl::TComponent(nullptr) };
    ThvBitmap m_bitmap;
};

/// How many pixels differ at all.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

/// Rings of a few sizes side by side in two rows, each ring an outer and an inner figure:
/// `rows` x `columns` of them, flattened, as one outline and as pieces of a row each.
struct Rings {
    TwzPolygon whole;
    std::vector<TwzPolygon> rows;
};

Rings MakeRings(int rows, int columns)
{
    Rings rings;
    for (int row = 0; row < rows; ++row) {
        TwzPolygon piece;
        for (int column = 0; column < columns; ++column) {
            const float cx = 10 + 22 * float(column);
            const float cy = 10 + 22 * float(row);
            for (const float radius : { 9.0f, 5.0f + float(column % 3) }) {
                for (int k = 0; k <= 24; ++k) {
                    const float a = 6.2831853f * float(k % 24) / 24;
                    piece.push_back({ cx + radius * std::cos(a), cy + radius * std::sin(a) });
                }
                piece.push_back(TwzPathData::kFigureEnd);
            }
        }
        rings.whole.insert(rings.whole.end(), piece.begin(), piece.end());
        rings.rows.push_back(std::move(piece));
    }
    return rings;
}

/// Draws an outline whole, or as kept pieces, as the lettering draws its lines.
class OutlineShape : public ThvShape3D {
public:
    explicit OutlineShape(rtl::TComponent* owner)
        : ThvShape3D(owner)
    { }

    Rings rings;
    bool asPieces = false;

    void Render() override
    {
        const ThvVector size { GetWidth(), GetHeight(), GetDepth(), 1 };
        if (!asPieces) {
            ExtrudeFaces(OutlineCenter(), size, {}, rings.whole, m_wholeStamp);
            return;
        }
        if (m_stamps.size() != rings.rows.size()) {
            m_stamps.clear();
            for (size_t n = 0; n < rings.rows.size(); ++n)
                m_stamps.push_back(hvNewOutlineStamp());
        }
        std::vector<ThvOutlinePiece> pieces;
        TwzPolygon upTo;
        for (size_t n = 0; n < rings.rows.size(); ++n) {
            const TwzPolygon& row = rings.rows[n];
            upTo.push_back(row.front());
            TwzRect bounds { 65535, 65535, -65535, -65535 };
            for (const TwzPoint& p : row) {
                if (p == TwzPathData::kFigureEnd)
                    continue;
                bounds = { std::min(bounds.Left, p.X), std::min(bounds.Top, p.Y), std::max(bounds.Right, p.X),
                    std::max(bounds.Bottom, p.Y) };
            }
            pieces.push_back({ &row, m_stamps[n], bounds, scene3d::OutlineLength(upTo) });
            upTo.pop_back();
            upTo.insert(upTo.end(), row.begin(), row.end());
        }
        ExtrudeFaces(OutlineCenter(), size, {}, pieces, scene3d::OutlineLength(rings.whole));
    }

private:
    ThvOutlineStamp m_wholeStamp = hvNewOutlineStamp();
    std::vector<ThvOutlineStamp> m_stamps;
};

/// The largest difference of any colour channel between two pictures, in 1/255.
int LargestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8)
            largest = std::max(largest, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    }
    return largest;
}

class KeptOutlineRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!StartOpenGl())
            GF_MISSING_DISPLAY("No EGL display or OpenGL context here: the canvas cannot render");
        m_started = true;
        m_canvasClass = DefaultCanvasClass;
        DefaultCanvasClass = &TwzCanvasGdiPlusClass;
        StartGdiPlus();
    }
    void TearDown() override
    {
        if (m_started)
            DefaultCanvasClass = m_canvasClass;
    }

    ModuleGuard m_guard;
    bool m_started = false;
    const TwzCanvasClass* m_canvasClass = nullptr;
};

} // namespace

TEST_F(KeptOutlineRenderTest, RepaintsAndChangesDrawThePicturesOfAFreshlyBuiltScene)
{
    LetteringFrame kept;
    const std::vector<uint32_t> first = kept.Draw();
    EXPECT_EQ(Differing(kept.Draw(), first), 0u) << "a repaint of the kept outlines";

    // Each change goes to the scene drawn all along and to a scene built with it before its
    // first paint; some rebuild outlines, the depth and the colour keep them.
    struct Case {
        const char* name;
        std::function<void(const lettering::LetteringScene&)> change;
    };
    const Case cases[] = {
        { "text", [](auto& s) { s.text->SetText(u"Glyph forge"); } },
        { "font size", [](auto& s) { s.text->GetFont()->SetSize(11); } },
        { "font style", [](auto& s) { s.text->GetFont()->SetStyle(hvFontBold); } },
        { "text width", [](auto& s) { s.text->SetWidth(6); } },
        { "alignment", [](auto& s) { s.text->SetHorzTextAlign(wzTextAlignFar); } },
        { "word wrap", [](auto& s) { s.text->SetWordWrap(true); } },
        { "flatness", [](auto& s) { s.text->SetFlatness(4); } },
        { "depth", [](auto& s) { s.text->SetDepth(0.9f); } },
        { "slab radius", [](auto& s) { s.slab->SetxRadius(0.2f); } },
        { "slab height", [](auto& s) { s.slab->SetHeight(2.5f); } },
        { "slab depth", [](auto& s) { s.slab->SetDepth(0.6f); } },
        // What opening a design changes besides the outlines.
        { "front colour", [](auto& s) { s.text->GetMaterial()->SetDiffuseColor(0xFFFFBA08); } },
        { "side colour", [](auto& s) { s.text->GetMaterialLeft()->SetDiffuseColor(0xFF06469F); } },
        { "light", [](auto& s) { s.light->GetRotateAngle()->SetZ(41.5f); } },
        { "turn", [](auto& s) { s.container->GetRotateAngle()->SetZ(7); } },
    };
    std::vector<std::function<void(const lettering::LetteringScene&)>> applied;
    std::vector<uint32_t> previous = first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(kept.built);
        applied.push_back(c.change);
        const std::vector<uint32_t> changed = kept.Draw();
        EXPECT_GT(Differing(changed, previous), 0u) << "the change shows";
        EXPECT_EQ(Differing(kept.Draw(), changed), 0u) << "a repaint after the change";

        LetteringFrame fresh;
        for (const auto& change : applied)
            change(fresh.built);
        EXPECT_EQ(Differing(fresh.Draw(), changed), 0u);
        previous = changed;
    }
}

// A long outline drawn as pieces kept one by one (the lines of a text) shows the picture of
// the outline drawn whole: every point where the whole puts it, the pictures on the caps
// where the whole puts them, and the walls' picture running once around the whole outline.
TEST_F(KeptOutlineRenderTest, AnOutlineDrawnAsKeptPiecesShowsThePictureOfTheOutlineDrawnWhole)
{
    struct Case {
        const char* name;
        bool textured;
        float turn; // about the container's X, showing the walls
    };
    const Case cases[] = {
        { "coloured, from the front", false, 0 },
        { "pictures, from the front", true, 0 },
        { "pictures, the walls in view", true, 50 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> shown[2];
        for (const bool pieces : { false, true }) {
            LetteringFrame frame;
            frame.built.text->SetVisible(false);
            frame.built.slab->SetVisible(false);
            frame.built.container->GetRotateAngle()->SetX(-90 + c.turn);
            auto* shape = new OutlineShape(frame.scene);
            frame.built.container->AddObject(shape);
            shape->rings = MakeRings(3, 9);
            shape->asPieces = pieces;
            shape->SetWidth(14);
            shape->SetHeight(4.5f);
            shape->SetDepth(1.5f);
            shape->GetMaterial()->SetDiffuseColor(0xFFE0C060);
            shape->GetMaterialBack()->SetDiffuseColor(0xFF6080E0);
            shape->GetMaterialLeft()->SetDiffuseColor(0xFF60E080);
            if (c.textured) {
                // A picture that changes all along its width and its height.
                auto* resource = new ThvBitmapObject(frame.scene);
                resource->SetResourceName("PiecesPicture");
                ThvBitmap& picture = *resource->GetBitmap();
                picture.SetSize(61, 29);
                uint32_t* bits = nullptr;
                ASSERT_TRUE(picture.Map(bits, true));
                for (int32_t y = 0; y < 29; ++y) {
                    for (int32_t x = 0; x < 61; ++x)
                        bits[size_t(y) * 61 + size_t(x)] = 0xFF000000u | (uint32_t(x * 255 / 60) << 16)
                            | (uint32_t(y * 255 / 28) << 8) | uint32_t((x * 37 + y * 11) % 256);
                }
                picture.Unmap();
                for (ThvMaterial* material :
                    { shape->GetMaterial(), shape->GetMaterialBack(), shape->GetMaterialLeft() }) {
                    material->SetDiffuseColor(0xFFFFFFFF);
                    material->SetBitmap("PiecesPicture");
                }
                shape->GetMaterialLeft()->SetBitmapTileX(3);
            }
            shown[pieces ? 1 : 0] = frame.Draw();
            EXPECT_EQ(Differing(frame.Draw(), shown[pieces ? 1 : 0]), 0u) << "a repaint";
        }
        EXPECT_LE(LargestDifference(shown[0], shown[1]), 1);
        const std::vector<uint32_t> background(shown[0].size(), shown[0][0]);
        EXPECT_GT(Differing(shown[0], background), 5000u) << "the outline shows";
    }
}
