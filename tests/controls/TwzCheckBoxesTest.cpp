// Check boxes, radio buttons and the small frame controls: the order of OnClick and the
// toggle, press tracking, keys, radio group exclusivity and OnChange order, bound values,
// the close button, and the checked look through the built-in style.

#include "ControlsTest.h"

#include "controls/TwzCheckBoxes.h"
#include "controls/TwzPanels.h"
#include "graphics/TwzPathData.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzPathShape.h"

#include "tests/support/FreeingHandlers.h"

using namespace controlstest;

namespace {

// The left-button shift state goes with each injected move, so the scene treats these moves as
// drags.
constexpr TShiftState kLeft { platform::ui::ShiftFlag::Left };

// Records the check state its OnClick handler sees.
class TStateProbe : public rtl::TObject {
public:
    // The sender is cast to TwzCheckBox, so this handler may be bound only to check boxes.
    void Click(rtl::TObject* sender) { seen.push_back(static_cast<TwzCheckBox*>(sender)->GetIsChecked()); }
    // One entry per click, in click order.
    std::vector<bool> seen;
};

} // namespace

using Boxes = ControlsTest;

TEST_F(Boxes, OnClickRunsBeforeTheCheckBoxToggles)
{
    auto* box = Add<TwzCheckBox>("box", { 10, 10, 120, 19 });
    box->OnClick = form->ClickHandler();
    box->OnChange = form->ChangeHandler();
    ClickAt({ 20, 20 });
    EXPECT_TRUE(box->GetIsChecked());
    // The form's handlers log "click:" or "change:" with the control's name, so the order in the
    // log is the order of the events.
    EXPECT_EQ(form->log, (std::vector<std::string> { "click:box", "change:box" }));

    TStateProbe probe;
    // Binding replaces the form's click handler, so only the probe hears the second click. It
    // records true because the toggle to false comes after OnClick.
    box->OnClick.Bind<&TStateProbe::Click>(&probe);
    ClickAt({ 20, 20 });
    EXPECT_FALSE(box->GetIsChecked());
    EXPECT_EQ(probe.seen, (std::vector<bool> { true })) << "the handler sees the state before the toggle";
}

TEST_F(Boxes, ADragOutAndAReleaseOutsideLeaveTheBoxAsItWas)
{
    auto* box = Add<TwzCheckBox>("box", { 10, 10, 120, 19 });
    box->OnChange = form->ChangeHandler();
    // The box spans x 10 to 130 and y 10 to 29, so (20, 20) is inside it and y 80 is outside.
    scene->InjectMouseDown({ 20, 20 });
    EXPECT_TRUE(box->GetIsPressed());
    scene->InjectMouseMove({ 20, 80 }, kLeft);
    EXPECT_FALSE(box->GetIsPressed());
    // Coming back inside while the button is still down sets the pressed state again.
    scene->InjectMouseMove({ 25, 20 }, kLeft);
    EXPECT_TRUE(box->GetIsPressed());
    scene->InjectMouseMove({ 20, 80 }, kLeft);
    // A release outside the box ends the press without toggling and without raising OnChange.
    scene->InjectMouseUp({ 20, 80 });
    EXPECT_FALSE(box->GetIsChecked());
    EXPECT_FALSE(box->GetIsPressed());
    EXPECT_TRUE(form->log.empty());
}

TEST_F(Boxes, EnterAndSpaceToggleACheckBoxButNotARadioButton)
{
    auto* box = Add<TwzCheckBox>("box", { 10, 10, 120, 19 });
    auto* radio = Add<TwzRadioButton>("radio", { 10, 40, 120, 19 });
    box->FocusObject();
    // InjectKey returns the key after handling, and 13 comes back even though it toggled the box.
    // Keys 13 and 32 toggle the box, while 65 does nothing.
    EXPECT_EQ(scene->InjectKey(13), 13) << "the key is left unchanged";
    EXPECT_TRUE(box->GetIsChecked());
    scene->InjectKey(32);
    EXPECT_FALSE(box->GetIsChecked());
    scene->InjectKey(65);
    EXPECT_FALSE(box->GetIsChecked());

    radio->FocusObject();
    // Neither key checks a radio button.
    scene->InjectKey(13);
    scene->InjectKey(32);
    EXPECT_FALSE(radio->GetIsChecked());
}

