// The built-in style with the controls' own files: it reads without error, holds its census
// (every name, the root classes, the named parts and the uses of each trigger string), every
// control of these families, at its default size, takes its style from it, finds its parts
// there and paints inside its own rectangle, and every control that takes the focus shows it.

#include "ControlsTest.h"

#include "controls/Controls.h"
#include "controls/TwzAngleButton.h"
#include "controls/TwzAniIndicator.h"
#include "controls/TwzButtons.h"
#include "controls/TwzCheckBoxes.h"
#include "controls/TwzComboBox.h"
#include "controls/TwzExpander.h"
#include "controls/TwzExtControls.h"
#include "controls/TwzLabel.h"
#include "controls/TwzPanels.h"
#include "controls/TwzProgressBar.h"
#include "controls/TwzScrollBars.h"
#include "controls/TwzSplitter.h"
#include "controls/TwzTracks.h"
#include "graphics/TwzWideStrings.h"
#include "platform/rtl/Text.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzAnimation.h"
#include "ui2d/TwzBackground.h"
#include "ui2d/TwzContent.h"
#include "ui2d/TwzEffect.h"
#include "ui2d/TwzPathShape.h"
#include "ui2d/TwzResources.h"
#include "ui2d/TwzShape.h"
#include "ui2d/TwzText.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace controlstest;

