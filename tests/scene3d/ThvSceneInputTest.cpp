// The scene control's mouse, key, focus, capture and hint routing, driven through the
// headless window system's input path.

#include "ThvSceneTestSupport.h"

#include "scene3d/ThvPosition.h"

#include "platform/ui/Input.h"
#include "platform/ui/InputRouter.h"

#include <functional>

using namespace scenetest;
using platform::ui::MouseButton;
using platform::ui::Point;
using platform::ui::RawButtonEvent;
using platform::ui::RawModifiers;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;
using Lines = std::vector<std::string>;

namespace {

// Shows the scene once per test and builds raw window-system events that it injects through the
// fake host, so each event takes the same routing path as real input.
class InputFixture : public SceneFixture {
protected:
    void SetUp() override
    {
        SceneFixture::SetUp();
        ShowScene();
    }

    // Button 1 is the left button and 3 the right; each press moves the shared clock 1000 ms on
    // from the last event.
    void Press(double x, double y, uint32_t button = 1, RawModifiers modifiers = {})
    {
        RawButtonEvent e;
        e.type = RawButtonEvent::Type::Press;
        e.button = button;
        e.x = x;
        e.y = y;
        e.time = m_time += 1000; // never a double click unless a test says so
        e.modifiers = modifiers;
        Host().Inject(e);
    }
    // The release comes 10 ms after the last press and marks the released button as held in its
    // modifiers, the same way the double-click test builds its releases.
    void Release(double x, double y, uint32_t button = 1)
    {
        RawButtonEvent e;
        e.type = RawButtonEvent::Type::Release;
        e.button = button;
        e.x = x;
        e.y = y;
        e.time = m_time += 10;
        e.modifiers.button1 = button == 1;
        e.modifiers.button3 = button == 3;
        Host().Inject(e);
    }
    // held sets button 1 in the modifiers, making the move part of a left-button drag.
    void Move(double x, double y, bool held = false)
    {
        platform::ui::RawMotionEvent e;
        e.x = x;
        e.y = y;
        e.modifiers.button1 = held;
        Host().Inject(e);
    }
    // The key event carries one key entry holding the keyval looked up by name.
    void Key(const char* name, bool press, RawModifiers modifiers = {})
    {
        platform::ui::RawKeyEvent e;
        e.press = press;
        e.keyval = platform::ui::KeyvalFromName(name);
        e.modifiers = modifiers;
        e.entries = { platform::ui::KeyEntry { e.keyval, 0, 0 } };
        Host().InjectKey(e);
    }
    // A press followed by a release with the same modifiers.
    void Type(const char* name, RawModifiers modifiers = {})
    {
        Key(name, true, modifiers);
        Key(name, false, modifiers);
    }
    /// The log without the repaints the hooks cause.
    Lines Events()
    {
        // rfind(prefix, 0) == 0 is a prefix test. Each call takes the log, so a bare Events() call
        // throws away everything logged so far.
        Lines kept;
        for (const std::string& line : TakeLog())
            if (line.rfind("render", 0) != 0 && line.rfind("realign", 0) != 0)
                kept.push_back(line);
        return kept;
    }

    // The shared clock for Press and Release, so event times only ever rise.
    uint32_t m_time = 0;
};

RawModifiers Ctrl()
{
    RawModifiers m;
    m.ctrl = true;
    return m;
}

} // namespace

// ---- picking and presses --------------------------------------------------------------------

TEST_F(InputFixture, APressReachesTheObjectUnderItInItsOwnCoordinates)
{
    // Box places an object by its centre: A at 50, 40 and 20 by 10 covers 40..60 by 35..45, and
    // the press at 55, 42 arrives as 5, 2 from the centre.
    Box("A", 50, 40, 20, 10);
    Press(55, 42);
    EXPECT_EQ(Events(), (Lines { "down left 5 2 @A" }));
    EXPECT_EQ(scene->GetMousePos(), (ThvPoint { 55, 42, 0 }));
    EXPECT_TRUE(Host().HasFocus()); // the scene's window takes the keyboard at run time
}