// Checking a radio button unchecks the others of its group. The change handler of one it
// unchecks frees that one, the group's parent, its form or a member still to come, outside any
// loop and inside a level: the walk runs on to its end over whole objects, and the freed one is
// torn down once.
TEST_F(Boxes, CheckingARadioButtonRunsToItsEndWhateverAnUncheckedOnesHandlerFrees)
{
    using testsupport::Victim;
    // Runs once for each entry of kVictims, each both outside any loop and inside a level.
    for (const auto& [which, name] : testsupport::kVictims) {
        for (const bool inLevel : { false, true }) {
            SCOPED_TRACE(std::string(name) + (inLevel ? ", inside a level" : ", outside any loop"));
            // A separate form holds the panel and radios, so freeing it leaves the fixture's form
            // alone.
            auto* other = new TTestForm(nullptr);
            auto* panel = new TwzVisualObject(other);
            TwzRadioButton* radios[3] = {};
            for (TwzRadioButton*& radio : radios) {
                radio = new TwzRadioButton(other);
                radio->SetGroupName("g");
                radio->SetParent(panel);
            }
            // radios[1] is checked before the freer is bound, so this first change runs no
            // handler.
            radios[1]->SetIsChecked(true);
            testsupport::TFreeOnce freer;
            // Pick chooses the radio, the panel, the form or the radio still to come, according to
            // which.
            freer.victim = testsupport::Pick(which, radios[1], panel, other, radios[2]);
            radios[1]->OnChange.Bind<&testsupport::TFreeOnce::Run>(&freer);
            testsupport::ExpectOneWaitingFree(freer.victim, inLevel, [&] {
                radios[0]->SetIsChecked(true);
                // The freer clears its victim pointer when it runs, so a null victim shows that
                // the handler was reached.
                EXPECT_FALSE(freer.victim) << "the handler ran";
                EXPECT_TRUE(radios[0]->GetIsChecked());
                EXPECT_FALSE(radios[1]->GetIsChecked());
            });
            // When the form was the victim it is already gone. Otherwise freeing it here also
            // frees the panel and the radios it owns.
            if (which != Victim::Form)
                other->Free();
        }
    }
}

TEST_F(Boxes, RadioButtonsAreExclusiveWithinTheirGroupAndParent)
{
    auto* a1 = Add<TwzRadioButton>("a1", { 0, 0, 60, 19 });
    auto* a2 = Add<TwzRadioButton>("a2", { 0, 20, 60, 19 });
    auto* a3 = Add<TwzRadioButton>("a3", { 0, 40, 60, 19 });
    auto* b = Add<TwzRadioButton>("b", { 0, 60, 60, 19 });
    auto* upper = Add<TwzRadioButton>("upper", { 0, 80, 60, 19 });
    auto* panel = Add<TwzPanel>("panel", { 100, 0, 100, 100 });
    auto* elsewhere = Add<TwzRadioButton>("elsewhere", { 0, 0, 60, 19 }, panel);
    for (TwzRadioButton* r : { a1, a2, a3, elsewhere })
        r->SetGroupName("a");
    b->SetGroupName("b");
    upper->SetGroupName("A");
    // Each one is checked in turn, so each check unchecks the earlier checked members of its own
    // group under the same parent.
    for (TwzRadioButton* r : { a1, a2, a3, b, upper, elsewhere })
        r->SetIsChecked(true);
    // The handlers are bound only after setup, so the log holds only the changes made from here
    // on.
    for (TwzRadioButton* r : { a1, a2, a3, b, upper, elsewhere })
        r->OnChange = form->ChangeHandler();
    // Each checked itself alone at first except where a later member of its group took over.
    EXPECT_FALSE(a1->GetIsChecked());
    EXPECT_FALSE(a2->GetIsChecked());
    // a3 was the last of group "a" under the root to be checked, so it is the one left checked.
    EXPECT_TRUE(a3->GetIsChecked());

    a1->SetIsChecked(true);
    EXPECT_TRUE(a1->GetIsChecked());
    EXPECT_FALSE(a3->GetIsChecked());
    EXPECT_TRUE(b->GetIsChecked()) << "another group";
    EXPECT_TRUE(upper->GetIsChecked()) << "group names compare with case";
    EXPECT_TRUE(elsewhere->GetIsChecked()) << "another parent";
    // Checking a1 unchecks a3 before a1's own change is reported.
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:a3", "change:a1" }))
        << "the unchecked sibling hears first";

    form->log.clear();
    a1->SetIsChecked(false);
    // Unchecking the group's only checked member is refused.
    EXPECT_TRUE(a1->GetIsChecked()) << "the only checked member stays checked";
    // a2 is already unchecked, so this changes nothing.
    a2->SetIsChecked(false);
    EXPECT_FALSE(a2->GetIsChecked());
    // (10, 10) falls on a1, which spans y 0 to 19, and (10, 30) falls on a2, which spans y 20 to
    // 39.
    ClickAt({ 10, 10 });
    EXPECT_TRUE(a1->GetIsChecked()) << "clicking a checked radio button leaves it checked";
    EXPECT_TRUE(form->log.empty()) << "and raises nothing";

    ClickAt({ 10, 30 });
    EXPECT_TRUE(a2->GetIsChecked());
    EXPECT_FALSE(a1->GetIsChecked());

    // Without a parent a radio button can be checked but never unchecked.
    rtl::TOwned<TwzRadioButton> loose(new TwzRadioButton(nullptr));
    // With no parent there are no siblings to hand the check to, so the later uncheck is refused
    // like any other uncheck of a sole checked member.
    loose->SetIsChecked(true);
    loose->SetIsChecked(false);
    EXPECT_TRUE(loose->GetIsChecked());
}