namespace {

/// The 110 names of the complete built-in style, in tree order.
const char* const kBuiltInNames[] = { "thumbbarstyle", "scrollbarvtrackstyle", "scrollbarhtrackstyle",
    "scrollbarleftbutton", "scrollbarrightbutton", "scrollbartopbutton", "scrollbarbottombutton",
    "hthumbstyle", "vthumbstyle", "trackstyle", "trackbarstyle", "scrollbarstyle",
    "smallscrollbarhtrackstyle", "smallscrollbarvtrackstyle", "smallscrollbarstyle", "scrollboxstyle",
    "framedscrollboxstyle", "messagepopupstyle", "toolbuttonstyle", "toolpathbuttonstyle", "backgroundstyle",
    "panelstyle", "statusbarstyle", "toolbarstyle", "expandercheckboxstyle", "expanderstyle", "groupboxstyle",
    "imagecontrolstyle", "buttonstyle", "popupbuttonstyle", "roundbuttonstyle", "circlebuttonstyle",
    "colorbuttonstyle", "cornerbuttonstyle", "bitmapbuttonstyle", "pathbuttonstyle", "speedbuttonstyle",
    "anglebuttonstyle", "splitterstyle", "textboxstyle", "roundtextboxstyle", "spinboxstyle", "popupboxstyle",
    "memostyle", "numberboxstyle", "labelstyle", "valuelabelstyle", "listboxstyle", "listboxitemstyle",
    "imagelistboxitemstyle", "tabitemstyle", "checkboxstyle", "pathcheckboxstyle", "radiobuttonstyle",
    "progressbarstyle", "sizegripstyle", "combolistboxstyle", "comboboxstyle", "CloseButtonStyle",
    "expanderbuttonstyle", "treeviewstyle", "treeviewitemstyle", "treeviewexpanderbuttonstyle", "gridstyle",
    "tabcontrolstyle", "droptargetstyle", "hudtrackbarstyle", "hudnumberboxstyle", "hudtextboxstyle",
    "hudroundtextboxstyle", "hudspinboxstyle", "hudmemostyle", "hudscrollbarstyle", "hudwindowstyle",
    "hudSizeGripStyle", "hudCloseButtonStyle", "hudlabelstyle", "hudbuttonstyle", "hudroundbuttonstyle",
    "hudcirclebuttonstyle", "hudcornerbuttonstyle", "hudcheckboxstyle", "hudradiobuttonstyle",
    "hudgroupboxstyle", "hudpopupboxstyle", "hudanglebuttonstyle", "hudthumbbarstyle",
    "hudscrollbarvtrackstyle", "hudscrollbarhtrackstyle", "hudscrollbarleftbutton", "hudscrollbarrightbutton",
    "hudscrollbartopbutton", "hudscrollbarbottombutton", "grad", "hudhthumbstyle", "hudvthumbstyle",
    "hudcomboboxstyle", "hudcombolistboxstyle", "hudtrackstyle", "hudtabcontrolstyle", "hudtabitemstyle",
    "hudstatusbarstyle", "hudpanelstyle", "hudlistboxstyle", "hudlistboxitemstyle", "droptargetstyle",
    "iconconfirmation", "iconinformation", "iconwarning", "iconerror" };

// Tells whether `name` is in `list`. The match goes through rtl::SameText rather than ==, because
// the list mixes cases ("CloseButtonStyle", "hudSizeGripStyle") while the resource names and rows
// may not. An empty list gives false, and a name listed twice, such as "droptargetstyle", counts
// like any other.
template <class List> bool Listed(const List& list, const std::string& name)
{
    return std::any_of(
        std::begin(list), std::end(list), [&](const char* n) { return rtl::SameText(n, name); });
}

/// Checks a part's class.
using PartCheck = std::function<bool(TwzObject*)>;
// Builds a class check for a found part. dynamic_cast gives null for a null pointer or an object
// of another class, so either makes the check false.
template <class T> PartCheck Is()
{
    return [](TwzObject* o) { return dynamic_cast<T*>(o) != nullptr; };
}

// One named part a style must hold. The control looks `name` up with FindResource, and
// `isExpected` must accept what it finds.
struct StylePart {
    std::string name;
    PartCheck isExpected;
};

// One control of the census test: how to build it, the style it must copy, and the parts to look
// up in it.
struct Row {
    const char* label;
    // Builds the control with the test's form as owner; the test places, styles, paints and frees
    // it.
    std::function<TwzControl*(rtl::TComponent*)> make;
    const char* style; // the style object found; "" for a control that paints itself
    std::vector<StylePart> parts;
    // Left empty for most rows. When set, the test reads the track through `parts.front()` after
    // the first paint, so such a row must list the track first.
    std::vector<StylePart> trackParts; // parts of the style of the first of `parts` (a track)
};

// Builds a bare control of class T, for looks that need no caption or items.
template <class T> std::function<TwzControl*(rtl::TComponent*)> Make()
{
    return [](rtl::TComponent* owner) -> TwzControl* { return new T(owner); };
}

// Builds the control with a caption, so a style that has a text part has something to paint and
// the ink count can see it.
template <class T> std::function<TwzControl*(rtl::TComponent*)> MakeWithText()
{
    return [](rtl::TComponent* owner) -> TwzControl* {
        auto* control = new T(owner);
        control->SetText(u"Caption");
        return control;
    };
}

/// A combo box holding one current item.
template <class T> std::function<TwzControl*(rtl::TComponent*)> WithItem()
{
    return [](rtl::TComponent* owner) -> TwzControl* {
        auto* combo = new T(owner);
        // The item is created on the form rather than on the combo box; AddObject is what puts it
        // in the list.
        auto* item = new TwzListBoxItem(owner);
        item->SetText(u"Item");
        combo->AddObject(item);
        // Index 0 is the only item, so the box shows "Item" as its current content instead of an
        // empty field.
        combo->SetItemIndex(0);
        return combo;
    };
}

/// A string list or combo box of three lines, 60 high at most (the test scene is 100 high).
template <class T> std::function<TwzControl*(rtl::TComponent*)> WithLines()
{
    return [](rtl::TComponent* owner) -> TwzControl* {
        auto* box = new T(owner);
        // The height is capped before the lines are added. At the test position (top 12), 60 keeps
        // the bottom at 72, so the whole box stays inside the 100-pixel scene and no ink is
        // counted as missing.
        box->SetHeight(std::min(box->GetHeight(), 60.0f));
        box->GetItems()->Add(u"one");
        box->GetItems()->Add(u"two");
        box->GetItems()->Add(u"three");
        return box;
    };
}

// Gives the census rows, built once on the first call and shared by reference afterwards.
const std::vector<Row>& Rows()
{
    // Parts shared by many rows. They are copied into the static table on the first call; later
    // calls build them but no longer use them.
    const StylePart text { "text", Is<TwzText>() };
    const StylePart check { "checkmark", Is<TwzPath>() };
    // Static, so every call returns the same vector and its build functions stay alive while the
    // test loops over them.
    static const std::vector<Row> rows = {
        { "button", MakeWithText<TwzButton>(), "buttonstyle", { text } },
        { "round button", MakeWithText<TwzRoundButton>(), "roundbuttonstyle", { text } },
        { "circle button", Make<TwzCircleButton>(), "circlebuttonstyle", {} },
        { "speed button", Make<TwzSpeedButton>(), "speedbuttonstyle", {} },
        { "popup button", MakeWithText<TwzPopupButton>(), "popupbuttonstyle", { text } },
        { "bitmap button", MakeWithText<TwzBitmapButton>(), "bitmapbuttonstyle", {} },
        { "tool button", MakeWithText<TwzToolButton>(), "toolbuttonstyle", {} },
        { "corner button", MakeWithText<TwzCornerButton>(), "cornerbuttonstyle", {} },
        { "path button", MakeWithText<TwzPathButton>(), "pathbuttonstyle", {} },
        { "tool path button", MakeWithText<TwzToolPathButton>(), "toolpathbuttonstyle", {} },
        { "colour button", Make<TwzColorButton>(), "colorbuttonstyle", {} },
        // No look of its own: its class's parent lends it one, whose background it fills.
        { "iPhone-style button", MakeWithText<TwzIPhoneButton>(), "bitmapbuttonstyle",
            { { "background", Is<TwzShape>() }, text } },
        { "HUD button", MakeWithText<TwzHudButton>(), "hudbuttonstyle", { text } },
        { "HUD round button", MakeWithText<TwzHudRoundButton>(), "hudroundbuttonstyle", { text } },
        { "HUD circle button", Make<TwzHudCircleButton>(), "hudcirclebuttonstyle", {} },
        { "HUD corner button", MakeWithText<TwzHudCornerButton>(), "hudcornerbuttonstyle", {} },
        { "check box", MakeWithText<TwzCheckBox>(), "checkboxstyle", { text, check } },
        { "path check box", MakeWithText<TwzPathCheckBox>(), "pathcheckboxstyle", { check } },
        { "radio button", MakeWithText<TwzRadioButton>(), "radiobuttonstyle", { text } },
        { "group box", MakeWithText<TwzGroupBox>(), "groupboxstyle", { text } },
        { "close button", Make<TwzCloseButton>(), "closebuttonstyle", {} },
        { "size grip", Make<TwzSizeGrip>(), "sizegripstyle", {} },
        { "HUD check box", MakeWithText<TwzHudCheckBox>(), "hudcheckboxstyle", { text, check } },
        { "HUD radio button", MakeWithText<TwzHudRadioButton>(), "hudradiobuttonstyle", { text } },
        { "HUD group box", MakeWithText<TwzHudGroupBox>(), "hudgroupboxstyle", { text } },
        { "HUD close button", Make<TwzHudCloseButton>(), "hudclosebuttonstyle", {} },
        { "HUD size grip", Make<TwzHudSizeGrip>(), "hudsizegripstyle", {} },
        { "label", MakeWithText<TwzLabel>(), "labelstyle", { text } },
        { "value label", MakeWithText<TwzValueLabel>(), "valuelabelstyle", { text } },
        { "HUD label", MakeWithText<TwzHudLabel>(), "hudlabelstyle", { text } },
        { "panel", Make<TwzPanel>(), "panelstyle", {} },
        { "tool bar", Make<TwzToolBar>(), "toolbarstyle", {} },
        { "status bar", Make<TwzStatusBar>(), "statusbarstyle", { { "sizegrip", Is<TwzSizeGrip>() } } },
        { "HUD panel", Make<TwzHudPanel>(), "hudpanelstyle", {} },
        { "HUD status bar", Make<TwzHudStatusBar>(), "hudstatusbarstyle",
            { { "sizegrip", Is<TwzHudSizeGrip>() } } },
        { "track", Make<TwzTrack>(), "trackstyle", { { "thumb", Is<TwzThumb>() } } },
        { "track bar", Make<TwzTrackBar>(), "trackbarstyle", { { "thumb", Is<TwzThumb>() } } },
        { "HUD track", Make<TwzHudTrack>(), "hudtrackstyle", { { "thumb", Is<TwzThumb>() } } },
        { "HUD track bar", Make<TwzHudTrackBar>(), "hudtrackbarstyle", { { "thumb", Is<TwzThumb>() } } },
        { "scroll bar", Make<TwzScrollBar>(), "scrollbarstyle",
            { { "htrack", Is<TwzCustomTrack>() }, { "vtrack", Is<TwzCustomTrack>() },
                { "leftbutton", Is<TwzCustomButton>() }, { "rightbutton", Is<TwzCustomButton>() },
                { "topbutton", Is<TwzCustomButton>() }, { "bottombutton", Is<TwzCustomButton>() } },
            { { "thumb", Is<TwzThumb>() } } },
        { "small scroll bar", Make<TwzSmallScrollBar>(), "smallscrollbarstyle",
            { { "htrack", Is<TwzCustomTrack>() }, { "vtrack", Is<TwzCustomTrack>() } },
            { { "thumb", Is<TwzThumb>() } } },
        { "HUD scroll bar", Make<TwzHudScrollBar>(), "hudscrollbarstyle",
            { { "htrack", Is<TwzCustomTrack>() }, { "vtrack", Is<TwzCustomTrack>() },
                { "leftbutton", Is<TwzCustomButton>() }, { "rightbutton", Is<TwzCustomButton>() },
                { "topbutton", Is<TwzCustomButton>() }, { "bottombutton", Is<TwzCustomButton>() } },
            { { "thumb", Is<TwzThumb>() } } },
        { "splitter", Make<TwzSplitter>(), "splitterstyle", { { "grip", Is<TwzVisualObject>() } } },
        { "progress bar", Make<TwzProgressBar>(), "progressbarstyle",
            { { "htrack", Is<TwzVisualObject>() }, { "vtrack", Is<TwzVisualObject>() },
                { "hindicator", Is<TwzVisualObject>() }, { "vindicator", Is<TwzVisualObject>() } } },
        { "angle dial", Make<TwzAngleButton>(), "anglebuttonstyle",
            { { "tick", Is<TwzVisualObject>() }, text, { "tracktext", Is<TwzText>() } } },
        { "HUD angle dial", Make<TwzHudAngleButton>(), "hudanglebuttonstyle",
            { { "tick", Is<TwzVisualObject>() }, text } },
        { "busy indicator", Make<TwzAniIndicator>(), "", {} },
        { "scene background", Make<TwzBackground>(), "backgroundstyle",
            { { "background", Is<TwzRectangle>() } } },
        { "combo box", WithItem<TwzComboBox>(), "comboboxstyle", { { "content", Is<TwzContent>() } } },
        { "HUD combo box", WithItem<TwzHudComboBox>(), "hudcomboboxstyle",
            { { "content", Is<TwzContent>() } } },
        // Named by Resource: the copy of a named style is anonymous, so only the paint is checked.
        { "string combo box", WithLines<TwzStringComboBox>(), "", {} },
        { "HUD string combo box", WithLines<TwzHudStringComboBox>(), "", {} },
        { "string list box", WithLines<TwzStringListBox>(), "", {} },
        { "HUD string list box", WithLines<TwzHudStringListBox>(), "", {} },
        { "HUD list box",
            [](rtl::TComponent* owner) -> TwzControl* {
                // Only this row sets up its box inline: a fixed 60-pixel height and one item, with
                // no parts checked beyond its style name.
                auto* list = new TwzHudListBox(owner);
                list->SetHeight(60);
                auto* item = new TwzListBoxItem(owner);
                item->SetText(u"Item");
                list->AddObject(item);
                return list;
            },
            "hudlistboxstyle", {} },
    };
    return rows;
}

// Fixture helpers that read the 200 by 100 scene bitmap that PaintAll fills.
class BuiltInStyles : public ControlsTest {
protected:
    /// Every pixel of the scene's bitmap.
    [[nodiscard]] std::vector<uint32_t> Snapshot()
    {
        // Copies 200 * 100 pixels from row 0 onward, so the rows must be stored top-down and
        // without gaps. Two snapshots are equal only when every pixel matches.
        return { bitmap.GetScanline(0), bitmap.GetScanline(0) + 200 * 100 };
    }
    /// Ink (any alpha) inside and outside `r`, grown by `margin`.
    void CountInk(const TwzRect& r, float margin, int& inside, int& outside)
    {
        // A pixel is ink when its top byte (the alpha) is non-zero, whatever its colour.
        inside = outside = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                if ((Pixel(x, y) >> 24) == 0)
                    continue;
                // Pixel x covers [x, x+1), so it counts as inside when that span overlaps the
                // grown rectangle. With Left 12, Right 112 and margin 1, x = 11 is inside (12 >
                // 11), x = 10 is outside, x = 112 is inside (112 < 113) and x = 113 is outside.
                const bool in = x + 1 > r.Left - margin && x < r.Right + margin && y + 1 > r.Top - margin
                    && y < r.Bottom + margin;
                ++(in ? inside : outside);
            }
        }
    }
};

} // namespace

