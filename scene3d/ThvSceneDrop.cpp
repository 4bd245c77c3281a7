// The scene control's answers to the drag and drop shared with the 2D scene
// (platform/ui/SceneDrags.h): the object that accepts a drag is found among the
// screen-projected objects first, then the camera-projected ones, and hears it at its own
// local points.

#include "scene3d/ThvScene.h"

#include "scene3d/ThvVisualObject.h"

#include "scenebase/SceneDrags.h"

#include <any>

namespace {

constexpr float kFarAway = 65535;

} // namespace

void ThvScene::BeginAutoDrag(ThvVisualObject* object)
{
    BeginAutoDragOf(object);
}

void ThvScene::BeginAutoDragOf(rtl::TComponent* object)
{
    scenebase::SceneDrags<ThvScene>::Begin(*this, object);
}

ThvVisualObject* ThvScene::DropTargetAt(const ThvPoint& p, const ThvDragObject& record)
{
    ThvVisualObject* root = GetRoot();
    if (!root || !m_canvas)
        return nullptr;
    float distance = kFarAway;
    if (ThvVisualObject* target = root->FindDropTarget(p, hvProjectionScreen, record, distance))
        return target;
    distance = kFarAway;
    return root->FindDropTarget(p, hvProjectionCamera, record, distance);
}

ThvPoint ThvScene::TargetPoint(ThvVisualObject& object, const ThvPoint& p)
{
    return object.AbsoluteToLocal(p);
}

ThvDragObject ThvScene::RecordOf(const platform::ui::DropData& data)
{
    ThvDragObject record;
    // File names arrive whole, however long.
    if (!data.files.empty()) {
        record.Files = data.files;
        record.Data = data.files.front();
    } else {
        record.Data = data.text;
    }
    return record;
}