TEST_F(InputFixture, EmptySpaceBelongsToTheRootObjectWhenItTakesHits)
{
    struct Case {
        const char* name;
        bool rootHitTest;
        bool allowDrag;
        Lines events;
    };
    const Case cases[] = {
        { "root takes hits", true, false, { "down left 150 80 @Root" } },
        { "root takes no hits", false, false, {} },
        { "window drag instead", true, true, {} },
    };
    // Each case is pressed and released on empty space at 150, 80.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->SetHitTest(c.rootHitTest);
        // With dragging allowed, a press on empty space starts a window drag, so even a hit-taking
        // root gets nothing.
        scene->SetAllowDrag(c.allowDrag);
        Press(150, 80);
        Release(150, 80);
        Lines events = Events();
        // Only the press is compared, so a trailing up line is dropped.
        if (!events.empty() && events.back().rfind("up", 0) == 0)
            events.pop_back();
        // The pixel is taken as a point of the world, where the root sits at the origin.
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(InputFixture, AScreenLayerWinsOverANearer3DObject)
{
    // A probe with no box outside the layer; the press at 100, 50 still goes to the screen layer,
    // whose centre it is.
    auto* object3D = new TProbe(owner.get());
    object3D->SetName("Solid");
    object3D->box = false; // hit by every ray
    root->AddObject(object3D);
    Box("Layer", 100, 50, 40, 40);
    Press(100, 50);
    EXPECT_EQ(Events(), (Lines { "down left 0 0 @Layer" }));
    // The layer covers 80..120 by 30..70, so 10, 10 misses it.
    Press(10, 10); // outside the layer: the 3D object
    EXPECT_EQ(Events(), (Lines { "down left 10 10 @Solid" }));
}

TEST_F(InputFixture, TheTopmostOfOverlappingBoxesAndAChildBeforeItsParentGetThePress)
{
    // Under covers 30..70; Over, added later, covers 40..60; Child sits 15 right of Under's
    // centre, at 65 on screen.
    TProbe* under = Box("Under", 50, 50, 40, 40);
    Box("Over", 50, 50, 20, 20);
    Box("Child", 15, 0, 10, 10, under);
    Press(50, 50);
    EXPECT_EQ(Events(), (Lines { "down left 0 0 @Over" }));
    Press(66, 50); // inside Under and its child, which covers 60 to 70 on screen
    // 66 - 65 = 1, so the child gets the press at 1, 0.
    EXPECT_EQ(Events(), (Lines { "down left 1 0 @Child" }));
    Press(35, 35);
    // 35, 35 is in Under only: 35 - 50 = -15 on each axis.
    EXPECT_EQ(Events(), (Lines { "down left -15 -15 @Under" }));
}

TEST_F(InputFixture, ASecondPressSoonAfterTheFirstIsADoubleClick)
{
    Box("A", 50, 50, 20, 20);
    RawButtonEvent e;
    e.x = e.y = 50;
    e.type = RawButtonEvent::Type::Press;
    // The presses are 100 ms apart, well inside the double-click time, while Press keeps its
    // presses 1000 ms apart.
    e.time = 5000;
    Host().Inject(e);
    e.type = RawButtonEvent::Type::Release;
    e.time = 5050;
    e.modifiers.button1 = true;
    Host().Inject(e);
    e.type = RawButtonEvent::Type::Press;
    e.time = 5100;
    e.modifiers.button1 = false;
    Host().Inject(e);
    e.type = RawButtonEvent::Type::DoublePress; // the window system's own: ignored
    Host().Inject(e);
    e.type = RawButtonEvent::Type::Release;
    e.time = 5150;
    e.modifiers.button1 = true;
    Host().Inject(e);
    // The second press is logged with its double flag and followed by dblclick before its release.
    EXPECT_EQ(Events(),
        (Lines { "down left 0 0 @A", "up left 0 0 @A", "down left 0 0 double @A", "dblclick @A",
            "up left 0 0 @A" }));
}

TEST_F(InputFixture, TheReleaseIsDeliveredAtTheLastPressOrMovePoint)
{
    // A covers 30..70 by 30..70, so the press at 40, 45 is -10, -5 from the centre, and the
    // release is logged at that same point.
    Box("A", 50, 50, 40, 40);
    Press(40, 45);
    Release(60, 60); // the release message's own point is not used
    EXPECT_EQ(Events(), (Lines { "down left -10 -5 @A", "up left -10 -5 @A" }));
}

// ---- hover, capture, cursor -------------------------------------------------------------------

TEST_F(InputFixture, HoverMovesFromObjectToObjectAndEndsOnEmptySpaceOrLeaving)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    Box("B", 100, 30, 20, 20);
    // A negative cursor id on A, shown while hovering it; B keeps the default cursor 0.
    a->SetCursor(-21);
    Move(30, 30);
    EXPECT_EQ(Events(), (Lines { "enter @A", "move 0 0 @A" }));
    EXPECT_EQ(Host().GetCursor(), -21);
    EXPECT_TRUE(a->GetIsMouseOver());
    Move(100, 35);
    // Moving from A to B gives leave before enter, then the move at 100 - 100, 35 - 30 on B.
    EXPECT_EQ(Events(), (Lines { "leave @A", "enter @B", "move 0 5 @B" }));
    EXPECT_EQ(Host().GetCursor(), 0);
    Move(170, 90);
    EXPECT_EQ(Events(), (Lines { "leave @B" }));
    EXPECT_EQ(scene->GetHovered(), nullptr);
    Move(30, 30);
    Events();
    // The pointer leaving the window ends the hover as well.
    Host().Inject(platform::ui::RawCrossingEvent {});
    EXPECT_EQ(Events(), (Lines { "leave @A" }));
    EXPECT_EQ(scene->GetHovered(), nullptr);
}

