// Painting and picking of a visual object's subtree through the canvas.

#include "scene3d/ThvVisualObject.h"

#include "scene3d/ThvCamera.h"
#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvMeshData.h"
#include "scene3d/ThvPosition.h"
#include "scene3d/ThvScene.h"
#include "scenebase/ObjectTree.h"

#include "platform/rtl/LiveSnapshot.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kDragOverHighlight = 0xB2005ACC;

// Gives the visual children as a live snapshot in the given order, forward by default, for the
// walks below.
rtl::LiveSnapshot<ThvVisualObject> VisualChildren(
    const ThvObject& object, rtl::WalkOrder order = rtl::WalkOrder::Forward)
{
    return scenebase::tree::VisualChildren<ThvVisualObject>(object, order);
}

// The walk of both searches through the tree: the children first, the last child first, each
// asked with `ask`; every answer is nearer than the one before, so the last one wins.
template <class Ask> ThvVisualObject* NearestChildHit(const ThvVisualObject& parent, bool design, Ask ask)
{
    ThvVisualObject* result = nullptr;
    for (ThvVisualObject* child : VisualChildren(parent, rtl::WalkOrder::Backward)) {
        // In design mode hidden children are searched too.
        if (!(child->GetVisible() || design))
            continue;
        // In design mode locked children are skipped, and a design-hidden parent has all of its
        // children skipped.
        if (design && (child->GetLocked() || parent.GetDesignHide()))
            continue;
        if (ThvVisualObject* hit = ask(*child))
            result = hit;
    }
    return result;
}

} // namespace

// A temporary canvas set on the object wins over the scene's canvas; the result is null with
// neither.
ThvCanvas* ThvVisualObject::GetCanvas() const
{
    if (m_tempCanvas)
        return m_tempCanvas;
    const ThvScene* scene = GetScene();
    return scene ? scene->GetCanvas() : nullptr;
}

// The value spreads through the visual subtree, and nullptr clears it there; visual objects below
// a non-visual child are not reached.
void ThvVisualObject::SetTempCanvas(ThvCanvas* value)
{
    m_tempCanvas = value;
    for (ThvObject* child : Children()) {
        if (auto* visual = child->AsVisual())
            visual->SetTempCanvas(value);
    }
}

void ThvVisualObject::Repaint()
{
    // Hidden objects and objects being destroyed ask for no repaint.
    if (!m_visible || IsDestroying())
        return;
    ThvScene* scene = GetScene();
    if (!scene)
        return;
    // A real-time scene draws every frame anyway.
    if (scene->GetRealTime() && !scene->IsDesigning())
        return;
    // The repaint is queued as an empty update rectangle on the scene.
    scene->AddUpdateRect(TwzRect {});
}

void ThvVisualObject::SetVisible(bool value)
{
    if (value == m_visible)
        return;
    // Hiding only stores the flag: no realign and no animation.
    m_visible = value;
    if (!value)
        return;
    ThvVisualObject* parent = GetVisualParent();
    // Showing a layer-aligned object realigns its visual parent, except while loading.
    if (GetLayerAlign() != hvLayerNone && parent && !IsLoading())
        parent->Realign();
    StartTriggerAnimation(this, "IsVisible");
}

void ThvVisualObject::VisitChildren()
{
    // The base VisitChildren only passes the call down the visual subtree, as ApplyLights does
    // below.
    for (ThvVisualObject* child : VisualChildren(*this))
        child->VisitChildren();
}

void ThvVisualObject::ApplyLights()
{
    for (ThvVisualObject* child : VisualChildren(*this))
        child->ApplyLights();
}

void ThvVisualObject::BeforePaint()
{
    OnBeforePaint(this, GetCanvas());
}

void ThvVisualObject::AfterPaint() { }

void ThvVisualObject::Render() { }

// Returns null outside design mode, without a canvas, or for objects tagged kDesignObjectTag.
// Otherwise it draws an unlit cube in the given colour and returns the canvas with lighting off
// and that material still set.
ThvCanvas* ThvVisualObject::BeginDesignMarker(uint32_t color)
{
    ThvCanvas* canvas = GetCanvas();
    if (!canvas || !InDesignMode() || GetTag() == scene3d::kDesignObjectTag)
        return nullptr;
    canvas->SetState(hvStateLightingOff);
    ThvMaterial material;
    material.SetLighting(false);
    material.SetDiffuseColor(color);
    canvas->SetMaterial(material);
    canvas->FillCube({ 0, 0, 0, 1 }, { 0.8f, 0.8f, 0.8f, 1 }, 1);
    return canvas;
}

