// The keyboard focus over an object layer in a 3D scene, without a window: the scene's Tab
// and Shift+Tab and the layer's focus on entry pass over greyed controls and the controls of a
// greyed panel, and a focused control greyed out loses the focus and hears no more keys.

#include "layers/ThvObjectLayer.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvVisualObject.h"
#include "ui2d/TwzVisualObject.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Input.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vk = platform::ui::vk;

// A panel like the designer's inspector: the Frame check box, then a panel of the slab's
// controls (the Radius slider and a corner check box), then two more check boxes.
//
//   panel: Frame  [slab: Radius  Corner]  Solo  Last
class LayerFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousCanvasClass = DefaultCanvasClass;
        DefaultCanvasClass = &TwzCanvasGdiPlusClass;
        StartGdiPlus();
        owner.reset(new rtl::TComponent(nullptr));
        scene = new ThvScene(owner.get());
        view = new ThvVisualObject(owner.get());
        scene->AddObject(view);
        layer = new ThvGUIObjectLayer(owner.get());
        layer->SetWidth(400);
        layer->SetHeight(60);
        view->AddObject(layer);
        panel = new TwzVisualObject(owner.get());
        panel->SetHitTest(false);
        layer->AddObject(panel);
        frame = Add<TwzCheckBox>(panel, "Frame", 0);
        slab = new TwzVisualObject(owner.get());
        slab->SetName("slab");
        slab->SetParent(panel);
        slab->SetBounds(100, 0, 200, 60);
        radius = Add<TwzTrackBar>(slab, "Radius", 0);
        radius->SetMax(2);
        radius->SetValue(0.6f);
        corner = Add<TwzCheckBox>(slab, "Corner", 100);
        corner->SetIsChecked(true);
        solo = Add<TwzCheckBox>(panel, "Solo", 300);
        last = Add<TwzCheckBox>(panel, "Last", 350);
    }

    void TearDown() override
    {
        owner.reset();
        DefaultCanvasClass = m_previousCanvasClass;
    }

    template <class T> T* Add(TwzVisualObject* parent, const std::string& name, float x)
    {
        auto* control = new T(owner.get());
        control->SetName(name);
        control->SetParent(parent);
        control->SetBounds(x, 10, 40, 20);
        return control;
    }

    /// The name of the 2D object with the focus, when the layer has the scene's.
    std::string Focused() const
    {
        if (scene->GetFocused() != layer)
            return "(not the layer)";
        auto* focused = dynamic_cast<TwzVisualObject*>(layer->GetFocused());
        return focused ? focused->GetName() : "(nothing)";
    }

    /// A key as the 3D scene delivers it to the layer that has its focus.
    void Press(uint16_t key)
    {
        ASSERT_EQ(scene->GetFocused(), layer);
        char16_t keyChar = 0;
        uint16_t down = key;
        layer->KeyDown(down, keyChar, {});
        uint16_t up = key;
        layer->KeyUp(up, keyChar, {});
    }

public:
    // Public: the tables of cases change them.
    rtl::TOwned<rtl::TComponent> owner;
    ThvScene* scene = nullptr;
    ThvVisualObject* view = nullptr;
    ThvGUIObjectLayer* layer = nullptr;
    TwzVisualObject* panel = nullptr;
    TwzCheckBox* frame = nullptr;
    TwzVisualObject* slab = nullptr;
    TwzTrackBar* radius = nullptr;
    TwzCheckBox* corner = nullptr;
    TwzCheckBox* solo = nullptr;
    TwzCheckBox* last = nullptr;

private:
    const TwzCanvasClass* m_previousCanvasClass = nullptr;
};

} // namespace

