// Popups on the headless window system: where the window opens (beside its target, at a
// rectangle, flipped at the screen's edge, at the scene's scale), how it closes (a press
// elsewhere, Esc, IsOpen, a second open, its own destruction), modal runs and their results,
// a popup freed while modal, and the message popup.

#include "ui2d/TwzPopup.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/ui/FakeApplication.h"
#include "tests/ui2d/TwzSceneWindowTestSupport.h"
#include "tests/ui2d/Ui2dTestClasses.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzResources.h"
#include "ui2d/TwzScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using platform::ui::FakeForm;
using platform::ui::FakeSceneHost;
using platform::ui::Point;
using namespace scenewindowtest;

namespace {

// Screen position given to the main form. Every expected popup position below is built from it
// plus the target's place in the scene, so moving the form moves all the expectations.
constexpr Point kFormAt { 300, 200 };

class Popups : public ::testing::Test {
public:
    // Builds a 400 by 300 scene in the main form, with a root box, a target box at (40, 30) sized
    // 100 by 20, and a closed 120 by 60 popup inside the target. The final ProcessMessages and the
    // dropped TakeEvents result clear out what this set-up produced.
    void SetUp() override
    {
        ui2dtest::RegisterTestClasses();
        platform::ui::FormOptions options;
        options.clientWidth = 400;
        options.clientHeight = 300;
        options.position = kFormAt;
        form = app.CreateForm(options);
        scene = new TwzScene(owner.get());
        scene->SetBounds(0, 0, 400, 300);
        root = new TBox(owner.get());
        root->SetName("Root");
        root->SetHitTest(false);
        scene->AddObject(root);
        scene->SetParentForm(form.get());
        form->Show();
        target = new TBox(owner.get());
        target->SetName("Target");
        root->AddObject(target);
        target->SetBounds(40, 30, 100, 20);
        popup = new TwzPopup(owner.get());
        popup->SetName("Popup");
        target->AddObject(popup);
        popup->SetBounds(0, 0, 120, 60);
        app.ProcessMessages();
        TakeEvents();
    }
    // Frees the scene before the form it is parented to. The owner goes last, because it owns the
    // objects the tests create with owner.get().
    void TearDown() override
    {
        rtl::FreeAndNil(scene);
        form.reset();
        owner.reset();
    }

    // Usable only while the popup is open. Once it closes, GetPopupForm is null, as the tests
    // check, and this would dereference it. The cast relies on the window being a FakeForm from
    // the fake application.
    FakeForm& PopupForm() const { return static_cast<FakeForm&>(popup->GetPopupForm()->GetForm()); }
    Point PopupAt() const { return PopupForm().GetPosition(); }
    FakeSceneHost& MainHost() const { return static_cast<FakeSceneHost&>(*scene->GetHost()); }
    FakeSceneHost& PopupHost() const
    {
        return static_cast<FakeSceneHost&>(*popup->GetPopupScene()->GetHost());
    }
    // Sends one key press, with no release, to the given host. Tests use it on the main host and
    // on the popup's own host.
    void PressEsc(FakeSceneHost& host)
    {
        platform::ui::RawKeyEvent key;
        key.press = true;
        key.keyval = 0xff1b; // Escape
        host.InjectKey(key);
    }