void ThvVisualObject::RenderChildren()
{
    RenderChildrenWith(nullptr);
}

void ThvVisualObject::RenderChildrenAt(const ThvMatrix& parentMatrix)
{
    RenderChildrenWith(&parentMatrix);
}

// With parentMatrix each child's matrix is its local matrix times the parent's, and that product
// is passed down. Without it, each child uses its own absolute matrix and the walk goes on through
// RenderChildren.
void ThvVisualObject::RenderChildrenWith(const ThvMatrix* parentMatrix)
{
    const bool design = InDesignMode();
    for (ThvVisualObject* child : VisualChildren(*this)) {
        // A hidden child is drawn only in design mode, and only if it is unlocked.
        if (!(child->m_visible || (design && !child->m_locked)))
            continue;
        if (design && child->m_designHide)
            continue;
        // A child scaled below 0.01 in X or Y is skipped with its subtree, for example an X scale
        // of 0.005; Z is not checked.
        if (std::fabs(child->m_scale->GetX()) < 0.01f || std::fabs(child->m_scale->GetY()) < 0.01f)
            continue;
        ThvCanvas* canvas = child->GetCanvas();
        if (!canvas)
            continue;

        // An object on the screen plane that writes no depth is an overlay (the panels): the
        // scene's objects drawn before it never hide it, however near the camera they come.
        // The screen plane lies two units before the eye, and closer walls would pass the
        // depth test against it.
        const bool overlay = child->m_projection == hvProjectionScreen && !child->m_zWrite;
        // Every state is set for each child, because the states of the sibling before it are still
        // on the canvas.
        canvas->SetState(overlay ? hvStateZTestOff : hvStateZTestOn);
        canvas->SetState(child->m_zWrite ? hvStateZWriteOn : hvStateZWriteOff);
        canvas->SetState(
            child->m_projection == hvProjectionCamera ? hvStateCameraProjection : hvStateScreenProjection);
        canvas->SetState(child->m_twoSide ? hvStateCullNone : hvStateCullCCW);
        const ThvMatrix matrix = parentMatrix ? hvMatrixMultiply(child->m_localMatrix, *parentMatrix)
                                              : child->GetAbsoluteMatrix();
        canvas->SetMatrix(matrix);

        // A child its own paint handlers free is out of the scene: it has no canvas to draw on,
        // its events are muted and its children are skipped by their walk.
        child->BeforePaint();
        child->Render();
        child->OnPaint(child, canvas);
        child->AfterPaint();
        if (parentMatrix)
            child->RenderChildrenWith(&matrix);
        else
            child->RenderChildren();
        // After an overlay's subtree, depth testing comes back on for the siblings that follow.
        if (overlay)
            canvas->SetState(hvStateZTestOn);

        if (child->m_isDragOver && !child->m_dragDisableHighlight) {
            // The matrix is set again because the children drew with their own. The highlight cube
            // is 0.01 larger in each dimension, so it covers the object's faces.
            canvas->SetMatrix(matrix);
            ThvMaterial highlight;
            highlight.SetDiffuseColor(kDragOverHighlight);
            highlight.SetLighting(false);
            canvas->SetMaterial(highlight);
            canvas->SetState(hvStateGouraud);
            canvas->SetState(hvStateZWriteOn);
            canvas->SetState(hvStateLightingOff);
            canvas->SetState(hvStateTextureNone);
            canvas->FillCube({ 0, 0, 0, 1 },
                { child->m_width + 0.01f, child->m_height + 0.01f, child->m_depth + 0.01f, 1 }, 0.4f);
        }
    }
}

// ---- picking ------------------------------------------------------------------------------

bool ThvVisualObject::IsHitTestable() const
{
    // In design mode the m_hitTest flag is ignored; locked and design-hidden objects can't be
    // picked.
    if (InDesignMode())
        return !m_locked && !m_designHide;
    return m_hitTest;
}

// The base object ignores the ray and always hits, at its absolute position with W set to 1.
bool ThvVisualObject::RayCastIntersect(const ThvVector&, const ThvVector&, ThvVector& hit)
{
    hit = GetAbsolutePosition();
    hit.W = 1;
    return true;
}

