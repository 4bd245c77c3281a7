#include "backends/ThvDirectXCanvas.h"

#include "backends/DirectXModule.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvMeshData.h"
#include "scene3d/ThvShape3D.h"

#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

using namespace platform::gpu;

// The extrusion of a flattened outline into a solid: two flat caps and the walls between
// them. The caps are not triangulated: each contour is fanned from its first point into the
// stencil buffer, which counts coverage by inverting, and a quad over the box face then paints
// exactly the pixels covered an odd number of times. Holes and separate contours need no
// decomposition that way, whatever direction each contour runs.
//
// What a call builds is kept, in buffers of its own on the device, together with what it was
// made of: outlines repainted unchanged (every frame of a still scene, every tile of a large
// picture) are drawn from there without building or uploading anything again. The first
// paint streams through the rings as any draw does; the buffers are made at the second, so
// an outline that changes at every frame (a slider being dragged) costs no buffers. Extrusions no
// scene drew for a few scenes are dropped. An outline whose owner keeps it under a stamp is
// recognised by the stamp; any other by its points.
//
// Each face is cut into draws of neighbouring contours, each with its bounds, so that a tile
// of a large picture sends only the contours that reach it; the draws a target shows whole
// are sent as one.
//
// The faces of one outline (the shapes draw front, back and walls one call after the other)
// are made from one lay of the outline into its box (backends::ExtrusionShape), into memory
// kept from the lays before. Their data is written straight where it is drawn from, batch by
// batch: into the rings for the draws that reach the target, into the buffers of its own once
// the extrusion gets them. So a change of a long text costs what the target shows of it, at
// memory speed, with the very same vertices as ever.