// The raw style tree must build from the built-in files, and every top-level object in it must be
// a known name and hidden at design time.
TEST_F(BuiltInStyles, TheControlFilesReadWithoutAnyError)
{
    ASSERT_FALSE(controls::ControlStyleFiles().empty());
    // TOwned frees the built tree when the test ends, even when an ASSERT returns early.
    rtl::TOwned<TwzObject> tree(ui2d::BuildStyleTree(ui2d::AllBuiltInStyleFiles()));
    ASSERT_NE(tree, nullptr);
    for (TwzObject* child : tree->Children()) {
        SCOPED_TRACE(child->GetResourceName());
        EXPECT_TRUE(Listed(kBuiltInNames, child->GetResourceName())) << "not a name of the built-in style";
        // Objects that are not visual have no design-hide flag, so only visual ones are checked.
        if (TwzVisualObject* visual = child->AsVisual()) {
            EXPECT_TRUE(visual->GetDesignHide());
        }
    }
}

/// "name count" lines of a tally, in name order, for messages that show the whole difference.
std::string TallyText(const std::map<std::string, int>& tally)
{
    // std::map iterates by sorted key, so two tallies print in the same order and their difference
    // can be read line by line.
    std::string text;
    for (const auto& [name, count] : tally)
        text += "  " + name + " " + std::to_string(count) + "\n";
    return text;
}

