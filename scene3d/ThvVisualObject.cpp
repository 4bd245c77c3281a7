/*
 * Keeps a scene object's position, scale, rotation and size as a local matrix, and works out its
 * world matrix and absolute opacity lazily from the parent chain. The owned value objects
 * (position, scale, rotation angles, margins, padding) report changes to bound handlers, which
 * rebuild the matrix, turn the object or realign. The cached absolute matrix and opacity carry
 * dirty flags. A change sets these flags down the whole subtree, and the next read recomputes the
 * value by walking up the parents. Physics bodies are made in the scene's engine and remember the
 * scene and engine that made them, so they are destroyed only through an engine that still exists.
 * Each tick takes a dynamic body's world matrix back into the parent's space and moves the object
 * by its velocity.
 */
#include "scene3d/ThvVisualObject.h"

#include "platform/ui/PopupMenuComponent.h"
#include "scene3d/ThvBounds.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/Writer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The streamed properties and their defaults; a subclass can give its own table with other
// defaults for Width, Height and Depth.
constexpr rtl::TPropInfo kVisualObjectProps[] = {
    RTL_PROP(ThvVisualObject, Position, Class, rtl::kNoDefault),
    RTL_PROP(ThvVisualObject, Scale, Class, rtl::kNoDefault),
    RTL_PROP(ThvVisualObject, RotateAngle, Class, rtl::kNoDefault),
    RTL_PROP(ThvVisualObject, Width, Float, 1.0),
    RTL_PROP(ThvVisualObject, Height, Float, 1.0),
    RTL_PROP(ThvVisualObject, Depth, Float, 1.0),
    RTL_PROP(ThvVisualObject, Visible, Boolean, true),
    RTL_PROP_RO(ThvVisualObject, IsVisible, Boolean),
    RTL_PROP(ThvVisualObject, Opacity, Float, rtl::kNoDefault),
    RTL_PROP(ThvVisualObject, HitTest, Boolean, true),
    RTL_PROP(ThvVisualObject, ZWrite, Boolean, true),
    RTL_PROP(ThvVisualObject, TwoSide, Boolean, false),
    RTL_PROP(ThvVisualObject, Locked, Boolean, false),
    RTL_PROP(ThvVisualObject, DesignHide, Boolean, false),
    RTL_PROP(ThvVisualObject, Cursor, Integer, 0).WithTypeName("TCursor"),
    RTL_PROP(ThvVisualObject, DragMode, Enum, hvDragManual),
    RTL_PROP(ThvVisualObject, DragDisableHighlight, Boolean, false),
    RTL_PROP(ThvVisualObject, Hint, WideString, u""),
    RTL_PROP(ThvVisualObject, ShowHint, Boolean, false),
    RTL_PROP_RO(ThvVisualObject, IsMouseOver, Boolean),
    RTL_PROP_RO(ThvVisualObject, IsFocused, Boolean),
    RTL_PROP_RO(ThvVisualObject, IsDragOver, Boolean),
};

constexpr rtl::TEventInfo kVisualObjectEvents[] = {
    RTL_EVENT(ThvVisualObject, OnMouseDown),
    RTL_EVENT(ThvVisualObject, OnMouseMove),
    RTL_EVENT(ThvVisualObject, OnMouseUp),
    RTL_EVENT(ThvVisualObject, OnMouseWheel),
    RTL_EVENT(ThvVisualObject, OnClick),
    RTL_EVENT(ThvVisualObject, OnDblClick),
    RTL_EVENT(ThvVisualObject, OnKeyDown),
    RTL_EVENT(ThvVisualObject, OnKeyUp),
    RTL_EVENT(ThvVisualObject, OnDragEnter),
    RTL_EVENT(ThvVisualObject, OnDragOver),
    RTL_EVENT(ThvVisualObject, OnDragDrop),
    RTL_EVENT(ThvVisualObject, OnDragLeave),
    RTL_EVENT(ThvVisualObject, OnBeforePaint),
    RTL_EVENT(ThvVisualObject, OnPaint),
    RTL_EVENT(ThvVisualObject, OnCollision),
};

// Row `row` of the matrix as a 4-component vector. In the layout MatrixChanged builds, rows 0 to 2
// are the scaled x, y and z axes and row 3 is the translation, which the GetAbsolute* accessors
// below rely on.
ThvVector Row(const ThvMatrix& m, int row)
{
    return { m[row][0], m[row][1], m[row][2], m[row][3] };
}

} // namespace