namespace {

/// What the rings hold: every draw must fit one ring whole, so larger outlines go through
/// them in several batches.
constexpr size_t kMaxVertices = ThvDirectXCanvas::kVertexRingSize / sizeof(ThvColorVertex);
constexpr size_t kMaxIndices = ThvDirectXCanvas::kIndexRingSize / sizeof(uint16_t);
/// Kept extrusions that no scene drew for this many scenes are dropped...
constexpr uint64_t kKeptScenes = 4;
/// ...and the least recently drawn ones too while they hold more than this many bytes.
constexpr size_t kKeptBytes = size_t { 64 } << 20;
/// The pieces that the box faces' draws name.
constexpr uint32_t kFrontCoverPiece = UINT32_MAX - 1;
constexpr uint32_t kBackCoverPiece = UINT32_MAX;
/// The memory of this many outlines laid that no kept extrusion holds any longer is kept for
/// the next ones.
constexpr size_t kSpareShapes = 2;

/// Everything a kept extrusion is made of, as bytes to hash: the points, then the box, the
/// rect, the colour and the faces.
size_t ExtrusionHash(const TwzPolygon& points, const ThvVector& center, const ThvVector& size,
    const TwzRect& rect, uint32_t color, uint32_t flags)
{
    struct Parameters {
        ThvVector Center;
        ThvVector Size;
        TwzRect Rect;
        uint32_t Color;
        uint32_t Flags;
    } parameters { center, size, rect, color, flags };
    const std::hash<std::string_view> hash;
    const size_t pointsHash = hash(
        std::string_view(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(TwzPoint)));
    const size_t parametersHash
        = hash(std::string_view(reinterpret_cast<const char*>(&parameters), sizeof parameters));
    return pointsHash ^ (parametersHash + 0x9E3779B97F4A7C15ULL + (pointsHash << 6) + (pointsHash >> 2));
}

bool SameBits(const void* a, const void* b, size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

} // namespace

ThvDirectXCanvas::KeptExtrusion* ThvDirectXCanvas::KeepExtrusion(ThvOutlineStamp stamp,
    const ThvVector& center, const ThvVector& size, const TwzRect& rect, const TwzPolygon& points,
    uint32_t color, bool front, bool back, bool walls, bool partial)
{
    const bool screen = GetStateOn(hvStateScreenProjection);
    const uint32_t flags = (front ? 1U : 0U) | (back ? 2U : 0U) | (walls ? 4U : 0U) | (screen ? 8U : 0U);
    // A stamped outline is the same outline while its stamp is; any other is compared point
    // by point, after its hash.
    const size_t hash = stamp ? 0 : ExtrusionHash(points, center, size, rect, color, flags);
    const auto [from, to] = m_keptIndex.equal_range(stamp ? static_cast<size_t>(stamp) : hash);
    for (auto found = from; found != to; ++found) {
        KeptExtrusion* kept = found->second;
        // Bit for bit: the same bits build the same extrusion.
        if (kept->Stamp == stamp && kept->Hash == hash && kept->Color == color && kept->Front == front
            && kept->Back == back && kept->Walls == walls && kept->Screen == screen
            && kept->Partial == partial && SameBits(&kept->Center, &center, sizeof center)
            && SameBits(&kept->Size, &size, sizeof size) && SameBits(&kept->Rect, &rect, sizeof rect)
            && (stamp
                || (kept->Points.size() == points.size()
                    && SameBits(kept->Points.data(), points.data(), points.size() * sizeof(TwzPoint))))) {
            kept->LastScene = m_sceneCount;
            if (!kept->VertexBuffer && !kept->UploadTried)
                UploadExtrusion(*kept);
            return kept;
        }
    }

    // The faces of one outline come one call after the other: the outline is laid into its
    // box for the first and made into each face from there.
    std::shared_ptr<backends::ExtrusionShape>& shape = m_extrusionShape;
    // The pieces of a longer outline come face by face, each face for every piece: a piece
    // laid for its first face is found by its stamp while a kept extrusion still holds it.
    if (partial && stamp && !(shape && shape->IsLaid(stamp, points, center, size, rect, screen, partial))) {
        const auto found = m_pieceShapes.find(stamp);
        std::shared_ptr<backends::ExtrusionShape> laid
            = found != m_pieceShapes.end() ? found->second.lock() : nullptr;
        if (laid && laid->IsLaid(stamp, points, center, size, rect, screen, partial)) {
            if (shape && std::find(m_spareShapes.begin(), m_spareShapes.end(), shape) == m_spareShapes.end())
                m_spareShapes.push_back(std::move(shape));
            shape = std::move(laid);
        }
    }
    if (!shape || !shape->IsLaid(stamp, points, center, size, rect, screen, partial)) {
        // A kept extrusion still writing from the outline laid last keeps it; another is laid
        // into memory no kept extrusion holds any longer.
        if (!shape || shape.use_count() > 1) {
            if (shape && std::find(m_spareShapes.begin(), m_spareShapes.end(), shape) == m_spareShapes.end())
                m_spareShapes.push_back(std::move(shape));
            const auto spare = std::find_if(
                m_spareShapes.begin(), m_spareShapes.end(), [](const auto& s) { return s.use_count() == 1; });
            if (spare != m_spareShapes.end()) {
                shape = std::move(*spare);
                m_spareShapes.erase(spare);
            } else {
                shape = std::make_shared<backends::ExtrusionShape>();
            }
            // Those no kept extrusion holds beyond a few are let go.
            size_t free = 0;
            std::erase_if(
                m_spareShapes, [&](const auto& s) { return s.use_count() == 1 && ++free > kSpareShapes; });
        }
        if (!shape->Lay(stamp, points, center, size, rect, screen, partial, kMaxVertices, kMaxIndices))
            return nullptr;
        if (partial && stamp) {
            if (m_pieceShapes.size() > 2 * m_keptExtrusions.size() + 16)
                std::erase_if(m_pieceShapes, [](const auto& entry) { return entry.second.expired(); });
            m_pieceShapes[stamp] = shape;
        }
    }

    auto kept = std::make_unique<KeptExtrusion>();
    kept->Stamp = stamp;
    if (!stamp)
        kept->Points.assign(points.begin(), points.end());
    kept->Center = center;
    kept->Size = size;
    kept->Rect = rect;
    kept->Color = color;
    kept->Screen = screen;
    kept->Front = front;
    kept->Back = back;
    kept->Walls = walls;
    kept->Partial = partial;
    kept->Hash = hash;
    kept->LastScene = m_sceneCount;
    if (front || back) {
        shape->LayCaps(points);
        kept->Cap = shape->Cap();
        kept->FrontZ = shape->FrontZ();
        kept->BackZ = shape->BackZ();
    }
    if (walls)
        shape->LayWalls(points);

    // Where each batch of each face goes in the data, and the draws made of it: the front cap
    // and its box face, the back cap and its box face, the walls.
    using Face = backends::ExtrusionShape::Face;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const auto place = [&](Face face, std::vector<KeptDraw>& draws) {
        for (size_t batch = 0; batch < shape->PieceCount(face); ++batch) {
            const backends::ExtrusionPiece piece = shape->Piece(face, batch);
            const auto named = static_cast<uint32_t>(kept->Pieces.size());
            kept->Pieces.push_back({ face, static_cast<uint32_t>(batch), vertexCount, indexCount });
            shape->PieceDraws(face, batch, vertexCount, indexCount, named, draws);
            vertexCount += static_cast<uint32_t>(piece.VertexCount);
            indexCount += static_cast<uint32_t>(piece.IndexCount);
        }
    };
    if (front) {
        place(Face::Front, kept->FrontFan);
        kept->FrontCover = shape->CoverDraw(true, vertexCount, indexCount);
        kept->FrontCover.Piece = kFrontCoverPiece;
        vertexCount += 4;
        indexCount += 6;
    }
    if (back) {
        place(Face::Back, kept->BackFan);
        kept->BackCover = shape->CoverDraw(false, vertexCount, indexCount);
        kept->BackCover.Piece = kBackCoverPiece;
        vertexCount += 4;
        indexCount += 6;
    }
    if (walls)
        place(Face::Walls, kept->WallDraws);
    kept->VertexCount = vertexCount;
    kept->IndexCount = indexCount;
    kept->Shape = shape;
    for (const std::vector<KeptDraw>* draws : { &kept->FrontFan, &kept->BackFan, &kept->WallDraws }) {
        for (const KeptDraw& draw : *draws)
            kept->Box.Add(draw.Box);
    }
    if (front)
        kept->Box.Add(kept->FrontCover.Box);
    if (back)
        kept->Box.Add(kept->BackCover.Box);
    ++m_extrusionBuilds;

    const size_t vertexBytes = size_t { vertexCount } * sizeof(ThvColorVertex);
    const size_t indexBytes = size_t { indexCount } * sizeof(uint16_t);
    kept->Bytes = kept->Points.size() * sizeof(TwzPoint) + vertexBytes + indexBytes;
    if (kept->Cap)
        kept->Bytes
            += kept->Cap->Points.size() * sizeof(TwzPoint) + kept->Cap->Ends.size() * sizeof(uint32_t);

    // Drop what no scene drew lately (once a scene: the pieces of a long text build many in
    // one), then the least recently drawn while too much is kept; never what this scene draws,
    // or a text whose faces hold more than the limit together would be built anew at every
    // frame.
    if (m_keptDroppedScene != m_sceneCount) {
        m_keptDroppedScene = m_sceneCount;
        std::erase_if(m_keptExtrusions, [&](const std::unique_ptr<KeptExtrusion>& k) {
            if (k->LastScene + kKeptScenes >= m_sceneCount)
                return false;
            ForgetKept(*k);
            return true;
        });
    }
    m_keptBytes += kept->Bytes;
    while (m_keptBytes > kKeptBytes) {
        auto oldest = std::min_element(m_keptExtrusions.begin(), m_keptExtrusions.end(),
            [](const auto& a, const auto& b) { return a->LastScene < b->LastScene; });
        if (oldest == m_keptExtrusions.end() || (*oldest)->LastScene == m_sceneCount)
            break;
        ForgetKept(**oldest);
        m_keptExtrusions.erase(oldest);
    }
    m_keptIndex.emplace(stamp ? static_cast<size_t>(stamp) : hash, kept.get());
    m_keptExtrusions.push_back(std::move(kept));
    return m_keptExtrusions.back().get();
}

void ThvDirectXCanvas::ForgetKept(const KeptExtrusion& kept)
{
    const auto [from, to] = m_keptIndex.equal_range(kept.Stamp ? static_cast<size_t>(kept.Stamp) : kept.Hash);
    for (auto found = from; found != to; ++found) {
        if (found->second == &kept) {
            m_keptIndex.erase(found);
            break;
        }
    }
    m_keptBytes -= kept.Bytes;
}

void ThvDirectXCanvas::ClearKept()
{
    m_keptExtrusions.clear();
    m_keptIndex.clear();
    m_keptBytes = 0;
}

void ThvDirectXCanvas::WriteDrawn(const KeptExtrusion& kept, const KeptDraw& draw, uint32_t indices,
    ThvColorVertex* vertices, uint16_t* to) const
{
    const backends::ExtrusionShape& shape = *kept.Shape;
    // The canvas's vertex layout, written whole.
    auto* written = reinterpret_cast<backends::ExtrusionVertex*>(vertices);
    if (draw.Piece == kFrontCoverPiece || draw.Piece == kBackCoverPiece) {
        shape.WriteCover(draw.Piece == kFrontCoverPiece, kept.Color, written, to);
        return;
    }
    const KeptExtrusion::Piece& piece = kept.Pieces[draw.Piece];
    shape.WriteVertices(piece.Face, piece.Batch, kept.Color, written);
    shape.WriteIndices(piece.Face, piece.Batch, draw.StartIndex - piece.Index, indices, to);
}

void ThvDirectXCanvas::UploadExtrusion(KeptExtrusion& kept)
{
    // Tried once: the canvas keeps what writes the data when the device will not take it, and
    // writes it into the rings at every draw.
    kept.UploadTried = true;
    const size_t vertexBytes = size_t { kept.VertexCount } * sizeof(ThvColorVertex);
    const size_t indexBytes = size_t { kept.IndexCount } * sizeof(uint16_t);
    if (!kept.Shape || vertexBytes == 0 || indexBytes == 0 || vertexBytes > UINT32_MAX
        || indexBytes > UINT32_MAX)
        return;
    VertexBufferPtr vertexBuffer;
    IndexBufferPtr indexBuffer;
    void* vertices = nullptr;
    void* indices = nullptr;
    const bool locked = !hvFailed(m_device->CreateVertexBuffer(static_cast<uint32_t>(vertexBytes),
                            D3DUSAGE_WRITEONLY, D3DFVF_XYZ, D3DPOOL_MANAGED, vertexBuffer))
        && vertexBuffer
        && !hvFailed(m_device->CreateIndexBuffer(static_cast<uint32_t>(indexBytes), D3DUSAGE_WRITEONLY,
            D3DFMT_INDEX16, D3DPOOL_MANAGED, indexBuffer))
        && indexBuffer && !hvFailed(vertexBuffer->Lock(0, 0, &vertices, 0)) && vertices;
    if (!locked)
        return;
    if (hvFailed(indexBuffer->Lock(0, 0, &indices, 0)) || !indices) {
        vertexBuffer->Unlock();
        return;
    }
    auto* vertexData = static_cast<ThvColorVertex*>(vertices);
    auto* indexData = static_cast<uint16_t*>(indices);
    for (size_t n = 0; n < kept.Pieces.size(); ++n) {
        const KeptExtrusion::Piece& piece = kept.Pieces[n];
        KeptDraw whole;
        whole.Piece = static_cast<uint32_t>(n);
        whole.StartIndex = piece.Index;
        const auto count = static_cast<uint32_t>(kept.Shape->Piece(piece.Face, piece.Batch).IndexCount);
        WriteDrawn(kept, whole, count, vertexData + piece.Vertex, indexData + piece.Index);
    }
    for (const KeptDraw* cover : { &kept.FrontCover, &kept.BackCover }) {
        if (cover->IndexCount > 0)
            WriteDrawn(kept, *cover, 6, vertexData + cover->BaseVertex, indexData + cover->StartIndex);
    }
    const bool vertexUnlocked = !hvFailed(vertexBuffer->Unlock());
    if (hvFailed(indexBuffer->Unlock()) || !vertexUnlocked)
        return;
    kept.VertexBuffer = std::move(vertexBuffer);
    kept.IndexBuffer = std::move(indexBuffer);
    kept.Shape.reset();
}

void ThvDirectXCanvas::DrawKept(KeptExtrusion& kept, const KeptDraw& draw)
{
    if (draw.VertexCount == 0 || draw.IndexCount == 0)
        return;
    if (!kept.VertexBuffer) {
        if (!kept.Shape)
            return;
        DrawThroughRings(D3DPT_TRIANGLELIST, draw.VertexCount, draw.IndexCount, draw.IndexCount / 3,
            [&](ThvColorVertex* v, uint16_t* i) { WriteDrawn(kept, draw, draw.IndexCount, v, i); });
        return;
    }
    Device& d = *m_device;
    d.SetFVF(kVertexFvf);
    d.SetIndices(kept.IndexBuffer);
    d.SetStreamSource(0, kept.VertexBuffer, 0, sizeof(ThvColorVertex));
    ++m_drawCount;
    d.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<int32_t>(draw.BaseVertex), 0, draw.VertexCount,
        draw.StartIndex, draw.IndexCount / 3);
}

