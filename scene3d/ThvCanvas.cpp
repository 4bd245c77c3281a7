/*
 * Implements the device-independent part of the 3D canvas: frame state, the camera and screen
 * projections, picking, and the table of back-end texture handles per bitmap. A frame starts with
 * ResetScene, which clears every preset and matrix. SetCamera derives the view and its inverse.
 * SetState then applies presets so that only one per group is on, and Pick and WorldToScreen read
 * the same matrices. Bitmaps and their handles sit in two parallel vectors indexed alike, and
 * BeforeDestruction empties both and unlists the canvas from every bitmap.
 */
#include "scene3d/ThvCanvas.h"

#include "scene3d/ThvBitmap.h"
#include "scene3d/ThvCamera.h"
#include "scene3d/ThvFont.h"
#include "scene3d/ThvMaterial.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ScopedAssign.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>
#include <new>

RTL_IMPLEMENT_CLASS(ThvCanvas)

namespace {

// Indexed by ThvRenderState, giving its group. The order and the 22 entries must match the enum
// and kRenderStateCount, or SetState switches off the wrong presets.
constexpr int kStateGroups[kRenderStateCount] = {
    0, 0, // projection
    1, 1, // lighting
    2, 2, // depth test
    3, 3, // depth write
    4, 4, 4, // culling
    5, 5, // blending
    6, 6, // texture filter
    7, 7, 7, // texture mode
    8, 8, // fill
    9, 9, // shading
};

// A back buffer this large (256 Mi pixels, 1 GB) cannot be a real window; refusing it keeps a
// bad size from turning into an allocation the process cannot survive.
constexpr int64_t kMaxBackBufferPixels = int64_t { 1 } << 28;

// Offset in the fourth row, the row that also holds a camera's position in SetCameraView.
ThvMatrix TranslationMatrix(float x, float y, float z)
{
    ThvMatrix m = hvIdentityMatrix;
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

ThvMatrix ScaleMatrix(float x, float y, float z)
{
    ThvMatrix m = hvIdentityMatrix;
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

constexpr float kPi = 3.1415927f;

} // namespace

int RenderStateGroup(ThvRenderState state)
{
    // Checked only in debug builds. A release build reads past the table for an out-of-range
    // state.
    assert(state < kRenderStateCount);
    return kStateGroups[state];
}

// ---- construction and destruction ---------------------------------------------------------

ThvCanvas::ThvCanvas(
    scene3d::WindowHandle handle, int32_t width, int32_t height, bool buffered, ThvQuality quality)
    : m_width(width)
    , m_height(height)
    , m_buffered(buffered)
    , m_quality(quality)
    , m_handle(handle)
{
    // Material and font exist before CreateBackBuffer, which may throw.
    InitCommon();
    if (m_buffered)
        CreateBackBuffer();
}

ThvCanvas::ThvCanvas(ThvBitmap* bitmap)
    : m_buffered(true)
    , m_quality(hvLowQuality)
    , m_bitmap(bitmap)
{
    // A null bitmap leaves the canvas at 0 x 0.
    if (bitmap) {
        m_width = bitmap->GetWidth();
        m_height = bitmap->GetHeight();
    }
    InitCommon();
}

void ThvCanvas::InitCommon()
{
    m_zoomMatrix = hvIdentityMatrix;
    m_material = std::make_unique<ThvMaterial>();
    // Every change of the canvas's own material reaches the virtual MaterialChanged, so back ends
    // can update the device.
    m_material->OnChanged.Bind<&ThvCanvas::MaterialChanged>(this);
    m_font = std::make_unique<ThvFont>();
}

ThvCanvas::~ThvCanvas() = default;

void ThvCanvas::BeforeDestruction()
{
    // The back end drops each texture once; whatever it leaves behind, the canvas then
    // forgets the bitmap on both sides.
    for (size_t i = m_bitmaps.size(); i-- > 0;) {
        // DestroyBitmapHandle may shrink m_bitmaps (the back end may remove entries itself), so an
        // index past the end is skipped rather than read.
        if (i >= m_bitmaps.size())
            continue;
        ThvBitmap* bitmap = m_bitmaps[i];
        DestroyBitmapHandle(bitmap);
        RemoveBitmapHandle(bitmap);
    }
    // Bitmaps that listed the canvas without getting a texture (no device, a refused
    // creation) forget it too.
    while (!m_listedIn.empty())
        m_listedIn.back()->RemoveTextureCanvas(this);
    // The loop relies on each RemoveTextureCanvas call taking that bitmap off m_listedIn, which
    // ThvBitmap keeps in step.
    FreeBuffer();
    Inherited::BeforeDestruction();
}

void ThvCanvas::AssignTo(rtl::TPersistent& dest) const
{
    Inherited::AssignTo(dest);
}

void ThvCanvas::CreateBackBuffer()
{
    const int64_t width = std::max<int32_t>(m_width, 1);
    const int64_t height = std::max<int32_t>(m_height, 1);
    // Dividing instead of multiplying avoids overflow. 16384 x 16384 is exactly 1 << 28 and
    // passes, while 20000 x 20000 is refused before any allocation.
    if (width > kMaxBackBufferPixels / height)
        throw rtl::GraphicsError("Can't allocate the DIB handle");
    try {
        m_backBuffer.assign(static_cast<size_t>(width * height), 0);
    } catch (const std::bad_alloc&) {
        // Leaves the canvas with no back buffer, so HasBackBuffer is false after the error.
        m_backBuffer.clear();
        throw rtl::GraphicsError("Can't allocate the DIB handle");
    }
}

void ThvCanvas::FreeBuffer()
{
    ReleaseBackBuffer();
}

void ThvCanvas::ReleaseBackBuffer()
{
    m_backBuffer.clear();
    // clear alone would keep the capacity; shrink_to_fit gives the memory back.
    m_backBuffer.shrink_to_fit();
}

void ThvCanvas::ResizeBuffer(int32_t width, int32_t height)
{
    // An unchanged size keeps the current buffer. A request of (0, 600) still differs from a
    // stored 1 x 600 and rebuilds.
    if (width == m_width && height == m_height)
        return;
    ReleaseBackBuffer();
    m_width = std::max(width, 1);
    m_height = std::max(height, 1);
    if (!m_buffered)
        return;
    // The canvas reports the size it has, not the one it could not get.
    rtl::ScopeFailure noSize([this] {
        // Runs only when CreateBackBuffer throws, after the old buffer is already gone.
        m_width = 0;
        m_height = 0;
    });
    CreateBackBuffer();
}

void ThvCanvas::SetQuality(ThvQuality value)
{
    m_quality = value;
}

bool ThvCanvas::BeginScene()
{
    return false;
}

void ThvCanvas::EndScene() { }

void ThvCanvas::SetHoldFrames(bool) { }

bool ThvCanvas::TakeFrame()
{
    return false;
}

bool ThvCanvas::TakeFrameInto(uint32_t*, int32_t, int32_t, ThvFrameLayout*)
{
    return false;
}

void ThvCanvas::MaterialChanged(rtl::TObject*) { }

// ---- frame state --------------------------------------------------------------------------

void ThvCanvas::ResetScene()
{
    // Clearing every flag makes the next SetState of each preset reach ApplyState, even if the
    // device had it from the last frame.
    m_stateOn.fill(false);
    m_viewMatrix = hvIdentityMatrix;
    // Through the virtual setter, so a back end hears of the reset world matrix.
    SetMatrix(hvIdentityMatrix);
    m_lights.clear();
    // Written directly: the device keeps its material until an object sets one.
    m_material->m_diffuse = 0;
    m_material->m_ambient = 0;
    m_material->m_bitmap.clear();
}

void ThvCanvas::SetViewMatrices(const ThvMatrix& view, const ThvMatrix& cameraMatrix)
{
    m_viewMatrix = view;
    m_cameraMatrix = cameraMatrix;
}

void ThvCanvas::SetMatrix(const ThvMatrix& matrix)
{
    m_worldMatrix = matrix;
}

void ThvCanvas::SetCamera(ThvCamera* camera)
{
    m_camera = camera;
    if (!camera) {
        m_viewMatrix = hvIdentityMatrix;
        m_cameraMatrix = hvIdentityMatrix;
        return;
    }
    ThvVector targetPosition;
    ThvVisualObject* target = camera->GetTarget();
    if (target)
        targetPosition = target->GetAbsolutePosition();
    // A target's position is passed only when there is a target; otherwise the view follows the
    // camera's own axis.
    SetCameraView(camera->GetAbsoluteMatrix(), target ? &targetPosition : nullptr);
}

void ThvCanvas::SetCameraView(const ThvMatrix& cameraAbsolute, const ThvVector* targetPosition)
{
    // Rows of the absolute matrix: 3 position, 2 up, 1 viewing direction. A default camera at (0,
    // -10, 0) with no rotation looks along +Y towards the origin with Z up.
    const ThvVector eye { cameraAbsolute[3][0], cameraAbsolute[3][1], cameraAbsolute[3][2], 1 };
    const ThvVector up { cameraAbsolute[2][0], cameraAbsolute[2][1], cameraAbsolute[2][2], 0 };
    ThvVector direction { cameraAbsolute[1][0], cameraAbsolute[1][1], cameraAbsolute[1][2], 0 };
    if (targetPosition)
        direction = hvVectorSubtract(*targetPosition, eye);
    m_viewMatrix = hvMatrixLookAtDirRH(eye, direction, up);
    m_cameraMatrix = m_viewMatrix;
    // The camera matrix is the inverse of the view, mapping camera space back to world space for
    // Pick.
    hvInvertMatrix(m_cameraMatrix);
}

void ThvCanvas::AddLight(ThvLight* light)
{
    m_lights.push_back(light);
}

void ThvCanvas::SetState(ThvRenderState state)
{
    // Repeated calls are cheap. Only a change clears the group and reaches the device.
    if (m_stateOn[state])
        return;
    const int group = RenderStateGroup(state);
    // Example: hvStateCullNone while hvStateCullCCW is on finds group 4, clears presets 8 to 10,
    // then sets 10 and applies it.
    for (size_t s = 0; s < kRenderStateCount; ++s) {
        if (kStateGroups[s] == group)
            m_stateOn[s] = false;
    }
    m_stateOn[state] = true;
    ApplyState(state);
}

void ThvCanvas::SetMaterial(const ThvMaterial& material)
{
    m_material->Assign(material);
}

void ThvCanvas::SetMaterialWithOpacity(ThvMaterial& material, float opacity)
{
    // The caller's material lends its settings for one copy; neither change reaches its
    // owner, which would otherwise repaint from inside the paint.
    rtl::ScopedAssign lent(material.m_diffuse, hvColorOpacity(material.m_diffuse, opacity));
    m_material->Assign(material);
}

// ---- projections and picking --------------------------------------------------------------

ThvMatrix ThvCanvas::GetProjectionMatrix()
{
    // kPi / 4 is a 45-degree field of view. The far plane is 1000.
    const ThvMatrix projection = hvMatrixPerspectiveFovRH(
        kPi / 4, static_cast<float>(m_width) / static_cast<float>(m_height), kNearPlane, 1000);
    // Any zoom counts, a vertical shift alone included: a screenshot tile in the first column
    // of a centred object may be moved only up or down.
    if (m_zoomMatrix == hvIdentityMatrix)
        return projection;
    return hvMatrixMultiply(projection, m_zoomMatrix);
}

ThvMatrix ThvCanvas::GetScreenMatrix()
{
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    const ThvMatrix ortho = hvMatrixOrthoOffCenterRH(0, width, 0, height, 1, 1000);
    const ThvMatrix perspective = hvMatrixPerspectiveFovRH(kPi / 6, width / height, 1, 1000);
    // ortho[0][0] is the orthographic x scale; dividing by the perspective's x scale and doubling
    // lets the pixel plane, set 2 units before the eye, keep pixel units across its width.
    const float k = 2 * ortho[0][0] / perspective[0][0];
    const ThvMatrix tail = hvMatrixMultiply(TranslationMatrix(0, 0, -2), perspective);
    // Negative Y and Z scales turn pixel Y downwards and Z away from the viewer.
    const ThvMatrix scaled = hvMatrixMultiply(ScaleMatrix(k, -k, -k), tail);
    return hvMatrixMultiply(TranslationMatrix(-width / 2, -height / 2, 0), scaled);
}

void ThvCanvas::Pick(ThvProjection projection, float x, float y, ThvVector& rayPos, ThvVector& rayDir)
{
    const float width = static_cast<float>(m_width);
    const float height = static_cast<float>(m_height);
    if (projection == hvProjectionCamera) {
        const ThvMatrix p = GetProjectionMatrix();
        ThvVector nearPoint { 0, 0, 0, 1 };
        // A point at view depth +1 with mirrored x and y. Near minus far below then points
        // forwards: the centre pixel gives far (0, 0, 1) and direction (0, 0, -1), straight ahead.
        ThvVector farPoint { (1 - 2 * x / width) / p[0][0], (2 * y / height - 1) / p[1][1], 1, 1 };
        // Until a view is set the inverse view is the identity, which leaves both points as they are.
        nearPoint = hvVectorTransform(nearPoint, m_cameraMatrix);
        farPoint = hvVectorTransform(farPoint, m_cameraMatrix);
        rayPos = nearPoint;
        rayDir = hvVectorNormalize(hvVectorSubtract(nearPoint, farPoint));
        return;
    }
    ThvMatrix inverse = GetScreenMatrix();
    hvInvertMatrix(inverse);
    // Z of the projected origin taken back through the inverse screen matrix. Twice it places the
    // eye above the canvas centre, and rays fan from there through (x, y, 0).
    const float z0 = hvVectorTransform({ 0, 0, 0, 1 }, inverse).Z;
    rayPos = { width / 2, height / 2, 2 * z0, 1 };
    rayDir = hvVectorNormalize(hvVectorSubtract({ x, y, 0, 1 }, rayPos));
}

void ThvCanvas::WorldToScreen(ThvProjection projection, const ThvPoint& p, ThvPoint& r)
{
    if (projection == hvProjectionScreen) {
        r = p;
        return;
    }
    // Only the view is applied, so p is taken as a world point; the world matrix plays no part.
    const ThvVector v = hvVectorTransform(hvPointToVector(p, 1), m_viewMatrix);
    // A point at view depth 0 would divide by zero, so its view-space coordinates are returned
    // unprojected.
    if (v.Z == 0) {
        r = { v.X, v.Y, v.Z };
        return;
    }
    const ThvMatrix q = GetProjectionMatrix();
    // Example: view point (0, 0, -10) gives X = Width / 2 and Y = Height / 2, the canvas centre.
    r.X = (1 - v.X / v.Z * q[0][0]) * static_cast<float>(m_width) / 2;
    r.Y = (v.Y / v.Z * q[1][1] + 1) * static_cast<float>(m_height) / 2;
    r.Z = v.Z;
}

void ThvCanvas::DrawLines(std::span<const ThvVector> ends, float opacity)
{
    // Five ends draw two lines; the fifth is ignored.
    for (size_t i = 0; i + 1 < ends.size(); i += 2)
        DrawLine(ends[i], ends[i + 1], opacity);
}

ThvOutlineStamp hvNewOutlineStamp()
{
    static std::atomic<ThvOutlineStamp> last { 0 };
    // Pre-increment from 0 makes the first stamp 1. The atomic counter keeps stamps unique across
    // threads.
    return ++last;
}

void ThvCanvas::FillKeptPolygon(ThvOutlineStamp, const ThvVector& center, const ThvVector& size,
    const TwzRect& rect, const TwzPolygon& points, float opacity, bool front, bool back, bool left)
{
    // The base ignores the stamp and rebuilds the outline each time.
    FillPolygon(center, size, rect, points, opacity, front, back, left);
}

void ThvCanvas::FillKeptPieces(const ThvVector& center, const ThvVector& size, const TwzRect& rect,
    std::span<const ThvOutlinePiece> pieces, float, float opacity, bool front, bool back, bool left)
{
    // The base joins the pieces into one outline, ignoring their stamps and `length`. Pieces with
    // no points add nothing.
    TwzPolygon whole;
    size_t count = 0;
    for (const ThvOutlinePiece& piece : pieces)
        count += piece.Points ? piece.Points->size() : 0;
    whole.reserve(count);
    for (const ThvOutlinePiece& piece : pieces) {
        if (piece.Points)
            whole.insert(whole.end(), piece.Points->begin(), piece.Points->end());
    }
    FillPolygon(center, size, rect, whole, opacity, front, back, left);
}

void ThvCanvas::FillRect(const TwzRect& r, float depth, float opacity)
{
    // Five points, the first repeated, close the outline.
    const TwzPolygon outline = {
        { r.Left, r.Top },
        { r.Right, r.Top },
        { r.Right, r.Bottom },
        { r.Left, r.Bottom },
        { r.Left, r.Top },
    };
    const ThvVector center { (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, 0, 1 };
    const ThvVector size { r.Right - r.Left, r.Bottom - r.Top, depth, 1 };
    FillPolygon(center, size, r, outline, opacity, true, true, true);
}

void ThvCanvas::DeliverFrame(int32_t width, int32_t height, const uint32_t* pixels)
{
    if (!m_onFramePresented || width <= 0 || height <= 0 || !pixels)
        return;
    // A copy: the owner may replace its handler, or free the canvas, while it looks at the frame.
    const ThvFrameHandler handler = m_onFramePresented;
    handler(width, height, pixels);
}

// ---- textures -----------------------------------------------------------------------------

void ThvCanvas::UpdateBitmapHandle(ThvBitmap* bitmap)
{
    if (!bitmap)
        return;
    // 64-bit product, so two large edges cannot overflow. A zero-area bitmap clears NeedUpdate
    // without joining the canvas.
    if (int64_t { bitmap->GetWidth() } * bitmap->GetHeight() == 0) {
        bitmap->SetNeedUpdate(false);
        return;
    }
    bitmap->AddTextureCanvas(this);
}

void ThvCanvas::AddBitmapHandle(ThvBitmap* bitmap, ThvBitmapHandlePtr handle)
{
    // A bitmap already listed keeps its first handle; the new one is not stored.
    if (std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap) != m_bitmaps.end())
        return;
    m_bitmaps.push_back(bitmap);
    m_textures.push_back(std::move(handle));
}

void ThvCanvas::SetBitmapHandle(ThvBitmap* bitmap, ThvBitmapHandlePtr handle)
{
    const auto it = std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap);
    // Bitmaps without an entry are ignored; only AddBitmapHandle creates one.
    if (it != m_bitmaps.end())
        m_textures[static_cast<size_t>(it - m_bitmaps.begin())] = std::move(handle);
}

void ThvCanvas::RemoveBitmapHandle(ThvBitmap* bitmap)
{
    const auto it = std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap);
    if (it == m_bitmaps.end())
        return;
    // The texture is erased first, while `it` still gives the index; erasing the bitmap would
    // invalidate it.
    m_textures.erase(m_textures.begin() + (it - m_bitmaps.begin()));
    m_bitmaps.erase(it);
}

ThvBitmapHandle* ThvCanvas::GetBitmapHandle(ThvBitmap* bitmap) const
{
    const auto it = std::find(m_bitmaps.begin(), m_bitmaps.end(), bitmap);
    if (it == m_bitmaps.end())
        return nullptr;
    // Valid at least as long as the canvas keeps this handle, i.e. until RemoveBitmapHandle or
    // destruction.
    return m_textures[static_cast<size_t>(it - m_bitmaps.begin())].get();
}
