#pragma once

#include "design/SceneDesignMode.h"

class ThvCustomObjectLayer;

namespace design {

// The design mode of an object layer: the 2D scene's, with these differences. An empty
// layer gets a TwzLayout root fitted by the layer; the menu point is the snapped press point
// in layer pixels, where inserted objects go without further checks; "Load From File..."
// offers "Plimora Files|*.plimora", opens the chosen file and inserts nothing.
class LayerDesignMode final : public SceneDesignMode {
public:
    explicit LayerDesignMode(ThvCustomObjectLayer& layer);

protected:
    [[nodiscard]] TwzVisualObject* NewRoot(rtl::TComponent* owner) override;
    [[nodiscard]] platform::ui::Point MenuScreenPoint() override;
    [[nodiscard]] platform::ui::SceneHost* MenuOwner() override;
    [[nodiscard]] TwzPoint MenuPoint(platform::ui::Point screen) override;
    [[nodiscard]] std::optional<TwzPoint> InsertPosition(TwzVisualObject* selection) override;
    [[nodiscard]] std::string LoadFilter() const override;
    [[nodiscard]] bool LoadInsertsObject() const override { return false; }
    [[nodiscard]] platform::ui::Form* DialogOwner() override;

private:
    ThvCustomObjectLayer& m_layer;
};

} // namespace design