RTL_IMPLEMENT_CLASS(ThvVisualObject, .props = kVisualObjectProps, .events = kVisualObjectEvents)

ThvVisualObject::ThvVisualObject(rtl::TComponent* owner)
    : ThvObject(owner)
    , m_position(std::make_unique<ThvPosition>(ThvPoint { 0, 0, 0 }))
    , m_scale(std::make_unique<ThvPosition>(ThvPoint { 1, 1, 1 }))
    , m_rotateAngle(std::make_unique<ThvPosition>(ThvPoint { 0, 0, 0 }))
    , m_velocity(std::make_unique<ThvPosition>(ThvPoint { 0, 0, 0 }))
    , m_margins(std::make_unique<ThvBounds>())
    , m_padding(std::make_unique<ThvBounds>())
{
    // Position and scale changes both go through MatrixChanged, which rebuilds the local matrix
    // from all three value objects.
    m_position->OnChange.Bind<&ThvVisualObject::PositionChanged>(this);
    m_scale->OnChange.Bind<&ThvVisualObject::ScaleChanged>(this);
    // Only per-axis changes turn the object; a whole point set at once (loading) does not.
    m_rotateAngle->OnChangeX.Bind<&ThvVisualObject::RotateAngleXChanged>(this);
    m_rotateAngle->OnChangeY.Bind<&ThvVisualObject::RotateAngleYChanged>(this);
    m_rotateAngle->OnChangeZ.Bind<&ThvVisualObject::RotateAngleZChanged>(this);
    // Margins realign this object's own children; padding realigns the parent, which lays out this
    // object among its siblings.
    m_margins->OnChange.Bind<&ThvVisualObject::MarginsChanged>(this);
    m_padding->OnChange.Bind<&ThvVisualObject::PaddingChanged>(this);
}

ThvVisualObject::~ThvVisualObject() = default;

// The handler is bound again because the old binding belonged to the replaced position object; the
// matrix is then rebuilt at the new position.
void ThvVisualObject::ResetPositionDefault(const ThvPoint& value)
{
    m_position = std::make_unique<ThvPosition>(value);
    m_position->OnChange.Bind<&ThvVisualObject::PositionChanged>(this);
    MatrixChanged();
}

void ThvVisualObject::BeforeDestruction()
{
    // Hidden first, so that nothing on the way out asks the scene for a repaint.
    m_visible = false;
    // Forces the next GetAbsoluteOpacity to recompute. DestroyBody runs before the inherited
    // teardown, while GetBodyEngine can still find the scene that made the body.
    m_opacityDirty = true;
    DestroyBody();
    Inherited::BeforeDestruction();
}

// ---- published value objects -------------------------------------------------------------

void ThvVisualObject::SetPosition(ThvPosition* value)
{
    // The owned object is kept and only takes the values, so the handlers bound in the constructor
    // stay attached; a null argument changes nothing.
    if (value)
        m_position->Assign(*value);
}

void ThvVisualObject::SetScale(ThvPosition* value)
{
    if (value)
        m_scale->Assign(*value);
}

void ThvVisualObject::SetRotateAngle(ThvPosition* value)
{
    if (value)
        m_rotateAngle->Assign(*value);
}

void ThvVisualObject::SetVelocity(ThvPosition* value)
{
    if (value)
        m_velocity->Assign(*value);
}

void ThvVisualObject::SetMargins(ThvBounds* value)
{
    if (value)
        m_margins->Assign(*value);
}

void ThvVisualObject::SetPadding(ThvBounds* value)
{
    if (value)
        m_padding->Assign(*value);
}

void ThvVisualObject::PositionChanged(rtl::TObject*)
{
    MatrixChanged();
}

void ThvVisualObject::ScaleChanged(rtl::TObject*)
{
    MatrixChanged();
}

void ThvVisualObject::RotateAngleXChanged(rtl::TObject*)
{
    RotateXChanged();
}

void ThvVisualObject::RotateAngleYChanged(rtl::TObject*)
{
    RotateYChanged();
}

void ThvVisualObject::RotateAngleZChanged(rtl::TObject*)
{
    RotateZChanged();
}

void ThvVisualObject::MarginsChanged(rtl::TObject*)
{
    Realign();
}

void ThvVisualObject::PaddingChanged(rtl::TObject*)
{
    if (ThvVisualObject* parent = GetVisualParent())
        parent->Realign();
}

// ---- plain setters ------------------------------------------------------------------------