/// The resource names met below `object`, in lower case.
void CollectPartNames(TwzObject& object, std::set<std::string>& names)
{
    // Walks depth-first through every level. A child with no resource name is skipped, but its
    // children are still visited.
    for (TwzObject* child : object.Children()) {
        if (!child->GetResourceName().empty())
            names.insert(rtl::AsciiLowerCase(child->GetResourceName()));
        CollectPartNames(*child, names);
    }
}

/// Adds one to `tally` for every animation and effect below `object`, by its trigger string.
void CountTriggers(TwzObject& object, std::map<std::string, int>& tally)
{
    // Unlike the part names, every occurrence is counted, so a trigger used twice inside one style
    // adds two.
    for (TwzObject* child : object.Children()) {
        std::string trigger;
        // An object that is both an animation and an effect is counted once, by its animation
        // trigger.
        if (auto* animation = dynamic_cast<TwzAnimation*>(child))
            trigger = animation->GetTrigger();
        else if (auto* effect = dynamic_cast<TwzEffect*>(child))
            trigger = effect->GetTrigger();
        // Objects with no trigger add nothing, but their children are still searched below.
        if (!trigger.empty())
            ++tally[trigger];
        CountTriggers(*child, tally);
    }
}

// Checks the loaded default style against a fixed census: the root, the names in order, the
// classes of the top-level objects, how many styles hold each part, and how often each trigger
// string is used.
TEST_F(BuiltInStyles, HoldsEveryObjectOfItsClassWithItsPartsAndTriggers)
{
    TwzObject* style = ui2d::LoadDefaultStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->ClassName(), "TwzBackground");
    if (TwzVisualObject* visual = style->AsVisual()) {
        // The size is checked only when the root is visual; the class check above already expects
        // a TwzBackground.
        EXPECT_EQ(visual->GetWidth(), 548);
        EXPECT_EQ(visual->GetHeight(), 547);
    }

    // Every object of the style files, in the order of the list whichever file holds it.
    const std::vector<TwzObject*> objects(style->Children().begin(), style->Children().end());
    std::vector<std::string> names;
    for (TwzObject* object : objects)
        names.push_back(object->GetResourceName());
    // The expected sequence keeps the list's repeat of "droptargetstyle", so the order check also
    // pins that duplicate in place.
    const std::vector<std::string> expectedNames(std::begin(kBuiltInNames), std::end(kBuiltInNames));
    EXPECT_EQ(objects.size(), 110u);
    EXPECT_EQ(names, expectedNames) << "the names in their order";

    std::map<std::string, int> classes;
    std::map<std::string, int> parts;
    std::map<std::string, int> triggers;
    for (TwzObject* object : objects) {
        // Only top-level objects are tallied by class; the seven expected counts add up to the 110
        // names.
        ++classes[std::string(object->ClassName())];
        std::set<std::string> partNames;
        // Parts are counted per style: "background 51" means 51 of the 110 styles hold a part of
        // that name somewhere below them.
        CollectPartNames(*object, partNames);
        for (const std::string& name : partNames)
            ++parts[name];
        // Trigger counts accumulate over every level of every style into a single tally.
        CountTriggers(*object, triggers);
        if (TwzVisualObject* visual = object->AsVisual()) {
            EXPECT_TRUE(visual->GetDesignHide()) << object->GetResourceName();
        }
    }
    const std::map<std::string, int> expectedClasses
        = { { "TwzLayout", 81 }, { "TwzRectangle", 18 }, { "TwzImage", 5 }, { "TwzSidesRectangle", 2 },
              { "TwzEllipse", 2 }, { "TwzRoundRect", 1 }, { "TwzBrushObject", 1 } };
    EXPECT_EQ(classes, expectedClasses) << "style objects by class:\n" << TallyText(classes);

    const std::map<std::string, int> expectedParts = { { "background", 51 }, { "text", 39 },
        { "content", 20 }, { "selection", 11 }, { "thumb", 10 }, { "vscrollbar", 10 }, { "hscrollbar", 10 },
        { "foreground", 10 }, { "vsmallscrollbar", 7 }, { "hsmallscrollbar", 7 }, { "sizegrip", 7 },
        { "checkmark", 5 }, { "htrack", 4 }, { "vtrack", 4 }, { "image", 3 }, { "leftbutton", 2 },
        { "rightbutton", 2 }, { "topbutton", 2 }, { "bottombutton", 2 }, { "pathowner", 2 }, { "path", 2 },
        { "button", 2 }, { "tick", 2 }, { "minusbutton", 2 }, { "plusbutton", 2 }, { "check", 2 },
        { "checkbox", 1 }, { "fill", 1 }, { "tracktext", 1 }, { "grip", 1 }, { "textborder", 1 },
        { "hindicator", 1 }, { "vindicator", 1 }, { "back", 1 }, { "shadow", 1 }, { "caption", 1 },
        { "stroke", 1 }, { "close", 1 } };
    EXPECT_EQ(parts, expectedParts) << "style objects holding each named part:\n" << TallyText(parts);

    const std::map<std::string, int> expectedTriggers = { { "IsFocused=true", 36 },
        { "IsMouseOver=true", 27 }, { "IsMouseOver=false", 25 }, { "IsMouseOver=true;IsPressed=false", 13 },
        { "IsMouseOver=false;IsPressed=false", 13 }, { "IsMouseOver=false;IsPressed=true", 13 },
        { "IsMouseOver=true;IsPressed=true", 13 }, { "IsChecked=true", 6 }, { "IsChecked=false", 6 },
        { "IsSelected=true", 4 }, { "IsSelected=false", 4 }, { "IsExpanded=false", 4 },
        { "IsExpanded=true", 4 }, { "IsOpen=true", 3 }, { "IsOpen=false", 3 },
        { "IsMouseOver=true;IsSelected=false", 2 }, { "IsMouseOver=false;IsSelected=false", 2 },
        { "IsVisible=true", 2 }, { "IsDragOver=true", 2 } };
    EXPECT_EQ(triggers, expectedTriggers) << "uses of each trigger string:\n" << TallyText(triggers);
}

