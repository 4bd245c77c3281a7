/*
 * An outline extruded into a solid with up to three kinds of face: front, back and wall. The front
 * uses the shape's material, while the back and the walls each use a material of their own. Sides
 * chooses which faces are filled. Render draws nothing here: types built on this one flatten their
 * outline and call ExtrudeFaces, which calls the canvas fill once per chosen face with that face's
 * material set. Mouse events are also mapped onto the outline's own coordinates through a box ray
 * cast and handed to the 2D hooks, which do nothing here.
 */
#include "scene3d/ThvShape3D.h"

#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvMaterial.h"

#include "graphics/TwzPathData.h"
#include "platform/rtl/ClassInfo.h"

#include <cmath>

namespace {

constexpr rtl::TPropInfo kShape3DProps[] = {
    RTL_PROP(ThvVisualObject, Width, Float, 4.0),
    RTL_PROP(ThvVisualObject, Height, Float, 4.0),
    RTL_PROP(ThvShape3D, Flatness, Float, rtl::kNoDefault),
    RTL_PROP(ThvShape3D, Sides, Set, rtl::kNoDefault),
    RTL_PROP(ThvShape3D, MaterialBack, Class, rtl::kNoDefault),
    RTL_PROP(ThvShape3D, MaterialLeft, Class, rtl::kNoDefault),
};

/// The colour of an object's box outline while the scene is designed.
constexpr uint32_t kDesignBoxColor = 0x8060A799;

// Flatness is never allowed to reach zero.
constexpr float kMinFlatness = 0.05f;

} // namespace

RTL_IMPLEMENT_CLASS(ThvShape3D, .props = kShape3DProps)

float scene3d::OutlineLength(const TwzPolygon& points)
{
    // Sums the straight segments between successive points. A figure-end marker is skipped without
    // resetting the last point, so the gap from one figure's end to the next figure's start is
    // counted too. For example, the points (0,0) and (3,4) give a length of 5.
    float length = 0;
    const TwzPoint* last = nullptr;
    for (const TwzPoint& p : points) {
        if (IsFigureEnd(p))
            continue;
        if (last)
            length += std::hypot(p.X - last->X, p.Y - last->Y);
        last = &p;
    }
    return length;
}

ThvShape3D::ThvShape3D(rtl::TComponent* owner)
    : ThvShape(owner)
    , m_materialLeft(std::make_unique<ThvMaterial>())
    , m_materialBack(std::make_unique<ThvMaterial>())
{
    // The back and wall materials start with the front's random colour, so a new shape looks the
    // same from every side.
    const uint32_t diffuse = GetMaterial()->GetDiffuseColor();
    m_materialBack->SetDiffuseColor(diffuse);
    m_materialLeft->SetDiffuseColor(diffuse);
    m_materialBack->OnChanged.Bind<&ThvShape3D::MaterialsChanged>(this);
    m_materialLeft->OnChanged.Bind<&ThvShape3D::MaterialsChanged>(this);
    SetTwoSide(true);
    // These match the property defaults of 4.0 for Width and Height, so a new shape stores nothing
    // for them.
    SetWidth(4);
    SetHeight(4);
    SetDepth(1);
}

ThvShape3D::~ThvShape3D() = default;

void ThvShape3D::MaterialsChanged(rtl::TObject*)
{
    Repaint();
}

void ThvShape3D::SetFlatness(float value)
{
    // For example, 0 becomes 0.05; because the value is clamped first, setting 0 twice repaints
    // only once.
    value = std::max(value, kMinFlatness);
    if (value == m_flatness)
        return;
    m_flatness = value;
    Repaint();
}

void ThvShape3D::SetSides(ThvShape3DSides value)
{
    if (value == m_sides)
        return;
    m_sides = value;
    Repaint();
}

void ThvShape3D::SetMaterialBack(ThvMaterial* value)
{
    if (value)
        m_materialBack->Assign(*value);
}

void ThvShape3D::SetMaterialLeft(ThvMaterial* value)
{
    if (value)
        m_materialLeft->Assign(*value);
}

// ---- painting -----------------------------------------------------------------------------

void ThvShape3D::BeforePaint()
{
    Inherited::BeforePaint();
    // The front material set by the inherited BeforePaint is still on the canvas, so the first
    // front face needs no reset.
    m_frontReplaced = false;
    ThvCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    // The render walk has just set the object's matrix (a proxy sets its own there), so the
    // outline's origin moves within whatever placement the walk chose.
    ThvMatrix origin = hvIdentityMatrix;
    // The outline is built from (0,0) to (width, height). For a 4 x 4 shape, shifting by (-2,-2)
    // centres it on the object's origin. The shift is multiplied before the world matrix, so it
    // happens in the object's own space.
    origin[3][0] = -GetWidth() / 2;
    origin[3][1] = -GetHeight() / 2;
    canvas->SetMatrix(hvMatrixMultiply(origin, canvas->GetWorldMatrix()));
}

void ThvShape3D::Render() { }

ThvVector ThvShape3D::OutlineCenter() const
{
    // The centre in outline coordinates after the shift. For a 4 x 4 shape this is (2,2,0).
    return { GetWidth() / 2, GetHeight() / 2, 0, 1 };
}

bool ThvShape3D::FlattenOutline(
    const TwzPathData& outline, TwzPolygon& polygon, TwzPoint& extent, float flatness, float tolerance)
{
    extent = outline.FlattenPath(polygon, flatness, tolerance);
    // A flattened outline with no points, or with zero extent along either axis, gives nothing to
    // extrude.
    return extent.X > 0 && extent.Y > 0 && !polygon.empty();
}