void ThvVisualObject::SetOpacity(float value)
{
    // Clamped before the comparison: setting 1.5 when the opacity is already 1 is no change and
    // asks for no repaint.
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == m_opacity)
        return;
    // RecalcOpacity marks this object's and every descendant's cached absolute opacity stale,
    // because each is a product that includes this value.
    m_opacity = value;
    RecalcOpacity();
    Repaint();
}

void ThvVisualObject::SetHitTest(bool value)
{
    // Only stored; no repaint is asked for.
    m_hitTest = value;
}

void ThvVisualObject::SetZWrite(bool value)
{
    if (value == m_zWrite)
        return;
    m_zWrite = value;
    Repaint();
}

void ThvVisualObject::SetDesignHide(bool value)
{
    if (value == m_designHide)
        return;
    m_designHide = value;
    // DesignHide repaints only in design mode.
    if (InDesignMode())
        Repaint();
}

void ThvVisualObject::SetAlign(ThvAlign value)
{
    if (value == m_align)
        return;
    m_align = value;
    // Alignment is done by the parent over its children, so a change here realigns the parent.
    if (ThvVisualObject* parent = GetVisualParent())
        parent->Realign();
}

void ThvVisualObject::SetDynamic(bool value)
{
    if (value == m_dynamic)
        return;
    m_dynamic = value;
    // The kind of body depends on the Dynamic and Collider flags. RecreateBody does nothing in
    // design mode or when the scene is invisible at runtime.
    RecreateBody();
}

void ThvVisualObject::SetCollider(bool value)
{
    if (value == m_collider)
        return;
    m_collider = value;
    RecreateBody();
}

void ThvVisualObject::SetPopupMenu(platform::ui::PopupMenuComponent* value)
{
    m_popupMenu.Set(value);
}

void ThvVisualObject::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    m_popupMenu.Notification(component, operation);
}

// ---- sizes --------------------------------------------------------------------------------

void ThvVisualObject::SizeChanged(float& size, float value, float ThvPoint::*scaleAxis)
{
    // Equal values return at once, so a repeated set neither realigns nor rebuilds a body.
    if (value == size)
        return;
    size = value;
    // In design mode a negative size is stored positive and the matching scale axis flips. For
    // example, Width -2 with scale X 1 gives Width 2 and scale X -1. Outside design mode a
    // negative size stays as it is.
    if (value < 0 && InDesignMode()) {
        // A negative size dragged in the designer mirrors the object instead.
        size = -value;
        ThvPoint scale = m_scale->GetPoint();
        scale.*scaleAxis = -(scale.*scaleAxis);
        m_scale->SetPoint(scale);
    }
    // While loading nothing is realigned or repainted; Loaded realigns once the whole object is
    // read.
    if (!IsLoading()) {
        ThvVisualObject* parent = GetVisualParent();
        // The parent realigns only if this object takes part in its alignment.
        if (parent && m_align != hvNone)
            parent->Realign();
        if (GetChildCount() > 0)
            Realign();
        Repaint();
    }
    // The body is rebuilt only if one exists, so that the engine's box matches the new size.
    if (m_body != 0 && GetPhysics())
        RecreateBody();
}

void ThvVisualObject::SetWidth(float value)
{
    SizeChanged(m_width, value, &ThvPoint::X);
}

void ThvVisualObject::SetHeight(float value)
{
    SizeChanged(m_height, value, &ThvPoint::Y);
}

void ThvVisualObject::SetDepth(float value)
{
    SizeChanged(m_depth, value, &ThvPoint::Z);
}

// Writes the three sizes with none of SizeChanged's effects: no mirroring, realigning, repainting
// or body rebuild.
void ThvVisualObject::SetSizeFields(float width, float height, float depth)
{
    m_width = width;
    m_height = height;
    m_depth = depth;
}

// ---- transform ----------------------------------------------------------------------------

