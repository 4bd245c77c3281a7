// The design mode of a 2D scene control, driven through the scene's mouse and key entry points
// and its design menu: selection and handles, moving, resizing and turning with grid and line
// snapping, Alt-drag reparenting, Delete, insertion by class name, copy and paste of object
// text, loading a file, the grid, hide, order and style commands, the tab order editor and the
// overlays.

#include "design/SceneDesignMode.h"

#include "controls/Controls.h"
#include "controls/TwzButtons.h"
#include "controls/TwzListBox.h"
#include "controls/TwzTabControl.h"
#include "design/Design.h"
#include "design/TabOrderEditor.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "platform/raster/Surface.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FakeApplication.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/Window.h"
#include "ui2d/Library2D.h"
#include "ui2d/SceneDesignerHook.h"
#include "ui2d/TwzBackground.h"
#include "ui2d/TwzResources.h"
#include "ui2d/TwzScene.h"
#include "ui2d/TwzShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using design::DesignDrag;
using platform::ui::FakeDialogs;
using platform::ui::FakePopupMenu;
using platform::ui::MenuItem;
using platform::ui::MouseButton;
using platform::ui::ShiftFlag;
using platform::ui::ShiftState;
using Lines = std::vector<std::string>;

// Gives the label used in the designer log: "none" for a null object, else the object's name, or
// its class name when the name is empty.
std::string NameOf(const TwzObject* object)
{
    if (!object)
        return "none";
    return object->GetName().empty() ? std::string(object->ClassName()) : object->GetName();
}

// A form designer that logs what the scene tells it and makes names from a counter.
class RecordingDesigner final : public ui2d::SceneDesignerHook {
public:
    // Entries in the order the scene called the hooks; Take drains them, so each check sees only
    // what came after the previous Take.
    Lines log;
    // Shared by every base name, so each UniqueName call gets a fresh number whatever base it asks
    // for; the freeing test zeroes it before each case so names start again at 1.
    int counter = 0;

    // Logs one line per call: the main selection, then each extra object prefixed with " +", e.g.
    // "select A +B"; the owning component is ignored.
    void SelectObject(rtl::TComponent*, TwzObject* object, std::span<TwzObject* const> extra) override
    {
        std::string line = "select " + NameOf(object);
        for (TwzObject* o : extra)
            line += " +" + NameOf(o);
        log.push_back(line);
    }
    void Modified(rtl::TComponent*) override { log.push_back("modified"); }
    // Logs the request before answering with the base plus the next counter value, so the first
    // call for "TwzButton" returns "TwzButton1" and a second call returns a name ending in 2.
    std::string UniqueName(rtl::TComponent*, const std::string& baseName) override
    {
        log.push_back("name " + baseName);
        return baseName + std::to_string(++counter);
    }
    void EditStyle(TwzResources*, const std::string& styleName) override
    {
        log.push_back("edit " + styleName);
    }
    // Swaps the log out rather than copying, leaving it empty for the next step.
    Lines Take()
    {
        Lines lines;
        lines.swap(log);
        return lines;
    }
};

class SceneDesignTest : public ::testing::Test {
protected:
    // The library, controls and design tools are registered before any form or scene exists. The
    // popup chooser, dialog fakes and design clipboard are reset so one test's choices, answers or
    // copied text never reach another.
    void SetUp() override
    {
        Initialize2DLibrary();
        RegisterControls();
        RegisterDesignTools();
        FakePopupMenu::SetChooser({});
        FakeDialogs::Reset();
        DesignClipboard.clear();
        platform::ui::FormOptions options;
        // The scene later fills this 300 x 200 client area from (0, 0), so a scene point and a
        // pixel of the scene's canvas share coordinates.
        options.clientWidth = 300;
        options.clientHeight = 200;
        options.position = platform::ui::Point { 100, 100 };
        form = app.CreateForm(options);
        // The owner is put in design state before MakeScene, so the scene and every object made on
        // it belong to a designing owner.
        owner->SetDesigning(true);
        MakeScene();
        form->Show();
        // Lets the queued show and paint messages run, so each test starts from a painted scene.
        app.ProcessMessages();
    }
    /// The designed scene: a background root holding A and B.
    void MakeScene()
    {
        // Everything is owned by the fixture's owner, but the scene is freed on its own in
        // TearDown. A spans (20, 20) to (60, 50) and B spans (150, 100) to (200, 140); the tests'
        // press points are picked against these rectangles, and (5, 5) or (290, 190) hit only the
        // root.
        scene = new TwzScene(owner.get());
        scene->SetBounds(0, 0, 300, 200);
        root = new TwzBackground(owner.get());
        root->SetName("Root");
        scene->AddObject(root);
        scene->SetParentForm(form.get());
        a = Box("A", 20, 20, 40, 30);
        b = Box("B", 150, 100, 50, 40);
    }
    void TearDown() override
    {
        // The global hook is cleared first, so freeing the scene cannot report to this fixture's
        // designer, which dies with the fixture.
        SceneDesigner = nullptr;
        // The scene goes before the form it was attached to and before the owner of its objects.
        rtl::FreeAndNil(scene);
        form.reset();
        owner.reset();
        FakePopupMenu::SetChooser({});
        FakeDialogs::Reset();
        DesignClipboard.clear();
    }

    // Counts the calls of an event it is bound to with Bind<&Counter::Changed>.
    struct Counter : rtl::TObject {
        int changes = 0;
        void Changed(rtl::TObject*) { ++changes; }
    };

    // A solid fill makes the box visible in pixel checks; without a parent argument the box goes
    // under the root.
    TwzRectangle* Box(const char* name, float x, float y, float w, float h, TwzObject* parent = nullptr)
    {
        auto* box = new TwzRectangle(owner.get());
        box->SetName(name);
        box->SetBounds(x, y, w, h);
        box->GetFill()->SetSolidColor(0xFF808080u);
        box->SetParent(parent ? parent : root);
        return box;
    }
    design::SceneDesignMode& Design()
    {
        // Valid only while the design tools' factory is installed; the scene's design mode is then
        // taken to be a SceneDesignMode.
        return *static_cast<design::SceneDesignMode*>(scene->GetDesignMode());
    }