    platform::ui::FakeApplication app;
    std::unique_ptr<platform::ui::Form> form;
    // Owns the scene, root, target and popup, and every object the tests make with owner.get();
    // resetting it in TearDown frees them.
    rtl::TOwned<rtl::TComponent> owner { new rtl::TComponent(nullptr) };
    TwzScene* scene = nullptr;
    TBox* root = nullptr;
    TBox* target = nullptr;
    TwzPopup* popup = nullptr;
};

TEST_F(Popups, OpensBesideItsTargetInScreenCoordinatesAndGoesBackWhenClosed)
{
    // Each case gives a placement, a placement rectangle, two offsets, a popup size and the
    // expected offset from the target's top-left. An empty rectangle places the popup against the
    // whole target.
    struct Case {
        const char* name;
        TwzPlacement placement;
        TwzRect rect;
        float hx, vy;
        float width, height;
        Point expected; // relative to the target's top-left on the screen
    };
    // Worked numbers for the 100 by 20 target: below is 20 + 2 = 22; above is -60 - 3 = -63; right
    // is 100 + 4 = 104; left is -30 - 4 = -34 with the 30-wide popup; centred is ((100 - 50) / 2,
    // (20 - 10) / 2) = (25, 5). The rectangle case sits under the rectangle's bottom 15 plus 1, at
    // its left 10 plus 1.
    const Case cases[] = {
        { "below with offsets (0, 2)", wzPlacementBottom, {}, 0, 2, 120, 60, { 0, 22 } },
        { "above", wzPlacementTop, {}, 5, 3, 120, 60, { 5, -63 } },
        { "right", wzPlacementRight, {}, 4, 1, 120, 60, { 104, 1 } },
        { "left", wzPlacementLeft, {}, 4, 1, 30, 60, { -34, 1 } },
        { "centred on the target", wzPlacementCenter, {}, 0, 0, 50, 10, { 25, 5 } },
        { "below a rectangle in the target's coordinates", wzPlacementBottom, { 10, 5, 30, 15 }, 1, 1, 120,
            60, { 11, 16 } },
    };
    // The target's top-left on the screen, (340, 230): the form's position plus the target's scene
    // position, since root and scene sit at 0, 0.
    const Point targetOnScreen { kFormAt.x + 40, kFormAt.y + 30 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        popup->SetPlacement(c.placement);
        popup->GetPlacementRectangle()->SetRect(c.rect);
        popup->SetHorizontalOffset(c.hx);
        popup->SetVerticalOffset(c.vy);
        // The origin (7, 9) lets the check after closing see that the popup gets back the bounds
        // it had before it opened.
        popup->SetBounds(7, 9, c.width, c.height);
        popup->SetIsOpen(true);
        ASSERT_NE(popup->GetPopupForm(), nullptr);
        EXPECT_TRUE(popup->GetIsOpen());
        EXPECT_TRUE(popup->GetVisible());
        EXPECT_EQ(PopupAt(), (Point { targetOnScreen.x + c.expected.x, targetOnScreen.y + c.expected.y }));
        EXPECT_EQ(PopupForm().ClientWidth(), static_cast<int32_t>(c.width));
        EXPECT_EQ(PopupForm().Options().kind, platform::ui::FormKind::Popup);
        EXPECT_FALSE(PopupForm().Options().decorated);
        EXPECT_TRUE(PopupForm().IsVisible());
        // While open, the popup is detached from the target and is the root of its own popup
        // scene; closing reverses both.
        EXPECT_EQ(popup->GetParent(), nullptr);
        EXPECT_EQ(popup->GetScene(), static_cast<IwzScene*>(popup->GetPopupScene()));
        EXPECT_EQ(popup->GetPopupScene()->GetRoot(), popup);
        EXPECT_TRUE(PopupForm().HasPopupGrab());

        popup->SetIsOpen(false);
        EXPECT_EQ(popup->GetPopupForm(), nullptr);
        EXPECT_FALSE(popup->GetVisible());
        EXPECT_EQ(popup->GetParent(), target);
        EXPECT_EQ(popup->GetScene(), static_cast<IwzScene*>(scene));
        EXPECT_EQ(popup->GetParentedRect(), (TwzRect { 7, 9, 7 + c.width, 9 + c.height }));
        // Closing releases the application-wide grab, so each case starts with no grab.
        EXPECT_EQ(app.PopupGrab(), nullptr);
    }
}

TEST_F(Popups, AbsoluteIgnoresOffsetsAndAPopupWithoutTargetUsesScreenCoordinates)
{
    // Absolute placement takes the rectangle's top-left as screen coordinates and ignores both
    // offsets, so the window opens at (600, 500).
    popup->SetPlacement(wzPlacementAbsolute);
    popup->GetPlacementRectangle()->SetRect({ 600, 500, 0, 0 });
    popup->SetHorizontalOffset(30);
    popup->SetVerticalOffset(40);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { 600, 500 }));
    popup->SetIsOpen(false);

    // Taken out of the tree: no target, no scene; the rectangle is on the screen.
    target->RemoveObject(popup);
    // Removed from the target, the rectangle is read on the screen: right of {100, 100, 150, 120}
    // plus offsets gives (150 + 3, 100 + 4).
    popup->SetPlacement(wzPlacementRight);
    popup->GetPlacementRectangle()->SetRect({ 100, 100, 150, 120 });
    popup->SetHorizontalOffset(3);
    popup->SetVerticalOffset(4);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { 153, 104 }));
    popup->SetIsOpen(false);
    EXPECT_EQ(popup->GetParent(), nullptr);

    app.SetCursorPos({ 321, 123 });
    // Mouse placement opens the window at the cursor position the fake application reports.
    popup->SetPlacement(wzPlacementMouse);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { 321, 123 }));
}

