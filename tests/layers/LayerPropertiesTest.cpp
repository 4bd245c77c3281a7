// What each layer class publishes beyond the 3D visual object: docking, motion and physics only
// on the layers that lie in the 3D world (canvas and object layers); the screen layers are
// placed by LayerAlign, and the plain buffer layer publishes only its buffer's settings.

#include "layers/ThvCanvasLayers.h"
#include "layers/ThvGUIObjects.h"
#include "layers/ThvObjectLayer.h"

#include "scene3d/ThvCustomBufferLayer.h"
#include "scene3d/ThvCustomLayer.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Names compared without regard to ASCII case, as lookups compare them.
struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return rtl::CompareText(a, b) < 0; }
};
using Names = std::set<std::string, NameLess>;

template <class Row> Names NamesOf(const std::vector<const Row*>& rows)
{
    Names names;
    for (const Row* row : rows)
        names.emplace(row->name);
    return names;
}

/// The properties and events `cls` publishes that the 3D visual object does not.
std::pair<Names, Names> PublishedBeyondVisualObject(const rtl::TClassInfo& cls)
{
    const rtl::TClassInfo& visual = ThvVisualObject::StaticClass();
    const Names visualProps = NamesOf(visual.PropList());
    const Names visualEvents = NamesOf(visual.EventList());
    std::pair<Names, Names> beyond;
    for (const std::string& name : NamesOf(cls.PropList()))
        if (!visualProps.contains(name))
            beyond.first.insert(name);
    for (const std::string& name : NamesOf(cls.EventList()))
        if (!visualEvents.contains(name))
            beyond.second.insert(name);
    return beyond;
}

const Names kDocking { "Align", "Body", "Collider", "ColliseTrack", "Dynamic", "Velocity", "Margins",
    "Padding" };
const Names kLayerEvents { "OnLayerMouseMove", "OnLayerMouseDown", "OnLayerMouseUp" };

Names With(Names names, const Names& more)
{
    names.insert(more.begin(), more.end());
    return names;
}

} // namespace

TEST(LayerProperties, EachLayerPublishesItsOwnListBeyondTheVisualObject)
{
    struct Case {
        const rtl::TClassInfo& cls;
        Names props;
        Names events;
    } const cases[] = {
        { ThvCustomLayer::StaticClass(), {}, kLayerEvents },
        { ThvBufferLayer::StaticClass(), { "ModulationColor", "Resolution" },
            With(kLayerEvents, { "OnUpdateBuffer" }) },
        { ThvCanvasLayer::StaticClass(), With(kDocking, { "ModulationColor", "Resolution" }),
            With(kLayerEvents, { "OnLayerPaint" }) },
        { ThvGUICanvasLayer::StaticClass(), { "ModulationColor", "Resolution", "LayerAlign" },
            With(kLayerEvents, { "OnLayerPaint" }) },
        { ThvObjectLayer::StaticClass(),
            With(kDocking,
                { "ModulationColor", "CanFocused", "ActiveControl", "AnimatedCaret", "Fill", "Style",
                    "Resolution", "TextRendering" }),
            kLayerEvents },
        { ThvGUIObjectLayer::StaticClass(),
            { "ModulationColor", "CanFocused", "ActiveControl", "AnimatedCaret", "Fill", "Style",
                "TextRendering", "AllowDrag", "LayerAlign" },
            kLayerEvents },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cls.name));
        const auto [props, events] = PublishedBeyondVisualObject(c.cls);
        EXPECT_EQ(props, c.props);
        EXPECT_EQ(events, c.events);
    }
}

// The screen objects are placed by LayerAlign alone, like the screen layers.
TEST(LayerProperties, ScreenObjectsPublishNoDockingMotionOrPhysics)
{
    for (const rtl::TClassInfo* cls : { &ThvGUILayout::StaticClass(), &ThvGUIPlane::StaticClass(),
             &ThvGUIImage::StaticClass(), &ThvGUIText::StaticClass(), &ThvGUISelection::StaticClass() }) {
        SCOPED_TRACE(std::string(cls->name));
        for (const std::string& name : kDocking)
            EXPECT_EQ(cls->FindProp(name), nullptr) << name;
    }
}