void ThvVisualObject::MatrixChanged()
{
    // The y and z axes come from the quaternion, and x is their cross product. With no rotation,
    // (0,1,0) × (0,0,1) gives x = (1,0,0).
    ThvVector z { 0, 0, 1, 1 };
    ThvVector y { 0, 1, 0, 1 };
    if (!m_rotateAngle->IsEmpty()) {
        const ThvMatrix rotation = hvQuaternionToMatrix(m_quaternion);
        z = hvVectorTransform(z, rotation);
        y = hvVectorTransform(y, rotation);
    } else {
        // Three zero angles mean no rotation, whatever the quaternion held.
        m_quaternion = hvIdentityQuaternion;
        // Set without firing the axis handlers, so clearing the angles does not turn the object
        // again.
        m_rotateAngle->SetPointNoChange({ 0, 0, 0 });
    }
    const ThvVector x = hvVectorCrossProduct(y, z);

    const ThvPoint scale = m_scale->GetPoint();
    const ThvPoint position = m_position->GetPoint();
    // Each axis row is scaled by its scale component, and the last row holds the translation.
    // Points are multiplied as rows, which is why the absolute matrix is local × parent absolute.
    m_localMatrix = { { { x.X * scale.X, x.Y * scale.X, x.Z * scale.X, 0 },
        { y.X * scale.Y, y.Y * scale.Y, y.Z * scale.Y, 0 },
        { z.X * scale.Z, z.Y * scale.Z, z.Z * scale.Z, 0 }, { position.X, position.Y, position.Z, 1 } } };

    // Marks this subtree's absolute matrices stale and moves collider bodies. A dynamic body is
    // then put at the new world matrix, so the engine continues from where the object was placed.
    RecalcAbsolute();
    if (m_dynamic && m_body != 0) {
        if (ThvPhysics* physics = GetPhysics())
            physics->SetBodyMatrix(m_body, GetAbsoluteMatrix());
    }
    Repaint();
}

void ThvVisualObject::TurnAbout(
    const ThvVector& axis, float sign, float current, float previous, float ThvPoint::*component)
{
    // The turn is the normalised change since the previous angle. It is composed onto the existing
    // quaternion, so the orientation collects turns in the order they were made rather than being
    // rebuilt from the three angles.
    const float delta = hvNormalizeAngle(current - previous);
    if (delta == 0)
        return;
    m_quaternion = hvQuaternionMultiply(m_quaternion, hvQuaternionFromAngleAxis(axis, sign * delta));
    MatrixChanged();
    // The component settles to its normalised value, which is also the base of the next change.
    ThvPoint angles = m_rotateAngle->GetPoint();
    // Stored with SetPointNoChange so that writing the normalised angle does not fire the axis
    // handler and turn the object a second time.
    angles.*component = hvNormalizeAngle(current);
    m_rotateAngle->SetPointNoChange(angles);
    m_rotateAngle->SetPointNoChange(angles);
}

// NOTE: the Y axis turns the other way from X and Z, so that a positive angle turns each axis
// the same way as seen along it from the default camera.
void ThvVisualObject::RotateXChanged()
{
    TurnAbout(hvXAxis, -1, m_rotateAngle->GetX(), m_rotateAngle->GetPrevValue().X, &ThvPoint::X);
}

void ThvVisualObject::RotateYChanged()
{
    TurnAbout(hvYAxis, 1, m_rotateAngle->GetY(), m_rotateAngle->GetPrevValue().Y, &ThvPoint::Y);
}

void ThvVisualObject::RotateZChanged()
{
    TurnAbout(hvZAxis, -1, m_rotateAngle->GetZ(), m_rotateAngle->GetPrevValue().Z, &ThvPoint::Z);
}

ThvMatrix ThvVisualObject::GetAbsoluteMatrix()
{
    // Cached until MarkAbsoluteStale. When stale, the matrix is local × parent absolute, which
    // recurses up through every stale ancestor.
    if (!m_absoluteDirty)
        return m_absoluteMatrix;
    if (ThvVisualObject* parent = GetVisualParent())
        m_absoluteMatrix = hvMatrixMultiply(m_localMatrix, parent->GetAbsoluteMatrix());
    else
        m_absoluteMatrix = m_localMatrix;
    m_absoluteDirty = false;
    return m_absoluteMatrix;
}

void ThvVisualObject::RecalcAbsolute()
{
    MarkAbsoluteStale();
    Repaint();
}

void ThvVisualObject::MarkAbsoluteStale()
{
    m_absoluteDirty = true;
    // A collision body follows its object as soon as the object moves, not when something next
    // asks for the matrix. The parent is marked first, so the matrix computed here is the new one.
    if (m_collider && m_body != 0) {
        if (ThvPhysics* physics = GetPhysics())
            physics->SetBodyMatrix(m_body, GetAbsoluteMatrix());
    }
    // Every descendant's absolute matrix is built from this one, so the whole subtree is marked.
    for (ThvObject* child : Children()) {
        if (auto* visual = child->AsVisual())
            visual->MarkAbsoluteStale();
    }
}

