#include "backends/ThvDirectXCanvas.h"

#include "backends/DirectXModule.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvMeshData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

using namespace platform::gpu;

namespace {

constexpr uint32_t kVertexSize = sizeof(ThvColorVertex);

} // namespace

uint32_t ThvDirectXCanvas::CallColor(float opacity) const
{
    const ThvMaterial* material = GetMaterial();
    return hvColorOpacity(material ? material->GetDiffuseColor() : 0u, opacity);
}

// ---- the rings ----------------------------------------------------------------------------

bool ThvDirectXCanvas::LockRings(uint32_t vertexCount, uint32_t indexCount, RingReservation& reservation)
{
    if (!m_device || !m_vertexBuffer || !m_indexBuffer)
        return false;
    const uint64_t vertexBytes = uint64_t { vertexCount } * kVertexSize;
    const uint64_t indexBytes = uint64_t { indexCount } * sizeof(uint16_t);
    if (vertexBytes == 0 || indexBytes == 0 || vertexBytes > kVertexRingSize || indexBytes > kIndexRingSize)
        return false;

    // Behind the previous call while it fits; otherwise from the start, discarding what the
    // device may still be drawing from.
    uint32_t vertexPos = m_vertexPos;
    uint32_t vertexFlag = D3DLOCK_NOOVERWRITE;
    if (vertexPos + vertexBytes > kVertexRingSize) {
        vertexPos = 0;
        vertexFlag = D3DLOCK_DISCARD;
    }
    uint32_t indexPos = m_indexPos;
    uint32_t indexFlag = D3DLOCK_NOOVERWRITE;
    if (indexPos + indexBytes > kIndexRingSize) {
        indexPos = 0;
        indexFlag = D3DLOCK_DISCARD;
    }

    void* vertices = nullptr;
    if (hvFailed(m_vertexBuffer->Lock(vertexPos, static_cast<uint32_t>(vertexBytes), &vertices, vertexFlag))
        || !vertices)
        return false;
    void* indices = nullptr;
    if (hvFailed(m_indexBuffer->Lock(indexPos, static_cast<uint32_t>(indexBytes), &indices, indexFlag))
        || !indices) {
        m_vertexBuffer->Unlock();
        return false;
    }
    reservation.Vertices = static_cast<ThvColorVertex*>(vertices);
    reservation.Indices = static_cast<uint16_t*>(indices);
    reservation.VertexPos = vertexPos;
    reservation.IndexPos = indexPos;
    reservation.VertexCount = vertexCount;
    reservation.IndexCount = indexCount;
    return true;
}

void ThvDirectXCanvas::UnlockRingsAndDraw(
    D3DPRIMITIVETYPE type, uint32_t primitiveCount, const RingReservation& reservation)
{
    m_indexBuffer->Unlock();
    m_vertexBuffer->Unlock();
    m_device->SetFVF(kVertexFvf);
    m_device->SetIndices(m_indexBuffer);
    m_device->SetStreamSource(0, m_vertexBuffer, 0, kVertexSize);
    ++m_drawCount;
    m_device->DrawIndexedPrimitive(type, static_cast<int32_t>(reservation.VertexPos / kVertexSize), 0,
        reservation.VertexCount, reservation.IndexPos / sizeof(uint16_t), primitiveCount);
    m_vertexPos = reservation.VertexPos + reservation.VertexCount * kVertexSize;
    m_indexPos = reservation.IndexPos + reservation.IndexCount * static_cast<uint32_t>(sizeof(uint16_t));
}

// ---- drawing ------------------------------------------------------------------------------

void ThvDirectXCanvas::SetMatrix(const ThvMatrix& matrix)
{
    ThvCanvas::SetMatrix(matrix);
    if (m_device)
        m_device->SetTransform(D3DTS_WORLD, hvMatrixToD3D(matrix));
    m_transforms.World = matrix;
    m_transforms.Stale = true;
}

// ---- what reaches the target ----------------------------------------------------------------