bool ThvVisualObject::RayCastBox(
    const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& point, float tolerance, float scale) const
{
    // The box is the object's width, height and depth times scale; tolerance is passed on
    // unchanged.
    return hvRayBoxEntry(
        rayPos, rayDir, { m_width * scale, m_height * scale, m_depth * scale, 1 }, tolerance, point);
}

bool ThvVisualObject::RayCastMesh(
    const ThvVector& rayPos, const ThvVector& rayDir, const ThvMeshData& mesh, ThvVector& point) const
{
    const std::vector<ThvTexVertexNormal>& vertices = mesh.Vertices();
    const std::vector<uint16_t>& indices = mesh.Indices();
    auto corner = [&](uint16_t index) {
        const ThvTexVertexNormal& v = vertices[index];
        return ThvVector { v.X * m_width, v.Y * m_height, v.Z * m_depth, 1 };
    };
    // Indices are read three at a time, and a trailing group of fewer than three is ignored: with
    // 7 indices the triangles start at 0 and 3. The first triangle hit is returned, not the
    // nearest.
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const uint16_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        // A triangle with an index beyond the vertices is skipped.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;
        if (hvRayTriangleIntersect(rayPos, rayDir, corner(a), corner(b), corner(c), &point))
            return true;
    }
    return false;
}

bool ThvVisualObject::OwnHitDistance(ThvProjection projection, float x, float y, float& d)
{
    ThvCanvas* canvas = GetCanvas();
    // Only objects of the requested projection answer, so screen and camera objects are picked in
    // separate passes.
    if (!canvas || !IsHitTestable() || m_projection != projection)
        return false;
    ThvVector rayPos, rayDir;
    canvas->Pick(m_projection, x, y, rayPos, rayDir);
    const ThvVector localPos = AbsoluteToLocalVector(rayPos);
    const ThvVector localDir = hvVectorNormalize(AbsoluteToLocalVector(rayDir));
    ThvVector hit;
    if (!RayCastIntersect(localPos, localDir, hit))
        return false;
    if (m_projection == hvProjectionScreen) {
        // Screen objects measure from the viewer above the window.
        d = hvVectorLength(hvVectorSubtract(hit, rayPos));
        return true;
    }
    // A camera-projected object with no camera on its canvas reports no hit.
    ThvCamera* camera = canvas->GetCamera();
    if (!camera)
        return false;
    d = hvVectorLength(hvVectorSubtract(hit, camera->GetAbsolutePosition()));
    return true;
}

// The distance is in and out: the caller starts it large, and each accepted hit lowers it for the
// rest of the search.
ThvVisualObject* ThvVisualObject::ObjectAtPoint(ThvProjection projection, float& distance, float x, float y)
{
    const bool design = InDesignMode();
    // Outside design mode an invisible object hides its whole subtree from picking.
    if (!m_visible && !design)
        return nullptr;

    ThvVisualObject* result = NearestChildHit(*this, design,
        [&](ThvVisualObject& child) { return child.ObjectAtPoint(projection, distance, x, y); });
    // Any child hit is returned without testing the object itself, even if the object is nearer.
    if (result)
        return result;

    float d = 0;
    // Only a strictly nearer hit counts. With distance 10, a d of 4 sets distance to 4 and returns
    // this object; a d of 10 returns null.
    if (OwnHitDistance(projection, x, y, d) && distance > d) {
        distance = d;
        return this;
    }
    return nullptr;
}

ThvVisualObject* ThvVisualObject::FindDropTarget(
    const ThvPoint& point, ThvProjection projection, const ThvDragObject& data, float& distance)
{
    const bool design = InDesignMode();
    if (!m_visible && !design)
        return nullptr;

    ThvVisualObject* result = NearestChildHit(*this, design,
        [&](ThvVisualObject& child) { return child.FindDropTarget(point, projection, data, distance); });
    if (result)
        return result;

    float d = 0;
    if (!OwnHitDistance(projection, point.X, point.Y, d) || !(distance > d))
        return nullptr;
    // The distance counts even when the object refuses the data: what lies behind it stays
    // hidden.
    distance = d;
    bool accept = false;
    // The handler gets the point in the object's local coordinates.
    DragOver(data, AbsoluteToLocal(point), accept);
    // An object its drag handler freed takes no drop.
    return accept && !IsFreed() ? this : nullptr;
}