ThvMatrix ThvVisualObject::GetInvertAbsoluteMatrix()
{
    // The inverse is computed afresh on each call; it has no cache of its own.
    ThvMatrix m = GetAbsoluteMatrix();
    hvInvertMatrix(m);
    return m;
}

ThvVector ThvVisualObject::GetAbsoluteRight()
{
    return Row(GetAbsoluteMatrix(), 0);
}

ThvVector ThvVisualObject::GetAbsoluteDirection()
{
    return Row(GetAbsoluteMatrix(), 1);
}

ThvVector ThvVisualObject::GetAbsoluteUp()
{
    return Row(GetAbsoluteMatrix(), 2);
}

ThvVector ThvVisualObject::GetAbsolutePosition()
{
    return Row(GetAbsoluteMatrix(), 3);
}

ThvPoint ThvVisualObject::LocalToAbsolute(const ThvPoint& point)
{
    // W is 1 for points so that the translation row applies. The vector versions keep the caller's
    // W, and a W of 0 turns a direction without moving it.
    return hvVectorToPoint(hvVectorTransform(hvPointToVector(point, 1), GetAbsoluteMatrix()));
}

ThvPoint ThvVisualObject::AbsoluteToLocal(const ThvPoint& point)
{
    return hvVectorToPoint(hvVectorTransform(hvPointToVector(point, 1), GetInvertAbsoluteMatrix()));
}

ThvVector ThvVisualObject::LocalToAbsoluteVector(const ThvVector& vector)
{
    return hvVectorTransform(vector, GetAbsoluteMatrix());
}

ThvVector ThvVisualObject::AbsoluteToLocalVector(const ThvVector& vector)
{
    return hvVectorTransform(vector, GetInvertAbsoluteMatrix());
}

ThvMatrix ThvVisualObject::GetParentAbsoluteMatrix()
{
    if (ThvVisualObject* parent = GetVisualParent())
        return parent->GetAbsoluteMatrix();
    // A root object has the identity as its parent matrix, so its local and absolute matrices
    // coincide.
    return hvIdentityMatrix;
}

TwzRect ThvVisualObject::GetScreenBounds()
{
    bool throughNearPlane = false;
    // The flag telling whether the box was cut at the near plane is dropped here.
    return ScreenBounds(throughNearPlane);
}

TwzRect ThvVisualObject::ScreenBounds(bool& throughNearPlane)
{
    throughNearPlane = false;
    ThvCanvas* canvas = GetCanvas();
    std::array<ThvPoint, 8> corners;
    for (size_t corner = 0; corner < corners.size(); ++corner) {
        // Bits 0, 1 and 2 of the corner index pick the +half or −half side of X, Y and Z. For
        // example, corner 5 is (0.5w, −0.5h, 0.5d).
        const ThvPoint local { (corner & 1 ? 0.5f : -0.5f) * m_width, (corner & 2 ? 0.5f : -0.5f) * m_height,
            (corner & 4 ? 0.5f : -0.5f) * m_depth };
        corners[corner] = LocalToAbsolute(local);
    }
    // The min and max start inverted so that the first added point sets them; a result is returned
    // only after at least one add.
    float minX = 65535, minY = 65535, maxX = -65535, maxY = -65535;
    const auto add = [&](const ThvPoint& world) {
        ThvPoint screen = world;
        if (canvas)
            canvas->WorldToScreen(m_projection, world, screen);
        minX = std::min(minX, screen.X);
        minY = std::min(minY, screen.Y);
        maxX = std::max(maxX, screen.X);
        maxY = std::max(maxY, screen.Y);
    };
    // Without a canvas the corners stay in world coordinates. Without camera projection all eight
    // corners are projected with no near-plane cut.
    if (!canvas || m_projection != hvProjectionCamera) {
        for (const ThvPoint& corner : corners)
            add(corner);
        return MakeRect(minX, minY, maxX, maxY);
    }
    // A point behind the camera projects mirrored through the centre, so the box is cut at the
    // near plane first: the outline is that of the part in front, where the view shows it.
    std::array<float, 8> depth {};
    // The depth is the negated view-space Z, so a corner in front of the camera has a positive
    // depth and counts as visible from kNearPlane on.
    for (size_t corner = 0; corner < corners.size(); ++corner)
        depth[corner] = -hvVectorTransform(hvPointToVector(corners[corner], 1), canvas->GetViewMatrix()).Z;
    bool any = false;
    for (size_t corner = 0; corner < corners.size(); ++corner) {
        if (depth[corner] >= ThvCanvas::kNearPlane) {
            add(corners[corner]);
            any = true;
        }
        // Each edge once, from its corner with the lower index.
        for (size_t axis = 1; axis < corners.size(); axis <<= 1) {
            // `other` differs from `corner` in one bit. When that bit is already set, other equals
            // corner and the edge is skipped, so only edges whose ends lie on opposite sides of
            // the near plane are cut.
            const size_t other = corner | axis;
            if (other == corner
                || (depth[corner] >= ThvCanvas::kNearPlane) == (depth[other] >= ThvCanvas::kNearPlane))
                continue;
            // The fraction along the edge where the depth reaches the near plane. With depths 0.05
            // and 1.05 and a near plane of 0.1, t = 0.05 / 1.0 = 0.05.
            const float t = (ThvCanvas::kNearPlane - depth[corner]) / (depth[other] - depth[corner]);
            const ThvPoint& a = corners[corner];
            const ThvPoint& b = corners[other];
            add({ a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t });
            any = true;
            throughNearPlane = true;
        }
    }
    // The whole box is behind the near plane, so an empty rectangle at the origin is returned.
    if (!any)
        return MakeRect(0, 0, 0, 0);
    return MakeRect(minX, minY, maxX, maxY);
}