TEST_F(InputFixture, ACapturingObjectGetsEveryMoveReleaseAndWheelUntilItLetsGo)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    Box("B", 100, 30, 20, 20);
    // Auto capture makes A keep the mouse from its press until the release.
    a->SetAutoCapture(true);
    a->SetCursor(-21);
    scene->SetCursor(-4);
    // Loaded records the control's cursor -4 as the one restored when no object sets its own.
    scene->Loaded(); // the control's cursor after loading is the one shown between objects
    Move(30, 30);
    Press(30, 30);
    EXPECT_EQ(scene->GetCaptured(), a);
    EXPECT_TRUE(Host().HasCapture());
    Events();
    Move(100, 30, true);
    Move(105, 30, true);
    // The moves over B still go to A: 100 - 30 = 70 and 105 - 30 = 75.
    EXPECT_EQ(Events(), (Lines { "move 70 0 @A", "move 75 0 @A" }));
    EXPECT_EQ(Host().GetCursor(), -4); // the saved cursor while captured, not B's or A's
    // A receives the wheel but does not handle it, so the scene reports false.
    EXPECT_TRUE(scene->DoMouseWheel({}, 120, { 100, 30 }) == false);
    EXPECT_EQ(Events(), (Lines { "wheel 120 @A" }));
    Release(100, 30);
    // A was still the hovered object, so the release is a click.
    EXPECT_EQ(Events(), (Lines { "up left 75 0 @A", "click @A" }));
    EXPECT_EQ(scene->GetCaptured(), nullptr);
    EXPECT_FALSE(Host().HasCapture());
    Move(100, 30);
    // Once the capture ends, the next move sees B and hands the hover over.
    EXPECT_EQ(Events(), (Lines { "leave @A", "enter @B", "move 0 0 @B" }));
}