TEST_F(Popups, APopupThatDoesNotFitFlipsToTheOtherSideOrMovesInside)
{
    // The work area ends 40 pixels below the target: a 60-high list goes above it.
    const int32_t targetTop = kFormAt.y + 30;
    // Work-area bottom 290 = target top 230 + target height 20 + 40. Below, the popup would span
    // 252 to 312, so it flips above, to 230 - 60 - 2 = 168, with the vertical offset applied the
    // other way.
    app.SetWorkArea({ 0, 0, 1000, targetTop + 20 + 40 });
    popup->SetVerticalOffset(2);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 40, targetTop - 60 - 2 }));
    popup->SetIsOpen(false);

    // Past the right edge it moves left until it fits.
    app.SetWorkArea({ 0, 0, kFormAt.x + 100, 2000 });
    popup->SetIsOpen(true);
    // Right edge at 400: opening at x 340 would end at 460, so x becomes 400 - 120 = 280, while y
    // stays below the target at 230 + 20 + 2.
    EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 100 - 120, targetTop + 20 + 2 }));
    popup->SetIsOpen(false);

    // Right of the target without room: it goes to the left side.
    app.SetWorkArea({ 0, 0, kFormAt.x + 200, 2000 });
    // With the right edge at 500, the right side would start at 340 + 100 = 440 and end at 560.
    // The popup therefore goes to the left of the target, at 340 - 120 = 220.
    popup->SetPlacement(wzPlacementRight);
    popup->SetVerticalOffset(0);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 40 - 120, targetTop }));
    popup->SetIsOpen(false);

    // Exact screen coordinates are kept, even past the edge.
    popup->SetPlacement(wzPlacementAbsolute);
    popup->GetPlacementRectangle()->SetRect({ kFormAt.x + 190, 1990, 0, 0 });
    popup->SetIsOpen(true);
    // The window stays at (490, 1990) even though its 120 by 60 size crosses both edges of the
    // work area.
    EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 190, 1990 }));
}

TEST_F(Popups, OpeningTwiceOpensOnceAndOpenPopupOnAnOpenPopupClosesIt)
{
    // A second SetIsOpen(true) reuses the same window. OpenPopup on an open popup closes it, and
    // ClosePopup on a closed one still leaves the popup in the target.
    popup->SetIsOpen(true);
    TwzPopupForm* first = popup->GetPopupForm();
    popup->SetIsOpen(true);
    EXPECT_EQ(popup->GetPopupForm(), first);
    popup->OpenPopup();
    EXPECT_EQ(popup->GetPopupForm(), nullptr);
    EXPECT_FALSE(popup->GetIsOpen());
    popup->ClosePopup(); // closing a closed popup does nothing
    EXPECT_EQ(popup->GetParent(), target);
}