TwzRect ThvVisualObject::GetScreenshotBounds()
{
    bool throughNearPlane = false;
    const TwzRect bounds = ScreenBounds(throughNearPlane);
    const ThvCanvas* canvas = GetCanvas();
    // A box cut at the near plane spreads without bound as the cut nears the camera, and
    // nothing of what lies past the window's edges there is in view: the picture is the part
    // of it the window shows.
    if (!throughNearPlane || !canvas)
        return bounds;
    // Clipped to the window's pixel rectangle (0, 0, width, height); a box wholly outside the
    // window gives the empty rectangle.
    const TwzRect visible = MakeRect(std::max(bounds.Left, 0.0f), std::max(bounds.Top, 0.0f),
        std::min(bounds.Right, static_cast<float>(canvas->GetWidth())),
        std::min(bounds.Bottom, static_cast<float>(canvas->GetHeight())));
    return RectIsEmpty(visible) ? MakeRect(0, 0, 0, 0) : visible;
}

void ThvVisualObject::SetProjection(ThvProjection value)
{
    if (value == m_projection)
        return;
    m_projection = value;
    // The projection is passed down to every descendant.
    for (ThvObject* child : Children()) {
        if (auto* visual = child->AsVisual())
            visual->SetProjection(value);
    }
    Repaint();
}

// ---- opacity ------------------------------------------------------------------------------

float ThvVisualObject::GetAbsoluteOpacity()
{
    // The product of the opacities up the chain: 0.5 under a parent whose absolute opacity is 0.4
    // gives 0.2. It is cached until RecalcOpacity.
    if (!m_opacityDirty)
        return m_absoluteOpacity;
    if (ThvVisualObject* parent = GetVisualParent())
        m_absoluteOpacity = m_opacity * parent->GetAbsoluteOpacity();
    else
        m_absoluteOpacity = m_opacity;
    m_opacityDirty = false;
    return m_absoluteOpacity;
}

void ThvVisualObject::RecalcOpacity()
{
    m_opacityDirty = true;
    for (ThvObject* child : Children()) {
        if (auto* visual = child->AsVisual())
            visual->RecalcOpacity();
    }
}

// ---- tree hooks ---------------------------------------------------------------------------

void ThvVisualObject::ObjectAdded(ThvObject* child)
{
    auto* visual = child->AsVisual();
    // A screen-projection parent puts the child in screen projection; any other projection leaves
    // the child's own setting as it is.
    if (visual && m_projection == hvProjectionScreen)
        visual->SetProjection(hvProjectionScreen);
    // A child arriving from elsewhere keeps no opacity of its former parent.
    if (visual)
        visual->RecalcOpacity();
    // While loading, the matrix and alignment are left to Loaded.
    if (!IsLoading()) {
        RecalcAbsolute();
        Realign();
    }
}

void ThvVisualObject::ObjectRemoved(ThvObject* child)
{
    // The child no longer hangs below this object: its cached matrix and opacity are stale.
    if (auto* visual = child->AsVisual()) {
        // The removed child recomputes its matrix and opacity against its new parent, or none, at
        // the next read.
        visual->RecalcAbsolute();
        visual->RecalcOpacity();
    }
    Realign();
    Repaint();
}

void ThvVisualObject::OrderChanged()
{
    Repaint();
}