TEST_F(BuiltInStyles, TheExpandersCheckBoxTakesItsOwnLookWithACheckMark)
{
    // With ShowCheck set, the expander's look must provide a "checkbox" part that really is a
    // TwzCheckBox and is visible.
    auto* expander = new TwzExpander(form.get());
    expander->SetShowCheck(true);
    expander->SetParent(root);
    expander->LoadStyle();
    Settle();
    auto* check = dynamic_cast<TwzCheckBox*>(expander->FindResource("checkbox"));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->GetVisible());
    EXPECT_EQ(check->GetResource(), "expandercheckboxstyle");
    // The check box's own style is loaded explicitly, so its parts can be looked up without
    // waiting for a paint.
    check->LoadStyle();
    // Its own small look: a box and the check mark, no text part (the expander's caption
    // stands beside it).
    ASSERT_NE(check->GetAppliedStyle(), nullptr);
    EXPECT_NE(dynamic_cast<TwzPath*>(check->FindResource("checkmark")), nullptr);
    EXPECT_NE(dynamic_cast<TwzRectangle*>(check->FindResource("background")), nullptr);
    EXPECT_EQ(check->FindResource("text"), nullptr);
    // Freeing the expander ends this test's scene changes, so other tests do not start with it.
    expander->Free();
}