ThvDirectXCanvas::Placement ThvDirectXCanvas::Place(const Bounds& box)
{
    if (!m_transforms.Known || m_width <= 0 || m_height <= 0)
        return Placement::Crossing;
    if (box.Min.X > box.Max.X)
        return Placement::Outside; // nothing in it
    if (m_transforms.Stale) {
        m_transforms.Combined = hvMatrixMultiply(
            hvMatrixMultiply(m_transforms.World, m_transforms.View), m_transforms.Projection);
        m_transforms.Stale = false;
    }
    const ThvMatrix& m = m_transforms.Combined;
    // In clip space a point shows within -w <= x, y <= w. Every corner beyond the same edge
    // puts the whole box beyond it, whatever the perspective, as the edges are planes there.
    // A margin of two pixels keeps what lies on an edge.
    const float marginX = 4.0f / static_cast<float>(m_width);
    const float marginY = 4.0f / static_cast<float>(m_height);
    bool left = true, right = true, above = true, below = true, inside = true;
    for (int corner = 0; corner < 8; ++corner) {
        const float x = (corner & 1) ? box.Max.X : box.Min.X;
        const float y = (corner & 2) ? box.Max.Y : box.Min.Y;
        const float z = (corner & 4) ? box.Max.Z : box.Min.Z;
        const float cx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
        const float cy = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
        const float cw = x * m[0][3] + y * m[1][3] + z * m[2][3] + m[3][3];
        const float reachX = cw + marginX * std::abs(cw);
        const float reachY = cw + marginY * std::abs(cw);
        left = left && cx < -reachX;
        right = right && cx > reachX;
        below = below && cy < -reachY;
        above = above && cy > reachY;
        inside = inside && cw > 0 && std::abs(cx) <= cw && std::abs(cy) <= cw;
    }
    if (left || right || above || below)
        return Placement::Outside;
    return inside ? Placement::Inside : Placement::Crossing;
}

namespace {

/// Whether the segment from a to b meets the rectangle [x0, x1] x [y0, y1].
bool SegmentMeetsRect(float ax, float ay, float bx, float by, float x0, float y0, float x1, float y1)
{
    if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1 || std::max(ay, by) < y0 || std::min(ay, by) > y1)
        return false;
    // Within the rectangle's bounds, the segment meets it unless its line passes it by: all four
    // corners on the same side.
    const float dx = bx - ax;
    const float dy = by - ay;
    const auto side = [&](float x, float y) { return dx * (y - ay) - dy * (x - ax); };
    const float s0 = side(x0, y0);
    const float s1 = side(x1, y0);
    const float s2 = side(x0, y1);
    const float s3 = side(x1, y1);
    return !((s0 > 0 && s1 > 0 && s2 > 0 && s3 > 0) || (s0 < 0 && s1 < 0 && s2 < 0 && s3 < 0));
}

} // namespace