TEST_F(Popups, APressElsewhereClosesItUnlessItStaysOpenAndEscClosesIt)
{
    // A press on the main window closes the popup and goes no further.
    popup->SetIsOpen(true);
    platform::ui::RawButtonEvent press;
    press.x = 60;
    press.y = 40;
    // (60, 40) lies inside the target. The check that follows expects the press to be spent on
    // closing the popup, with no down event among those recorded.
    MainHost().Inject(press);
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetPopupForm(), nullptr);
    EXPECT_TRUE(Only(TakeEvents(), { "down" }).empty());

    // A press on the desktop or another program.
    popup->SetIsOpen(true);
    app.InjectScreenClick({ 5, 5 });
    EXPECT_FALSE(popup->GetIsOpen());

    // A press inside the popup keeps it open.
    popup->SetIsOpen(true);
    // A screen point 10 pixels into the popup's own window does not count as a press elsewhere.
    app.InjectScreenClick({ PopupAt().x + 10, PopupAt().y + 10 });
    EXPECT_TRUE(popup->GetIsOpen());

    // Esc typed where the keyboard was (the main window) reaches the popup, which closes.
    PressEsc(MainHost());
    // Esc goes to the main host, which had the keyboard. The popup takes it and closes, and the
    // main form's modal result stays kModalNone.
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(form->GetModalResult(), platform::ui::kModalNone) << "the main form is not cancelled";

    // StaysOpen: no grab, and deactivation leaves it open.
    popup->SetStaysOpen(true);
    popup->SetIsOpen(true);
    // With StaysOpen set, the popup takes no grab, and deactivation leaves it open until StaysOpen
    // is cleared again.
    EXPECT_FALSE(PopupForm().HasPopupGrab());
    PopupForm().SimulateActivation(false);
    EXPECT_TRUE(popup->GetIsOpen());
    popup->SetStaysOpen(false);
    PopupForm().SimulateActivation(false);
    EXPECT_FALSE(popup->GetIsOpen());
}

TEST_F(Popups, AModalRunReturnsTheFormsResult)
{
    // Each case runs the popup modally and acts from a posted callback inside the run; expected is
    // RunPopupModal's return value.
    struct Case {
        const char* name;
        std::function<void(Popups&)> during;
        int32_t expected;
    };
    const Case cases[] = {
        { "a button's result", [](Popups& t) { t.PopupForm().SetModalResult(platform::ui::kModalOk); },
            platform::ui::kModalOk },
        { "Esc in the popup", [](Popups& t) { t.PressEsc(t.PopupHost()); }, platform::ui::kModalCancel },
        { "Esc where the keyboard was", [](Popups& t) { t.PressEsc(t.MainHost()); },
            platform::ui::kModalCancel },
        { "a second RunPopupModal cancels", [](Popups& t) { t.popup->RunPopupModal(); },
            platform::ui::kModalCancel },
        { "a press elsewhere leaves it running; then 7",
            [](Popups& t) {
                // During a modal run, a press elsewhere neither closes the popup nor takes the
                // grab away.
                t.app.InjectScreenClick({ 1, 1 });
                EXPECT_TRUE(t.popup->GetIsOpen());
                EXPECT_TRUE(t.PopupForm().HasPopupGrab()) << "a modal popup keeps the keyboard";
                t.PopupForm().SetModalResult(7);
            },
            7 },
        { "closing the popup ends the run without a result", [](Popups& t) { t.popup->SetIsOpen(false); },
            platform::ui::kModalNone },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each run, because a modal run leaves StaysOpen set, as checked afterwards.
        popup->SetStaysOpen(false);
        bool ran = false;
        // Post queues the callback into the loop that RunPopupModal drives, so the checks and the
        // case's action run while the popup is open and modal. ran proves the callback executed
        // before the run returned.
        app.Post([&] {
            ran = true;
            EXPECT_TRUE(popup->GetModal());
            EXPECT_TRUE(popup->GetIsOpen());
            EXPECT_FALSE(form->IsEnabled()) << "the window under a modal popup takes no input";
            EXPECT_TRUE(PopupForm().IsEnabled());
            c.during(*this);
        });
        EXPECT_EQ(popup->RunPopupModal(), c.expected);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(popup->GetModal());
        EXPECT_FALSE(popup->GetIsOpen());
        EXPECT_EQ(popup->GetPopupForm(), nullptr);
        EXPECT_EQ(popup->GetParent(), target);
        EXPECT_TRUE(popup->GetStaysOpen()) << "a modal run leaves StaysOpen set";
        EXPECT_TRUE(form->IsEnabled());
    }

    // The application ending ends the run with 2.
    app.Post([&] { app.Terminate(); });
    // Terminate posted from inside the loop ends the run, and the popup still drops its window.
    EXPECT_EQ(popup->RunPopupModal(), platform::ui::kModalCancel);
    EXPECT_EQ(popup->GetPopupForm(), nullptr);
}