void ThvDirectXCanvas::DrawKeptRuns(KeptExtrusion& kept, std::span<const KeptDraw> draws, bool test)
{
    size_t i = 0;
    while (i < draws.size()) {
        if (test && Place(draws[i].Box) == Placement::Outside) {
            ++i;
            continue;
        }
        KeptDraw run = draws[i];
        for (++i; i < draws.size(); ++i) {
            const KeptDraw& next = draws[i];
            if (next.BaseVertex != run.BaseVertex || next.StartIndex != run.StartIndex + run.IndexCount
                || (test && Place(next.Box) == Placement::Outside))
                break;
            run.IndexCount += next.IndexCount;
        }
        DrawKept(kept, run);
    }
}

ThvDirectXCanvas::Placement ThvDirectXCanvas::DrawKeptCap(
    KeptExtrusion& kept, const std::vector<KeptDraw>& fan, const KeptDraw& cover, bool test, float z)
{
    // The fan lies within the cover: a cover beyond the target leaves the whole cap out.
    if (test && Place(cover.Box) == Placement::Outside)
        return Placement::Outside;
    Device& d = *m_device;
    // A target wholly outside the outline shows nothing of the cap, and one wholly within it
    // takes the cover at every pixel, which needs no count of the coverage: each tile of a
    // large picture but those an edge of the outline crosses. (A cover the target holds whole
    // holds the whole outline, which the target then neither lies in nor misses.)
    if (test) {
        const Placement placement = PlaceInCap(kept, fan, z);
        if (placement == Placement::Outside)
            return placement;
        if (placement == Placement::Inside) {
            d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
            DrawKept(kept, cover);
            d.SetRenderState(D3DRS_ZWRITEENABLE, GetStateOn(hvStateZWriteOff) ? 0 : 1);
            return placement;
        }
    }
    BeginCapCoverage();
    DrawKeptRuns(kept, fan, test);
    CoverCap(kept, cover);
    return Placement::Crossing;
}