TEST_F(InputFixture, ACapturingObjectFreedInItsOwnHandlerLeavesTheSceneWorking)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    Box("B", 100, 30, 20, 20);
    a->SetAutoCapture(true);
    Press(30, 30);
    // A frees itself in its next handler call, the move after the press.
    a->freeOnHook = a;
    Move(40, 30, true);
    EXPECT_EQ(scene->GetCaptured(), nullptr);
    EXPECT_FALSE(Host().HasCapture());
    Release(100, 30);
    Move(100, 30);
    // A logs its move before it is freed; the release then has no object to reach, and the move
    // onto B proceeds as usual.
    EXPECT_EQ(Events(), (Lines { "down left 0 0 @A", "move 10 0 @A", "enter @B", "move 0 0 @B" }));
}

TEST_F(InputFixture, ATakenGrabEndsTheCaptureAndAWindowDrag)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    a->SetAutoCapture(true);
    Press(30, 30);
    // Losing the pointer grab to the window system ends the scene's capture as well.
    Host().InjectGrabBroken();
    EXPECT_EQ(scene->GetCaptured(), nullptr);
    scene->SetAllowDrag(true);
    Release(30, 30);
    // The press on empty space starts a window drag, which a second broken grab ends.
    Press(150, 80);
    EXPECT_TRUE(scene->GetWindowDragging());
    Host().InjectGrabBroken();
    EXPECT_FALSE(scene->GetWindowDragging());
}

TEST_F(InputFixture, AHandlerFreeingTheSceneEndsTheRouting)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    // The host is kept in a local because scene is cleared below.
    platform::ui::FakeSceneHost& host = Host();
    a->freeOnHook = scene;
    // Clearing the fixture's pointer keeps it from freeing the scene again.
    scene = nullptr; // freed by the handler
    RawButtonEvent e;
    e.x = e.y = 30;
    host.Inject(e);
    // The press reaches A and routing stops once A's handler has freed the scene.
    EXPECT_EQ(Events(), (Lines { "down left 0 0 @A" }));
}

// ---- wheel --------------------------------------------------------------------------------

TEST_F(InputFixture, TheWheelBubblesUpTheVisualParentsUntilHandled)
{
    TProbe* outer = Box("Outer", 50, 50, 60, 60);
    // Inner sits at Outer's centre, 50, 50, so the move there hovers Inner.
    Box("Inner", 0, 0, 20, 20, outer);
    struct Case {
        const char* name;
        bool innerHandles;
        bool outerHandles;
        bool handled;
        Lines events;
    };
    const Case cases[] = {
        { "inner handles", true, false, true, { "wheel -120 @Inner" } },
        { "outer handles", false, true, true, { "wheel -120 @Inner", "wheel -120 @Outer" } },
        { "nobody", false, false, false, { "wheel -120 @Inner", "wheel -120 @Outer", "wheel -120 @Root" } },
    };
    Move(50, 50);
    Events();
    // The cases differ only in which probes handle the wheel; the wheel starts at Inner and goes
    // up one parent at a time until one handles it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static_cast<TProbe*>(outer->GetChild(0))->handlesWheel = c.innerHandles;
        outer->handlesWheel = c.outerHandles;
        // The wheel goes where the mouse last was, not to the wheel message's point.
        EXPECT_EQ(scene->DoMouseWheel({}, -120, { 190, 90 }), c.handled);
        EXPECT_EQ(Events(), c.events);
    }
    // Once the hover is on nothing, the wheel has no object to start from and returns false.
    Move(190, 90); // nothing there (the root takes no hits)
    Events();
    EXPECT_FALSE(scene->DoMouseWheel({}, 120, { 190, 90 }));
    EXPECT_TRUE(Events().empty());
}