TEST_F(Popups, APopupFreedWhileModalEndsTheRunAndItsWindowGoes)
{
    // A Watch reads false once its object is freed; the checks after the run use this to see that
    // both the popup and its window are gone.
    rtl::Watch<TwzPopupForm> window;
    app.Post([&] {
        window = popup->GetPopupForm();
        // Frees the popup while its own RunPopupModal is still running. The run must end, and the
        // popup must leave the target's children.
        popup->Free();
    });
    rtl::Watch<TwzPopup> alive(popup);
    EXPECT_EQ(popup->RunPopupModal(), platform::ui::kModalCancel);
    EXPECT_FALSE(alive);
    EXPECT_FALSE(window);
    EXPECT_EQ(app.PopupGrab(), nullptr);
    EXPECT_EQ(target->GetChildCount(), 0);

    // Freed while open and not modal.
    auto* second = new TwzPopup(owner.get());
    target->AddObject(second);
    second->SetBounds(0, 0, 50, 50);
    // The second popup is freed while open but not modal; its window goes with it.
    second->SetIsOpen(true);
    window = second->GetPopupForm();
    second->Free();
    EXPECT_FALSE(window);
    EXPECT_EQ(target->GetChildCount(), 0);
}

TEST_F(Popups, AHostFreedWhileOpenIsForgottenAndTheTargetLinkClears)
{
    auto* other = new TBox(owner.get());
    root->AddObject(other);
    other->SetBounds(200, 100, 50, 50);
    // Target at (200, 100), 50 by 50. The default placement puts the popup below it, at (300 +
    // 200, 200 + 100 + 50).
    popup->SetPlacementTarget(other);
    popup->SetIsOpen(true);
    EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 200, kFormAt.y + 150 }));
    popup->SetIsOpen(false);
    // Freeing the placement target clears the popup's link to it.
    other->Free();
    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);

    // The parent and its scene go while the popup is open: it closes into nothing.
    popup->SetIsOpen(true);
    // The scene holding the target goes while the popup is open, so closing has nowhere to return
    // to and the popup ends with neither parent nor scene.
    rtl::FreeAndNil(scene);
    popup->SetIsOpen(false);
    EXPECT_EQ(popup->GetParent(), nullptr);
    EXPECT_EQ(popup->GetScene(), nullptr);
}

TEST_F(Popups, InAScaledSceneTheWindowHasTheScaledSizeEveryTimeItOpens)
{
    // Scale 2 on the root doubles the window to 240 by 120 and places it at the scaled target (80,
    // 60) plus its scaled height of 40. The second round checks that the scale is applied on each
    // open and set back to 1 on each close.
    root->GetScale()->SetPoint({ 2, 2 });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        popup->SetIsOpen(true);
        EXPECT_EQ(PopupForm().ClientWidth(), 240);
        EXPECT_EQ(PopupForm().ClientHeight(), 120);
        EXPECT_EQ(popup->GetScale()->GetPoint(), (TwzPoint { 2, 2 }));
        EXPECT_EQ(PopupAt(), (Point { kFormAt.x + 80, kFormAt.y + 60 + 40 }));
        popup->SetIsOpen(false);
        EXPECT_EQ(popup->GetScale()->GetPoint(), (TwzPoint { 1, 1 }));
    }
}

TEST_F(Popups, DragWithParentFollowsTheTargetEveryTenMilliseconds)
{
    popup->SetStaysOpen(true);
    popup->SetDragWithParent(true);
    popup->SetIsOpen(true);
    const Point before = PopupAt();
    target->GetPosition()->SetPoint({ 60, 50 });
    // AdvanceTime(10) gives the follow timer one period. Moving the target by (20, 20), and then
    // the form by 5 on x, moves the window by the same amounts.
    app.AdvanceTime(10);
    EXPECT_EQ(PopupAt(), (Point { before.x + 20, before.y + 20 }));
    form->SetPosition({ kFormAt.x + 5, kFormAt.y });
    app.AdvanceTime(10);
    EXPECT_EQ(PopupAt(), (Point { before.x + 25, before.y + 20 }));
}

