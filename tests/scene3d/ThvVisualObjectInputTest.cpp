// The input hooks of a visual object: clicks and double clicks, the context menu, capture,
// automatic drags, focus, wheel, keys, drag and drop, triggers and the Tab order.

#include "Scene3DTestClasses.h"
#include "VisualTestSupport.h"

#include "platform/rtl/Dispatch.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/PopupMenuComponent.h"
#include "scene3d/ThvVisualObject.h"
#include "tests/support/FreeingHandlers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

using namespace scene3dtest;
using platform::ui::ShiftFlag;

namespace {

/// Remembers where and for whom it popped up.
class TTestPopupMenu : public platform::ui::PopupMenuComponent {
public:
    using platform::ui::PopupMenuComponent::PopupMenuComponent;
    // Each popup appends one string made of the name of the component the menu was opened for and
    // the screen point, so one comparison checks both the target and the coordinates.
    std::vector<std::string> popups;
    void Popup(int32_t x, int32_t y) override
    {
        // GetPopupComponent is read at popup time, so the string names the object that opened the
        // menu rather than the menu's owner.
        popups.push_back(GetPopupComponent()->GetName() + " " + rtl::IntToStr(x) + "," + rtl::IntToStr(y));
    }
};

// Every test starts with one object named "object" whose down, up, click and double-click events
// each write a line to the recorder, with button, coordinates and "@name" of the sender.
class ThvVisualObjectInputTest : public VisualFixture {
protected:
    void SetUp() override
    {
        VisualFixture::SetUp();
        object = Make("object");
        object->OnMouseDown.Bind<&TEventRecorder::MouseDown>(&events);
        object->OnMouseUp.Bind<&TEventRecorder::MouseUp>(&events);
        object->OnClick.Bind<&TEventRecorder::Click>(&events);
        object->OnDblClick.Bind<&TEventRecorder::DblClick>(&events);
    }

    // Press and Release always use the local point (1, 2) and pass the last two arguments empty,
    // which is why every recorded down and up line reads "1 2".
    void Press(TMouseButton button = TMouseButton::Left, TShiftState shift = {})
    {
        object->MouseDown(button, shift, 1, 2, {}, {});
    }
    void Release(TMouseButton button = TMouseButton::Left) { object->MouseUp(button, {}, 1, 2, {}, {}); }