ThvDirectXCanvas::Placement ThvDirectXCanvas::PlaceInCap(
    const KeptExtrusion& kept, std::span<const KeptDraw> fan, float z)
{
    if (!m_transforms.Known || m_width <= 0 || m_height <= 0 || !kept.Cap || kept.Cap->Ends.empty())
        return Placement::Crossing;
    const std::vector<TwzPoint>& capPoints = kept.Cap->Points;
    const std::vector<uint32_t>& contourEnds = kept.Cap->Ends;
    // The contours whose fan triangles may reach the target: the others add nothing to the
    // coverage of any pixel there, whatever their shape.
    std::vector<uint8_t> reaching(contourEnds.size(), 0);
    bool any = false;
    for (const KeptDraw& draw : fan) {
        if (draw.EndContour <= draw.FirstContour || Place(draw.Box) == Placement::Outside)
            continue;
        std::fill(reaching.begin() + draw.FirstContour,
            reaching.begin() + std::min<size_t>(draw.EndContour, reaching.size()), uint8_t { 1 });
        any = true;
    }
    if (!any)
        return Placement::Outside;
    const ThvMatrix& m = m_transforms.Combined; // brought up to date by Place
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    // The pixel centres lie at whole coordinates from 0 to width - 1 (and height - 1); a pixel
    // clear of every edge by a whole pixel is counted the same way by the rasteriser, whatever
    // its rounding.
    constexpr float kMargin = 1.0f;
    const float x0 = -kMargin;
    const float y0 = -kMargin;
    const float x1 = width - 1 + kMargin;
    const float y1 = height - 1 + kMargin;
    const float cx = (x0 + x1) / 2;
    const float cy = (y0 + y1) / 2;
    bool odd = false;
    size_t from = 0;
    for (size_t contour = 0; contour < contourEnds.size(); ++contour) {
        const size_t end = contourEnds[contour];
        if (!reaching[contour] || end <= from) {
            from = end;
            continue;
        }
        float px = 0, py = 0;
        for (size_t n = from; n <= end; ++n) {
            // The contour closes on its first point.
            const TwzPoint& p = capPoints[n < end ? n : from];
            const float clipX = p.X * m[0][0] + p.Y * m[1][0] + z * m[2][0] + m[3][0];
            const float clipY = p.X * m[0][1] + p.Y * m[1][1] + z * m[2][1] + m[3][1];
            const float clipW = p.X * m[0][3] + p.Y * m[1][3] + z * m[2][3] + m[3][3];
            // A point behind the camera, or so near it that it cannot be placed, leaves the
            // question open.
            if (!(clipW > 1e-6f))
                return Placement::Crossing;
            const float x = (clipX / clipW + 1) * width / 2;
            const float y = (1 - clipY / clipW) * height / 2;
            if (!std::isfinite(x) || !std::isfinite(y))
                return Placement::Crossing;
            if (n > from) {
                if (SegmentMeetsRect(px, py, x, y, x0, y0, x1, y1))
                    return Placement::Crossing;
                // The ray from the centre towards +x crosses this edge.
                if ((py > cy) != (y > cy) && px + (cy - py) * (x - px) / (y - py) > cx)
                    odd = !odd;
            }
            px = x;
            py = y;
        }
        from = end;
    }
    return odd ? Placement::Inside : Placement::Outside;
}

bool ThvDirectXCanvas::PlaneBehindEverywhere(float front, float behind)
{
    if (!m_transforms.Known || m_width <= 0 || m_height <= 0)
        return false;
    const ThvMatrix& m = m_transforms.Combined; // brought up to date by Place
    // The depth a plane z = c takes at the pixel whose centre is (x, y) on the target, where
    // the pixel's ray meets it in front of the camera. Over a plane the depth is an affine
    // function of the pixel, so the least difference of two planes lies at a corner.
    const auto depthAt = [&](double c, double x, double y) -> std::optional<double> {
        const double ndcX = 2 * x / m_width - 1;
        const double ndcY = 1 - 2 * y / m_height;
        // Clip x - ndcX w = 0 and clip y - ndcY w = 0, for the plane's point (px, py).
        const double a1 = double { m[0][0] } - ndcX * m[0][3];
        const double b1 = double { m[1][0] } - ndcX * m[1][3];
        const double r1 = ndcX * (c * m[2][3] + m[3][3]) - (c * m[2][0] + m[3][0]);
        const double a2 = double { m[0][1] } - ndcY * m[0][3];
        const double b2 = double { m[1][1] } - ndcY * m[1][3];
        const double r2 = ndcY * (c * m[2][3] + m[3][3]) - (c * m[2][1] + m[3][1]);
        const double det = a1 * b2 - a2 * b1;
        if (!(std::abs(det) > 1e-12))
            return std::nullopt;
        const double px = (r1 * b2 - r2 * b1) / det;
        const double py = (a1 * r2 - a2 * r1) / det;
        const double w = px * m[0][3] + py * m[1][3] + c * m[2][3] + m[3][3];
        if (!(w > 1e-6))
            return std::nullopt;
        const double z = (px * m[0][2] + py * m[1][2] + c * m[2][2] + m[3][2]) / w;
        return std::isfinite(z) ? std::optional<double>(z) : std::nullopt;
    };
    // A margin well beyond every rounding of a stored depth of 24 bits.
    constexpr double kMargin = 1e-5;
    for (const double x : { -1.0, static_cast<double>(m_width) }) {
        for (const double y : { -1.0, static_cast<double>(m_height) }) {
            const std::optional<double> near = depthAt(front, x, y);
            const std::optional<double> far = depthAt(behind, x, y);
            if (!near || !far || *near < 0 || !(*far - *near > kMargin))
                return false;
        }
    }
    return true;
}