TEST_F(InputFixture, WheelDeltasArriveInTheToolkitsUnits)
{
    TProbe* a = Box("A", 50, 50, 60, 60);
    a->handlesWheel = true;
    Move(50, 50);
    Events();
    platform::ui::RawScrollEvent e;
    // One notch down arrives as -120.
    e.direction = platform::ui::RawScrollEvent::Direction::Down;
    Host().Inject(e);
    // A smooth delta of -0.5 arrives as +60: the sign is flipped relative to deltaY and 120 counts
    // as a whole notch.
    e.direction = platform::ui::RawScrollEvent::Direction::Smooth;
    e.deltaY = -0.5;
    Host().Inject(e);
    Host().Inject(e);
    // 120 a notch; half a notch of smooth scrolling is 60.
    EXPECT_EQ(Events(), (Lines { "wheel -120 @A", "wheel 60 @A", "wheel 60 @A" }));
}

// ---- keys and typed characters --------------------------------------------------------------

TEST_F(InputFixture, KeysAndTypedCharactersReachTheFocusedObject)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    // A focusable A is given the focus; the events taken after it clear the focus lines from the
    // log.
    a->SetCanFocused(true);
    a->SetFocus();
    Events();
    struct Case {
        const char* name;
        const char* key;
        RawModifiers modifiers;
        Lines events;
    };
    // Meta on its own, compared with the Ctrl cases below.
    RawModifiers meta;
    meta.meta = true;
    // Each key logs its virtual-key down (code, then 0), then the typed character down and up (0,
    // then the character or #code), then the virtual-key up; the Meta case logs no virtual-key
    // down and tags the character with ctrl.
    const Case cases[] = {
        { "letter", "a", {}, { "keydown 65 0 @A", "keydown 0 a @A", "keyup 0 a @A", "keyup 65 0 @A" } },
        { "Ctrl+V both ways", "v", Ctrl(),
            { "keydown 86 0 ctrl @A", "keydown 0 v ctrl @A", "keyup 0 v ctrl @A", "keyup 86 0 ctrl @A" } },
        { "Ctrl+C", "c", Ctrl(),
            { "keydown 67 0 ctrl @A", "keydown 0 c ctrl @A", "keyup 0 c ctrl @A", "keyup 67 0 ctrl @A" } },
        { "Ctrl+A keeps its control character", "a", Ctrl(),
            { "keydown 65 0 ctrl @A", "keydown 0 #1 ctrl @A", "keyup 0 #1 ctrl @A", "keyup 65 0 ctrl @A" } },
        { "Meta+C only as the character", "c", meta,
            { "keydown 0 c ctrl @A", "keyup 0 c ctrl @A", "keyup 67 0 meta @A" } },
        { "Return", "Return", {},
            { "keydown 13 0 @A", "keydown 0 #13 @A", "keyup 0 #13 @A", "keyup 13 0 @A" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type(c.key, c.modifiers);
        EXPECT_EQ(Events(), c.events);
    }
}

TEST_F(InputFixture, EveryUnitOfATypedCharacterArrives)
{
    TProbe* a = Box("A", 30, 30, 20, 20);
    a->SetCanFocused(true);
    a->SetFocus();
    Events();
    platform::ui::RawKeyEvent e;
    e.keyval = platform::ui::KeyvalFromName("a");
    e.entries = { platform::ui::KeyEntry { e.keyval, 0, 0 } };
    // U+1F600 is above 16 bits, so it arrives as two UTF-16 units, 0xD83D = 55357 and 0xDE00 =
    // 56832, each with its own character down and up after the single key down.
    Host().InjectKey(e, std::string("\xF0\x9F\x98\x80")); // U+1F600 from the input method
    EXPECT_EQ(Events(),
        (Lines { "keydown 65 0 @A", "keydown 0 #55357 @A", "keyup 0 #55357 @A", "keydown 0 #56832 @A",
            "keyup 0 #56832 @A" }));
}

TEST_F(InputFixture, WithoutAFocusedObjectKeysGoNowhere)
{
    Box("A", 30, 30, 20, 20);
    // Nothing has the focus, so the typed key is not delivered to any object.
    Type("a");
    EXPECT_TRUE(Events().empty());
}

// ---- the Tab walk -----------------------------------------------------------------------------

namespace {

// A layer hosting stand-ins for 2D objects: it lists them after itself and focuses them itself.
class TFakeLayer : public TProbe, public scene3d::IObjectLayer {
public:
    using TProbe::TProbe;

    // entries and focusable are parallel: focusable[i] says whether entries[i] can take the focus.
    std::vector<rtl::TComponent*> entries; // owned by the test's owner
    std::vector<bool> focusable;
    // What the layer reports as its focused entry; the Tab walk continues from it.
    rtl::TObject* focusedEntry = nullptr;

    std::function<bool(rtl::TObject*)> refuses; // runs first: true refuses the entry
    rtl::TObject* GetFocused() const override { return focusedEntry; }
    // Refusal is checked first; an entry must be in entries and focusable. On success the scene's
    // focus goes to the layer itself, which records the entry and logs focus2d.
    bool FocusEntry(rtl::TObject* entry) override
    {
        if (refuses && refuses(entry))
            return false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i] == entry && focusable[i]) {
                GetScene()->SetFocused(this);
                focusedEntry = entry;
                Log().push_back("focus2d " + entries[i]->GetName());
                return true;
            }
        }
        // Unknown or non-focusable entries return false, so the walk moves on.
        return false;
    }
    // The layer joins the Tab list if visible, followed by every entry whatever its state, so
    // FocusEntry decides which of them can take the focus.
    void AddVisibleToList(std::vector<rtl::TObject*>& list) override
    {
        if (GetVisible())
            list.push_back(this);
        for (rtl::TComponent* entry : entries)
            list.push_back(entry);
    }
};

} // namespace