void ThvShape3D::ExtrudeEachFace(const std::function<void(ThvCanvas&, float, bool, bool, bool)>& fill)
{
    ThvCanvas* canvas = GetCanvas();
    if (!canvas)
        return;
    const float opacity = GetAbsoluteOpacity();
    // NOTE: the canvas holds the front material from BeforePaint until a back or wall face
    // replaces it; a shape that extrudes several times in one paint (tiles) must put it back
    // before each further front face.
    if (m_sides.Contains(hvShape3DFront)) {
        // Only a back or wall face from an earlier call in this paint could have left another
        // material on the canvas.
        if (m_frontReplaced)
            canvas->SetMaterialWithOpacity(*GetMaterial(), opacity);
        // The three flags name the face being filled, and exactly one is true on each call: front,
        // then back, then wall.
        fill(*canvas, opacity, true, false, false);
    }
    if (m_sides.Contains(hvShape3DBack)) {
        // The back and wall materials are set here rather than in BeforePaint, so each face gets
        // its own.
        canvas->SetMaterialWithOpacity(*m_materialBack, opacity);
        m_frontReplaced = true;
        fill(*canvas, opacity, false, true, false);
    }
    if (m_sides.Contains(hvShape3DLeft)) {
        canvas->SetMaterialWithOpacity(*m_materialLeft, opacity);
        m_frontReplaced = true;
        fill(*canvas, opacity, false, false, true);
    }
}

void ThvShape3D::ExtrudeFaces(const ThvVector& center, const ThvVector& size, const TwzRect& rect,
    const TwzPolygon& polygon, ThvOutlineStamp stamp)
{
    ExtrudeEachFace([&](ThvCanvas& canvas, float opacity, bool front, bool back, bool wall) {
        canvas.FillKeptPolygon(stamp, center, size, rect, polygon, opacity, front, back, wall);
    });
}

void ThvShape3D::ExtrudeFaces(const ThvVector& center, const ThvVector& size, const TwzRect& rect,
    std::span<const ThvOutlinePiece> pieces, float length)
{
    ExtrudeEachFace([&](ThvCanvas& canvas, float opacity, bool front, bool back, bool wall) {
        canvas.FillKeptPieces(center, size, rect, pieces, length, opacity, front, back, wall);
    });
}

void ThvShape3D::DrawDesignBox()
{
    if (!InDesignMode() || GetLocked())
        return;
    ThvCanvas* canvas = GetCanvas();
    if (!canvas || !canvas->GetMaterial())
        return;
    // This changes the diffuse colour of whatever material the canvas currently holds, not the
    // shape's own materials.
    canvas->GetMaterial()->SetDiffuseColor(kDesignBoxColor);
    canvas->DrawCube(OutlineCenter(), { GetWidth(), GetHeight(), GetDepth(), 1 }, GetAbsoluteOpacity());
}

// ---- picking and input --------------------------------------------------------------------

bool ThvShape3D::RayCastIntersect(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    // Picking tests the shape's whole box, not the outline itself, so empty parts of the outline
    // are still hit.
    return RayCastShapeBox(rayPos, rayDir, hit);
}

bool ThvShape3D::OutlinePoint(const ThvVector& rayPos, const ThvVector& rayDir, float& x, float& y)
{
    ThvVector local;
    if (!RayCastBox(rayPos, rayDir, local))
        return false;
    // The outline's y runs down from the top edge of the face, as it was built.
    x = GetWidth() / 2 + local.X;
    // The local hit is measured from the box centre. For example, on a 4 x 4 face a local hit at
    // (1,1) gives x = 3 and y = 1.
    y = GetHeight() / 2 - local.Y;
    return true;
}

void ThvShape3D::MouseDown(TMouseButton button, TShiftState shift, float x, float y, const ThvVector& rayPos,
    const ThvVector& rayDir)
{
    Inherited::MouseDown(button, shift, x, y, rayPos, rayDir);
    float outlineX = 0, outlineY = 0;
    // The 2D hook is called only when the ray meets the box.
    if (OutlinePoint(rayPos, rayDir, outlineX, outlineY))
        MouseDown2D(button, shift, outlineX, outlineY);
}

void ThvShape3D::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY,
    const ThvVector& rayPos, const ThvVector& rayDir)
{
    Inherited::MouseMove(shift, x, y, deltaX, deltaY, rayPos, rayDir);
    float outlineX = 0, outlineY = 0;
    if (OutlinePoint(rayPos, rayDir, outlineX, outlineY))
        MouseMove2D(shift, outlineX, outlineY);
}

void ThvShape3D::MouseUp(TMouseButton button, TShiftState shift, float x, float y, const ThvVector& rayPos,
    const ThvVector& rayDir)
{
    Inherited::MouseUp(button, shift, x, y, rayPos, rayDir);
    // A release away from the shape still ends whatever its press began.
    float outlineX = x, outlineY = y;
    // If the ray misses, the outline point stays at the object-local x and y that were passed in.
    OutlinePoint(rayPos, rayDir, outlineX, outlineY);
    MouseUp2D(button, shift, outlineX, outlineY);
}

void ThvShape3D::MouseMove2D(TShiftState, float, float) { }

void ThvShape3D::MouseDown2D(TMouseButton, TShiftState, float, float) { }

void ThvShape3D::MouseUp2D(TMouseButton, TShiftState, float, float) { }