void ThvVisualObject::SceneChanged(ThvScene* previous)
{
    Inherited::SceneChanged(previous);
    // A body is a thing of its scene's world: it must not stay there, colliding, while the
    // object is elsewhere or nowhere.
    if (m_body != 0 && (!GetBodyEngine() || m_bodyScene.Get() != GetScene()))
        DestroyBody();
    // A body is made only for a Dynamic or Collider object in a scene that is not being destroyed;
    // RecreateBody still does nothing in design mode.
    if (m_body == 0 && (m_dynamic || m_collider) && GetScene() && !IsDestroying()) {
        // The cached matrix may still be the one under the former parent.
        RecalcAbsolute();
        RecreateBody();
    }
}

bool ThvVisualObject::ReceivesParentTriggers() const
{
    // True only for an object that is Locked and takes no hit tests.
    return m_locked && !m_hitTest;
}

ThvVisualObject* ThvVisualObject::GetVisualParent() const
{
    ThvObject* parent = GetParent();
    return parent ? parent->AsVisual() : nullptr;
}

bool ThvVisualObject::InDesignMode() const
{
    const ThvScene* scene = GetScene();
    return scene && scene->IsDesigning();
}

// ---- streaming ----------------------------------------------------------------------------

std::string ThvVisualObject::GetQuaternionText() const
{
    const ThvVector& v = m_quaternion.ImagPart;
    // Written as "(x,y,z,w)": the imaginary part first, then the real part.
    std::string text(1, '(');
    text.append(hvFloatToStr(v.X)).append(1, ',').append(hvFloatToStr(v.Y)).append(1, ',');
    text.append(hvFloatToStr(v.Z)).append(1, ',').append(hvFloatToStr(m_quaternion.RealPart)).append(1, ')');
    return text;
}

void ThvVisualObject::SetQuaternionText(const std::string& text)
{
    std::string rest = text;
    (void)hvGetToken(rest, ",()", "");
    ThvQuaternion q;
    // A number that does not read raises to the reader, which skips the value; nothing is
    // taken from a half-read text.
    q.ImagPart.X = hvStrToFloat(hvGetToken(rest, ",()", ""));
    q.ImagPart.Y = hvStrToFloat(hvGetToken(rest, ",()", ""));
    q.ImagPart.Z = hvStrToFloat(hvGetToken(rest, ",()", ""));
    q.ImagPart.W = 0;
    q.RealPart = hvStrToFloat(hvGetToken(rest, ",()", ""));
    m_quaternion = q;
}

void ThvVisualObject::DefineProperties(rtl::TFiler& filer)
{
    Inherited::DefineProperties(filer);
    const ThvVector& v = m_quaternion.ImagPart;
    // The orientation is streamed under this name, which readers must match. It is written only
    // when some component is non-zero.
    filer.DefineProperty(
        "Quanternion", [this](rtl::TReader& reader) { SetQuaternionText(reader.ReadString()); },
        [this](rtl::TWriter& writer) { writer.WriteString(GetQuaternionText()); },
        v.X != 0 || v.Y != 0 || v.Z != 0 || m_quaternion.RealPart != 0);
}

void ThvVisualObject::Loaded()
{
    Inherited::Loaded();
    // The matrix is rebuilt from the loaded position, scale and quaternion, since angle values
    // loaded as whole points do not turn the object.
    MatrixChanged();
    if (GetChildCount() > 0)
        Realign();
    if (ThvScene* scene = GetScene()) {
        if (scene->GetActiveControl() == this)
            SetFocus();
    }
}

// ---- physics ------------------------------------------------------------------------------

ThvPhysics* ThvVisualObject::GetPhysics() const
{
    ThvScene* scene = GetScene();
    return scene ? scene->GetPhysics() : nullptr;
}

ThvPhysics* ThvVisualObject::GetBodyEngine() const
{
    // The scene frees its engine only when it goes itself, so a live scene still holding the
    // same engine means the body's world is still there.
    if (m_bodyEngine && m_bodyScene && m_bodyScene->GetPhysics() == m_bodyEngine)
        return m_bodyEngine;
    return nullptr;
}

void ThvVisualObject::SetBody(ThvPhysicsBody value)
{
    // The scene and engine are recorded at creation so that GetBodyEngine can later tell whether
    // the body's world still exists; both are cleared with a handle of 0.
    m_body = value;
    m_bodyScene = value != 0 ? GetScene() : nullptr;
    m_bodyEngine = value != 0 ? GetPhysics() : nullptr;
}