TEST_F(InputFixture, TabWalksTheFocusForwardAndBackWithWrapAround)
{
    // The root object and four children in tree order; B cannot take the focus, D is hidden.
    const char* names[] = { "A", "B", "C", "D", "E" };
    std::vector<TProbe*> probes;
    for (const char* name : names)
        probes.push_back(Box(name, 10, 10, 5, 5));
    for (TProbe* p : probes)
        p->SetCanFocused(true);
    // B is visible but not focusable, and D is focusable but hidden, so both are skipped each way.
    probes[1]->SetCanFocused(false);
    probes[3]->SetVisible(false);

    struct Step {
        bool backwards;
        const char* focused;
    };
    // The first Tab, with nothing focused, lands on A; forward from E wraps to A, and backward
    // from A wraps to E.
    const Step steps[] = {
        { false, "A" },
        { false, "C" },
        { false, "E" },
        { false, "A" }, // wraps around
        { true, "E" },
        { true, "C" },
        { true, "A" },
        { true, "E" },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.backwards ? "Shift+Tab to " : "Tab to ") + s.focused);
        RawModifiers modifiers;
        modifiers.shift = s.backwards;
        Type("Tab", modifiers);
        ASSERT_NE(scene->GetFocused(), nullptr);
        EXPECT_EQ(scene->GetFocused()->GetName(), s.focused);
    }
    // The Tab press never reaches an object and types no character; its release does arrive.
    const Lines events = Events();
    for (const std::string& line : events)
        EXPECT_EQ(line.rfind("keydown", 0), std::string::npos) << line;
}