// For every row, the control is placed at (12, 12) in the scene, takes its style, is searched for
// the listed parts, painted, and then judged by where its ink falls.
TEST_F(BuiltInStyles, EveryControlTakesItsStyleFindsItsPartsAndPaintsInItsRectangle)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.label);
        TwzControl* control = row.make(form.get());
        control->GetPosition()->SetPoint({ 12, 12 });
        control->SetParent(root);
        control->LoadStyle();
        Settle();
        // The source object is the style that was found, so its resource name shows which style
        // the control copied.
        TwzVisualObject* source = control->CopyStyleObject();
        // Rows with an empty style string skip the style checks and are judged only by their
        // paint.
        if (*row.style) {
            ASSERT_NE(source, nullptr);
            EXPECT_TRUE(rtl::SameText(source->GetResourceName(), row.style)) << source->GetResourceName();
            ASSERT_NE(control->GetAppliedStyle(), nullptr);
        }
        // Top-level parts are looked up before the first paint; the track's own parts are looked
        // up only after it.
        for (const StylePart& part : row.parts) {
            TwzObject* found = control->FindResource(part.name);
            EXPECT_TRUE(found && part.isExpected(found)) << "part " << part.name;
        }
        PaintAll();
        if (!row.trackParts.empty()) {
            // The track inside the style has looked its own style up for the paint.
            auto* track = dynamic_cast<TwzControl*>(control->FindResource(row.parts.front().name));
            ASSERT_NE(track, nullptr);
            for (const StylePart& part : row.trackParts) {
                TwzObject* found = track->FindResource(part.name);
                EXPECT_TRUE(found && part.isExpected(found)) << "track part " << part.name;
            }
        }
        // Ink is counted against this rectangle grown by one pixel, so a fringe one pixel wide
        // around the control is still counted as inside.
        const TwzRect r = control->GetParentedRect();
        int inside = 0;
        int outside = 0;
        CountInk(r, 1, inside, outside);
        // Frames and grips cover little of their rectangle; every other look much more.
        EXPECT_GT(inside, std::min(RectWidth(r) * RectHeight(r) / 20, 40.0f))
            << "too little of the control shows";
        // Any ink in the whole scene beyond the grown rectangle fails, so the scene must hold
        // nothing else that paints.
        EXPECT_EQ(outside, 0) << "drawn beyond the control";
        // Freed before the next row, so each row's ink count sees only its own control.
        control->Free();
    }
}

