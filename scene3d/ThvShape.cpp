/*
 * A visual object that owns one material, which starts with a random diffuse colour and the top
 * byte set. Any change to the material repaints the shape. Around each paint, the canvas gets the
 * material scaled by the object's absolute opacity before drawing, then solid Gouraud shading
 * afterwards. A box ray cast is turned from local into absolute coordinates for picking.
 */
#include "scene3d/ThvShape.h"

#include "scene3d/ThvCanvas.h"
#include "scene3d/ThvMaterial.h"

#include "platform/rtl/ClassInfo.h"

#include <random>

namespace {

constexpr rtl::TPropInfo kShapeProps[] = {
    HV_SHAPE_PROPS,
};

/// Red, green and blue of a new shape together: one number in 0..$FFFFFE.
uint32_t RandomRgb()
{
    // One generator, seeded once, is shared by every shape created in the process.
    static std::mt19937 generator { std::random_device {}() };
    return std::uniform_int_distribution<uint32_t>(0, 0xFFFFFE)(generator);
}

} // namespace

RTL_IMPLEMENT_CLASS(ThvShape, .props = kShapeProps)

ThvShape::ThvShape(rtl::TComponent* owner)
    : ThvVisualObject(owner)
    , m_material(std::make_unique<ThvMaterial>())
{
    // The random colour occupies only the low three bytes, so OR-ing in the top byte leaves it
    // unchanged.
    m_material->SetDiffuseColor(0xFF000000u | RandomRgb());
    m_material->OnChanged.Bind<&ThvShape::ContentChanged>(this);
}

ThvShape::~ThvShape() = default;

void ThvShape::SetMaterial(ThvMaterial* value)
{
    // Null is ignored. The shape keeps its own material object and calls Assign on it with the
    // given one, so the OnChanged binding stays in place.
    if (value)
        m_material->Assign(*value);
}

void ThvShape::ContentChanged(rtl::TObject*)
{
    Repaint();
}

void ThvShape::BeforePaint()
{
    Inherited::BeforePaint();
    if (ThvCanvas* canvas = GetCanvas())
        canvas->SetMaterialWithOpacity(*m_material, GetAbsoluteOpacity());
}

void ThvShape::AfterPaint()
{
    Inherited::AfterPaint();
    // The next object starts from solid, smooth shading whatever this material asked for.
    if (ThvCanvas* canvas = GetCanvas()) {
        canvas->SetState(hvStateSolid);
        canvas->SetState(hvStateGouraud);
    }
}

bool ThvShape::RayCastShapeBox(const ThvVector& rayPos, const ThvVector& rayDir, ThvVector& hit)
{
    ThvVector local;
    // RayCastBox gives the hit in the object's local space. It is mapped back to absolute
    // coordinates with w = 1.
    if (!RayCastBox(rayPos, rayDir, local))
        return false;
    hit = hvPointToVector(LocalToAbsolute(hvVectorToPoint(local)), 1);
    return true;
}