void ThvDirectXCanvas::BeginCapCoverage()
{
    Device& d = *m_device;
    // Stencil pass: every fan triangle flips the coverage of its pixels, so the fan may reach
    // the stencil in any number of draws. Colour, depth and the alpha test stay out of it, so
    // a transparent texel of the face's texture cannot keep a pixel from being counted.
    // Each cap counts in a stencil bit of its own, so the stencil is cleared once for eight
    // caps (and at the first cap of every scene) rather than for each.
    d.SetRenderState(D3DRS_STENCILENABLE, 1);
    if (m_stencilBit >= 8) {
        d.Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
        m_stencilBit = 0;
    }
    const uint32_t bit = 1U << m_stencilBit++;
    d.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    d.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
    d.SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    d.SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    d.SetRenderState(D3DRS_STENCILREF, 0);
    d.SetRenderState(D3DRS_STENCILMASK, bit);
    d.SetRenderState(D3DRS_STENCILWRITEMASK, bit);
    d.SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    // Nothing of the fan reaches a colour, so it is drawn unlit.
    d.SetRenderState(D3DRS_LIGHTING, 0);
}

void ThvDirectXCanvas::CoverCap(KeptExtrusion& kept, const KeptDraw& cover)
{
    Device& d = *m_device;
    d.SetRenderState(D3DRS_LIGHTING, LightingNow() ? 1 : 0);
    d.SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // Every frame runs with the alpha test on.
    d.SetRenderState(D3DRS_ALPHATESTENABLE, 1);

    // Cover pass: the box face, wherever the coverage is odd (its bit differs from the
    // reference's 0).
    d.SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NOTEQUAL);
    d.SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
    DrawKept(kept, cover);
    d.SetRenderState(D3DRS_STENCILENABLE, 0);
    // The cover pass wrote depth whatever the object asked for; from here on it is the
    // object's choice again.
    d.SetRenderState(D3DRS_ZWRITEENABLE, GetStateOn(hvStateZWriteOff) ? 0 : 1);
}