    ThvVisualObject* object = nullptr;
    TEventRecorder events;
};

// The expected order is down, click, up: the click is raised from inside the release before the up
// handler runs, so an OnClick handler sees the release first.
TEST_F(ThvVisualObjectInputTest, PressAndReleaseOverTheObjectClick)
{
    object->MouseEnter();
    Press();
    Release();
    EXPECT_EQ(events.lines,
        (std::vector<std::string> { "down left 1 2 @object", "click @object", "up left 1 2 @object" }));
}

TEST_F(ThvVisualObjectInputTest, ReleasingElsewhereDoesNotClick)
{
    object->MouseEnter();
    Press();
    // Leaving between press and release makes the release happen away from the object, so only
    // down and up are recorded.
    object->MouseLeave();
    Release();
    EXPECT_EQ(events.lines, (std::vector<std::string> { "down left 1 2 @object", "up left 1 2 @object" }));
    // The next gesture starts afresh.
    object->MouseEnter();
    events.lines.clear();
    // A release with no press before it raises no click even though the mouse is over the object
    // again, which shows the leave also dropped the pressed state.
    Release();
    EXPECT_EQ(events.lines, (std::vector<std::string> { "up left 1 2 @object" }));
}

TEST_F(ThvVisualObjectInputTest, ADoubleClickEndsWithoutAClick)
{
    object->MouseEnter();
    Press();
    Release();
    // The Double flag makes this press raise dblclick right after its down line, and its release
    // then gives no click; the third plain press clicks again, so the double-click state does not
    // carry over.
    Press(TMouseButton::Left, { ShiftFlag::Left, ShiftFlag::Double });
    Release();
    Press();
    Release();
    EXPECT_EQ(events.lines,
        (std::vector<std::string> { "down left 1 2 @object", "click @object", "up left 1 2 @object",
            "down left 1 2 @object", "dblclick @object", "up left 1 2 @object", "down left 1 2 @object",
            "click @object", "up left 1 2 @object" }));
}

// A right press only pops up the menu: even with AutoCapture on it takes no capture, does not mark
// the object pressed and leads to no click.
TEST_F(ThvVisualObjectInputTest, ARightPressOpensTheContextMenuOnly)
{
    // The form owns the menu, so the explicit Free below is the only way it goes before the
    // fixture ends.
    auto* menu = new TTestPopupMenu(form.get());
    object->SetPopupMenu(menu);
    object->SetAutoCapture(true);
    // The object's position enters the screen point handed to the menu; the same position and
    // local point give the same 1011,522 in the next test.
    object->GetPosition()->SetPoint({ 10, 20, 0 });
    object->MouseEnter();
    object->MouseDown(TMouseButton::Right, {}, 1.5f, 2.7f, {}, {});
    // The local point in scene pixels, cut to whole pixels, then on the screen.
    EXPECT_EQ(menu->popups, (std::vector<std::string> { "object 1011,522" }));
    EXPECT_EQ(scene->GetCaptured(), nullptr);
    EXPECT_FALSE(object->GetPressed());
    // The up line reads "1 2" and not "1.5 2.7" because Release uses the helper's fixed point.
    Release(TMouseButton::Right);
    EXPECT_EQ(
        events.lines, (std::vector<std::string> { "down right 1.5 2.7 @object", "up right 1 2 @object" }));

    // A freed menu leaves no link behind.
    menu->Free();
    // Freeing the menu clears the object's link to it, and the right press after it must run
    // through with no menu to show.
    EXPECT_EQ(object->GetPopupMenu(), nullptr);
    object->MouseDown(TMouseButton::Right, {}, 0, 0, {}, {});
}

TEST_F(ThvVisualObjectInputTest, ARightPressShowsTheMenusItemsAndTheChosenOneClicks)
{
    using platform::ui::FakePopupMenu;
    // A plain PopupMenuComponent goes through FakePopupMenu; ChooseCaptions makes it pick the
    // "Hide" item, and the expected "click @Hide" shows that the chosen item's OnClick is raised.
    auto* menu = new platform::ui::PopupMenuComponent(form.get());
    for (const char* name : { "Show", "Hide" }) {
        auto* item = new platform::ui::MenuItemComponent(form.get());
        item->SetName(name);
        item->SetCaption(name);
        // Both items report their clicks to the same recorder, so the single "click @Hide" line
        // proves that "Show" was not clicked.
        item->OnClick.Bind<&TEventRecorder::Click>(&events);
        menu->Items().Add(item);
    }
    object->SetPopupMenu(menu);
    object->GetPosition()->SetPoint({ 10, 20, 0 });
    FakePopupMenu::ChooseCaptions({ "Hide" });
    object->MouseDown(TMouseButton::Right, {}, 1.5f, 2.7f, {}, {});
    EXPECT_EQ(FakePopupMenu::LastPoint(), (platform::ui::Point { 1011, 522 }));
    // Clears the chooser once the popup is done so it answers no later popup.
    FakePopupMenu::SetChooser({});
    // Opening the menu records the object as the menu's popup component.
    EXPECT_EQ(menu->GetPopupComponent(), object);
    EXPECT_EQ(events.lines, (std::vector<std::string> { "down right 1.5 2.7 @object", "click @Hide" }));
}

TEST_F(ThvVisualObjectInputTest, AutoCaptureHoldsTheMouseFromPressToReleaseAndLeavesAnotherObjectsCapture)
{
    // With AutoCapture the press captures the mouse in the scene and the release hands it back.
    object->SetAutoCapture(true);
    Press();
    EXPECT_EQ(scene->GetCaptured(), object);
    Release();
    EXPECT_EQ(scene->GetCaptured(), nullptr);

    // A release by an object that does not hold the capture leaves it alone.
    ThvVisualObject* other = Make("other");
    // The other object now holds the capture; neither this object's release nor its explicit
    // ReleaseCapture may take it away, only the holder's own ReleaseCapture does.
    other->Capture();
    Release();
    EXPECT_EQ(scene->GetCaptured(), other);
    object->ReleaseCapture();
    EXPECT_EQ(scene->GetCaptured(), other);
    other->ReleaseCapture();
    EXPECT_EQ(scene->GetCaptured(), nullptr);
}

TEST_F(ThvVisualObjectInputTest, AnAutomaticDragStartsInsteadOfThePress)
{
    // In automatic drag mode the press goes to the scene's drag start instead: the object lands in
    // autoDrags, no down event is raised and AutoCapture captures nothing.
    object->SetDragMode(hvDragAutomatic);
    object->SetAutoCapture(true);
    Press();
    EXPECT_EQ(scene->autoDrags, (std::vector<ThvVisualObject*> { object }));
    EXPECT_TRUE(events.lines.empty());
    EXPECT_EQ(scene->GetCaptured(), nullptr);
}

TEST_F(ThvVisualObjectInputTest, APressFocusesAFocusableObject)
{
    ThvVisualObject* other = Make("other");
    other->SetCanFocused(true);
    // Another object holds the focus first, so the press must move it and clear the other's
    // IsFocused flag.
    other->SetFocus();
    EXPECT_EQ(scene->GetFocused(), other);

    object->SetCanFocused(true);
    Press();
    EXPECT_EQ(scene->GetFocused(), object);
    EXPECT_TRUE(object->GetIsFocused());
    EXPECT_FALSE(other->GetIsFocused());

    // Objects that cannot take the focus, and presses in the designer, leave it.
    ThvVisualObject* plain = Make("plain");
    // This object never got SetCanFocused, so pressing it leaves the focus where it was.
    plain->MouseDown(TMouseButton::Left, {}, 0, 0, {}, {});
    EXPECT_EQ(scene->GetFocused(), object);
    other->SetFocus();
    // In design mode a press on a focusable object leaves the focus on whichever object had it.
    scene->SetDesigning(true);
    Press();
    EXPECT_EQ(scene->GetFocused(), other);
}

TEST_F(ThvVisualObjectInputTest, ADesignerDoubleClickIsRecordedByTheScene)
{
    // In the designer a double press is not raised as an event; the scene records the object
    // instead.
    scene->SetDesigning(true);
    Press(TMouseButton::Left, { ShiftFlag::Double });
    EXPECT_EQ(scene->GetDesignDblClickObject(), object);
}

TEST_F(ThvVisualObjectInputTest, TheWheelCarriesTheScenesMousePoint)
{
    // The wheel line carries the scene's mouse point, not the press point, and sets handled.
    scene->SetMousePos({ 30, 40, 0 });
    object->OnMouseWheel.Bind<&TEventRecorder::Wheel>(&events);
    bool handled = false;
    object->MouseWheel({}, -120, handled);
    EXPECT_TRUE(handled);
    // This object is made with new and not with Make, so it has no scene: its line shows the
    // origin as the mouse point and no "@name" part.
    ThvVisualObject* loose = new ThvVisualObject(form.get());
    loose->OnMouseWheel.Bind<&TEventRecorder::Wheel>(&events);
    loose->MouseWheel({}, 120, handled);
    EXPECT_EQ(
        events.lines, (std::vector<std::string> { "wheel -120 (30,40,0) @object", "wheel 120 (0,0,0)" }));
}

TEST_F(ThvVisualObjectInputTest, KeyHandlersMayChangeKeyAndCharacter)
{
    object->OnKeyDown.Bind<&TEventRecorder::Key>(&events);
    object->OnKeyUp.Bind<&TEventRecorder::Key>(&events);
    // The recorder's Key handler turns the key into 0 and the character into u'x', and the changes
    // come back through the references.
    uint16_t key = 86;
    char16_t keyChar = 0;
    object->KeyDown(key, keyChar, { ShiftFlag::Ctrl });
    EXPECT_EQ(key, 0);
    EXPECT_EQ(keyChar, u'x');
    // KeyUp receives the values already changed by the down handler, so the second line reads "key
    // 0 120", 120 being the code of u'x'.
    object->KeyUp(key, keyChar, {});
    EXPECT_EQ(events.lines, (std::vector<std::string> { "key 86 0", "key 0 120" }));
}

TEST_F(ThvVisualObjectInputTest, DragsSetTheFlagAndReachTheHandlers)
{
    object->OnDragEnter.Bind<&TEventRecorder::DragEnter>(&events);
    object->OnDragOver.Bind<&TEventRecorder::DragOver>(&events);
    object->OnDragDrop.Bind<&TEventRecorder::DragDrop>(&events);
    object->OnDragLeave.Bind<&TEventRecorder::Notify>(&events);
    ThvDragObject data;
    // The recorded drag lines show Data, not Files, as the dragged item.
    data.Files = { u"/tmp/a.png", u"/tmp/b.png" };
    data.Data = u"/tmp/a.png";

    object->DragEnter(data, { 1, 2, 0 });
    EXPECT_TRUE(object->GetIsDragOver());
    bool accept = false;
    // With acceptDrags set, the recorder's DragOver handler sets accept to true.
    events.acceptDrags = true;
    object->DragOver(data, { 1, 2, 0 }, accept);
    EXPECT_TRUE(accept);
    // Leaving clears IsDragOver and raises OnDragLeave, which is bound to Notify and so shows as
    // "notify".
    object->DragLeave();
    EXPECT_FALSE(object->GetIsDragOver());
    object->DragEnter(data, { 3, 4, 0 });
    // A drop also clears IsDragOver but raises no leave: after the drop line there is no further
    // "notify" line.
    object->DragDrop(data, { 3, 4, 0 });
    EXPECT_FALSE(object->GetIsDragOver());
    EXPECT_EQ(events.lines,
        (std::vector<std::string> { "dragenter /tmp/a.png (1,2,0) @object", "dragover @object",
            "notify @object", "dragenter /tmp/a.png (3,4,0) @object", "dragdrop /tmp/a.png @object" }));
}

TEST_F(ThvVisualObjectInputTest, StateChangesStartTheObjectsTriggers)
{
    RegisterTestClasses3D();
    // The animation log is static and shared by every test, so it is emptied before this one
    // writes to it.
    TTestAnimation::log.clear();
    auto* animation = new TTestAnimation(form.get());
    animation->SetName("fade");
    // Once added as a child, the animation is started by each change of the object's state, with
    // the name of the state property.
    object->AddObject(animation);
    object->MouseEnter();
    object->EnterFocus();
    object->DragEnter({}, {});
    // Hiding and showing again together leave a single "IsVisible" line in the log.
    object->SetVisible(false);
    object->SetVisible(true);
    EXPECT_EQ(TTestAnimation::log,
        (std::vector<std::string> { "trigger fade IsMouseOver", "trigger fade IsFocused",
            "trigger fade IsDragOver", "trigger fade IsVisible" }));
    EXPECT_TRUE(object->GetIsMouseOver());
    EXPECT_TRUE(object->GetIsFocused());
}

// Each case binds a recorder handler that frees the object, then runs the input that raises it;
// afterwards the object must be gone, no capture may be left and exactly one teardown must be
// pending.
TEST_F(ThvVisualObjectInputTest, HandlersMayFreeTheObject)
{
    struct Case {
        const char* name;
        void (*bind)(ThvVisualObject&, TEventRecorder&);
        void (*act)(ThvVisualObject&);
    } const cases[] = {
        { "mouse down",
            [](ThvVisualObject& o, TEventRecorder& r) { o.OnMouseDown.Bind<&TEventRecorder::MouseDown>(&r); },
            [](ThvVisualObject& o) { o.MouseDown(TMouseButton::Left, {}, 0, 0, {}, {}); } },
        { "click",
            [](ThvVisualObject& o, TEventRecorder& r) {
                o.OnClick.Bind<&TEventRecorder::Click>(&r);
                // AutoCapture is on in the click case so that the capture check below covers an
                // object freed while the click runs.
                o.SetAutoCapture(true);
            },
            [](ThvVisualObject& o) {
                o.MouseEnter();
                o.MouseDown(TMouseButton::Left, {}, 0, 0, {}, {});
                o.MouseUp(TMouseButton::Left, {}, 0, 0, {}, {});
            } },
        { "double click",
            [](ThvVisualObject& o, TEventRecorder& r) { o.OnDblClick.Bind<&TEventRecorder::DblClick>(&r); },
            [](ThvVisualObject& o) {
                o.MouseDown(TMouseButton::Left, { ShiftFlag::Double }, 0, 0, {}, {});
            } },
        { "mouse up",
            [](ThvVisualObject& o, TEventRecorder& r) { o.OnMouseUp.Bind<&TEventRecorder::MouseUp>(&r); },
            [](ThvVisualObject& o) { o.MouseUp(TMouseButton::Left, {}, 0, 0, {}, {}); } },
        { "drag drop",
            [](ThvVisualObject& o, TEventRecorder& r) { o.OnDragDrop.Bind<&TEventRecorder::DragDrop>(&r); },
            [](ThvVisualObject& o) { o.DragDrop({}, {}); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh victim per case, since the previous one has been freed.
        ThvVisualObject* victim = Make("victim");
        TEventRecorder recorder;
        // freeOnEvent tells the recorder which component to free as soon as one of its handlers
        // runs.
        recorder.freeOnEvent = victim;
        c.bind(*victim, recorder);
        // The watch turns false once the watched object is freed.
        rtl::Watch<ThvVisualObject> watch(victim);
        // Called directly, outside any loop: the teardown waits for the explicit call.
        c.act(*victim);
        EXPECT_FALSE(watch);
        EXPECT_EQ(scene->GetCaptured(), nullptr);
        // Exactly one teardown is pending, since the object was freed directly and not inside a
        // level.
        EXPECT_EQ(rtl::TearDownFreed(), 1);
    }
}

// A release called directly, outside any loop, whose click handler frees the whole form: the
// release runs on to its end (its own up event then reaches nobody), and the form goes at the
// explicit teardown, once.
TEST_F(ThvVisualObjectInputTest, AReleaseCalledDirectlyRunsToItsEndWhenItsClickFreesTheForm)
{
    // The owner has no owner of its own; freeing it from the click handler frees the victim with
    // it.
    auto* other = new rtl::TComponent(nullptr);
    auto* victim = new ThvVisualObject(other);
    victim->SetName("victim");
    TEventRecorder recorder;
    recorder.freeOnEvent = other;
    victim->OnClick.Bind<&TEventRecorder::Click>(&recorder);
    victim->OnMouseUp.Bind<&TEventRecorder::MouseUp>(&recorder);
    rtl::Watch<ThvVisualObject> watch(victim);
    victim->MouseEnter();
    victim->MouseDown(TMouseButton::Left, {}, 0, 0, {}, {});
    victim->MouseUp(TMouseButton::Left, {}, 0, 0, {}, {});
    EXPECT_FALSE(watch);
    // Only the click line appears: the up event that followed in the same release found nobody
    // left to receive it.
    EXPECT_EQ(recorder.lines, (std::vector<std::string> { "click @victim" }));
    EXPECT_EQ(rtl::TearDownFreed(), 1);
}

// A release called directly whose click or up handler frees the object, its parent, its form or
// a sibling, outside any loop and inside a level (a timer's or posted call's): the release runs
// on to its end, the freed one is gone for everybody at once, and its teardown comes once,
// when the level ends or at the explicit call, a sibling no event holds as well.
TEST_F(ThvVisualObjectInputTest, AReleaseRunsToItsEndWhateverItsHandlerFrees)
{
    using testsupport::Victim;
    // Every victim kind is crossed with freeing from OnClick or from OnMouseUp, and with running
    // outside any loop or inside a level, eight cases per victim.
    for (const auto& [which, name] : testsupport::kVictims) {
        for (const bool onClick : { true, false }) {
            for (const bool inLevel : { false, true }) {
                SCOPED_TRACE(std::string(name) + (onClick ? ", OnClick" : ", OnMouseUp")
                    + (inLevel ? ", inside a level" : ", outside any loop"));
                auto* other = new rtl::TComponent(nullptr);
                // A fresh tree is built per case: an owner, a panel holding the object and a
                // sibling, all owned by the owner.
                auto* panel = new ThvVisualObject(other);
                auto* object = new ThvVisualObject(other);
                object->SetName("object");
                panel->AddObject(object);
                auto* sibling = new ThvVisualObject(other);
                panel->AddObject(sibling);
                TEventRecorder recorder;
                // Pick maps the victim kind to the object, its panel, its owner or its sibling.
                recorder.freeOnEvent = testsupport::Pick(which, object, panel, other, sibling);
                if (onClick)
                    object->OnClick.Bind<&TEventRecorder::Click>(&recorder);
                else
                    object->OnMouseUp.Bind<&TEventRecorder::MouseUp>(&recorder);
                // ExpectOneWaitingFree runs the gesture outside any loop or inside a level as
                // inLevel says, and checks that the freed one has its teardown exactly once.
                testsupport::ExpectOneWaitingFree(recorder.freeOnEvent, inLevel, [&] {
                    object->MouseEnter();
                    object->MouseDown(TMouseButton::Left, {}, 0, 0, {}, {});
                    object->MouseUp(TMouseButton::Left, {}, 0, 0, {}, {});
                    // One line: the handler ran once, whatever it freed.
                    EXPECT_EQ(recorder.lines.size(), 1u);
                });
                // Unless the owner itself was the victim it is still alive and owns the rest of
                // the tree, so it is freed here before the next case.
                if (which != Victim::Form)
                    other->Free();
            }
        }
    }
}

TEST_F(ThvVisualObjectInputTest, TheTabOrderListsVisibleObjectsInTreeOrder)
{
    ThvVisualObject* root = Make("root");
    ThvVisualObject* a = Make("a", root);
    Make("a1", a);
    ThvVisualObject* hidden = Make("hidden", root);
    Make("hiddenChild", hidden);
    // Hiding after the children are made shows that a hidden object's children drop out of the
    // list with it.
    hidden->SetVisible(false);
    Make("b", root);
    std::vector<rtl::TObject*> list;
    // Expected order is depth first, each parent before its children, so "a1" comes before "b".
    root->AddVisibleToList(list);
    std::vector<std::string> names;
    for (rtl::TObject* o : list)
        names.push_back(static_cast<rtl::TComponent*>(o)->GetName());
    EXPECT_EQ(names, (std::vector<std::string> { "root", "a", "a1", "b" }));
}

} // namespace
