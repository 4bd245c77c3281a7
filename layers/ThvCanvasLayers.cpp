/*
 * Fills in the class information for three canvas layers: each gets a table of stored properties
 * with their defaults, and the custom layer also gets its paint event. The screen-space layer is
 * set up in screen projection at 256 by 256. RegisterCanvasLayers adds the plate layer and the
 * screen layer to the object library under two groups.
 */
#include "layers/ThvCanvasLayers.h"

#include "scene3d/Library3D.h"

#include "platform/rtl/ClassInfo.h"

namespace {

constexpr rtl::TPropInfo kCustomCanvasLayerProps[] = {
    RTL_PROP(ThvCustomBufferLayer, Resolution, Integer, 60),
};

constexpr rtl::TEventInfo kCustomCanvasLayerEvents[] = {
    RTL_EVENT(ThvCustomCanvasLayer, OnLayerPaint),
};

constexpr rtl::TPropInfo kCanvasLayerProps[] = {
    HV_VISUAL_OBJECT_DOCKING_PROPS,
};

constexpr rtl::TPropInfo kGUICanvasLayerProps[] = {
    RTL_PROP(ThvVisualObject, Width, Float, 256.0),
    RTL_PROP(ThvVisualObject, Height, Float, 256.0),
    RTL_PROP(ThvCustomLayer, LayerAlign, Enum, hvLayerNone),
};

} // namespace

RTL_IMPLEMENT_CLASS(
    ThvCustomCanvasLayer, .props = kCustomCanvasLayerProps, .events = kCustomCanvasLayerEvents)
RTL_IMPLEMENT_CLASS(ThvCanvasLayer, .props = kCanvasLayerProps)
RTL_IMPLEMENT_CLASS(ThvGUICanvasLayer, .props = kGUICanvasLayerProps)

ThvGUICanvasLayer::ThvGUICanvasLayer(rtl::TComponent* owner)
    : ThvCustomCanvasLayer(owner)
{
    // The projection is set before the sizes. The 256 by 256 it then gets matches the Width and
    // Height defaults in kGUICanvasLayerProps.
    SetProjection(hvProjectionScreen);
    // The buffer follows the plate only in the size setters: set them in the new projection.
    SetWidth(256);
    SetHeight(256);
}

void RegisterCanvasLayers()
{
    Register3DObjects<ThvCanvasLayer>("Shapes");
    Register3DObjects<ThvGUICanvasLayer>("GUI");
}
