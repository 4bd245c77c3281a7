// The 2D scene control's answers to the drag and drop shared with the 3D scene
// (platform/ui/SceneDrags.h): the first visual root finds the object that accepts a drag,
// which hears it at scene points.

#include "ui2d/TwzCustomScene.h"

#include "scenebase/SceneDrags.h"
#include "ui2d/TwzObject.h"
#include "ui2d/TwzVisualObject.h"

namespace {

TwzVisualObject* FirstVisualRoot(TwzCustomScene& scene)
{
    TwzObject* root = scene.GetRoot();
    return root ? root->AsVisual() : nullptr;
}

} // namespace

void TwzCustomScene::BeginDrag(TwzObject* object)
{
    scenebase::SceneDrags<TwzCustomScene>::Begin(*this, object);
}

bool TwzCustomScene::HasDropRoot()
{
    return FirstVisualRoot(*this) != nullptr;
}

TwzVisualObject* TwzCustomScene::DropTargetAt(const TwzPoint& p, const TwzDragObject& record)
{
    TwzVisualObject* root = FirstVisualRoot(*this);
    return root ? root->FindDropTarget(p, record) : nullptr;
}

TwzDragObject TwzCustomScene::RecordOf(const platform::ui::DropData& data)
{
    // Every file name whole, with the first one in Data; or the text in Data; or nothing.
    TwzDragObject record;
    if (!data.files.empty()) {
        record.Files = data.files;
        record.Data = data.files.front();
    } else if (!data.text.empty()) {
        record.Data = data.text;
    }
    return record;
}
