#pragma once

#include "scene3d/Math3D.h"
#include "scene3d/ThvCanvas.h"

#include "graphics/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace backends {

/// A box in the space a draw's vertices are given in; empty (Min above Max) until something
/// is added.
struct DrawBounds {
    ThvPoint Min { 1e30f, 1e30f, 1e30f };
    ThvPoint Max { -1e30f, -1e30f, -1e30f };
    void Add(const ThvColorVertex& v);
    void Add(const DrawBounds& other);
};

/// One draw out of a face's vertices and indices, with the bounds of what it draws. The draws
/// of one face that share their vertices and follow each other in the index buffer can be
/// drawn as one.
struct ExtrusionDraw {
    uint32_t BaseVertex = 0;
    uint32_t VertexCount = 0;
    uint32_t StartIndex = 0;
    uint32_t IndexCount = 0;
    DrawBounds Box;
    /// A cap's fan draw: the contours of the outline [FirstContour, EndContour) whose fan
    /// triangles it holds.
    uint32_t FirstContour = 0;
    uint32_t EndContour = 0;
    /// The batch of its face's data it is drawn from, for its owner to write at the first need.
    uint32_t Piece = 0;
};

/// The caps' outline in the drawing space, contour after contour: each contour ends at its
/// entry of Ends. The front and the back cap of one outline share it.
struct CapOutline {
    std::vector<TwzPoint> Points;
    std::vector<uint32_t> Ends;
};

/// ThvColorVertex without its initialisers: the vertices of a face are written whole, once,
/// and memory made ready for them need not be cleared first.
struct ExtrusionVertex {
    float X, Y, Z;
    float NX, NY, NZ;
    uint32_t Color;
    float TU, TV;
};
static_assert(sizeof(ExtrusionVertex) == sizeof(ThvColorVertex));
static_assert(offsetof(ExtrusionVertex, Color) == offsetof(ThvColorVertex, Color)
    && offsetof(ExtrusionVertex, TU) == offsetof(ThvColorVertex, TU));

