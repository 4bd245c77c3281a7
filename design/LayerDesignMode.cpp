/*
 * Supplies the layer-specific pieces that SceneDesignMode asks for: the root to create, the menu's
 * screen point and owner, the menu and insert points, the load filter and the dialog owner. These
 * are all read from the layer's mouse position and its scene. InstallDesignModes registers the
 * factories that build a design mode for 2D scenes and for object layers.
 */
#include "design/LayerDesignMode.h"

#include "controls/TwzLayouts.h"
#include "layers/ThvObjectLayer.h"
#include "scene3d/ThvScene.h"
#include "ui2d/TwzCustomScene.h"
#include "ui2d/TwzVisualObject.h"

#include <cmath>

namespace design {

LayerDesignMode::LayerDesignMode(ThvCustomObjectLayer& layer)
    : SceneDesignMode(layer)
    , m_layer(layer)
{ }

TwzVisualObject* LayerDesignMode::NewRoot(rtl::TComponent* owner)
{
    return new TwzLayout(owner);
}

platform::ui::Point LayerDesignMode::MenuScreenPoint()
{
    const TwzPoint screen = m_layer.LocalToScreen(m_layer.GetMousePos());
    // Truncation goes toward zero. Example: a screen point of (12.7, -3.4) becomes (12, -3).
    return { static_cast<int32_t>(std::trunc(screen.X)), static_cast<int32_t>(std::trunc(screen.Y)) };
}

platform::ui::SceneHost* LayerDesignMode::MenuOwner()
{
    ThvScene* scene = m_layer.GetScene();
    // A layer with no scene gives the menu no owner.
    return scene ? scene->GetHost() : nullptr;
}

TwzPoint LayerDesignMode::MenuPoint(platform::ui::Point)
{
    // The screen point passed in is ignored; the layer's own mouse position is the menu point.
    return m_layer.GetMousePos();
}

std::optional<TwzPoint> LayerDesignMode::InsertPosition(TwzVisualObject* selection)
{
    const TwzPoint menu = GetMenuPos();
    // With a selection, the menu point is converted into the selection's local coordinates;
    // otherwise it is used as it stands.
    return selection ? selection->AbsoluteToLocal(menu) : menu;
}

std::string LayerDesignMode::LoadFilter() const
{
    return "Plimora Files|*.plimora";
}

platform::ui::Form* LayerDesignMode::DialogOwner()
{
    ThvScene* scene = m_layer.GetScene();
    return scene ? scene->GetParentForm() : nullptr;
}

void InstallDesignModes()
{
    // Both factories replace whatever factory was set before this call.
    ui2d::MakeSceneDesignMode = [](TwzCustomScene& scene) -> std::shared_ptr<ui2d::HostDesignMode> {
        return std::make_shared<CustomSceneDesignMode>(scene);
    };
    layers::MakeLayerDesignMode = [](ThvCustomObjectLayer& layer) -> std::shared_ptr<ui2d::HostDesignMode> {
        return std::make_shared<LayerDesignMode>(layer);
    };
}

} // namespace design