TEST_F(Popups, AMessagePopupIsCentredAtTheTopAndDisablesTheSceneWhileModal)
{
    // The posted callback runs inside the modal run. It records whether the root was disabled and
    // where the window stood, then ends the run with Esc on the main host.
    auto* message = new TwzMessagePopup(owner.get());
    root->AddObject(message);
    message->SetBounds(0, 0, 200, 50);
    EXPECT_TRUE(message->GetStaysOpen());
    EXPECT_TRUE(message->GetDragWithParent());
    message->SetVerticalOffset(8);
    bool rootDisabled = false;
    Point at;
    app.Post([&] {
        rootDisabled = !root->GetEnabled();
        at = message->GetPopupForm()->GetForm().GetPosition();
        PressEsc(MainHost());
    });
    EXPECT_EQ(message->RunPopupModal(), platform::ui::kModalCancel);
    EXPECT_TRUE(rootDisabled);
    EXPECT_TRUE(root->GetEnabled()) << "enabled again afterwards";
    // Centred across the 400-wide scene: 300 + (400 - 200) / 2 = 400 on x, and the form's top plus
    // the vertical offset 8 on y.
    EXPECT_EQ(at, (Point { kFormAt.x + (400 - 200) / 2, kFormAt.y + 8 }));

    // A root that was disabled before stays disabled.
    root->SetEnabled(false);
    // The run restores the root's earlier enabled state rather than always enabling it.
    app.Post([&] { message->GetPopupForm()->GetForm().SetModalResult(platform::ui::kModalOk); });
    EXPECT_EQ(message->RunPopupModal(), platform::ui::kModalOk);
    EXPECT_FALSE(root->GetEnabled());
}

TEST_F(Popups, TheWindowSystemClosingTheWindowClosesThePopupAndTheWindowFreesItself)
{
    popup->SetIsOpen(true);
    rtl::Watch<TwzPopupForm> window(popup->GetPopupForm());
    // A close request from the window system closes the popup and returns it to the target at
    // once. The window itself is freed only after the next ProcessMessages.
    PopupForm().SimulateCloseRequest();
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetPopupForm(), nullptr);
    EXPECT_EQ(popup->GetParent(), target);
    app.ProcessMessages();
    EXPECT_FALSE(window) << "freed on the next turn, after its own handler";
    popup->SetIsOpen(true); // opens again in a new window
    EXPECT_NE(popup->GetPopupForm(), nullptr);
}

TEST_F(Popups, OnAScreenThatBlendsThePopupShowsAsAPerPixelAlphaWindowWhereItWasPlaced)
{
    // On a composited screen, the window shows through layered updates. The content covers the
    // left 60 of the 120 pixels, so (30, 30) shows its colour and (90, 30) has alpha 0, and
    // drawing must not move the window.
    app.SetComposited(true);
    auto* content = new TBox(owner.get());
    popup->AddObject(content);
    content->SetBounds(0, 0, 60, 60); // the right half of the popup stays transparent
    content->color = 0xFFFF0000;
    popup->SetIsOpen(true);
    const Point placed = PopupAt();
    app.ProcessMessages();
    EXPECT_GT(PopupForm().LayeredUpdates(), 0);
    EXPECT_EQ(PopupForm().ShownPixel(30, 30), 0xFFFF0000u);
    EXPECT_EQ(PopupForm().ShownPixel(90, 30) >> 24, 0u);
    EXPECT_EQ(PopupAt(), placed);
}

