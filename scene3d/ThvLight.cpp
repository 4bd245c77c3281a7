/*
 * A light that adds itself to the canvas when lights are applied, if Enabled. It draws a wire
 * marker for its type and can be picked only in design mode.
 */
#include "scene3d/ThvLight.h"

#include "scene3d/ThvCanvas.h"

#include "platform/rtl/ClassInfo.h"

namespace {

constexpr rtl::TPropInfo kLightProps[] = {
    RTL_PROP(ThvVisualObject, HitTest, Boolean, false),
    RTL_PROP(ThvLight, Enabled, Boolean, true),
    RTL_PROP(ThvLight, LightType, Enum, hvLightDirectional),
};

} // namespace

RTL_IMPLEMENT_CLASS(ThvLight, .props = kLightProps)

ThvLight::ThvLight(rtl::TComponent* owner)
    : ThvVisualObject(owner)
{
    SetHitTest(false);
    SetDesignResizable(false);
}

void ThvLight::ApplyLights()
{
    Inherited::ApplyLights();
    // The inherited step runs even for a disabled light; only adding this light to the canvas is
    // skipped.
    if (!m_enabled)
        return;
    if (ThvCanvas* canvas = GetCanvas())
        canvas->AddLight(this);
}

void ThvLight::Render()
{
    // Without a canvas from BeginDesignMarker, nothing is drawn.
    ThvCanvas* canvas = BeginDesignMarker(0xFFFFFFFF);
    if (!canvas)
        return;
    const ThvVector origin { 0, 0, 0, 1 };
    switch (m_lightType) {
    case hvLightDirectional:
        canvas->DrawLine(origin, { 0, 5, 0, 1 }, 1);
        break;
    case hvLightPoint:
        // Rays all round, in the X-Y and the X-Z plane.
        for (int step = 0; step < 18; ++step) {
            float s = 0, c = 0;
            hvSinCos(hvDegToRad(20.0f * static_cast<float>(step)), s, c);
            canvas->DrawLine(origin, { 2 * c, 2 * s, 0, 1 }, 1);
        }
        for (int step = 0; step < 18; ++step) {
            float s = 0, c = 0;
            hvSinCos(hvDegToRad(20.0f * static_cast<float>(step)), s, c);
            canvas->DrawLine(origin, { 2 * c, 0, 2 * s, 1 }, 1);
        }
        break;
    case hvLightSpot:
        // Four rays through the corners (+/-0.2, 1, +/-0.2), each normalized and stretched to
        // length 5, outline a cone along +Y.
        for (const float x : { -0.2f, 0.2f }) {
            for (const float z : { -0.2f, 0.2f }) {
                const ThvVector d = hvVectorNormalize({ x, 1, z, 0 });
                canvas->DrawLine(origin, { 5 * d.X, 5 * d.Y, 5 * d.Z, 1 }, 1);
            }
        }
        break;
    }
    // The canvas is left with lighting on after the marker.
    canvas->SetState(hvStateLightingOn);
}

bool ThvLight::RayCastIntersect(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    // Only the designer picks lights.
    ThvVector local;
    if (!InDesignMode() || !RayCastBox(rayPos, rayDir, local))
        return false;
    hit = hvPointToVector(LocalToAbsolute(hvVectorToPoint(local)), 1);
    return true;
}