void ThvDirectXCanvas::DrawLine(const ThvVector& p1, const ThvVector& p2, float opacity)
{
    const uint32_t color = CallColor(opacity);
    DrawThroughRings(D3DPT_LINELIST, 2, 2, 1, [&](ThvColorVertex* v, uint16_t* i) {
        v[0] = hvColorVertex(p1.X, p1.Y, p1.Z, 0, 0, 0, color, 0, 0);
        v[1] = hvColorVertex(p2.X, p2.Y, p2.Z, 0, 0, 0, color, 1, 1);
        i[0] = 0;
        i[1] = 1;
    });
}

void ThvDirectXCanvas::DrawLines(std::span<const ThvVector> ends, float opacity)
{
    // 16-bit indices and the rings bound one draw call; a batch stays well inside both.
    constexpr size_t kLinesPerCall = 8192;
    const size_t lines = ends.size() / 2;
    if (lines == 0)
        return;
    const uint32_t color = CallColor(opacity);
    for (size_t first = 0; first < lines; first += kLinesPerCall) {
        const auto count = static_cast<uint32_t>(std::min(kLinesPerCall, lines - first));
        const ThvVector* from = ends.data() + 2 * first;
        DrawThroughRings(D3DPT_LINELIST, 2 * count, 2 * count, count, [&](ThvColorVertex* v, uint16_t* i) {
            for (uint32_t k = 0; k < 2 * count; ++k) {
                const ThvVector& p = from[k];
                const float t = static_cast<float>(k & 1);
                v[k] = hvColorVertex(p.X, p.Y, p.Z, 0, 0, 0, color, t, t);
                i[k] = static_cast<uint16_t>(k);
            }
        });
    }
}

void ThvDirectXCanvas::DrawNothing(const ThvVector&, const ThvVector&, float) { }