bool ThvDirectXCanvas::FrontCapHidesBack(const KeptExtrusion& back)
{
    const CoveringCap& cover = m_coveringCap;
    const KeptExtrusion* front = cover.Kept;
    // The same outline in the same box, just drawn, under the same transforms.
    if (!front || cover.DrawCount != m_drawCount || !GetStateOn(hvStateZTestOn)
        || std::find_if(m_keptExtrusions.begin(), m_keptExtrusions.end(),
               [&](const auto& k) { return k.get() == front; })
            == m_keptExtrusions.end()
        || front->Stamp != back.Stamp || front->Hash != back.Hash || front->Screen != back.Screen
        || !SameBits(&front->Center, &back.Center, sizeof back.Center)
        || !SameBits(&front->Size, &back.Size, sizeof back.Size)
        || !SameBits(&front->Rect, &back.Rect, sizeof back.Rect)
        || (!back.Stamp
            && (front->Points.size() != back.Points.size()
                || !SameBits(
                    front->Points.data(), back.Points.data(), back.Points.size() * sizeof(TwzPoint))))
        || !SameBits(&cover.Transform, &m_transforms.Combined, sizeof cover.Transform))
        return false;
    return PlaneBehindEverywhere(front->FrontZ, back.BackZ);
}

void ThvDirectXCanvas::FillPolygon(const ThvVector& center, const ThvVector& size, const TwzRect& rect,
    const TwzPolygon& points, float opacity, bool front, bool back, bool left)
{
    FillExtrusion(0, center, size, rect, points, opacity, front, back, left);
}