void ThvVisualObject::CreateBody()
{
    ThvScene* scene = GetScene();
    // No body is made without a scene or when the scene is invisible at runtime. The engine is
    // created on the first body that needs one.
    if (!scene || scene->GetInvisibleAtRuntime())
        return;
    if (!scene->GetPhysics())
        scene->CreatePhysics();
    ThvPhysics* physics = scene->GetPhysics();
    if (physics && (m_collider || m_dynamic)) {
        // The engine makes no second body for an object; the first one would be left in its
        // world with nothing to reach it.
        DestroyBody();
        // A box of the object's width, height and depth.
        SetBody(physics->CreateBox(this, { m_width, m_height, m_depth, 1 }));
    }
}

void ThvVisualObject::CreateShapeBody(
    ThvPhysicsBody (ThvPhysics::*create)(ThvVisualObject*, const ThvVector&))
{
    ThvScene* scene = GetScene();
    if (scene && !scene->GetPhysics())
        scene->CreatePhysics();
    // The same as CreateBody with an engine method that makes another shape, but it does not check
    // whether the scene is invisible at runtime.
    ThvPhysics* physics = scene ? scene->GetPhysics() : nullptr;
    if (physics && (m_collider || m_dynamic)) {
        // The engine makes no second body for an object: the first one goes through the
        // engine that made it.
        DestroyBody();
        SetBody((physics->*create)(this, { m_width, m_height, m_depth, 1 }));
    }
}

void ThvVisualObject::DestroyBody()
{
    if (m_body != 0) {
        // If the engine that made the body is gone, only the handle is cleared.
        if (ThvPhysics* engine = GetBodyEngine())
            engine->DestroyBody(m_body);
    }
    SetBody(0);
}

void ThvVisualObject::CreateBodies()
{
    // This object's body first, then those of every visual descendant.
    CreateBody();
    for (ThvObject* child : Children()) {
        if (auto* visual = child->AsVisual())
            visual->CreateBodies();
    }
}

void ThvVisualObject::RecreateBody()
{
    ThvScene* scene = GetScene();
    // No bodies in design mode or in a scene invisible at runtime; otherwise any old body goes
    // before the new one is made.
    if (InDesignMode() || (scene && scene->GetInvisibleAtRuntime()))
        return;
    DestroyBody();
    CreateBody();
}

void ThvVisualObject::DoCollision(ThvVisualObject* other, const ThvVector& point, const ThvVector& normal)
{
    OnCollision(this, other, point, normal);
}

void ThvVisualObject::ProcessTick(double time, double deltaTime)
{
    Inherited::ProcessTick(time, deltaTime);
    ThvScene* scene = GetScene();
    if (!scene || scene->GetInvisibleAtRuntime())
        return;
    ThvPhysics* physics = scene->GetPhysics();

    if (m_dynamic && m_body != 0 && physics) {
        // The engine simulates world matrices; the object keeps its matrix relative to its
        // visual parent, so the body's matrix is taken into the parent's space.
        ThvMatrix toParent = GetParentAbsoluteMatrix();
        hvInvertMatrix(toParent);
        const ThvMatrix local = hvMatrixMultiply(physics->GetBodyMatrix(m_body), toParent);
        // Position is set without firing its handler. That handler would run MatrixChanged, which
        // would rebuild the matrix from the quaternion and push it back into the engine.
        m_localMatrix = local;
        m_quaternion = hvQuaternionFromMatrix(local);
        m_position->SetPointNoChange({ local[3][0], local[3][1], local[3][2] });
        RecalcAbsolute();
    }

    // Velocity runs along the object's own axes, scaled by the matrix's scale, per second. With no
    // rotation or scale, velocity (0,0,2) and deltaTime 0.5 give a step of (0,0,1). W 0 leaves out
    // the translation row.
    if (!m_velocity->IsEmpty()) {
        // Along the object's own axes as they lie in the parent's space, where Position is.
        const ThvVector step
            = hvVectorScale(hvVectorTransform(hvPointToVector(m_velocity->GetPoint(), 0), m_localMatrix),
                static_cast<float>(deltaTime));
        // Unlike the tick's body update, this set fires the position handler, so the matrix is
        // rebuilt and a dynamic body follows.
        m_position->SetPoint(hvVectorToPoint(hvVectorAdd(m_position->GetVector(), step)));
        physics = scene->GetPhysics();
        if (m_colliseTrack && m_body != 0 && physics) {
            std::vector<ThvVisualObject*> list;
            physics->TrackCollisions(this, list);
        }
    }
}