    void Press(float x, float y, ShiftState shift = {}, MouseButton button = MouseButton::Left)
    {
        // The held-button flag matching the pressed button is added to the shift state, as a real
        // press would report it; coordinates are truncated to whole pixels, e.g. 20.9 becomes 20.
        scene->MouseDown(button, shift.Add(button == MouseButton::Left ? ShiftFlag::Left : ShiftFlag::Right),
            static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    void Drag(float x, float y, ShiftState shift = {})
    {
        // Every move reports the left button held, so it continues a drag begun by Press.
        scene->MouseMove(shift.Add(ShiftFlag::Left), static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    void Release(float x, float y, MouseButton button = MouseButton::Left)
    {
        scene->MouseUp(button, {}, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
    void Select(TwzVisualObject* object)
    {
        // The centre in scene coordinates, e.g. (40, 35) for A at (20, 20) 40 x 30.
        const TwzPoint p = object->LocalToAbsolute({ object->GetWidth() / 2, object->GetHeight() / 2 });
        Press(p.X, p.Y);
        Release(p.X, p.Y);
    }
    /// Chooses the item at this path in the next design menu (opened by a right press at the
    /// point) and lets its posted command run.
    void ChooseInMenu(std::initializer_list<std::string_view> path, float x = 5, float y = 5)
    {
        // The chooser must be set before the right press, because the press opens the menu.
        // ProcessMessages then runs the chosen item's posted command, and the chooser is cleared
        // so later right presses choose nothing.
        FakePopupMenu::ChooseCaptions(std::vector<std::string>(path.begin(), path.end()));
        Press(x, y, {}, MouseButton::Right);
        Release(x, y, MouseButton::Right);
        app.ProcessMessages();
        FakePopupMenu::SetChooser({});
    }
    /// The captions of a menu level, checked ones marked with "*".
    static Lines Captions(const MenuItem& items)
    {
        Lines lines;
        for (const auto& item : items.Items())
            lines.push_back(item->Caption + (item->Checked ? "*" : ""));
        return lines;
    }
    static TwzPoint PositionOf(TwzVisualObject* object) { return object->GetPosition()->GetPoint(); }
    uint32_t Pixel(int x, int y)
    {
        TwzCanvas* canvas = scene->GetCanvas();
        // Flushes pending drawing into the bits before reading; the index is row-major, y * width
        // + x, so callers keep x and y inside the canvas.
        canvas->GetBufferSurface()->Flush();
        return canvas->GetBufferBits()[static_cast<size_t>(y * canvas->GetWidth() + x)];
    }
    void Paint()
    {
        // Invalidates the whole scene, and the paint itself runs while messages are processed.
        scene->AddUpdateRect({ 0, 0, 300, 200 });
        app.ProcessMessages();
    }

    // Members are destroyed in reverse order, so the application outlives the form and the owner
    // it serves.
    platform::ui::FakeApplication app;
    std::unique_ptr<platform::ui::Form> form;
    rtl::TOwned<rtl::TComponent> owner { new rtl::TComponent(nullptr) };
    TwzScene* scene = nullptr;
    TwzBackground* root = nullptr;
    TwzRectangle* a = nullptr;
    TwzRectangle* b = nullptr;
    Counter counter;
    RecordingDesigner designer;
};

// ---- selection and moving -----------------------------------------------------------------

TEST_F(SceneDesignTest, APressSelectsTheObjectAndADragMovesItAndTellsTheDesigner)
{
    // Line snapping is turned off next, so the drag follows the pointer exactly instead of being
    // pulled onto an edge of the root or of B.
    SceneDesigner = &designer;
    scene->SetDesignSnapToLines(false);
    scene->OnDesignChange.Bind<&Counter::Changed>(&counter);
    Press(30, 30);
    EXPECT_EQ(scene->GetSelected(), a);
    EXPECT_EQ(Design().GetDrag(), DesignDrag::Move);
    EXPECT_EQ(counter.changes, 1);
    Drag(40, 35);
    Drag(45, 37);
    Release(45, 37);
    // The position is the start plus the pointer's whole travel from the press: (20, 20) + (45 -
    // 30, 37 - 30) = (35, 27); the move to (40, 35) in between adds nothing of its own.
    EXPECT_EQ(PositionOf(a), (TwzPoint { 35, 27 }));
    EXPECT_EQ(Design().GetDrag(), DesignDrag::None);
    // One "modified" for the whole drag, although the pointer moved twice.
    EXPECT_EQ(designer.Take(), (Lines { "select A", "modified" }));

    // The run-time routing gets nothing: the objects hear no press while designed.
    EXPECT_FALSE(a->GetPressed());

    // Ctrl adds to the extra selection, which only the designer hears of; the selection stays.
    Press(170, 120, { ShiftFlag::Ctrl });
    // The Ctrl press at (170, 120) lands inside B.
    EXPECT_EQ(scene->GetSelected(), a);
    ASSERT_EQ(Design().ExtraSelection().size(), 1u);
    EXPECT_EQ(designer.Take(), (Lines { "select A +B" }));
    Release(170, 120);
}

// A handler that frees the scene in the middle of a design step (the design change of a press,
// the change of a list whose item the press selects, that of a tab control whose new tab the
// insertion selects), run outside any loop as here or inside one: the step runs to its end on
// whole objects, the designer hears nothing more of the scene, and nothing of the scene stays
// behind (the page the insertion gives a tab goes with it).
TEST_F(SceneDesignTest, ADesignStepRunsToItsEndWhenAHandlerFreesTheScene)
{
    // Frees its victim the first time the handler fires; std::exchange nulls the pointer first, so
    // any later firing does nothing.
    struct Closer : rtl::TObject {
        rtl::TComponent* victim = nullptr;
        void Close(rtl::TObject*)
        {
            if (victim)
                std::exchange(victim, nullptr)->Free();
        }
    };
    struct Case {
        const char* name;
        std::function<void(Closer&)> arm;
        std::function<void()> act;
        Lines heard;
    };
    // Written by the arm of the list case and read by its act, so both lambdas capture it by
    // reference.
    TwzListBoxItem* pressed = nullptr;
    const Case cases[] = {
        { "the design change of a press",
            [&](Closer& closer) { scene->OnDesignChange.Bind<&Closer::Close>(&closer); },
            [&] {
                Press(30, 30);
                Release(30, 30);
            },
            { "select A" } },
        { "the change of a list whose item the press selects",
            [&](Closer& closer) {
                auto* list = new TwzListBox(owner.get());
                list->SetBounds(20, 100, 100, 80);
                list->SetParent(root);
                // Added in this order, the last item, "First", is the one the press will hit.
                for (const char16_t* text : { u"Second", u"First" }) {
                    auto* item = new TwzListBoxItem(owner.get());
                    item->SetText(text);
                    item->SetParent(list);
                    pressed = item; // the press hits the last added
                }
                // Numbered, the other item current: the press changes the list.
                list->RealignChildren();
                // Numbering the items first makes GetIndex meaningful; the other index is then
                // made current, so pressing the item really changes the list and fires OnChange.
                list->SetItemIndex(pressed->GetIndex() == 0 ? 1 : 0);
                list->OnChange.Bind<&Closer::Close>(&closer);
            },
            [&] {
                const TwzPoint p = pressed->LocalToAbsolute({ 5, 5 });
                Press(p.X, p.Y);
                Release(p.X, p.Y);
            },
            {} },
        { "the change of a tab control whose new tab the insertion selects",
            [&](Closer& closer) {
                auto* tabs = new TwzTabControl(owner.get());
                tabs->SetBounds(20, 100, 200, 80);
                tabs->SetParent(root);
                // With the tab control selected, the inserted tab item goes into it and becomes
                // its new tab.
                scene->SetSelected(tabs);
                tabs->OnChange.Bind<&Closer::Close>(&closer);
            },
            [&] { scene->InsertObjectByClassName("TwzTabItem"); },
            { "name TwzTabItem", "select TwzTabItem1", "modified" } },
    };
    // A scene made anew, as each case's is: the shown one holds what painting made.
    rtl::FreeAndNil(scene);
    MakeScene();
    const int live = ui2d::ObjectInstanceCount();
    SceneDesigner = &designer;
    // Every case runs twice: once with no dispatch level, once inside a level that ends with the
    // inner block.
    for (const bool inLevel : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inLevel ? ", inside a level" : ", outside any loop"));
            Closer closer;
            // The victim is the scene current for this case; MakeScene below replaces scene, root,
            // a and b for the next one.
            closer.victim = scene;
            c.arm(closer);
            // Clears the log and zeroes the counter left by arming, so the inserted tab is named
            // "TwzTabItem1".
            designer.Take();
            designer.counter = 0;
            {
                // The level lives only inside this block, so it has ended before the log and the
                // teardown count are checked.
                std::optional<rtl::DispatchLevel> level;
                if (inLevel)
                    level.emplace();
                c.act();
                EXPECT_EQ(closer.victim, nullptr) << "the handler ran";
                EXPECT_TRUE(scene->IsFreed());
            }
            EXPECT_EQ(designer.Take(), c.heard);
            // Counts what the explicit teardown still finds: one freed object outside any loop,
            // none once a level has ended.
            EXPECT_EQ(rtl::TearDownFreed(), inLevel ? 0 : 1);
            MakeScene();
            // A fresh scene must bring the instance count back to the baseline exactly.
            EXPECT_EQ(ui2d::ObjectInstanceCount(), live) << "nothing of the freed scene stays behind";
        }
    }
}

TEST_F(SceneDesignTest, APressOnAnEmptySceneMakesABackgroundRootThatFillsIt)
{
    SceneDesigner = &designer;
    // The pointer is cleared too, since the fixture must not touch the freed root.
    root->Free();
    root = nullptr;
    ASSERT_EQ(scene->GetRoot(), nullptr);
    Press(10, 10);
    Release(10, 10);
    auto* made = dynamic_cast<TwzBackground*>(scene->GetRoot());
    ASSERT_NE(made, nullptr);
    // The designer gave the new root its name: base "Root" plus the first counter value.
    EXPECT_EQ(made->GetName(), "Root1");
    EXPECT_EQ(made->GetOwner(), owner.get());
    EXPECT_FLOAT_EQ(made->GetWidth(), 300);
    EXPECT_FLOAT_EQ(made->GetHeight(), 200);
    EXPECT_EQ(scene->Roots().size(), 1u);
    EXPECT_EQ(scene->GetSelected(), made) << "the press goes on and selects the new root";
}

TEST_F(SceneDesignTest, HandlesAreGrabbedWithinThreePixelsOfTheirCentres)
{
    struct Case {
        const char* name;
        float x, y;
        DesignDrag drag;
    };
    // A at (20, 20) 40 x 30: its corners, edge middles and the turn handle 10 above the top.
    const Case cases[] = {
        { "left-top, 3 left", 17, 20, DesignDrag::LeftTop },
        { "left-top, 3 up and left", 17, 17, DesignDrag::LeftTop },
        { "left-top, 4 left: the root", 16, 20, DesignDrag::Move },
        { "right-top", 60, 20, DesignDrag::RightTop },
        { "left-bottom", 20, 50, DesignDrag::LeftBottom },
        { "right-bottom", 62, 52, DesignDrag::RightBottom },
        { "top", 40, 21, DesignDrag::Top },
        { "bottom", 40, 50, DesignDrag::Bottom },
        { "left", 20, 35, DesignDrag::Left },
        { "right", 60, 35, DesignDrag::Right },
        { "rotation", 40, 10, DesignDrag::Rotation },
        { "inside: a move", 30, 30, DesignDrag::Move },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reselected each time, because a missed handle moves the selection to the root.
        scene->SetSelected(a);
        Press(c.x, c.y);
        EXPECT_EQ(Design().GetDrag(), c.drag);
        const bool onHandle = c.drag != DesignDrag::Move;
        // A press that misses every handle keeps A selected only when it falls inside A (x >= 20);
        // otherwise the root takes the selection.
        EXPECT_EQ(scene->GetSelected(), onHandle || c.x >= 20 ? a : static_cast<TwzObject*>(root));
        Release(c.x, c.y);
    }
}

TEST_F(SceneDesignTest, HandleDragsResizeTheirSidesAndTheTurnHandleTurns)
{
    scene->SetDesignSnapToLines(false);
    struct Case {
        const char* name;
        float x, y; // the handle
        // Left and Top hold the expected position, and Right and Bottom hold the expected width
        // and height.
        TwzRect expected; // position and size after a drag by (+10, +5)
    };
    // For example left-top: the left edge goes from 20 to 30 and the top from 20 to 25, so the
    // width is 40 - 10 = 30 and the height 30 - 5 = 25. Right-bottom keeps the place and grows to
    // 50 x 35.
    const Case cases[] = {
        { "left-top", 20, 20, { 30, 25, 30, 25 } },
        { "right-top", 60, 20, { 20, 25, 50, 25 } },
        { "left-bottom", 20, 50, { 30, 20, 30, 35 } },
        { "right-bottom", 60, 50, { 20, 20, 50, 35 } },
        { "top", 40, 20, { 20, 25, 40, 25 } },
        { "bottom", 40, 50, { 20, 20, 40, 35 } },
        { "left", 20, 35, { 30, 20, 30, 30 } },
        { "right", 60, 35, { 20, 20, 50, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A is restored before every case, so each drag starts from 40 x 30 at (20, 20).
        a->SetBounds(20, 20, 40, 30);
        scene->SetSelected(a);
        Press(c.x, c.y);
        Drag(c.x + 10, c.y + 5);
        Release(c.x + 10, c.y + 5);
        EXPECT_EQ(PositionOf(a), (TwzPoint { c.expected.Left, c.expected.Top }));
        EXPECT_FLOAT_EQ(a->GetWidth(), c.expected.Right);
        EXPECT_FLOAT_EQ(a->GetHeight(), c.expected.Bottom);
    }

    // A quarter turn of the pointer about the centre turns the object a quarter, clockwise on
    // the screen as the pointer went.
    a->SetBounds(20, 20, 40, 30);
    scene->SetSelected(a);
    Press(40, 10);
    Drag(40, 10); // the pointer on the handle, straight above the centre (40, 35)
    Drag(65, 35);
    Release(65, 35);
    EXPECT_NEAR(a->GetRotateAngle(), 90, 0.01);
    EXPECT_EQ(PositionOf(a), (TwzPoint { 20, 20 })) << "turning keeps the place";
}

TEST_F(SceneDesignTest, TheGridTruncatesMovesToWholeSteps)
{
    scene->SetDesignSnapToLines(false);
    // With line snapping off, only the grid acts on the drag.
    scene->SetDesignSnapToGrid(true);
    // Fractional coordinates show that the whole position is truncated, not just the step: x
    // becomes 20.7 + 1 = 21.7 and truncates to 21, while y 20.2 truncates to 20.
    a->GetPosition()->SetPoint({ 20.7f, 20.2f });
    scene->SetSelected(a);
    Press(30, 30);
    Drag(31, 30);
    EXPECT_EQ(PositionOf(a), (TwzPoint { 21, 20 })) << "20.7 + 1 truncates to 21";
    Release(31, 30);

    // A negative coordinate truncates towards zero: -0.5 becomes 0.
    a->GetPosition()->SetPoint({ -1.5f, 20 });
    Press(5, 30);
    Drag(6, 30);
    EXPECT_EQ(PositionOf(a), (TwzPoint { 0, 20 }));
    Release(6, 30);
}

// ---- line snapping ------------------------------------------------------------------------

TEST_F(SceneDesignTest, AMovedObjectSnapsToASiblingsEdgeAndStaysStuckWithinTheTolerance)
{
    // B's left edge sits at 21, one pixel from A's 20, and its centre x is 41 against A's 40. A
    // one-pixel drag down is enough to snap A across.
    b->SetBounds(21, 100, 40, 40);
    scene->SetSelected(a);
    Press(30, 30);
    Drag(30, 31);
    EXPECT_FLOAT_EQ(PositionOf(a).X, 21) << "left edges (and centres) 1 apart line up";
    EXPECT_FLOAT_EQ(PositionOf(a).Y, 21);
    ASSERT_EQ(Design().SnapObjects().size(), 1u);
    EXPECT_EQ(Design().SnapObjects()[0], b);

    // A dashed line joins the two left-top corners, down the shared left edge.
    Paint();
    // Samples x along rows 55 to 95, between A's bottom and B's top, so neither box's own pixels
    // are counted.
    const auto lineDots = [&](int x) {
        int dots = 0;
        for (int y = 55; y < 96; ++y)
            dots += (Pixel(x, y) & 0xFFFFFF) == 0x1072C5u;
        return dots;
    };
    EXPECT_GT(lineDots(21), 20) << "on the alignment line";
    EXPECT_EQ(lineDots(30), 0) << "beside it";

    Drag(31, 31);
    EXPECT_FLOAT_EQ(PositionOf(a).X, 21) << "one more pixel keeps it stuck";
    // The pointer is now 5 from the press, so A's left edge would be at 25, 4 from B's. A gap of 1
    // snapped, but a gap of 4 on a move does not.
    Drag(35, 31);
    EXPECT_FLOAT_EQ(PositionOf(a).X, 25) << "beyond the tolerance it comes free";
    Release(35, 31);
    EXPECT_TRUE(Design().SnapObjects().empty());
    // The repaint queued by the release runs here and clears the line.
    app.ProcessMessages();
    EXPECT_EQ(lineDots(21), 0) << "the line goes with the drag";
}

TEST_F(SceneDesignTest, ResizingSnapsAnEdgeWithinFourPixelsOfASiblingsEdge)
{
    // B's left edge lines up with A's, so B takes part in A's drags.
    b->SetBounds(20, 100, 53, 40);
    scene->SetSelected(a);
    Press(60, 50);
    Drag(70, 60);
    Release(70, 60);
    EXPECT_FLOAT_EQ(a->GetWidth(), 53) << "the right edge at 70 lands on B's at 73";

    scene->SetDesignSnapToLines(false);
    a->SetBounds(20, 20, 40, 30);
    Press(60, 50);
    Drag(70, 60);
    Release(70, 60);
    // 40 + 10, with no edge pulling.
    EXPECT_FLOAT_EQ(a->GetWidth(), 50) << "without line snapping it follows the pointer";
}

// ---- Alt-drag reparenting -----------------------------------------------------------------

TEST_F(SceneDesignTest, AnAltDragPutsTheSelectionIntoTheObjectUnderThePointerWithoutAJump)
{
    // The pointer ends inside B, which becomes the drop target shown as a hint.
    scene->SetDesignSnapToLines(false);
    scene->SetSelected(a);
    Press(30, 30);
    Drag(160, 110);
    EXPECT_EQ(scene->GetDesignDropTarget(), b) << "without Alt only the hint shows";
    EXPECT_EQ(a->GetParent(), root);
    Paint();
    EXPECT_EQ(Pixel(151, 82) & 0xFFFFFF, 0x5B91DEu) << "the label stands on B's top-left corner";

    // The absolute place is taken just before the Alt step, so the check isolates the jump that
    // reparenting could cause.
    const TwzPoint before = a->LocalToAbsolute({ 0, 0 });
    Drag(161, 111, { ShiftFlag::Alt });
    EXPECT_EQ(a->GetParent(), b);
    const TwzPoint after = a->LocalToAbsolute({ 0, 0 });
    // A's coordinates are converted into B's frame when A moves into B, so only the one-pixel
    // pointer step shows on screen.
    EXPECT_NEAR(after.X, before.X + 1, 0.001) << "only the pointer's step moved it";
    EXPECT_NEAR(after.Y, before.Y + 1, 0.001);
    Release(161, 111);
    EXPECT_EQ(scene->GetDesignDropTarget(), nullptr);
}

// ---- Delete, order, hide ------------------------------------------------------------------

TEST_F(SceneDesignTest, DeleteFreesTheSelectionEvenTheRootButTheMenuKeepsTheRoot)
{
    // The watch turns false once A is freed.
    rtl::Watch<TwzRectangle> watchedA(a);
    scene->SetSelected(a);
    // The key is set again before its second use below, since KeyUp is handed the variable.
    uint16_t key = platform::ui::vk::kDelete;
    scene->KeyUp(key, {});
    EXPECT_FALSE(watchedA);
    EXPECT_EQ(scene->GetSelected(), nullptr);

    // The menu's "Delete object" passes the selection to the parent first...
    rtl::Watch<TwzRectangle> watchedB(b);
    // Inner spans (155, 105) to (165, 115) on the scene, so the right press at (160, 110) hits it,
    // and freeing it leaves its parent B selected.
    rtl::Watch<TwzRectangle> watchedInner(Box("Inner", 5, 5, 10, 10, b));
    ChooseInMenu({ "Delete object" }, 160, 110);
    EXPECT_FALSE(watchedInner);
    EXPECT_EQ(scene->GetSelected(), b);
    ChooseInMenu({ "Delete object" }, 170, 120);
    EXPECT_FALSE(watchedB);
    EXPECT_EQ(scene->GetSelected(), root);
    // ...and leaves the root alone.
    ChooseInMenu({ "Delete object" }, 290, 190);
    EXPECT_EQ(scene->GetRoot(), root);

    scene->SetSelected(root);
    key = platform::ui::vk::kDelete;
    scene->KeyUp(key, {});
    EXPECT_EQ(scene->GetRoot(), nullptr) << "the key frees even the root";
    // Cleared so no later code uses the freed root.
    root = nullptr;
}

TEST_F(SceneDesignTest, HideAndOrderCommandsActOnTheSelection)
{
    // The designer is installed first so the hide command's selection change is logged.
    SceneDesigner = &designer;
    scene->SetSelected(a);
    // The right press at (30, 30) selects A before the command runs.
    ChooseInMenu({ "Hide in Design-time" }, 30, 30);
    EXPECT_TRUE(a->GetDesignHide());
    EXPECT_EQ(scene->GetSelected(), root) << "a hidden selection passes to its parent";
    EXPECT_EQ(designer.Take().back(), "select Root");
    EXPECT_EQ(scene->ObjectAtScenePoint({ 30, 30 }), root) << "hidden objects are not hit";

    // The press at (290, 190) selects the root, which the command then refuses to hide.
    ChooseInMenu({ "Hide in Design-time" }, 290, 190);
    EXPECT_FALSE(root->GetDesignHide()) << "the root is never hidden";

    // Both presses land on B, so the order commands act on B within the root's child list.
    ChooseInMenu({ "Order", "Send to back" }, 170, 120);
    EXPECT_EQ(root->Children()[0], b);
    ChooseInMenu({ "Order", "Bring to front" }, 170, 120);
    EXPECT_EQ(root->Children().back(), b);
}

// ---- the menu and the grid ----------------------------------------------------------------

TEST_F(SceneDesignTest, TheMenuListsItsCommandsAndTheGridItemsKeepTheModesExclusive)
{
    // SetUp cleared the chooser, so this menu opens, chooses nothing, and stays readable
    // afterwards through GetDesignMenu.
    platform::ui::PopupMenu* shown = nullptr;
    scene->SetSelected(a);
    Press(30, 30, {}, MouseButton::Right);
    Release(30, 30, MouseButton::Right);
    shown = Design().GetDesignMenu();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Captions(shown->Items()),
        (Lines { "Add object", "Delete object", "Load From File...", "Hide in Design-time", "Order", "Edit",
            "Grid" }));
    EXPECT_EQ(scene->GetSelected(), a) << "the press goes on after the menu";
    // Categories once each; classes sorted without their prefix.
    const MenuItem* shapes = shown->Items().FindPath({ "Add object", "Shapes" });
    ASSERT_NE(shapes, nullptr);
    Lines shapeNames = Captions(*shapes);
    EXPECT_TRUE(std::is_sorted(shapeNames.begin(), shapeNames.end()));
    EXPECT_NE(std::find(shapeNames.begin(), shapeNames.end(), "Rectangle"), shapeNames.end());
    // Sorting and then looking for equal neighbours proves that no category caption appears twice.
    Lines categories = Captions(*shown->Items().FindPath({ "Add object" }));
    std::sort(categories.begin(), categories.end());
    EXPECT_EQ(std::adjacent_find(categories.begin(), categories.end()), categories.end());
    // Line snapping starts on, so its item starts checked.
    EXPECT_EQ(Captions(*shown->Items().FindPath({ "Grid" })),
        (Lines { "Show snap grid", "Snap to grid", "Snap to lines*", "Snap disabled" }));

    struct Step {
        const char* item;
        bool grid;
        bool lines;
        Lines checks;
    };
    // Grid, lines and disabled behave as one exclusive choice, while showing the grid toggles on
    // its own: after "Show snap grid", lines stay on.
    const Step steps[] = {
        { "Snap to grid", true, false,
            { "Show snap grid", "Snap to grid*", "Snap to lines", "Snap disabled" } },
        { "Snap disabled", false, false,
            { "Show snap grid", "Snap to grid", "Snap to lines", "Snap disabled*" } },
        { "Snap to lines", false, true,
            { "Show snap grid", "Snap to grid", "Snap to lines*", "Snap disabled" } },
        { "Show snap grid", false, true,
            { "Show snap grid*", "Snap to grid", "Snap to lines*", "Snap disabled" } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.item);
        ChooseInMenu({ "Grid", step.item }, 290, 190);
        EXPECT_EQ(scene->GetDesignSnapToGrid(), step.grid);
        EXPECT_EQ(scene->GetDesignSnapToLines(), step.lines);
        // The menu is reopened at the root after each step, because checks are read from a freshly
        // built menu.
        Press(290, 190, {}, MouseButton::Right);
        Release(290, 190, MouseButton::Right);
        EXPECT_EQ(Captions(*Design().GetDesignMenu()->Items().FindPath({ "Grid" })), step.checks);
    }
}

// ---- inserting ----------------------------------------------------------------------------

TEST_F(SceneDesignTest, InsertingByClassNameAddsANamedSelectedObjectToTheSelection)
{
    SceneDesigner = &designer;
    // B is the selection, so it becomes the new object's parent.
    scene->SetSelected(b);
    // Drains the selection line logged above.
    designer.Take();
    scene->InsertObjectByClassName("TwzButton");
    auto* button = dynamic_cast<TwzButton*>(scene->GetSelected());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetParent(), b);
    EXPECT_EQ(button->GetOwner(), owner.get());
    EXPECT_EQ(button->GetText(), u"Button");
    EXPECT_EQ(button->GetName(), "TwzButton1");
    EXPECT_EQ(designer.Take(), (Lines { "name TwzButton", "select TwzButton1", "modified" }));

    struct Refused {
        const char* name;
        std::string className;
    };
    const Refused refused[] = {
        { "unknown", "TwzNoSuchThing" },
        { "not a 2D object", "TwzBrush" },
        { "empty", "" },
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        // The count is taken against the owner, since any object made would be owned there even if
        // never parented.
        const int count = owner->GetComponentCount();
        scene->InsertObjectByClassName(r.className);
        EXPECT_EQ(owner->GetComponentCount(), count);
        EXPECT_EQ(scene->GetSelected(), button);
    }

    // Without a selection only an empty scene takes a new root.
    scene->SetSelected(nullptr);
    const int count = owner->GetComponentCount();
    scene->InsertObjectByClassName("TwzRectangle");
    EXPECT_EQ(owner->GetComponentCount(), count);
}

TEST_F(SceneDesignTest, AddObjectFromTheMenuPlacesTheObjectAtThePressButItemsStayInTheirList)
{
    // The press at (170, 120) lands in B, whose place is (150, 100), so the new ellipse sits at
    // (20, 20) in B's coordinates.
    ChooseInMenu({ "Add object", "Shapes", "Ellipse" }, 170, 120);
    TwzObject* made = scene->GetSelected();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), "TwzEllipse");
    EXPECT_EQ(made->GetParent(), b);
    EXPECT_EQ(PositionOf(made->AsVisual()), (TwzPoint { 20, 20 })) << "the press point in B's coordinates";
    // The menu point is put back to (-1, -1) once the command has run.
    EXPECT_EQ(Design().GetMenuPos(), (TwzPoint { -1, -1 }));

    auto* list = new TwzListBox(owner.get());
    list->SetBounds(20, 100, 100, 80);
    list->SetParent(root);
    scene->SetSelected(list);
    // PopupDesignMenu opens the menu with no press, so the pointer is first moved to (60, 150),
    // which is (40, 50) in the list's coordinates.
    scene->MouseMove({}, 60, 150);
    FakePopupMenu::SetChooser(
        [](MenuItem& items, platform::ui::Point) { return items.FindPath({ "Add ListBoxItem" }); });
    scene->PopupDesignMenu();
    app.ProcessMessages();
    auto* item = dynamic_cast<TwzListBoxItem*>(scene->GetSelected());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(item->GetText(), u"ListBoxItem");
    // The list arranges its items, so the menu point does not decide where the item goes.
    EXPECT_NE(PositionOf(item), (TwzPoint { 40, 50 })) << "an item is not moved to the menu point";
}

// ---- copy, paste, load --------------------------------------------------------------------

TEST_F(SceneDesignTest, CopyAndPasteGoThroughTheDesignBufferAsObjectText)
{
    SceneDesigner = &designer;
    // A non-default angle shows that properties, not just the class, travel through the text.
    a->SetRotateAngle(30);
    // The right press on A selects it, so A is what gets copied.
    ChooseInMenu({ "Edit", "Copy to clipboard" }, 30, 30);
    EXPECT_EQ(DesignClipboard.rfind("object", 0), 0u) << DesignClipboard;
    EXPECT_NE(DesignClipboard.find("TwzRectangle"), DesignClipboard.npos) << DesignClipboard;

    scene->SetSelected(b);
    designer.Take();
    const int children = b->GetChildCount();
    ChooseInMenu({ "Edit", "Paste from clipboard" }, 170, 120);
    ASSERT_EQ(b->GetChildCount(), children + 1);
    auto* pasted = dynamic_cast<TwzRectangle*>(b->Children().back());
    ASSERT_NE(pasted, nullptr);
    EXPECT_FLOAT_EQ(pasted->GetRotateAngle(), 30);
    EXPECT_FLOAT_EQ(pasted->GetWidth(), 40);
    // The paste asks the designer for a name, and its counter was still unused in this test.
    EXPECT_EQ(pasted->GetName(), "TwzRectangle1");
    EXPECT_EQ(scene->GetSelected(), b) << "the pasted object is not selected";

    // Nothing to paste, or text that is no object: nothing happens.
    for (const char* text : { "", "object X: TwzNoSuchClass end", "garbage" }) {
        SCOPED_TRACE(text);
        DesignClipboard = text;
        const int count = owner->GetComponentCount();
        ChooseInMenu({ "Edit", "Paste from clipboard" }, 170, 120);
        EXPECT_EQ(owner->GetComponentCount(), count);
    }
}

// Writes the text to a temporary file with the extension the open dialog's filter accepts, and
// removes the file when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const std::string& text)
        : m_path(std::filesystem::temp_directory_path()
            / ("scenedesign-" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".plimora"))
    {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    [[nodiscard]] std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

TEST_F(SceneDesignTest, LoadFromFileInsertsTheObjectAndADamagedFileChangesNothing)
{
    DesignClipboard.clear();
    scene->SetSelected(b);
    // B is copied because its width of 50 tells the loaded object apart from A's own 40.
    ChooseInMenu({ "Edit", "Copy to clipboard" }, 170, 120);
    const std::string good = DesignClipboard;
    scene->SetSelected(a);

    TempFile file(good);
    // The fake open dialog answers with the file's path instead of asking.
    FakeDialogs::SetOpenFileAnswer([&](const platform::ui::OpenFileOptions&) { return file.Path(); });
    ChooseInMenu({ "Load From File..." }, 30, 30);
    ASSERT_TRUE(FakeDialogs::LastOpenFile().has_value());
    EXPECT_EQ(FakeDialogs::LastOpenFile()->filter, "Plimora Files|*.plimora;*.wz");
    ASSERT_EQ(a->GetChildCount(), 1);
    EXPECT_FLOAT_EQ(a->Children()[0]->AsVisual()->GetWidth(), 50);
    EXPECT_TRUE(FakeDialogs::Messages().empty());

    struct Damaged {
        const char* name;
        std::string text;
        const char* says;
    };
    const Damaged damaged[] = {
        { "cut short", good.substr(0, good.size() / 2), "Cannot load" },
        { "not object text", "\x89PNG\r\n\x1a\n", "Cannot load" },
        { "no 2D class", "object X: TwzBrush\nend\n", "no 2D object" },
        { "unknown class", "object X: TwzNoSuchClass\nend\n", "no 2D object" },
    };
    for (const Damaged& d : damaged) {
        SCOPED_TRACE(d.name);
        FakeDialogs::Reset();
        TempFile bad(d.text);
        // Captured by reference, this answer uses the current iteration's file.
        FakeDialogs::SetOpenFileAnswer([&](const platform::ui::OpenFileOptions&) { return bad.Path(); });
        const int count = owner->GetComponentCount();
        ChooseInMenu({ "Load From File..." }, 30, 30);
        EXPECT_EQ(owner->GetComponentCount(), count);
        // Still only the child loaded from the good file.
        EXPECT_EQ(a->GetChildCount(), 1);
        ASSERT_EQ(FakeDialogs::Messages().size(), 1u);
        EXPECT_NE(FakeDialogs::Messages()[0].find(d.says), std::string::npos) << FakeDialogs::Messages()[0];
        EXPECT_NE(FakeDialogs::Messages()[0].find(bad.Path()), std::string::npos)
            << "the message names the file";
    }

    FakeDialogs::Reset();
    // A path that does not exist, so the file cannot even be opened.
    FakeDialogs::SetOpenFileAnswer(
        [](const platform::ui::OpenFileOptions&) { return std::string("/no/such/file.plimora"); });
    ChooseInMenu({ "Load From File..." }, 30, 30);
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(FakeDialogs::Messages().size(), 1u) << "a file that cannot be opened is reported";
}

// ---- styles and tab order -----------------------------------------------------------------

TEST_F(SceneDesignTest, TheStyleCommandsCopyTheControlsStyleIntoANewStyleSheet)
{
    auto* button = new TwzButton(owner.get());
    button->SetName("Ok");
    button->SetBounds(100, 20, 80, 30);
    button->SetParent(root);
    // Lets the new button settle before its style is copied.
    app.ProcessMessages();

    scene->SetSelected(button);
    // The right press at (140, 35) lands on the button and keeps it selected.
    ChooseInMenu({ "Edit Default Style..." }, 140, 35);
    TwzResources* sheet = scene->GetStyle();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetOwner(), owner.get());
    ASSERT_NE(sheet->GetRoot(), nullptr);
    EXPECT_NE(sheet->GetRoot()->FindResource("ButtonStyle"), nullptr);
    const int styles = sheet->GetRoot()->GetChildCount();
    // The same command a second time.
    ChooseInMenu({ "Edit Default Style..." }, 140, 35);
    EXPECT_EQ(sheet->GetRoot()->GetChildCount(), styles)
        << "a style already in the sheet is not copied again";

    // The designer is installed now, so the custom style's names come from its counter and its
    // edit request is logged.
    SceneDesigner = &designer;
    ChooseInMenu({ "Edit Custom Style..." }, 140, 35);
    // The control's name plus "Style" is the base asked for; the copy is given the name ending in
    // 2.
    EXPECT_EQ(button->GetResource(), "OkStyle2") << "the copy is named apart from the first name asked";
    EXPECT_NE(sheet->GetRoot()->FindResource(button->GetResource()), nullptr);
    EXPECT_EQ(designer.Take().back(), "edit " + button->GetResource());

    // Freeing the control leaves the sheet's copies alone.
    button->Free();
    EXPECT_NE(sheet->GetRoot()->FindResource("ButtonStyle"), nullptr);
}

TEST_F(SceneDesignTest, TheTabOrderEditorMovesTheChosenObjectAndListsTheOrderAgain)
{
    // The three buttons are made under B in this order, which the editor's first listing shows.
    std::vector<TwzButton*> buttons;
    for (const char* name : { "First", "Second", "Third" }) {
        auto* button = new TwzButton(owner.get());
        button->SetName(name);
        button->SetParent(b);
        buttons.push_back(button);
    }
    // Opened for the second button, whose row is therefore current.
    rtl::TOwned<design::TabOrderEditor> editor(new design::TabOrderEditor(*buttons[1]));
    TwzListBox* list = editor->GetList();
    const auto texts = [&] {
        Lines lines;
        for (int32_t i = 0; i < list->Count(); ++i)
            lines.push_back(rtl::Utf16ToUtf8(list->ItemByIndex(i)->GetText()));
        return lines;
    };
    EXPECT_EQ(texts(), (Lines { "First", "Second", "Third" }));
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(list->Selected()->GetTagObject(), buttons[1]);
    EXPECT_EQ(editor->GetUpButton()->GetTagObject(), list);

    // Each click moves the chosen button one place and lists the order again; Up at the first
    // place and Down at the last change nothing.
    editor->GetUpButton()->Click();
    EXPECT_EQ(texts(), (Lines { "Second", "First", "Third" }));
    EXPECT_EQ(list->GetItemIndex(), 0);
    EXPECT_EQ(buttons[1]->GetTabOrder(), 0);
    editor->GetUpButton()->Click();
    EXPECT_EQ(buttons[1]->GetTabOrder(), 0) << "the first place is the first";
    // From the first place, two Down clicks reach the last and the third is spent.
    editor->GetDownButton()->Click();
    editor->GetDownButton()->Click();
    editor->GetDownButton()->Click();
    EXPECT_EQ(texts(), (Lines { "First", "Third", "Second" }));
    EXPECT_EQ(list->GetItemIndex(), 2);

    // Run from the menu, the window is modal and freed when it closes.
    scene->SetSelected(buttons[0]);
    bool ran = false;
    // A one-millisecond timer fires inside the modal loop; it stops itself so it runs once and
    // cancels whichever editor is running.
    app.StartTimer(1, [&](uint32_t id) {
        app.StopTimer(id);
        ran = true;
        if (design::TabOrderEditor* running = design::TabOrderEditor::Running())
            running->GetForm()->SetModalResult(platform::ui::kModalCancel);
    });
    const TwzPoint p = buttons[0]->LocalToAbsolute({ 2, 2 });
    // The right press near the first button's corner keeps it selected for the editor.
    ChooseInMenu({ "Tab Order..." }, p.X, p.Y);
    // The menu command returned only after the modal window was closed from inside its loop.
    EXPECT_TRUE(ran);
}

// ---- overlays -----------------------------------------------------------------------------

TEST_F(SceneDesignTest, TheSelectionShowsADashedFrameAndHandlesThatTurnRedUnderThePointer)
{
    // Read before anything is selected: the spot above A, where the turn handle will appear, is
    // not already white.
    const uint32_t before = Pixel(40, 10) & 0xFFFFFF;
    ASSERT_NE(before, 0xFFFFFFu);
    scene->SetSelected(a);
    Paint();
    EXPECT_EQ(Pixel(60, 35) & 0xFFFFFF, 0xFFFFFFu) << "the middle of the right handle";
    EXPECT_EQ(Pixel(40, 10) & 0xFFFFFF, 0xFFFFFFu) << "the turn handle stands above the object";
    int frameDots = 0;
    // Samples A's left edge from y 24 to 46, between the corner handles, so only the frame's
    // dashes are counted.
    for (int y = 24; y < 47; ++y)
        frameDots += (Pixel(20, y) & 0xFFFFFF) == 0x1072C5u;
    EXPECT_GT(frameDots, 5) << "the dashed frame's left edge, half a pixel in";

    // A move with no button held only updates the hover.
    scene->MouseMove({}, 60, 35);
    EXPECT_TRUE(Design().GetHover(DesignDrag::Right));
    // The repaint that shows the hover runs here.
    app.ProcessMessages();
    EXPECT_EQ(Pixel(60, 35) & 0xFFFFFF, 0xFF0000u) << "hovered handles are red";
    scene->MouseMove({}, 100, 100);
    app.ProcessMessages();
    EXPECT_FALSE(Design().GetHover(DesignDrag::Right));
    EXPECT_EQ(Pixel(60, 35) & 0xFFFFFF, 0xFFFFFFu);

    // No handles for an object that asks for none, though it can still be moved.
    a->SetNoDesignHandles(true);
    Paint();
    EXPECT_EQ(Pixel(40, 10) & 0xFFFFFF, before);
    scene->SetDesignSnapToLines(false);
    // (40, 21) grabs the top handle when handles are shown; here it falls inside A and starts a
    // move.
    Press(40, 21);
    EXPECT_EQ(Design().GetDrag(), DesignDrag::Move);
    Drag(45, 21);
    Release(45, 21);
    // Moved by the pointer's 5 pixels to the right.
    EXPECT_EQ(PositionOf(a), (TwzPoint { 25, 20 }));
}

TEST_F(SceneDesignTest, AFormDesignersHitTestIsClaimedOverObjectsTheSelectionAndDuringDrags)
{
    // Locked, the root is not hit at design time, so its area counts as bare scene.
    root->SetLocked(true); // not hit at design time: the bare scene shows through
    struct Case {
        const char* name;
        TwzObject* selection;
        TwzPoint point;
        bool claimed;
    };
    // Edges count as claimed only on the selection, where its handles sit.
    const Case cases[] = {
        { "bare scene", nullptr, { 100, 60 }, false },
        { "over an object", nullptr, { 30, 30 }, true },
        { "on an edge, not selected", nullptr, { 150, 100 }, false },
        { "on the selection's edge", b, { 150, 100 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->SetSelected(c.selection);
        EXPECT_EQ(scene->DesignHitTest(c.point), c.claimed);
    }
    Press(30, 30);
    // During a move every point is claimed, even bare scene.
    EXPECT_TRUE(scene->DesignHitTest({ 100, 60 })) << "while a move runs";
    Release(30, 30);
    EXPECT_FALSE(scene->DesignHitTest({ 100, 60 }));
    root->Free();
    // Cleared so no later code uses the freed root.
    root = nullptr;
    EXPECT_TRUE(scene->DesignHitTest({ 100, 60 })) << "a scene without roots";
}

TEST_F(SceneDesignTest, WithoutTheDesignToolsADesignedSceneLeavesItsObjectsAlone)
{
    // The factory is saved so it can be restored; with it cleared, a new scene makes no design
    // mode at all.
    const ui2d::SceneDesignModeFactory factory = ui2d::MakeSceneDesignMode;
    ui2d::MakeSceneDesignMode = nullptr;
    // Made with the same designing owner, so only the missing factory sets this scene apart.
    auto* other = new TwzScene(owner.get());
    other->SetBounds(0, 0, 100, 100);
    auto* box = new TwzRectangle(owner.get());
    other->AddObject(box);
    other->MouseDown(MouseButton::Left, { ShiftFlag::Left }, 50, 50);
    other->MouseUp(MouseButton::Left, {}, 50, 50);
    EXPECT_EQ(other->GetDesignMode(), nullptr);
    EXPECT_EQ(other->GetSelected(), nullptr);
    EXPECT_FALSE(box->GetPressed()) << "nor does the run-time routing take over";
    other->InsertObjectByClassName("TwzRectangle");
    EXPECT_EQ(box->GetChildCount(), 0);
    // Restored before the scene is freed, so later tests get design modes again.
    ui2d::MakeSceneDesignMode = factory;
    other->Free();
}

TEST_F(SceneDesignTest, ASceneFreedWhileItsMenuCommandIsPendingRunsNothing)
{
    rtl::Watch<TwzRectangle> watchedA(a);
    // The chooser picks Delete for the menu that the right press opens.
    FakePopupMenu::SetChooser(
        [](MenuItem& items, platform::ui::Point) { return items.FindPath({ "Delete object" }); });
    // Only a press: the scene is freed while the chosen command is still queued, and
    // ProcessMessages then delivers it.
    Press(30, 30, {}, MouseButton::Right);
    rtl::FreeAndNil(scene);
    app.ProcessMessages();
    EXPECT_FALSE(watchedA) << "the scene freed its roots";
}

} // namespace