void ThvDirectXCanvas::FillKeptPolygon(ThvOutlineStamp stamp, const ThvVector& center, const ThvVector& size,
    const TwzRect& rect, const TwzPolygon& points, float opacity, bool front, bool back, bool left)
{
    FillExtrusion(stamp, center, size, rect, points, opacity, front, back, left);
}

void ThvDirectXCanvas::FillKeptPieces(const ThvVector& center, const ThvVector& size, const TwzRect& rect,
    std::span<const ThvOutlinePiece> pieces, float length, float opacity, bool front, bool back, bool left)
{
    if (!m_device || !m_vertexBuffer || !m_indexBuffer)
        return;
    // Each piece is kept on its own, under its stamp, laid into the very box the whole outline
    // is laid into: through the bounds of every piece (widened by `rect`), so that each point
    // lands where it would in the whole. A change of one piece builds that piece alone.
    TwzRect whole { 65535, 65535, -65535, -65535 };
    for (const ThvOutlinePiece& piece : pieces) {
        if (piece.Points && !piece.Points->empty())
            whole = RectUnion(whole, piece.Bounds);
    }
    if (!RectIsEmpty(rect))
        whole = RectUnion(whole, rect);
    if (!(whole.Right - whole.Left > 0) || !(whole.Bottom - whole.Top > 0))
        return;
    const uint32_t color = CallColor(opacity);
    m_coveringCap.Kept = nullptr;
    // Nothing this scene draws is dropped while it draws: the pointers hold to its end.
    m_drawnPieces.clear();
    for (const ThvOutlinePiece& piece : pieces) {
        if (!piece.Points || piece.Points->empty())
            continue;
        KeptExtrusion* kept
            = KeepExtrusion(piece.Stamp, center, size, whole, *piece.Points, color, front, back, left, true);
        if (kept)
            m_drawnPieces.push_back({ kept, piece.Along });
    }
    if (front)
        DrawPieceCaps(true);
    if (back)
        DrawPieceCaps(false);
    if (!left)
        return;
    for (const DrawnPiece& drawn : m_drawnPieces) {
        KeptExtrusion& kept = *drawn.Kept;
        const Placement placement = Place(kept.Box);
        if (placement == Placement::Outside || kept.WallDraws.empty())
            continue;
        const bool ran = RunWallTexture(drawn.Along, length);
        DrawKeptRuns(kept, kept.WallDraws, placement == Placement::Crossing);
        if (ran)
            EndWallTextureRun();
    }
}

