#include "scene3d/ThvText3D.h"

#include "scene3d/ThvFont.h"

#include "graphics/TwzFont.h"
#include "graphics/TwzPathData.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace {

constexpr rtl::TPropInfo kText3DProps[] = {
    RTL_PROP(ThvVisualObject, Width, Float, 3.0),
    RTL_PROP(ThvVisualObject, Height, Float, 1.0),
    RTL_PROP(ThvVisualObject, Depth, Float, 0.3),
    RTL_PROP(ThvText3D, Font, Class, rtl::kNoDefault),
    RTL_PROP(ThvText3D, HorzTextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(ThvText3D, VertTextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(ThvText3D, Text, WideString, u""),
    RTL_PROP(ThvText3D, Stretch, Boolean, false),
    RTL_PROP(ThvText3D, WordWrap, Boolean, true),
};

/// Layout units per object unit.
constexpr float kLayoutScale = 10;

/// How far, in ems at Flatness 1, a flattened glyph curve may stray from the curve: well below
/// a pixel for letters as large as a window.
constexpr float kGlyphTolerance = 0.001f;

} // namespace

RTL_IMPLEMENT_CLASS(ThvText3D, .props = kText3DProps)

ThvText3D::ThvText3D(rtl::TComponent* owner)
    : ThvShape3D(owner)
    , m_font(std::make_unique<ThvFont>())
{
    m_font->OnChanged.Bind<&ThvText3D::FontChanged>(this);
    SetFlatness(1);
    SetDepth(0.3f);
    SetWidth(3);
    SetHeight(1);
    SetZWrite(true);
}

ThvText3D::~ThvText3D() = default;

void ThvText3D::FontChanged(rtl::TObject*)
{
    Repaint();
}

void ThvText3D::SetFont(ThvFont* value)
{
    if (value)
        m_font->Assign(*value);
}

void ThvText3D::SetText(const std::u16string& value)
{
    if (value == m_text)
        return;
    m_text = value;
    Repaint();
}

void ThvText3D::SetHorzTextAlign(TwzTextAlign value)
{
    if (value == m_horzTextAlign)
        return;
    m_horzTextAlign = value;
    Repaint();
}

void ThvText3D::SetVertTextAlign(TwzTextAlign value)
{
    if (value == m_vertTextAlign)
        return;
    m_vertTextAlign = value;
    Repaint();
}

void ThvText3D::SetStretch(bool value)
{
    if (value == m_stretch)
        return;
    m_stretch = value;
    Repaint();
}

void ThvText3D::SetWordWrap(bool value)
{
    m_wordWrap = value;
}

TwzRect ThvText3D::LayoutBox() const
{
    return MakeRect(0, 0, kLayoutScale * GetWidth(), kLayoutScale * GetHeight());
}

std::unique_ptr<TwzCanvas> ThvText3D::CreateLayoutCanvas() const
{
    if (m_text.empty() || !DefaultCanvasClass)
        return nullptr;
    std::unique_ptr<TwzCanvas> canvas;
    try {
        canvas = DefaultCanvasClass->Create(1, 1);
    } catch (const rtl::Exception&) {
        return nullptr;
    }
    if (!canvas)
        return nullptr;
    TwzFont& font = canvas->GetFont();
    font.SetFamily(m_font->GetFamily());
    font.SetStyle(static_cast<TwzFontStyle>(m_font->GetStyle()));
    font.SetSize(m_font->GetSize());
    return canvas;
}

ThvText3D::LayoutKey ThvText3D::MakeLayoutKey() const
{
    return { m_text, m_font->GetFamily(), static_cast<int32_t>(m_font->GetStyle()), m_font->GetSize(),
        GetWidth(), GetHeight(), m_wordWrap, DefaultCanvasClass };
}

ThvText3D::OutlineKey ThvText3D::MakeOutlineKey() const
{
    return { MakeLayoutKey(), m_horzTextAlign, m_vertTextAlign, m_stretch, GetFlatness() };
}

ThvText3D::GlyphFlattening ThvText3D::MakeGlyphFlattening(
    const TwzPathData& path, const TwzRect& bounds) const
{
    // A path's curves are cut into steps of a hundredth of its smaller side, and a text's
    // side grows with every line or wrapped word: flattened as a whole, a page of text would
    // turn its round letters into polygons. The glyphs are flattened for their own size, an
    // em, as if each line stood alone (what is smaller than an em keeps its finer steps), and
    // no curve is cut finer than keeps it within a small share of an em: the steps along
    // a nearly straight stroke add nothing to see, only to draw, in a long text above all.
    // The step of an em is worked out from the em alone, so that it stays the same, bit for
    // bit, whatever a change does to the text's bounds: the lines it leaves alone keep their
    // points.
    const float flatness = GetFlatness();
    const float em = m_font->GetSize();
    if (!(em > 0))
        return { path.FlattenStep(flatness, bounds), 0 };
    const float side = std::min(RectWidth(bounds), RectHeight(bounds));
    const float step
        = side > em ? path.LimitFlattenStep(em / 100 * flatness) : path.FlattenStep(flatness, bounds);
    return { step, kGlyphTolerance * em * flatness };
}

TwzRect ThvText3D::GetTextBounds() const
{
    if (m_text.empty())
        return {};
    if (m_stretch)
        return MakeRect(0, 0, GetWidth(), GetHeight());
    LayoutKey key = MakeLayoutKey();
    if (m_keptBounds && m_keptBounds->first == key)
        return m_keptBounds->second;
    const std::unique_ptr<TwzCanvas> layout = CreateLayoutCanvas();
    if (!layout)
        return {};
    const TwzRect box = LayoutBox();
    TwzRect r = box;
    layout->MeasureText(r, box, m_text, m_wordWrap, wzTextAlignNear, wzTextAlignNear);
    const TwzRect bounds = MakeRect(0, 0, r.Right / kLayoutScale, r.Bottom / kLayoutScale);
    m_keptBounds.emplace(std::move(key), bounds);
    return bounds;
}

float ThvText3D::GetOutlineLength() const
{
    // The length of the very outline a paint draws, and the wall texture runs along: built
    // here when no paint built it yet, and drawn by the next paint as it is. So a change of a
    // long text with a picture on its walls lays the text out once for its texture and its
    // frame.
    OutlineKey key = MakeOutlineKey();
    if (m_outline.BuiltFrom != key && !BuildOutline(std::move(key)))
        return 0;
    return m_outlineLength;
}

bool ThvText3D::BuildOutline(OutlineKey key) const
{
    m_outline = {};
    m_outlineLength = 0;
    const std::unique_ptr<TwzCanvas> layout = CreateLayoutCanvas();
    if (!layout)
        return false;
    m_outline.BuiltFrom = std::move(key);
    const TwzRect box = LayoutBox();
    TwzPathData path;
    if (!layout->TextToPath(path, box, m_text, m_wordWrap, m_horzTextAlign, m_vertTextAlign))
        return true;
    m_outline.BoxWidth = GetWidth();
    m_outline.BoxHeight = GetHeight();
    m_outline.Rect = {};
    if (!m_stretch) {
        // The text keeps its place and proportions on the face (one layout unit is a tenth
        // of an object unit); the box grows where the text overflows the layout box.
        TwzRect r = box;
        layout->MeasureText(r, box, m_text, m_wordWrap, m_horzTextAlign, m_vertTextAlign);
        if (!m_wordWrap) {
            const float width = RectWidth(r);
            const float height = RectHeight(r);
            r = m_horzTextAlign == wzTextAlignFar ? MakeRect(box.Right - width, 0, box.Right, height)
                                                  : MakeRect(0, 0, box.Right, height);
        }
        m_outline.Rect = RectUnion(r, box);
        m_outline.BoxWidth = RectWidth(m_outline.Rect) / kLayoutScale;
        m_outline.BoxHeight = RectHeight(m_outline.Rect) / kLayoutScale;
    }
    const TwzRect bounds = path.GetBounds();
    const GlyphFlattening flattening = MakeGlyphFlattening(path, bounds);
    // What flattening the whole path would answer: something to draw only when its bounds
    // have width and height.
    m_outline.Drawable
        = std::fabs(RectWidth(bounds)) > 0 && std::fabs(RectHeight(bounds)) > 0 && !path.IsEmpty();
    BuildPieces(path, flattening.Step, flattening.Tolerance);
    m_outlineLength = m_outline.Length / kLayoutScale;
    return true;
}

void ThvText3D::BuildPieces(const TwzPathData& path, float step, float tolerance) const
{
    // A piece ends where the next figure starts this many ems left of the figure before it:
    // at each line break of text running left to right; text running the other way, or lines
    // that start right of where the one before ended, stay in one piece with their neighbours.
    constexpr float kLineBreakEms = 4;
    // No piece holds many more elements than this (a very long line), so that a change
    // flattens and extrudes little of it.
    constexpr size_t kMaxPieceElements = 8192;
    const float em = std::max(m_font->GetSize(), 1.0f);

    std::vector<OutlinePiece> kept = std::move(m_pieces);
    m_pieces.clear();
    // Flattened the same way, the same figures give the same points, bit for bit.
    const bool sameFlattening = std::bit_cast<uint32_t>(step) == std::bit_cast<uint32_t>(m_pieceStep)
        && std::bit_cast<uint32_t>(tolerance) == std::bit_cast<uint32_t>(m_pieceTolerance);
    m_pieceStep = step;
    m_pieceTolerance = tolerance;
    std::unordered_multimap<size_t, size_t> keptByHash;
    if (sameFlattening) {
        for (size_t n = 0; n < kept.size(); ++n)
            keptByHash.emplace(kept[n].Hash, n);
    }
    const std::hash<std::string_view> hash;
    const auto addPiece = [&](std::span<const TwzPathPoint> elements) {
        const std::string_view bytes(reinterpret_cast<const char*>(elements.data()), elements.size_bytes());
        const size_t h = hash(bytes);
        const auto [from, to] = keptByHash.equal_range(h);
        for (auto it = from; it != to; ++it) {
            OutlinePiece& old = kept[it->second];
            if (old.Elements.size() == elements.size()
                && std::memcmp(old.Elements.data(), elements.data(), bytes.size()) == 0) {
                m_pieces.push_back(std::move(old));
                keptByHash.erase(it);
                return;
            }
        }
        OutlinePiece piece;
        piece.Elements.assign(elements.begin(), elements.end());
        piece.Hash = h;
        TwzPathData::FlattenElements(elements, piece.Polygon, step, tolerance);
        float minX = 65535, minY = 65535, maxX = -65535, maxY = -65535;
        for (const TwzPoint& p : piece.Polygon) {
            if (scene3d::IsFigureEnd(p))
                continue;
            minX = std::min(minX, p.X);
            minY = std::min(minY, p.Y);
            maxX = std::max(maxX, p.X);
            maxY = std::max(maxY, p.Y);
        }
        piece.Bounds = { minX, minY, maxX, maxY };
        piece.Stamp = hvNewOutlineStamp();
        m_pieces.push_back(std::move(piece));
    };
    const std::span<const TwzPathPoint> elements = path.Points();
    size_t start = 0;
    float figureX = 0;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].Kind != wzPathPointMoveTo)
            continue;
        const float x = elements[i].Point.X;
        if (i > start && (x < figureX - kLineBreakEms * em || i - start >= kMaxPieceElements)) {
            addPiece(elements.subspan(start, i - start));
            start = i;
        }
        figureX = x;
    }
    if (start < elements.size())
        addPiece(elements.subspan(start));

    // The length runs along the pieces one after the other as along the whole outline: the
    // same sum in the same order, so each piece's start lies where the whole would put it.
    m_outline.Pieces.clear();
    m_outline.Pieces.reserve(m_pieces.size());
    float length = 0;
    const TwzPoint* last = nullptr;
    for (const OutlinePiece& piece : m_pieces) {
        ThvOutlinePiece drawn { &piece.Polygon, piece.Stamp, piece.Bounds, 0 };
        bool first = true;
        for (const TwzPoint& p : piece.Polygon) {
            if (scene3d::IsFigureEnd(p))
                continue;
            if (last)
                length += std::hypot(p.X - last->X, p.Y - last->Y);
            if (first)
                drawn.Along = length;
            first = false;
            last = &p;
        }
        m_outline.Pieces.push_back(drawn);
    }
    m_outline.Length = length;
}

void ThvText3D::Render()
{
    // Without a layout canvas (an empty text among others) nothing is drawn, not even the
    // design box, and nothing is kept: the next paint tries again.
    OutlineKey key = MakeOutlineKey();
    if (m_outline.BuiltFrom != key && !BuildOutline(std::move(key)))
        return;
    if (m_outline.Drawable) {
        ExtrudeFaces(OutlineCenter(), { m_outline.BoxWidth, m_outline.BoxHeight, GetDepth(), 1 },
            m_outline.Rect, m_outline.Pieces, m_outline.Length);
    }
    DrawDesignBox();
}