TEST_F(Boxes, BoundValuesSetTheStateOrTheChangeHandler)
{
    auto* box = Add<TwzCheckBox>("box", { 10, 10, 120, 19 });
    // A method wrapped in a variant becomes the OnChange handler, so the next SetData logs
    // "change:box".
    box->SetData(MethodToVariant(form->ChangeHandler()));
    box->SetData(rtl::TValue(true));
    EXPECT_TRUE(box->GetIsChecked());
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:box" }));
    EXPECT_EQ(std::get<bool>(box->GetData()), true);
    // The string "False" reads as an unchecked state.
    box->SetData(rtl::TValue(std::string("False")));
    EXPECT_FALSE(box->GetIsChecked());
}

TEST_F(Boxes, ThePathCheckBoxPushesItsMarkIntoTheStyle)
{
    auto* box = Add<TwzPathCheckBox>("box", { 10, 10, 120, 19 });
    EXPECT_EQ(box->GetPath()->Count(), 7) << "the default check mark";
    // Part finds the style's element named "checkmark", and the mark should hold the box's path.
    auto* mark = dynamic_cast<TwzPath*>(Part(*box, "checkmark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetPathData()->Count(), 7);
    TwzPathData triangle;
    triangle.SetData("M 0,0 L 1,0 L 1,1 Z");
    box->SetPath(&triangle);
    // The part is looked up again after SetPath, and it then holds the triangle's elements.
    mark = dynamic_cast<TwzPath*>(Part(*box, "checkmark"));
    EXPECT_EQ(mark->GetPathData()->Count(), triangle.Count());
}

TEST_F(Boxes, ThePathCheckBoxShowsItsGlyphInBothStates)
{
    // A glyph toggle (the render dialog's proportions chain) must show its glyph unchecked
    // too, dimmed, and light it up when checked.
    auto* box = Add<TwzPathCheckBox>("box", { 10, 10, 120, 19 });
    // Counts the pixels that pass isGlyph in the 10 by 10 square from (15, 15) to (24, 24).
    const auto glyphPixels = [&](auto isGlyph) {
        int count = 0;
        // Inside the box's frame, where only the glyph draws.
        for (int y = 15; y < 25; ++y)
            for (int x = 15; x < 25; ++x)
                count += isGlyph(Pixel(x, y)) ? 1 : 0;
        return count;
    };
    // Pixels are ARGB, as the alpha check at bits 24 to 31 further down shows. Grey means the red
    // byte is above 0x60 and equal to the blue byte.
    const auto grey
        = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0x60 && ((p >> 16) & 0xFF) == (p & 0xFF); };
    // Orange means the red byte is above 0xC0 and the blue byte is below 0x80.
    const auto orange = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && (p & 0xFF) < 0x80; };
    // Settle then PaintAll must both run before pixels are read, so that the current state is
    // drawn.
    Settle();
    PaintAll();
    EXPECT_GT(glyphPixels(grey), 5) << "unchecked";
    EXPECT_EQ(glyphPixels(orange), 0);
    box->SetIsChecked(true);
    Settle();
    PaintAll();
    EXPECT_GT(glyphPixels(orange), 5) << "checked";
}

