#include "backends/ExtrusionShape.h"

#include "scene3d/ThvShape3D.h"

#include "platform/rtl/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using scene3d::IsFigureEnd;

namespace backends {

namespace {

bool SameBits(const void* a, const void* b, size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

/// Widens `box` by the X and Y of `placed` at depth `z`.
template <class Point> void AddPlaced(DrawBounds& box, const Point& placed, float z)
{
    box.Min = { std::min(box.Min.X, placed.X), std::min(box.Min.Y, placed.Y), std::min(box.Min.Z, z) };
    box.Max = { std::max(box.Max.X, placed.X), std::max(box.Max.Y, placed.Y), std::max(box.Max.Z, z) };
}

ExtrusionVertex Vertex(
    float x, float y, float z, float nx, float ny, float nz, uint32_t color, float tu, float tv)
{
    return { x, y, z, nx, ny, nz, color, tu, tv };
}

/// The box of a draw laid in X and Y alone, at the depths from `z0` to `z1`.
DrawBounds AtDepths(DrawBounds box, float z0, float z1)
{
    if (box.Min.X > box.Max.X)
        return box; // nothing in it
    box.Min.Z = std::min(z0, z1);
    box.Max.Z = std::max(z0, z1);
    return box;
}

} // namespace

void DrawBounds::Add(const ThvColorVertex& v)
{
    Min = { std::min(Min.X, v.X), std::min(Min.Y, v.Y), std::min(Min.Z, v.Z) };
    Max = { std::max(Max.X, v.X), std::max(Max.Y, v.Y), std::max(Max.Z, v.Z) };
}

void DrawBounds::Add(const DrawBounds& other)
{
    Min = { std::min(Min.X, other.Min.X), std::min(Min.Y, other.Min.Y), std::min(Min.Z, other.Min.Z) };
    Max = { std::max(Max.X, other.Max.X), std::max(Max.Y, other.Max.Y), std::max(Max.Z, other.Max.Z) };
}

// ---- laying the outline into the box ----------------------------------------------------------

ThvPoint ExtrusionShape::Place(float u, float v, float w) const
{
    // The outline's top edge lies at the top of the box, w from the back (0) to the front (1);
    // in pixel units (y down) points snap to pixel centres and the plane is not flipped.
    const float z = m_center.Z - m_size.Z / 2 + m_size.Z * w;
    if (m_screen) {
        return { m_center.X - m_size.X / 2 + static_cast<float>(rtl::Round(m_size.X * u)) + 0.5f,
            m_center.Y - m_size.Y / 2 + static_cast<float>(rtl::Round(m_size.Y * v)) + 0.5f, z };
    }
    return { m_center.X - m_size.X / 2 + m_size.X * u, m_center.Y + m_size.Y / 2 - m_size.Y * v, z };
}

bool ExtrusionShape::IsLaid(ThvOutlineStamp stamp, std::span<const TwzPoint> points, const ThvVector& center,
    const ThvVector& size, const TwzRect& rect, bool screen, bool partial) const
{
    // Bit for bit: the same bits lay the same outline.
    return m_laid && m_stamp == stamp && m_count == points.size() && m_screen == screen
        && m_partial == partial && SameBits(&m_center, &center, sizeof center)
        && SameBits(&m_size, &size, sizeof size) && SameBits(&m_rect, &rect, sizeof rect)
        && (stamp || SameBits(m_points.data(), points.data(), points.size() * sizeof(TwzPoint)));
}

bool ExtrusionShape::Lay(ThvOutlineStamp stamp, std::span<const TwzPoint> points, const ThvVector& center,
    const ThvVector& size, const TwzRect& rect, bool screen, bool partial, size_t maxVertices,
    size_t maxIndices)
{
    m_laid = false;
    m_capsLaid = false;
    m_wallsLaid = false;
    if (points.empty())
        return false;
    TwzRect box { 65535, 65535, -65535, -65535 };
    for (const TwzPoint& p : points) {
        if (!IsFigureEnd(p))
            box = RectUnion(box, { p.X, p.Y, p.X, p.Y });
    }
    if (!RectIsEmpty(rect))
        box = RectUnion(box, rect);
    const float minX = box.Left, minY = box.Top, maxX = box.Right, maxY = box.Bottom;
    // An outline without width or height (a line, a shape of no size) has no face to fill and
    // could not be normalised.
    if (!(maxX - minX > 0) || !(maxY - minY > 0))
        return false;

    m_stamp = stamp;
    if (stamp)
        m_points.clear();
    else
        m_points.assign(points.begin(), points.end());
    m_count = points.size();
    m_center = center;
    m_size = size;
    m_rect = rect;
    m_screen = screen;
    m_partial = partial;
    m_maxVertices = maxVertices;
    m_maxIndices = maxIndices;
    m_minX = minX;
    m_minY = minY;
    m_spanX = maxX - minX;
    m_spanY = maxY - minY;
    m_frontZ = Place(0, 0, 1).Z;
    m_backZ = Place(0, 0, 0).Z;

    // Every point where it is drawn: a figure end takes the place of the point before it, so
    // the triangles that reach it stay without area.
    m_placed.resize(points.size());
    Placed* placed = m_placed.data();
    // Place's own arithmetic, its terms that do not depend on the point worked out once.
    const float left = m_center.X - m_size.X / 2;
    const float top = m_screen ? m_center.Y - m_size.Y / 2 : m_center.Y + m_size.Y / 2;
    const float sizeX = m_size.X;
    const float sizeY = m_size.Y;
    TwzPoint last = points[0];
    for (size_t n = 0; n < points.size(); ++n) {
        if (!IsFigureEnd(points[n]))
            last = points[n];
        const float u = (last.X - minX) / m_spanX;
        const float v = (last.Y - minY) / m_spanY;
        if (m_screen) {
            placed[n] = { left + static_cast<float>(rtl::Round(sizeX * u)) + 0.5f,
                top + static_cast<float>(rtl::Round(sizeY * v)) + 0.5f, u, v };
        } else {
            placed[n] = { left + sizeX * u, top - sizeY * v, u, v };
        }
    }
    m_laid = true;
    return true;
}

// ---- caps -------------------------------------------------------------------------------------

void ExtrusionShape::LayCaps(std::span<const TwzPoint> points)
{
    if (m_capsLaid)
        return;
    m_capsLaid = true;
    const size_t count = points.size();

    // The caps' outline as it is drawn, contour by contour, for telling where a target lies
    // against it. A cap of an earlier lay may still hold the old one.
    if (!m_cap || m_cap.use_count() > 1)
        m_cap = std::make_shared<CapOutline>();
    m_cap->Points.clear();
    m_cap->Ends.clear();
    m_cap->Points.reserve(count);
    bool open = false;
    for (size_t n = 0; n < count; ++n) {
        if (IsFigureEnd(points[n])) {
            if (open)
                m_cap->Ends.push_back(static_cast<uint32_t>(m_cap->Points.size()));
            open = false;
            continue;
        }
        m_cap->Points.push_back({ m_placed[n].X, m_placed[n].Y });
        open = true;
    }
    if (open)
        m_cap->Ends.push_back(static_cast<uint32_t>(m_cap->Points.size()));

    // The fan of every contour from its own first point, skipping the figure ends, in batches
    // that each fit the rings, cut into draws of about kPointsPerDraw points at contour
    // starts. Whatever fits whole stays one batch of all the points.
    m_fanBatches.clear();
    m_fanDraws.clear();
    // A triangle for every point at most; trimmed to those made at the end.
    m_fanIndices.resize(3 * count);
    uint16_t* indices = m_fanIndices.data();
    size_t indexCount = 0;
    FanBatch batch;
    size_t start = 0;
    size_t drawStart = 0; // the point the current draw began at
    uint32_t contour = 0; // of the point being fanned
    bool inContour = false;
    // The draw being cut: where its indices begin and the points of its first and last
    // triangles.
    size_t cutIndex = 0;
    size_t cutFirst = 0;
    size_t cutLast = 0;
    uint32_t cutContour = 0;
    uint32_t lastContour = 0;
    const auto local = [&](size_t point) {
        const size_t offset = batch.Carried != SIZE_MAX ? 1 : 0;
        return static_cast<uint16_t>(point == batch.Carried ? 0 : point - batch.First + offset);
    };
    // Ends the draw being cut at the current end of the indices: its bounds are those of the
    // points its triangles reach, every point from its first triangle's to one past its last
    // (and the carried start ahead of them when its first triangle fans from there).
    const auto endDraw = [&] {
        if (indexCount <= cutIndex)
            return;
        ExtrusionDraw draw;
        draw.StartIndex = static_cast<uint32_t>(cutIndex - batch.FirstIndex);
        draw.IndexCount = static_cast<uint32_t>(indexCount - cutIndex);
        if (cutIndex == batch.FirstIndex && batch.Carried != SIZE_MAX)
            AddPlaced(draw.Box, m_placed[batch.Carried], 0);
        for (size_t n = cutFirst; n <= cutLast + 1; ++n)
            AddPlaced(draw.Box, m_placed[n], 0);
        draw.FirstContour = cutContour;
        draw.EndContour = lastContour + 1;
        m_fanDraws.push_back(draw);
        cutIndex = indexCount;
    };
    const auto endBatch = [&] {
        endDraw();
        batch.IndexCount = indexCount - batch.FirstIndex;
        batch.DrawCount = m_fanDraws.size() - batch.FirstDraw;
        // Every draw of the batch may reach any of its vertices.
        for (size_t d = batch.FirstDraw; d < m_fanDraws.size(); ++d)
            m_fanDraws[d].VertexCount = static_cast<uint32_t>(batch.VertexCount());
        m_fanBatches.push_back(batch);
    };
    for (size_t i = 0; i + 1 < count; ++i) {
        if (IsFigureEnd(points[i])) {
            start = i + 1;
            if (inContour)
                ++contour;
            inContour = false;
            continue;
        }
        inContour = true;
        const bool batchEmpty = indexCount == batch.FirstIndex;
        bool newDraw = false;
        if (i == start && !batchEmpty && i - drawStart >= kPointsPerDraw) {
            newDraw = true;
            drawStart = i;
        }
        const bool carried = start < batch.First && start != batch.Carried;
        const size_t vertices = i + 2 - batch.First + (batch.Carried != SIZE_MAX || carried ? 1 : 0);
        if (carried || vertices > m_maxVertices || indexCount - batch.FirstIndex + 3 > m_maxIndices) {
            if (!batchEmpty)
                endBatch();
            batch = FanBatch {};
            batch.First = batch.Last = i;
            if (start < i)
                batch.Carried = start;
            batch.FirstIndex = indexCount;
            batch.FirstDraw = m_fanDraws.size();
            cutIndex = batch.FirstIndex;
            drawStart = i;
            newDraw = true;
        } else if (newDraw) {
            endDraw();
        }
        if (newDraw || indexCount == cutIndex) {
            cutFirst = i;
            cutContour = contour;
        }
        indices[indexCount++] = local(start);
        indices[indexCount++] = local(i + 1);
        indices[indexCount++] = local(i);
        cutLast = i;
        lastContour = contour;
        batch.Last = i + 1;
    }
    if (indexCount > batch.FirstIndex) {
        if (m_fanBatches.empty())
            batch.Last = count - 1; // one draw: every point, as the walls have them
        endBatch();
    }
    m_fanIndices.resize(indexCount);
}

// ---- walls ------------------------------------------------------------------------------------

void ExtrusionShape::LayWalls(std::span<const TwzPoint> points)
{
    if (m_wallsLaid)
        return;
    m_wallsLaid = true;
    const size_t count = points.size();
    // The walls' texture runs once around the whole outline, every figure and the steps
    // between them included: the length up to each point, from each point drawn to the next.
    m_along.resize(count);
    m_wallFrom.resize(count);
    float along = 0;
    TwzPoint last = points[0];
    for (size_t n = 0; n < count; ++n) {
        const bool end = IsFigureEnd(points[n]);
        if (n > 0 && !end) {
            along += std::hypot(points[n].X - last.X, points[n].Y - last.Y);
            last = points[n];
        }
        m_along[n] = along;
        m_wallFrom[n] = !end && n + 1 < count && !IsFigureEnd(points[n + 1]) ? 1 : 0;
    }
    // The length counts from the first point that is not a figure end, the running length
    // from the first point: they differ only for an outline that begins with a figure end.
    m_length = IsFigureEnd(points[0]) ? scene3d::OutlineLength({ points.begin(), points.end() }) : along;

    // Two triangles for every step between neighbouring points of one figure, in batches of
    // consecutive points that each fit the rings, cut into draws of about kPointsPerDraw points
    // at contour starts.
    m_wallBatches.clear();
    m_wallDraws.clear();
    m_wallIndices.clear();
    if (!(m_length > 0))
        return;
    WallBatch batch;
    size_t indices = 0;
    size_t drawStart = 0;
    size_t drawFirst = 0; // the first wall of the draw being cut
    size_t drawIndex = 0;
    // Ends the draw being cut before wall `endWall`: its bounds are those of both rings of
    // every point its walls reach.
    const auto endDraw = [&](size_t endWall) {
        if (indices <= drawIndex)
            return;
        ExtrusionDraw draw;
        draw.StartIndex = static_cast<uint32_t>(drawIndex);
        draw.IndexCount = static_cast<uint32_t>(indices - drawIndex);
        for (size_t n = drawFirst; n <= endWall; ++n) {
            if ((n < endWall && HasWall(n)) || (n > drawFirst && HasWall(n - 1)))
                AddPlaced(draw.Box, m_placed[n], 0);
        }
        draw.Box = AtDepths(draw.Box, m_frontZ, m_backZ);
        m_wallDraws.push_back(draw);
        drawIndex = indices;
    };
    const auto endBatch = [&] {
        endDraw(batch.Last);
        batch.IndexCount = indices;
        batch.DrawCount = m_wallDraws.size() - batch.FirstDraw;
        const size_t span = batch.Last - batch.First + 1;
        for (size_t d = batch.FirstDraw; d < m_wallDraws.size(); ++d)
            m_wallDraws[d].VertexCount = static_cast<uint32_t>(2 * span);
        // Front ring at 0..span-1, back ring at span..2 span-1.
        batch.FirstIndex = m_wallIndices.size();
        m_wallIndices.resize(batch.FirstIndex + batch.IndexCount);
        uint16_t* index = m_wallIndices.data() + batch.FirstIndex;
        for (size_t i = batch.First; i < batch.Last; ++i) {
            if (!HasWall(i))
                continue;
            const auto f0 = static_cast<uint16_t>(i - batch.First), f1 = static_cast<uint16_t>(f0 + 1);
            const auto b0 = static_cast<uint16_t>(span + f0), b1 = static_cast<uint16_t>(b0 + 1);
            *index++ = f0;
            *index++ = b0;
            *index++ = b1;
            *index++ = b1;
            *index++ = f1;
            *index++ = f0;
        }
        m_wallBatches.push_back(batch);
    };
    for (size_t i = 0; i + 1 < count; ++i) {
        if (!HasWall(i))
            continue;
        if (2 * (i + 2 - batch.First) > m_maxVertices || indices + 6 > m_maxIndices) {
            if (indices > 0)
                endBatch();
            batch = WallBatch { i, i, 0, 0, m_wallDraws.size(), 0 };
            indices = 0;
            drawStart = i;
            drawFirst = i;
            drawIndex = 0;
        } else if (indices > 0 && i > 0 && IsFigureEnd(points[i - 1]) && i - drawStart >= kPointsPerDraw) {
            endDraw(i);
            drawFirst = i;
            drawStart = i;
        }
        indices += 6;
        batch.Last = i + 1;
    }
    if (indices > 0) {
        if (m_wallBatches.empty())
            batch.Last = count - 1;
        endBatch();
    }
}

ThvVector ExtrusionShape::WallNormal(size_t i) const
{
    // The unit normal of the plane through the wall's back edge and its front corner at the
    // first point, as hvCalcPlaneNormal gives it: the same arithmetic, written out here for
    // the walls of a long text. The wall's other triangle lies in the same plane and gives the
    // very same normal.
    const float inPlane = m_backZ - m_backZ;
    const float across = m_frontZ - m_backZ;
    const float dx = m_placed[i].X - m_placed[i + 1].X;
    const float dy = m_placed[i].Y - m_placed[i + 1].Y;
    const float x = dy * across - inPlane * dy;
    const float y = inPlane * dx - dx * across;
    const float z = dx * dy - dy * dx;
    const float norm = x * x + y * y + z * z;
    const float f = norm == 0 ? 1 : static_cast<float>(1 / std::sqrt(std::fabs(double(norm))));
    return { x * f, y * f, z * f, 0 };
}

// ---- writing the faces ------------------------------------------------------------------------

size_t ExtrusionShape::PieceCount(Face face) const
{
    return face == Face::Walls ? m_wallBatches.size() : m_fanBatches.size();
}

ExtrusionPiece ExtrusionShape::Piece(Face face, size_t piece) const
{
    if (face == Face::Walls) {
        const WallBatch& batch = m_wallBatches[piece];
        return { 2 * (batch.Last - batch.First + 1), batch.IndexCount };
    }
    const FanBatch& batch = m_fanBatches[piece];
    return { batch.VertexCount(), batch.IndexCount };
}

void ExtrusionShape::PieceDraws(Face face, size_t piece, uint32_t vertex, uint32_t index, uint32_t named,
    std::vector<ExtrusionDraw>& draws) const
{
    const bool walls = face == Face::Walls;
    const size_t first = walls ? m_wallBatches[piece].FirstDraw : m_fanBatches[piece].FirstDraw;
    const size_t count = walls ? m_wallBatches[piece].DrawCount : m_fanBatches[piece].DrawCount;
    const std::vector<ExtrusionDraw>& laid = walls ? m_wallDraws : m_fanDraws;
    const float z = face == Face::Front ? m_frontZ : m_backZ;
    for (size_t d = first; d < first + count; ++d) {
        ExtrusionDraw draw = laid[d];
        draw.BaseVertex += vertex;
        draw.StartIndex += index;
        draw.Piece = named;
        if (!walls)
            draw.Box = AtDepths(draw.Box, z, z);
        draws.push_back(draw);
    }
}

void ExtrusionShape::WriteVertices(Face face, size_t piece, uint32_t color, ExtrusionVertex* vertices) const
{
    const Placed* placed = m_placed.data();
    if (face != Face::Walls) {
        const FanBatch& batch = m_fanBatches[piece];
        const float z = face == Face::Front ? m_frontZ : m_backZ;
        if (batch.Carried != SIZE_MAX) {
            const Placed& p = placed[batch.Carried];
            *vertices++ = Vertex(p.X, p.Y, z, 0, 0, 1, color, p.U, p.V);
        }
        for (size_t k = batch.First; k <= batch.Last; ++k) {
            const Placed& p = placed[k];
            *vertices++ = Vertex(p.X, p.Y, z, 0, 0, 1, color, p.U, p.V);
        }
        return;
    }

    // Normals from the placed walls, so that they stay perpendicular to the walls in a box of
    // any proportions. Each vertex sums the normals of the two triangles of every wall it is
    // a corner of, in the order of the walls: the front corner of a wall's first point takes
    // both, that of its second point the second triangle's; the back corner of its first point
    // the first triangle's, that of its second point both. So curves are shaded smoothly,
    // across the batches as within one.
    const auto add = [](ExtrusionVertex& v, const ThvVector& normal) {
        v.NX += normal.X;
        v.NY += normal.Y;
        v.NZ += normal.Z;
    };
    const WallBatch& batch = m_wallBatches[piece];
    const size_t span = batch.Last - batch.First + 1;
    // Front ring at 0..span-1, back ring at span..2 span-1.
    ExtrusionVertex* frontRing = vertices;
    ExtrusionVertex* backRing = vertices + span;
    bool before = batch.First > 0 && HasWall(batch.First - 1);
    ThvVector previous = before ? WallNormal(batch.First - 1) : ThvVector {};
    for (size_t n = batch.First; n <= batch.Last; ++n) {
        const Placed& p = placed[n];
        const float t = m_partial ? m_along[n] : m_along[n] / m_length;
        ExtrusionVertex f = Vertex(p.X, p.Y, m_frontZ, 0, 0, 0, color, t, 0);
        ExtrusionVertex b = Vertex(p.X, p.Y, m_backZ, 0, 0, 0, color, t, 1);
        const bool after = HasWall(n);
        const ThvVector next = after ? WallNormal(n) : ThvVector {};
        if (before) {
            add(f, previous);
            add(b, previous);
            add(b, previous);
        }
        if (after) {
            add(f, next);
            add(f, next);
            add(b, next);
        }
        frontRing[n - batch.First] = f;
        backRing[n - batch.First] = b;
        before = after;
        previous = next;
    }
}

void ExtrusionShape::WriteIndices(Face face, size_t piece, size_t from, size_t count, uint16_t* indices) const
{
    const uint16_t* laid = face == Face::Walls ? m_wallIndices.data() + m_wallBatches[piece].FirstIndex
                                               : m_fanIndices.data() + m_fanBatches[piece].FirstIndex;
    std::memcpy(indices, laid + from, count * sizeof(uint16_t));
}

ExtrusionDraw ExtrusionShape::CoverDraw(bool front, uint32_t vertex, uint32_t index) const
{
    ExtrusionDraw cover;
    cover.BaseVertex = vertex;
    cover.VertexCount = 4;
    cover.StartIndex = index;
    cover.IndexCount = 6;
    const float w = front ? 1.0f : 0.0f;
    constexpr float kCorners[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
    for (const auto& corner : kCorners) {
        const ThvPoint p = Place(corner[0], corner[1], w);
        AddPlaced(cover.Box, p, p.Z);
    }
    return cover;
}

void ExtrusionShape::WriteCover(
    bool front, uint32_t color, ExtrusionVertex* vertices, uint16_t* indices) const
{
    // The box face; its texture spans the whole box, upright on the front.
    const float w = front ? 1.0f : 0.0f;
    const float nz = front ? 1.0f : -1.0f;
    constexpr float kCorners[4][2] = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
    for (const auto& corner : kCorners) {
        const ThvPoint p = Place(corner[0], corner[1], w);
        *vertices++ = Vertex(p.X, p.Y, p.Z, 0, 0, nz, color, corner[0], corner[1]);
    }
    constexpr uint16_t kFront[6] = { 0, 3, 1, 1, 3, 2 };
    constexpr uint16_t kBack[6] = { 0, 1, 3, 1, 2, 3 };
    std::memcpy(indices, front ? kFront : kBack, sizeof kFront);
}

} // namespace backends