// For each control, the mouse moves over the part that reacts, and the look must change; once the
// mouse moves away, the look must return pixel for pixel.
TEST_F(BuiltInStyles, StylesLightUpUnderTheMouseAndSettleBackWhenItLeaves)
{
    struct HoverRow {
        const char* label;
        std::function<TwzControl*(rtl::TComponent*)> make;
        // Added to the control's (12, 12) position. The round button's (10, 13) puts the mouse at
        // scene point (22, 25).
        TwzPoint over; // in the control, over the part that reacts
    };
    const HoverRow rows[] = {
        { "round button", MakeWithText<TwzRoundButton>(), { 10, 13 } },
        { "HUD corner button", MakeWithText<TwzHudCornerButton>(), { 10, 13 } },
        { "check box", MakeWithText<TwzCheckBox>(), { 9, 9 } },
        { "radio button", MakeWithText<TwzRadioButton>(), { 9, 9 } },
        { "track bar thumb", Make<TwzTrackBar>(), { 5, 7 } },
        { "HUD track thumb", Make<TwzHudTrack>(), { 5, 7 } },
        { "scroll bar step button", Make<TwzScrollBar>(), { 140, 9 } },
        { "HUD scroll bar step button", Make<TwzHudScrollBar>(), { 9, 9 } },
        { "angle dial", Make<TwzAngleButton>(), { 15, 15 } },
        { "splitter", Make<TwzSplitter>(), { 2, 20 } },
    };
    for (const HoverRow& row : rows) {
        SCOPED_TRACE(row.label);
        TwzControl* control = row.make(form.get());
        // vaNone, set before the position, keeps the alignment property from placing the control
        // anywhere other than (12, 12), which the offsets in `over` depend on.
        control->SetAlign(vaNone);
        control->GetPosition()->SetPoint({ 12, 12 });
        control->SetParent(root);
        control->LoadStyle();
        // The first paint lets parts that are controls take their looks, Settle runs any
        // animations to their end, and the second paint records the steady state.
        PaintAll();
        Settle();
        PaintAll();
        const std::vector<uint32_t> normal = Snapshot();
        scene->InjectMouseMove({ 12 + row.over.X, 12 + row.over.Y });
        Settle();
        PaintAll();
        const std::vector<uint32_t> hover = Snapshot();
        EXPECT_NE(hover, normal) << "no change under the mouse";
        // (195, 95) is near the far corner of the 200 by 100 scene, away from every control placed
        // at (12, 12).
        scene->InjectMouseMove({ 195, 95 });
        Settle();
        PaintAll();
        const std::vector<uint32_t> left = Snapshot();
        // Exact equality means every hover animation and effect must run fully back to its start.
        EXPECT_EQ(left, normal) << "not back to normal once the mouse left";
        control->Free();
    }
}

