/*
 * Makes a camera object of the 3D scene: hidden from hit tests, fixed in size in the designer,
 * placed at (0, -10, 0) by default, and optionally aimed at a target object. Two references follow
 * freed components through Notification: the target, whose loss changes the view, and the design
 * camera it replaced while the designer looks through it. DesignClick toggles that look-through.
 * Render draws its marker, and RayCastIntersect lets only the designer pick it.
 */
#include "scene3d/ThvCamera.h"

#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvMaterial.h"
#include "scene3d/ThvScene.h"

#include "platform/rtl/ClassInfo.h"

namespace {

constexpr rtl::TPropInfo kCameraProps[] = {
    RTL_PROP(ThvVisualObject, HitTest, Boolean, false),
    RTL_PROP(ThvCamera, Target, Component, nullptr),
};

} // namespace

RTL_IMPLEMENT_CLASS(ThvCamera, .props = kCameraProps)

ThvCamera::ThvCamera(rtl::TComponent* owner)
    : ThvVisualObject(owner)
{
    SetHitTest(false);
    SetDesignResizable(false);
    ResetPositionDefault({ 0, -10, 0 });
}

void ThvCamera::SetTarget(ThvVisualObject* value)
{
    m_target.Set(value);
}

void ThvCamera::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // A true result from the target reference calls MatrixChanged, since a canvas aims the view at
    // the target's absolute position (ThvCanvas::SetCamera).
    if (m_target.Notification(component, operation))
        MatrixChanged();
    // A freed saved camera is forgotten here, which leads to the "already looked through" case of
    // DesignClick.
    m_savedCamera.Notification(component, operation);
}

void ThvCamera::DesignClick()
{
    ThvScene* scene = GetScene();
    if (!scene)
        return;
    if (!m_savedCamera) {
        // Already looked through (the camera it replaced is gone): nothing to toggle back to.
        if (scene->GetDesignCamera() == this)
            return;
        // First click: remember the current design camera, then look through this one. A second
        // click takes the else branch and restores it.
        m_savedCamera.Set(scene->GetDesignCamera());
        scene->SetDesignCamera(this);
        Repaint();
    } else {
        scene->SetDesignCamera(m_savedCamera);
        m_savedCamera.Set(nullptr);
    }
}

void ThvCamera::Render()
{
    ThvCanvas* canvas = BeginDesignMarker(0xFF60A799);
    if (!canvas)
        return;
    // The lens, along the viewing axis.
    ThvMaterial lens;
    lens.SetLighting(false);
    lens.SetDiffuseColor(0xFF9C60A7);
    canvas->SetMaterial(lens);
    // A thin box from about y = -0.2 to 1.2, along +Y, the row a canvas takes as the viewing
    // direction.
    canvas->FillCube({ 0, 0.5f, 0, 1 }, { 0.3f, 1.4f, 0.3f, 1 }, 1);
    // The sight line runs 1000 units, as far as the camera projection's far plane.
    canvas->DrawLine({ 0, 0, 0, 1 }, { 0, 1000, 0, 1 }, 1);
    // Leaves the lighting preset on for whatever draws after the marker.
    canvas->SetState(hvStateLightingOn);
}

bool ThvCamera::RayCastIntersect(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    // Only the designer picks cameras.
    if (!InDesignMode() || !hvRaySphereTest(rayPos, rayDir, { 0, 0, 0, 1 }, 1))
        return false;
    // The hit is reported at the camera's own absolute position, not on the unit sphere, with W =
    // 1 marking a point.
    hit = GetAbsolutePosition();
    hit.W = 1;
    return true;
}