TEST_F(Boxes, TheCloseButtonClosesTheFormThenClicks)
{
    auto* close = Add<TwzCloseButton>("close", { 170, 0, 20, 20 });
    close->OnClick = form->ClickHandler();
    // The close button cannot take focus.
    EXPECT_FALSE(close->GetCanFocused());
    ClickAt({ 180, 10 });
    // The form's close is logged before the button's OnClick.
    EXPECT_EQ(form->log, (std::vector<std::string> { "close", "click:close" }));

    form->log.clear();
    // Turning CloseForm off leaves only the click.
    close->SetCloseForm(false);
    ClickAt({ 180, 10 });
    EXPECT_EQ(form->log, (std::vector<std::string> { "click:close" }));

    // A release without a press on the button does nothing.
    form->log.clear();
    scene->InjectMouseUp({ 180, 10 });
    EXPECT_TRUE(form->log.empty());
}

TEST_F(Boxes, TheSizeGripIsMarkedForTheScene)
{
    auto* grip = Add<TwzSizeGrip>("grip", { 180, 80, 16, 16 });
    // The grip is reached through TwzObject, as the scene sees it, and must expose IwzSizeGrip.
    EXPECT_NE(dynamic_cast<IwzSizeGrip*>(static_cast<TwzObject*>(grip)), nullptr);
    auto* group = new TwzGroupBox(form.get());
    EXPECT_FALSE(group->GetCanFocused());
    // A group box made without bounds is 120 by 100 and cannot take focus.
    EXPECT_FLOAT_EQ(group->GetWidth(), 120);
    EXPECT_FLOAT_EQ(group->GetHeight(), 100);
    auto* box = new TwzCheckBox(form.get());
    EXPECT_EQ(box->GetTextAlign(), wzTextAlignNear);
    EXPECT_FLOAT_EQ(box->GetHeight(), 19);
    EXPECT_TRUE(box->GetAutoCapture());
    EXPECT_TRUE(box->GetCanFocused());
    // The radio button and check box are text controls side by side in the class registry.
    EXPECT_FALSE(TwzRadioButton::StaticClass().InheritsFrom(TwzCheckBox::StaticClass()));
}

TEST_F(Boxes, CheckedAndUncheckedLooksThroughTheBuiltInStyle)
{
    auto* box = Add<TwzCheckBox>("box", { 10, 10, 120, 19 });
    auto* radio = Add<TwzRadioButton>("radio", { 10, 40, 120, 19 });
    struct Probe {
        TwzToggleControl* control;
        // The box and radio start at x 10, and their mark's middle is 9 pixels in; for the radio
        // the middle is 49 because it starts at y 40.
        int x, y; // the middle of the box
    };
    for (const Probe& p : { Probe { box, 19, 19 }, Probe { radio, 19, 49 } }) {
        Settle();
        PaintAll();
        const uint32_t unchecked = Pixel(p.x, p.y);
        // An alpha byte of 0xFF means the unchecked look is fully opaque.
        EXPECT_EQ(unchecked >> 24, 0xFFu) << p.control->GetName();
        ClickAt({ static_cast<float>(p.x), static_cast<float>(p.y) });
        ASSERT_TRUE(p.control->GetIsChecked());
        Settle();
        PaintAll();
        const uint32_t checked = Pixel(p.x, p.y);
        // The check mark raises the red channel at the middle.
        EXPECT_GT((checked >> 16) & 0xFF, (unchecked >> 16) & 0xFF)
            << p.control->GetName() << " shows its mark";
        ClickAt({ static_cast<float>(p.x), static_cast<float>(p.y) });
        // A second click unchecks the box, but the radio stays checked, so only the box is
        // compared with its unchecked look.
        if (p.control == box) {
            Settle();
            PaintAll();
            EXPECT_EQ(Pixel(p.x, p.y), unchecked) << "unchecked again";
        }
    }
}