TEST_F(LayerFocus, TabAndShiftTabInTheScenePassOverGreyedControlsAndThoseOfAGreyedPanel)
{
    struct Case {
        const char* name;
        std::function<void(LayerFocus&)> grey;
        bool backwards;
        std::vector<std::string> walk; // the focus after each key, starting with nothing focused
    };
    const Case cases[] = {
        { "all enabled, Tab", [](LayerFocus&) {}, false,
            { "Frame", "Radius", "Corner", "Solo", "Last", "Frame" } },
        { "the slab panel greyed, Tab", [](LayerFocus& t) { t.slab->SetEnabled(false); }, false,
            { "Frame", "Solo", "Last", "Frame" } },
        { "the slab panel greyed, Shift+Tab", [](LayerFocus& t) { t.slab->SetEnabled(false); }, true,
            { "Last", "Solo", "Frame", "Last" } },
        { "a greyed control and the slab, Shift+Tab",
            [](LayerFocus& t) {
                t.slab->SetEnabled(false);
                t.solo->SetEnabled(false);
            },
            true, { "Last", "Frame", "Last" } },
        { "the whole panel greyed, Shift+Tab", [](LayerFocus& t) { t.panel->SetEnabled(false); }, true,
            { "(nothing)", "(nothing)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.grey(*this);
        for (const std::string& expected : c.walk) {
            scene->MoveFocus(c.backwards);
            EXPECT_EQ(Focused(), expected);
        }
    }
}

TEST_F(LayerFocus, FocusOnEntryGoesToTheFirstControlThatIsEnabledWithItsAncestors)
{
    struct Case {
        const char* name;
        std::function<void(LayerFocus&)> grey;
        const char* expected;
    };
    const Case cases[] = {
        { "all enabled", [](LayerFocus&) {}, "Frame" },
        { "Frame greyed, the slab panel greyed",
            [](LayerFocus& t) {
                t.frame->SetEnabled(false);
                t.slab->SetEnabled(false);
            },
            "Solo" },
        { "Frame greyed", [](LayerFocus& t) { t.frame->SetEnabled(false); }, "Radius" },
        { "the whole panel greyed", [](LayerFocus& t) { t.panel->SetEnabled(false); }, "(nothing)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.grey(*this);
        layer->SetFocus();
        EXPECT_EQ(Focused(), c.expected);
    }
}

TEST_F(LayerFocus, AFocusedControlGreyedOutLosesTheFocusAndItsKeysChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void(LayerFocus&, bool)> grey; // greys out (false) or enables (true)
    };
    const Case cases[] = {
        { "the control itself",
            [](LayerFocus& t, bool enabled) {
                t.radius->SetEnabled(enabled);
                t.corner->SetEnabled(enabled);
            } },
        { "its panel", [](LayerFocus& t, bool enabled) { t.slab->SetEnabled(enabled); } },
        { "the panel's panel", [](LayerFocus& t, bool enabled) { t.panel->SetEnabled(enabled); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (TwzVisualObject* control :
            { static_cast<TwzVisualObject*>(radius), static_cast<TwzVisualObject*>(corner) }) {
            SCOPED_TRACE(control->GetName());
            control->FocusObject();
            ASSERT_EQ(Focused(), control->GetName());
            c.grey(*this, false);
            EXPECT_EQ(Focused(), "(nothing)");
            EXPECT_FALSE(control->GetIsFocused());
            // End would move the slider to its maximum, Space untick the corner.
            Press(vk::kEnd);
            Press(vk::kSpace);
            EXPECT_FLOAT_EQ(radius->GetValue(), 0.6f);
            EXPECT_TRUE(corner->GetIsChecked());
            // Greyed, it takes the focus neither when asked nor as the layer's active control.
            control->FocusObject();
            layer->SetActiveControl(dynamic_cast<TwzControl*>(control));
            layer->SetFocused(control);
            EXPECT_EQ(Focused(), "(nothing)");
            EXPECT_FALSE(control->GetIsFocused());
            c.grey(*this, true);
            layer->SetActiveControl(nullptr);
        }
    }
    // Enabled again, it takes the focus and the keys.
    radius->FocusObject();
    Press(vk::kEnd);
    EXPECT_FLOAT_EQ(radius->GetValue(), 2);
    corner->FocusObject();
    Press(vk::kSpace);
    EXPECT_FALSE(corner->GetIsChecked());
}

TEST_F(LayerFocus, AFocusedControlMovedIntoAGreyedPanelLosesTheFocus)
{
    slab->SetEnabled(false);
    solo->FocusObject();
    ASSERT_EQ(Focused(), "Solo");
    solo->SetParent(slab);
    EXPECT_EQ(Focused(), "(nothing)");
    EXPECT_FALSE(solo->GetIsFocused());
    // Greying another control leaves the focus where it is.
    last->FocusObject();
    frame->SetEnabled(false);
    EXPECT_EQ(Focused(), "Last");
}