TEST_F(InputFixture, ShiftTabWithNothingFocusedFocusesTheLastAndShortListsStillMove)
{
    struct Case {
        const char* name;
        int objects;
        bool backwards;
        const char* expected;
    };
    const Case cases[] = {
        { "three, Shift+Tab", 3, true, "P2" },
        { "two, Shift+Tab", 2, true, "P1" },
        { "two, Tab from the first", 2, false, "P1" }, // short lists move too
        { "one, Tab", 1, false, "P0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is rebuilt for each case, so every case starts with an empty root and
        // nothing focused.
        TearDown();
        SetUp();
        for (int i = 0; i < c.objects; ++i)
            Box("P" + std::to_string(i), 10, 10, 5, 5)->SetCanFocused(true);
        // Only this case starts with the first object focused, so a Tab forward moves to P1.
        if (std::string(c.name) == "two, Tab from the first")
            static_cast<TProbe*>(root->GetChild(0))->SetFocus();
        RawModifiers modifiers;
        modifiers.shift = c.backwards;
        Type("Tab", modifiers);
        ASSERT_NE(scene->GetFocused(), nullptr);
        EXPECT_EQ(scene->GetFocused()->GetName(), c.expected);
    }
}

TEST_F(InputFixture, TabReachesTheFocusableObjectsOfALayer)
{
    TProbe* a = Box("A", 10, 10, 5, 5);
    a->SetCanFocused(true);
    auto* layer = new TFakeLayer(owner.get());
    layer->SetName("Layer");
    root->AddObject(layer);
    for (const char* name : { "Edit1", "Label1", "Edit2" }) {
        auto* entry = new rtl::TComponent(owner.get());
        entry->SetName(name);
        layer->entries.push_back(entry);
        // Label1 is an entry that cannot take the focus, so the walk skips it.
        layer->focusable.push_back(std::string(name) != "Label1");
    }
    a->SetFocus();
    Events();
    // From A, the next item is the layer, whose first focusable entry, Edit1, takes the focus.
    Type("Tab");
    EXPECT_EQ(scene->GetFocused(), layer);
    EXPECT_EQ(layer->focusedEntry, layer->entries[0]);
    // The walk goes on from the layer's focused entry, not from the layer.
    Type("Tab");
    EXPECT_EQ(layer->focusedEntry, layer->entries[2]);
    // After the layer's last entry the walk wraps back to A.
    Type("Tab");
    EXPECT_EQ(scene->GetFocused(), a);
    EXPECT_EQ(Only(Events(), { "focus2d" }), (Lines { "focus2d Edit1", "focus2d Edit2" }));
}

// An entry the layer refuses may have run handlers that freed entries after it: the walk goes
// on past them to the next one still there.
TEST_F(InputFixture, TabSkipsTheEntriesThatARefusedEntryFreed)
{
    TProbe* a = Box("A", 10, 10, 5, 5);
    a->SetCanFocused(true);
    auto* layer = new TFakeLayer(owner.get());
    layer->SetName("Layer");
    root->AddObject(layer);
    for (const char* name : { "Edit1", "Edit2", "Edit3" }) {
        auto* entry = new rtl::TComponent(owner.get());
        entry->SetName(name);
        layer->entries.push_back(entry);
        layer->focusable.push_back(true);
    }
    // Refusing Edit1 also frees Edit2, so the walk must not stop at Edit2.
    layer->refuses = [&](rtl::TObject* entry) {
        if (entry != layer->entries[0])
            return false;
        layer->entries[1]->Free();
        return true;
    };
    a->SetFocus();
    Events();
    Type("Tab");
    EXPECT_EQ(layer->focusedEntry, layer->entries[2]);
    EXPECT_EQ(Only(Events(), { "focus2d" }), (Lines { "focus2d Edit3" }));
}

TEST_F(InputFixture, FocusMovesWithKillFocusBeforeEnterFocus)
{
    TProbe* a = Box("A", 10, 10, 5, 5);
    TProbe* b = Box("B", 10, 10, 5, 5);
    a->SetCanFocused(true);
    b->SetCanFocused(true);
    // Making A the active control gives it enterfocus; focusing B then sends killfocus to A before
    // enterfocus to B.
    scene->SetActiveControl(a);
    scene->SetFocused(b);
    EXPECT_EQ(Events(), (Lines { "enterfocus @A", "killfocus @A", "enterfocus @B" }));
}

// ---- hints ------------------------------------------------------------------------------------

TEST_F(InputFixture, AnObjectsHintShowsWithinASquareAroundThePoint)
{
    // A covers 30..70, so the query point 45, 48 is inside it.
    TProbe* a = Box("A", 50, 50, 40, 40);
    a->SetHint(u"Front face");
    struct Case {
        const char* name;
        bool showHint;
        bool ownHint;
        bool shown;
        std::u16string text;
        platform::ui::Rect area;
    };
    // The default area is a square 10 pixels each way around the query point: 45 - 10 = 35 to 45 +
    // 10 = 55, and 48 - 10 = 38 to 48 + 10 = 58.
    const Case cases[] = {
        { "shown", true, false, true, u"Front face", { 35, 38, 55, 58 } },
        { "hints off", false, false, false, {}, {} },
        // The object's own answer, text and rectangle, is what shows.
        { "the object answers itself", true, true, true, u"Own Front face", { 45, 48, 46, 50 } },
        { "nor its own answer with hints off", false, true, false, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->SetShowHint(c.showHint);
        // With showsOwnHint set, the probe gives its own text and rectangle, and those are what
        // the host shows.
        a->showsOwnHint = c.ownHint;
        const std::optional<platform::ui::HintInfo> hint = Host().QueryHint({ 45, 48 });
        ASSERT_EQ(hint.has_value(), c.shown);
        if (hint) {
            EXPECT_EQ(hint->text, c.text);
            EXPECT_EQ(hint->area, c.area);
        }
    }
    // Nothing is under 150, 90, so no hint is shown.
    EXPECT_FALSE(Host().QueryHint({ 150, 90 }).has_value());
}

// ---- moving and resizing the form ---------------------------------------------------------------

TEST_F(InputFixture, ALeftPressOnEmptySpaceDragsTheFormUntilReleased)
{
    scene->SetAllowDrag(true);
    // Button 3 is the right button, which starts no drag.
    Press(150, 80, 3); // a right press does nothing
    Release(150, 80, 3);
    EXPECT_FALSE(scene->GetWindowDragging());
    Press(150, 80);
    EXPECT_TRUE(scene->GetWindowDragging());
    // The form moves under the pointer: the pointer stays at the same client point.
    Move(160, 85, true); // 10 right, 5 down on the screen
    // The form moves by the pointer's 10, 5, to 110, 55.
    EXPECT_EQ(form->GetPosition(), (Point { 110, 55 }));
    // The form has already moved 10, 5, so client point 150, 80 is still 10, 5 from the press on
    // the screen and the form stays put.
    Move(150, 80, true); // still 10, 5 from the press on the screen
    EXPECT_EQ(form->GetPosition(), (Point { 110, 55 }));
    Release(150, 80);
    EXPECT_FALSE(scene->GetWindowDragging());
    // After the release, moving the pointer no longer moves the form.
    Move(170, 80);
    EXPECT_EQ(form->GetPosition(), (Point { 110, 55 }));
}

TEST_F(InputFixture, AResizeFromAnObjectFollowsThePointer)
{
    // A mouse-down handler that starts a window resize from inside an object's press.
    struct TGrip : rtl::TObject {
        ThvScene* scene = nullptr;
        void Down(rtl::TObject*, MouseButton, ShiftState, float, float, const ThvVector&, const ThvVector&)
        {
            scene->BeginWindowResize();
        }
    } grip;
    grip.scene = scene;
    TProbe* corner = Box("Grip", 190, 90, 20, 20);
    // Binds Down on the local grip object as the corner's mouse-down handler.
    corner->OnMouseDown.Bind<&TGrip::Down>(&grip);
    Press(195, 95);
    EXPECT_TRUE(scene->GetWindowResizing());
    // The pointer moves 20 right and 10 down from the press, and the client area grows by that
    // much, to 220 by 110.
    Move(215, 105, true);
    EXPECT_EQ(form->ClientWidth(), 220);
    EXPECT_EQ(form->ClientHeight(), 110);
    // The release ends the resize.
    Release(215, 105);
    EXPECT_FALSE(scene->GetWindowResizing());
}