void ThvDirectXCanvas::DrawCube(const ThvVector& center, const ThvVector& size, float opacity)
{
    const float x0 = center.X - size.X * 0.5f, x1 = center.X + size.X * 0.5f;
    const float y0 = center.Y - size.Y * 0.5f, y1 = center.Y + size.Y * 0.5f;
    const float z0 = center.Z - size.Z * 0.5f, z1 = center.Z + size.Z * 0.5f;
    const ThvVector corners[8] = {
        { x0, y0, z0, 1 }, { x1, y0, z0, 1 }, { x1, y1, z0, 1 }, { x0, y1, z0, 1 }, // bottom
        { x0, y0, z1, 1 }, { x1, y0, z1, 1 }, { x1, y1, z1, 1 }, { x0, y1, z1, 1 }, // top
    };
    constexpr int kEdges[12][2] = {
        { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 0 }, // bottom
        { 4, 5 }, { 5, 6 }, { 6, 7 }, { 7, 4 }, // top
        { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, // upright
    };
    for (const auto& edge : kEdges)
        DrawLine(corners[edge[0]], corners[edge[1]], opacity);
}

void ThvDirectXCanvas::FillCube(const ThvVector& center, const ThvVector& size, float opacity)
{
    const float x0 = center.X - size.X * 0.5f, x1 = center.X + size.X * 0.5f;
    const float y0 = center.Y - size.Y * 0.5f, y1 = center.Y + size.Y * 0.5f;
    const float z0 = center.Z - size.Z * 0.5f, z1 = center.Z + size.Z * 0.5f;
    const float sx = x1 - x0, sy = y1 - y0, sz = z1 - z0;
    struct Face {
        ThvPoint Corners[4];
        ThvPoint Normal;
    };
    // Corners clockwise as seen from outside; each normal is as long as its face is large
    // (the device normalises normals).
    const Face faces[6] = {
        { { { x0, y0, z1 }, { x1, y0, z1 }, { x1, y0, z0 }, { x0, y0, z0 } }, { 0, -sx * sz, 0 } },
        { { { x1, y0, z1 }, { x1, y1, z1 }, { x1, y1, z0 }, { x1, y0, z0 } }, { sy * sz, 0, 0 } },
        { { { x0, y1, z1 }, { x0, y0, z1 }, { x0, y0, z0 }, { x0, y1, z0 } }, { -sy * sz, 0, 0 } },
        { { { x1, y1, z1 }, { x0, y1, z1 }, { x0, y1, z0 }, { x1, y1, z0 } }, { 0, sx * sz, 0 } },
        { { { x0, y1, z1 }, { x1, y1, z1 }, { x1, y0, z1 }, { x0, y0, z1 } }, { 0, 0, sx * sy } },
        { { { x0, y0, z0 }, { x1, y0, z0 }, { x1, y1, z0 }, { x0, y1, z0 } }, { 0, 0, -sx * sy } },
    };
    constexpr float kTexture[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
    const uint32_t color = CallColor(opacity);
    DrawThroughRings(D3DPT_TRIANGLELIST, 24, 36, 12, [&](ThvColorVertex* v, uint16_t* i) {
        for (int f = 0; f < 6; ++f) {
            const Face& face = faces[f];
            for (int c = 0; c < 4; ++c) {
                const ThvPoint& p = face.Corners[c];
                v[f * 4 + c] = hvColorVertex(p.X, p.Y, p.Z, face.Normal.X, face.Normal.Y, face.Normal.Z,
                    color, kTexture[c][0], kTexture[c][1]);
            }
            const auto base = static_cast<uint16_t>(f * 4);
            const uint16_t quad[6] = { base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 1),
                static_cast<uint16_t>(base + 2) };
            std::memcpy(i + ptrdiff_t { f } * 6, quad, sizeof quad);
        }
    });
}

void ThvDirectXCanvas::FillMesh(
    const ThvVector& center, const ThvVector& size, const ThvMeshData& mesh, float opacity)
{
    const std::vector<ThvTexVertexNormal>& vertices = mesh.Vertices();
    const std::vector<uint16_t>& indices = mesh.Indices();
    if (vertices.empty() || indices.empty() || vertices.size() * kVertexSize > kVertexRingSize
        || indices.size() * sizeof(uint16_t) > kIndexRingSize)
        return;
    const uint32_t color = CallColor(opacity);
    // In pixel units a vertex is snapped so that edges fall between pixels.
    const bool snap = GetStateOn(hvStateScreenProjection);
    const auto vertexCount = static_cast<uint32_t>(vertices.size());
    const auto indexCount = static_cast<uint32_t>(indices.size());
    DrawThroughRings(
        D3DPT_TRIANGLELIST, vertexCount, indexCount, indexCount / 3, [&](ThvColorVertex* v, uint16_t* i) {
            for (uint32_t n = 0; n < vertexCount; ++n) {
                const ThvTexVertexNormal& m = vertices[n];
                float x = size.X * m.X + center.X;
                float y = size.Y * m.Y + center.Y;
                const float z = size.Z * m.Z + center.Z;
                if (snap) {
                    x = std::trunc(x) - 0.5f;
                    y = std::trunc(y) - 0.5f;
                }
                v[n] = hvColorVertex(x, y, z, m.NX, m.NY, m.NZ, color, m.TU, m.TV);
            }
            std::memcpy(i, indices.data(), indices.size() * sizeof(uint16_t));
        });
}

void ThvDirectXCanvas::FillTriangles(
    std::span<const ThvColorVertex> vertices, std::span<const uint16_t> indices, float)
{
    // The vertices keep their own colours: the opacity is theirs already.
    if (vertices.empty() || indices.empty() || vertices.size_bytes() > kVertexRingSize
        || indices.size_bytes() > kIndexRingSize)
        return;
    const auto indexCount = static_cast<uint32_t>(indices.size());
    DrawThroughRings(D3DPT_TRIANGLELIST, static_cast<uint32_t>(vertices.size()), indexCount, indexCount / 3,
        [&](ThvColorVertex* v, uint16_t* i) {
            std::memcpy(v, vertices.data(), vertices.size_bytes());
            std::memcpy(i, indices.data(), indices.size_bytes());
        });
}