/// An allocator whose containers leave the elements they add uninitialised (for types that
/// allow it): resize makes room to write into.
template <class T> struct UninitialisedAllocator : std::allocator<T> {
    template <class U> struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U> explicit UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept { }
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// The vertices and indices of one part of a face: a cap's fan batch or a batch of the walls
/// (each fits the canvas's rings), where they lie in the face's data.
struct ExtrusionPiece {
    size_t VertexCount = 0;
    size_t IndexCount = 0;
};

// A flattened outline laid into the box of an extrusion, as its faces share it: where each
// point lies on the box face (and its texture), how the caps' fans and the walls are cut into
// batches that each fit the canvas's rings and into draws with their bounds, and the caps'
// outline for telling where a target lies against it. The shapes draw their front, back and
// walls one call after the other with the same outline: it is laid once for the three.
//
// A face's vertices and indices are written batch by batch where they are drawn from: straight
// into the canvas's rings for a draw that reaches the target, or into buffers of the
// extrusion's own. A batch whose draws all lie beyond the target (the lines of a long text
// out of view) is not written until then. What a write needs of the outline is kept here, so
// the caller may let go of the points once laid.
//
// The vertices are the very ones the extrusion has always had, bit for bit: the same points
// placed by the same arithmetic, the wall normals summed in the same order.
class ExtrusionShape {
public:
    enum class Face : uint8_t { Front, Back, Walls };

    /// Points each draw of a face reaches at most before the next contour begins a new draw:
    /// small enough that a tile of a large picture skips most letters of a long text, large
    /// enough that a short one stays one draw.
    static constexpr size_t kPointsPerDraw = 1024;

    /// Lays `points` (a flattened outline; its figure ends are points at or beyond
    /// (65535, 65535)) into the box of `size` around `center`, through the outline's bounds
    /// widened by `rect` when that is not empty; in pixel units, y down, when `screen`; in
    /// batches of at most `maxVertices` vertices and `maxIndices` indices. False, with
    /// nothing laid, for an outline without width or height (no face to fill) or without
    /// points. `stamp` names the outline while it stays unchanged (0: nothing keeps it, and
    /// its points are kept here to recognise it by). The caps and the walls are laid when
    /// first asked for.
    ///
    /// A `partial` outline is a piece of a longer one laid into the same box (`rect` then
    /// holds the whole outline's bounds): its walls' texture u is the length along the piece,
    /// for the draw to place along the whole.
    bool Lay(ThvOutlineStamp stamp, std::span<const TwzPoint> points, const ThvVector& center,
        const ThvVector& size, const TwzRect& rect, bool screen, bool partial, size_t maxVertices,
        size_t maxIndices);
    /// Whether Lay laid this very outline in this box (and answered true).
    [[nodiscard]] bool IsLaid(ThvOutlineStamp stamp, std::span<const TwzPoint> points,
        const ThvVector& center, const ThvVector& size, const TwzRect& rect, bool screen, bool partial) const;

    /// Lays the caps, or the walls, of the outline laid last, unless they are; `points` are
    /// those laid.
    void LayCaps(std::span<const TwzPoint> points);
    void LayWalls(std::span<const TwzPoint> points);

    /// Depth of the front and of the back cap's plane in the drawing space.
    [[nodiscard]] float FrontZ() const { return m_frontZ; }
    [[nodiscard]] float BackZ() const { return m_backZ; }
    /// The caps' outline (LayCaps); shared with every cap of this lay.
    [[nodiscard]] std::shared_ptr<const CapOutline> Cap() const { return m_cap; }

    /// The batches of a face (a cap's fan without its box face, or the walls; the walls of an
    /// outline of no length have none), once laid.
    [[nodiscard]] size_t PieceCount(Face face) const;
    [[nodiscard]] ExtrusionPiece Piece(Face face, size_t piece) const;
    /// Appends the draws of a face's batch to `draws`, its data written from `vertex` and
    /// `index` on in the face's data; each draw names `piece` as the batch it is drawn from.
    void PieceDraws(Face face, size_t piece, uint32_t vertex, uint32_t index, uint32_t named,
        std::vector<ExtrusionDraw>& draws) const;
    /// Writes the vertices of a face's batch in `color` (Piece's count of them).
    void WriteVertices(Face face, size_t piece, uint32_t color, ExtrusionVertex* vertices) const;
    /// Writes `count` of the indices of a face's batch from its `from`th on.
    void WriteIndices(Face face, size_t piece, size_t from, size_t count, uint16_t* indices) const;
    /// A cap's box face: its draw from `vertex` and `index` on, and its 4 vertices in `color`
    /// and 6 indices.
    [[nodiscard]] ExtrusionDraw CoverDraw(bool front, uint32_t vertex, uint32_t index) const;
    void WriteCover(bool front, uint32_t color, ExtrusionVertex* vertices, uint16_t* indices) const;

private:
    /// Where a point of the outline is drawn on the box face (a figure end where the point
    /// before it is), and its place in the face's texture.
    struct Placed {
        float X;
        float Y;
        float U;
        float V;
    };
    /// The vertices of a cap's fan that fit the rings at once: the points First..Last of the
    /// outline in order and, when the contour being fanned began before First, its first
    /// point (Carried) ahead of them; its indices and draws in the lay's fan lists.
    struct FanBatch {
        size_t First = 0;
        size_t Last = 0;
        size_t Carried = SIZE_MAX;
        size_t FirstIndex = 0;
        size_t IndexCount = 0;
        size_t FirstDraw = 0;
        size_t DrawCount = 0;
        [[nodiscard]] size_t VertexCount() const { return Last - First + 1 + (Carried != SIZE_MAX ? 1 : 0); }
    };
    /// The walls' vertices that fit the rings at once: the points First..Last, front ring then
    /// back ring; its draws in the lay's wall draws.
    struct WallBatch {
        size_t First = 0;
        size_t Last = 0;
        size_t FirstIndex = 0;
        size_t IndexCount = 0;
        size_t FirstDraw = 0;
        size_t DrawCount = 0;
    };

    [[nodiscard]] ThvPoint Place(float u, float v, float w) const;
    /// Whether a wall runs from point `i` to the next.
    [[nodiscard]] bool HasWall(size_t i) const { return i < m_wallFrom.size() && m_wallFrom[i]; }
    /// The unit normal of the wall from point `i` to the next.
    [[nodiscard]] ThvVector WallNormal(size_t i) const;

    // What was laid.
    bool m_laid = false;
    ThvOutlineStamp m_stamp = 0;
    std::vector<TwzPoint> m_points; // of an outline without a stamp
    size_t m_count = 0;
    ThvVector m_center {};
    ThvVector m_size {};
    TwzRect m_rect {};
    bool m_screen = false;
    bool m_partial = false;
    size_t m_maxVertices = 0;
    size_t m_maxIndices = 0;

    // The box mapping: the outline's bounds onto the box face.
    float m_minX = 0;
    float m_minY = 0;
    float m_spanX = 1;
    float m_spanY = 1;
    float m_frontZ = 0;
    float m_backZ = 0;

    std::vector<Placed, UninitialisedAllocator<Placed>> m_placed;

    // The caps, laid at the first need.
    bool m_capsLaid = false;
    std::shared_ptr<CapOutline> m_cap;
    std::vector<FanBatch> m_fanBatches;
    std::vector<uint16_t, UninitialisedAllocator<uint16_t>> m_fanIndices;
    /// Relative to the batch's first vertex and index; bounds in X and Y only.
    std::vector<ExtrusionDraw> m_fanDraws;

    // The walls, laid at the first need.
    bool m_wallsLaid = false;
    float m_length = 0;
    /// The length of the outline up to each point, along which the walls' texture runs.
    std::vector<float, UninitialisedAllocator<float>> m_along;
    /// Whether a wall runs from each point to the next.
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> m_wallFrom;
    std::vector<WallBatch> m_wallBatches;
    /// Every batch's, each relative to its batch's first vertex.
    std::vector<uint16_t, UninitialisedAllocator<uint16_t>> m_wallIndices;
    /// Relative to the batch's first vertex and index.
    std::vector<ExtrusionDraw> m_wallDraws;
};

} // namespace backends