void ThvDirectXCanvas::DrawPieceCaps(bool front)
{
    // The caps of the pieces make the cap of the whole outline: every piece's fan flips the
    // same stencil bit (the coverage of the whole is the sum of the pieces'), then the box
    // face, the same for every piece, covers what is odd once. So the cap is drawn with the
    // very pixels and depths of the whole outline's, however many pieces make it.
    m_capRuns.clear();
    bool inside = false;
    for (const DrawnPiece& drawn : m_drawnPieces) {
        KeptExtrusion& kept = *drawn.Kept;
        const std::vector<KeptDraw>& fan = front ? kept.FrontFan : kept.BackFan;
        const Placement placement = Place(kept.Box);
        if (placement == Placement::Outside || fan.empty())
            continue;
        const bool test = placement == Placement::Crossing;
        // A target wholly outside a piece's outline takes no coverage from it.
        const Placement inCap
            = test ? PlaceInCap(kept, fan, front ? kept.FrontZ : kept.BackZ) : Placement::Crossing;
        if (inCap == Placement::Outside)
            continue;
        inside = inCap == Placement::Inside;
        m_capRuns.push_back({ &kept, test });
    }
    if (m_capRuns.empty())
        return;
    KeptExtrusion& owner = *m_capRuns.front().Kept;
    const KeptDraw& cover = front ? owner.FrontCover : owner.BackCover;
    Device& d = *m_device;
    // A target wholly within the outline of the one piece that reaches it takes the cover at
    // every pixel.
    if (m_capRuns.size() == 1 && inside) {
        d.SetRenderState(D3DRS_ZWRITEENABLE, 1);
        DrawKept(owner, cover);
        d.SetRenderState(D3DRS_ZWRITEENABLE, GetStateOn(hvStateZWriteOff) ? 0 : 1);
        return;
    }
    BeginCapCoverage();
    for (const CapRun& run : m_capRuns)
        DrawKeptRuns(*run.Kept, front ? run.Kept->FrontFan : run.Kept->BackFan, run.Test);
    CoverCap(owner, cover);
}

void ThvDirectXCanvas::FillExtrusion(ThvOutlineStamp stamp, const ThvVector& center, const ThvVector& size,
    const TwzRect& rect, const TwzPolygon& points, float opacity, bool front, bool back, bool walls)
{
    if (!m_device || !m_vertexBuffer || !m_indexBuffer || points.empty())
        return;
    KeptExtrusion* kept
        = KeepExtrusion(stamp, center, size, rect, points, CallColor(opacity), front, back, walls, false);
    if (!kept)
        return;
    // Only the draws that reach the target are sent, and each one on its own only where the
    // target shows part of the extrusion.
    const Placement placement = Place(kept->Box);
    if (placement == Placement::Outside)
        return;
    const bool test = placement == Placement::Crossing;
    // An opaque front cap that holds the whole target hides the back cap of its solid from
    // all of it, wherever it is drawn next: the back cap fails the depth test at every pixel.
    const ThvMaterial* material = GetMaterial();
    const bool opaque = material && !material->GetTexture() && (material->GetDiffuseColor() >> 24) == 0xFF
        && (CallColor(opacity) >> 24) == 0xFF;
    if (back && !front && test && FrontCapHidesBack(*kept))
        back = false;
    m_coveringCap.Kept = nullptr;
    if (front) {
        const Placement cap = DrawKeptCap(*kept, kept->FrontFan, kept->FrontCover, test, kept->FrontZ);
        // Drawn whichever way it faces: a transform that mirrors the solid turns its faces.
        if (cap == Placement::Inside && opaque && GetStateOn(hvStateZTestOn) && GetStateOn(hvStateCullNone))
            m_coveringCap = { kept, m_transforms.Combined, m_drawCount };
    }
    if (back)
        DrawKeptCap(*kept, kept->BackFan, kept->BackCover, test, kept->BackZ);
    DrawKeptRuns(*kept, kept->WallDraws, test);
}