// Drags a slider's thumb from left to right while the slider has the focus, then renders its look
// afresh. The image on screen must match that fresh render.
TEST_F(BuiltInStyles, ADraggedSliderLeavesNoGhostOfItsThumbInItsFocusGlow)
{
    auto* track = new TwzTrackBar(form.get());
    // The slider spans x 20 to 170 and y 40 to 60, so y 50 is its middle row.
    track->SetBounds(20, 40, 150, 20);
    track->SetParent(root);
    track->LoadStyle();
    PaintAll();
    // The press on the thumb, at the left end, focuses the slider and lights its glow.
    scene->InjectMouseDown({ 27, 50 });
    ASSERT_EQ(scene->GetFocused(), track);
    Settle();
    PaintAll();
    // Six moves (x 40, 60, 80, 100, 120, 140), each followed by a paint, so the glow is redrawn
    // while the thumb travels.
    for (float x = 40; x <= 140; x += 20) {
        scene->InjectMouseMove({ x, 50 });
        PaintAll();
    }
    scene->InjectMouseUp({ 140, 50 });
    Settle();
    PaintAll();
    // The value must have moved well away from the start, which shows the drag reached the thumb
    // rather than the empty track.
    ASSERT_GT(track->GetValue(), 50);
    const std::vector<uint32_t> shown = Snapshot();
    // What the slider shows when its look is rendered afresh.
    track->GetAppliedStyle()->UpdateEffects();
    PaintAll();
    // == inside EXPECT_TRUE reports only the message on failure, not both 20,000-pixel vectors.
    EXPECT_TRUE(shown == Snapshot()) << "the glow keeps the thumb's outline where the drag began";
}

TEST_F(BuiltInStyles, FocusShowsOnEveryControlThatTakesItAndGoesWithIt)
{
    // Every control the palette offers that takes the focus, at its default size (at most
    // what the scene shows), with its built-in look. The bitmap state button paints its
    // pictures itself; the HUD track bar's look is the one without a focus mark.
    const std::set<std::string> paintsItself { "TwzBitmapStateButton" };
    // This control is skipped before any check, along with every control that cannot take the
    // focus.
    const std::set<std::string> noFocusMark { "TwzHudTrackBar" };
    // The same class can appear in more than one category; insert reports false for a repeat, so
    // each class is checked once.
    std::set<const rtl::TClassInfo*> seen;
    std::set<std::string> unstyled;
    int checked = 0;
    for (const ui2d::CategoryEntry& entry : Object2DCategoryList()) {
        const rtl::TClassInfo& info = *entry.classInfo;
        // Entries with no create function, or whose class is not a TwzControl, are skipped.
        if (!info.create || !info.InheritsFrom(TwzControl::StaticClass()) || !seen.insert(&info).second)
            continue;
        const std::string name(info.name);
        SCOPED_TRACE(name);
        auto* control = dynamic_cast<TwzControl*>(info.create(form.get()));
        ASSERT_NE(control, nullptr);
        if (!control->GetCanFocused() || noFocusMark.count(name)) {
            control->Free();
            continue;
        }
        // The size is capped at 170 by 70, so at (12, 12) the control ends by 182 by 82, inside
        // the 200 by 100 scene.
        control->SetBounds(
            12, 12, std::min(control->GetWidth(), 170.0f), std::min(control->GetHeight(), 70.0f));
        control->SetParent(root);
        control->LoadStyle();
        PaintAll(); // the parts that are controls take their own looks in their first paint
        Settle();
        PaintAll();
        // A control with no applied style is set aside, not failed, and then checked against the
        // list that paints itself.
        if (!control->GetAppliedStyle()) {
            unstyled.insert(name);
            control->Free();
            continue;
        }
        const std::vector<uint32_t> normal = Snapshot();
        scene->SetFocused(control);
        // Checked before the snapshot, so a control that refuses the focus fails here rather than
        // as a look that did not change.
        ASSERT_TRUE(control->GetIsFocused());
        Settle();
        PaintAll();
        EXPECT_NE(Snapshot(), normal) << "the focus does not show";
        scene->SetFocused(nullptr);
        Settle();
        PaintAll();
        EXPECT_EQ(Snapshot(), normal) << "not back to normal once the focus left";
        control->Free();
        ++checked;
    }
    // The set must match exactly: another control left without a style fails, and so does the
    // bitmap state button if it ever takes one.
    EXPECT_EQ(unstyled, paintsItself);
    // Guards against the loop skipping nearly everything, which would let the checks above pass
    // vacuously.
    EXPECT_GT(checked, 40) << "the palette's focusable controls";
}