TEST_F(Popups, TheOpenPopupTakesItsStyleFromItsOwnSheetOrElseFromTheSceneItCameFrom)
{
    // Builds a resource sheet whose one child is the 'popupstyle' style, with a Hint naming the
    // sheet, so the applied style's hint tells which sheet was used.
    const auto sheetWith = [&](const char* hint) {
        auto* sheet = new TwzResources(owner.get());
        sheet->GetResource()->SetTextStr(rtl::Utf8ToUtf16(std::string("object TwzVisualObject\n"
                                                                      "  object TwzVisualObject\n"
                                                                      "    ResourceName = 'popupstyle'\n"
                                                                      "    Hint = '")
            + hint + "'\n  end\nend\n"));
        return sheet;
    };
    TwzResources* sceneSheet = sheetWith("scene");
    TwzResources* ownSheet = sheetWith("own");
    // The popup has no Style of its own yet, so on opening it takes the scene's sheet, and the
    // popup scene carries that sheet too.
    scene->SetStyle(sceneSheet);
    popup->SetIsOpen(true);
    ASSERT_NE(popup->GetAppliedStyle(), nullptr);
    EXPECT_EQ(popup->GetAppliedStyle()->GetHint(), u"scene");
    EXPECT_EQ(popup->GetPopupScene()->GetStyle(), sceneSheet);
    popup->SetIsOpen(false);

    popup->SetStyle(ownSheet);
    popup->SetIsOpen(true);
    ASSERT_NE(popup->GetAppliedStyle(), nullptr);
    EXPECT_EQ(popup->GetAppliedStyle()->GetHint(), u"own");
    popup->SetIsOpen(false);
    // Freeing the sheet clears the popup's Style link.
    ownSheet->Free();
    EXPECT_EQ(popup->GetStyle(), nullptr);
}

TEST_F(Popups, ThePlacementIsStoredAndIsOpenAlwaysWritten)
{
    popup->SetPlacement(wzPlacementRight);
    popup->GetPlacementRectangle()->SetRect({ 1, 2, 30, 40 });
    popup->SetHorizontalOffset(3.5f);
    popup->SetVerticalOffset(-2);
    popup->SetStaysOpen(true);
    rtl::TMemoryStream text;
    // In the text form, IsOpen is written even when False, the offsets and StaysOpen appear, and
    // Visible is left out.
    popup->SaveObjectAsText(text);
    const std::string written(text.Bytes().begin(), text.Bytes().end());
    for (const char* line : { "IsOpen = False", "Placement = wzPlacementRight",
             "HorizontalOffset = ", "VerticalOffset = ", "StaysOpen = True" })
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(written.find("Visible"), std::string::npos) << "invisible is the default:\n" << written;

    rtl::TMemoryStream binary;
    // Binary round trip into a fresh popup; the stream is rewound to 0 before loading, and the
    // copy comes back closed and invisible.
    popup->SaveObjectToStream(binary);
    binary.SetPosition(0);
    auto* copy = new TwzPopup(owner.get());
    copy->LoadObjectFromStream(binary);
    EXPECT_EQ(copy->GetPlacement(), wzPlacementRight);
    EXPECT_EQ(copy->GetPlacementRectangle()->GetRect(), (TwzRect { 1, 2, 30, 40 }));
    EXPECT_EQ(copy->GetHorizontalOffset(), 3.5f);
    EXPECT_EQ(copy->GetVerticalOffset(), -2.0f);
    EXPECT_TRUE(copy->GetStaysOpen());
    EXPECT_FALSE(copy->GetIsOpen());
    EXPECT_FALSE(copy->GetVisible());

    auto* message = new TwzMessagePopup(owner.get());
    rtl::TMemoryStream plain;
    // A message popup starts with StaysOpen and DragWithParent true, and neither is written in its
    // text.
    message->SaveObjectAsText(plain);
    const std::string messageText(plain.Bytes().begin(), plain.Bytes().end());
    EXPECT_EQ(messageText.find("StaysOpen"), std::string::npos) << messageText;
    EXPECT_EQ(messageText.find("DragWithParent"), std::string::npos) << messageText;
}

TEST_F(Popups, PopupsAreInThePopupCategoryAndInvisibleWhileClosed)
{
    int found = 0;
    // Counts the Popup-category entries that name either popup class; the test expects two.
    for (const ui2d::CategoryEntry& entry : Object2DCategoryList()) {
        if (entry.category == "Popup"
            && (entry.classInfo == &TwzPopup::StaticClass()
                || entry.classInfo == &TwzMessagePopup::StaticClass()))
            ++found;
    }
    EXPECT_EQ(found, 2);
    EXPECT_FALSE(popup->GetVisible()) << "a closed popup is invisible";
}

} // namespace
