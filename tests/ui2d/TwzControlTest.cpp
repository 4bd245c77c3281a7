// The styled control base: the style lookup order, the copy as a locked, unstored first
// child, lazy application, restyling, parts and triggers, data binding, the background and
// the content container.

#include "StyleTestClasses.h"

#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "tests/support/FreeingHandlers.h"
#include "ui2d/TwzAnimation.h"
#include "ui2d/TwzBackground.h"
#include "ui2d/TwzBrushObject.h"
#include "ui2d/TwzContent.h"
#include "ui2d/TwzEffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace ui2dtest;

namespace {

// Writes the object through its text serialiser into a memory stream and returns the bytes as a
// std::string, so a test can search the saved form for names such as a style's ResourceName or a
// part's name.
std::string SavedText(TwzObject& object)
{
    rtl::TMemoryStream text;
    object.SaveObjectAsText(text);
    return std::string(text.Bytes().begin(), text.Bytes().end());
}

// Walks the tree depth first and returns false at the first visual object that is not locked. A
// non-visual object passes on its own, but its children are still checked.
bool AllLocked(TwzObject& object)
{
    TwzVisualObject* visual = object.AsVisual();
    if (visual && !visual->GetLocked())
        return false;
    for (TwzObject* child : object.Children()) {
        if (!AllLocked(*child))
            return false;
    }
    return true;
}

// Returns true only when neither the object nor any descendant reports GetStored. A leaf is judged
// on its own flag alone.
bool NoneStored(TwzObject& object)
{
    if (object.GetStored())
        return false;
    for (TwzObject* child : object.Children()) {
        if (!NoneStored(*child))
            return false;
    }
    return true;
}

} // namespace

using ControlStyle = StyleTest;

// Each expected name is the class name without its first three characters, followed by a
// lower-case "style". For example, TwzProbeButton gives "ProbeButtonstyle". A class with no prefix
// of its own is not covered here.
TEST_F(ControlStyle, ClassDerivedNameDropsThreeLettersAndAddsStyle)
{
    EXPECT_EQ(TwzControl::ClassStyleName(TwzProbeButton::StaticClass()), "ProbeButtonstyle");
    EXPECT_EQ(TwzControl::ClassStyleName(TwzBackground::StaticClass()), "Backgroundstyle");
    EXPECT_EQ(TwzControl::ClassStyleName(TwzControl::StaticClass()), "Controlstyle");
}

TEST_F(ControlStyle, LookupOrder)
{
    // One row of the lookup table. An empty string leaves that style source empty, and a null live
    // step creates nothing.
    struct Case {
        const char* name;
        std::string sheet; // style objects in the host's sheet
        std::string builtIn; // style objects in the built-in style
        std::function<void(StyleTest&)> live; // objects living elsewhere in the process
        std::function<TwzControl*(StyleTest&)> control;
        std::string expected; // the hint of the applied copy, or "none"
    };
    // Builds a set-up step that creates a visual object owned by the form but never parented into
    // the scene. The hint "live" is what StyleHint later reports when the applied copy was cloned
    // from this object. The stored flag is what decides whether the lookup may use it.
    auto liveObject = [](const std::string& resourceName, bool stored) {
        return [=](StyleTest& t) {
            auto* object = new TwzVisualObject(t.form.get());
            object->SetResourceName(resourceName);
            object->SetHint(u"live");
            object->SetStored(stored);
        };
    };
    // Builds a factory for a TwzProbeButton with the given Resource. An empty resource leaves only
    // the class-derived name to search.
    auto probe = [](const std::string& resource) {
        return [=](StyleTest& t) -> TwzControl* { return t.Control<TwzProbeButton>(resource); };
    };
    // The rows rank the sources: a named style in the sheet, then a named style in the built-in
    // style, then stored live objects, and only then the class-derived name. That name is tried in
    // the sheet before the built-in style. "none" means no copy was applied.
    const Case cases[] = {
        { "a named style in the sheet beats the built-in style and live objects",
            StyleObject("named", "sheet"), StyleObject("named", "builtin"), liveObject("named", true),
            probe("named"), "sheet" },
        { "a named style in the built-in style beats live objects", {}, StyleObject("named", "builtin"),
            liveObject("named", true), probe("named"), "builtin" },
        { "a stored live object serves when no style has the name", {}, {}, liveObject("named", true),
            probe("named"), "live" },
        { "an unstored live object (another control's copy) does not serve", {},
            StyleObject("probebuttonstyle", "builtin-class"), liveObject("named", false), probe("named"),
            "builtin-class" },
        { "a name found nowhere falls back to the class-derived name",
            StyleObject("probebuttonstyle", "sheet-class"), StyleObject("probebuttonstyle", "builtin-class"),
            nullptr, probe("nothing"), "sheet-class" },
        { "names ignore case", StyleObject("PROBEBUTTONSTYLE", "sheet-class"), {}, nullptr, probe({}),
            "sheet-class" },
        { "the built-in style's named style beats the sheet's class-derived one",
            StyleObject("probebuttonstyle", "sheet-class"), StyleObject("named", "builtin"), nullptr,
            probe("named"), "builtin" },
        { "the built-in class-derived style when the sheet has none", {},
            StyleObject("probebuttonstyle", "builtin-class"), nullptr, probe({}), "builtin-class" },
        { "a subclass borrows its parent's built-in style", {},
            StyleObject("probebuttonstyle", "builtin-parent"), nullptr,
            [](StyleTest& t) -> TwzControl* { return t.Control<TwzProbeSubButton>(); }, "builtin-parent" },
        { "a subclass's own style beats its parent's", {},
            StyleObject("probebuttonstyle", "builtin-parent")
                + StyleObject("probesubbuttonstyle", "builtin-own"),
            nullptr, [](StyleTest& t) -> TwzControl* { return t.Control<TwzProbeSubButton>(); },
            "builtin-own" },
        { "a grandparent's style is not tried", {}, StyleObject("probebuttonstyle", "builtin-grandparent"),
            nullptr, [](StyleTest& t) -> TwzControl* { return t.Control<TwzProbeSubSubButton>(); }, "none" },
        { "the sheet is not searched by the parent class's name",
            StyleObject("probebuttonstyle", "sheet-parent"), {}, nullptr,
            [](StyleTest& t) -> TwzControl* { return t.Control<TwzProbeSubButton>(); }, "none" },
        { "a non-visual find is ignored", "object TwzBrushObject\n  ResourceName = 'probebuttonstyle'\nend\n",
            StyleObject("probebuttonstyle", "builtin-class"), nullptr, probe({}), "builtin-class" },
        { "a live non-visual object is ignored", {}, StyleObject("probebuttonstyle", "builtin-class"),
            [](StyleTest& t) { (new TwzBrushObject(t.form.get()))->SetResourceName("named"); },
            probe("named"), "builtin-class" },
    };
    // Each row fills the sheet, the built-in style and any live objects before creating the
    // control. Only then does it paint, because the lookup runs at the first paint and not at
    // construction.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetSheet(c.sheet);
        UseBuiltIn(c.builtIn);
        if (c.live)
            c.live(*this);
        TwzControl* control = c.control(*this);
        PaintScene();
        EXPECT_EQ(StyleHint(control), c.expected);
        // Calling TearDown and SetUp by hand gives every row a fresh form, scene and style
        // sources. Without this, the objects and styles of one row would be found by the next.
        TearDown();
        SetUp();
    }
}

TEST_F(ControlStyle, LiveCopiesAreAnonymousWhileStyleCopiesKeepTheirName)
{
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin"));
    auto* live = new TwzVisualObject(form.get());
    live->SetResourceName("named");
    // Both lookups run at the paint below. This control is served by the stored live object, while
    // the other falls back to the class-derived built-in style.
    TwzControl* fromLive = Control("named");
    TwzControl* fromStyle = Control();
    PaintScene();
    ASSERT_NE(fromLive->GetAppliedStyle(), nullptr);
    ASSERT_NE(fromStyle->GetAppliedStyle(), nullptr);
    // A copy cloned from a live object comes with an empty ResourceName. A copy cloned from a
    // style object keeps the style's name, as the next line shows.
    EXPECT_EQ(fromLive->GetAppliedStyle()->GetResourceName(), "");
    EXPECT_EQ(fromStyle->GetAppliedStyle()->GetResourceName(), "probebuttonstyle");
}

TEST_F(ControlStyle, TheCopyIsALockedUnstoredFirstChildCoveringTheControl)
{
    // The style holds a part named 'text' that is not hit-testable and has an inner child. This
    // makes the locked and unstored checks reach a grandchild of the copy.
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin",
        "  object TwzVisualObject\n    ResourceName = 'text'\n    HitTest = False\n"
        "    object TwzVisualObject\n      ResourceName = 'inner'\n    end\n  end\n"));
    TwzProbeButton* control = Control();
    // The margins of 5, 4, 3 and 2 are set only to show that the copy ignores them. It takes the
    // control's full 60 x 20 rather than a rectangle shrunk by the margins.
    control->GetMargins()->SetRect({ 5, 4, 3, 2 });
    // This child is parented before the paint. The applied copy is then inserted ahead of it, at
    // index 0, so the control's own children shift down by one.
    auto* own = new TwzVisualObject(form.get());
    own->SetParent(control);

    PaintScene();
    TwzVisualObject* style = control->GetAppliedStyle();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(control->GetChild(0), style);
    EXPECT_EQ(control->GetChild(1), own);
    EXPECT_EQ(style->GetAlign(), vaContents);
    EXPECT_FLOAT_EQ(style->GetPosition()->GetPoint().X, 0);
    EXPECT_FLOAT_EQ(style->GetPosition()->GetPoint().Y, 0);
    EXPECT_FLOAT_EQ(style->GetWidth(), 60) << "the margins are ignored";
    EXPECT_FLOAT_EQ(style->GetHeight(), 20);
    EXPECT_FALSE(style->GetDesignHide()) << "the style object had it set";
    EXPECT_TRUE(AllLocked(*style));
    EXPECT_TRUE(NoneStored(*style));
    EXPECT_EQ(style->GetOwner(), control);
    // applied counts calls to the probe's apply hook. One means the copy was applied exactly once,
    // and textPart is what that hook looked up.
    EXPECT_EQ(control->applied, 1);
    EXPECT_EQ(control->textPart, control->FindResource("text"));
    ASSERT_NE(control->textPart, nullptr);
    EXPECT_EQ(control->textPart->GetParent(), style);

    // The copy and its parts are unstored, so saving the control writes neither the style's name
    // nor the 'text' part.
    const std::string saved = SavedText(*control);
    EXPECT_EQ(saved.find("probebuttonstyle"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("'text'"), std::string::npos) << saved;
}

TEST_F(ControlStyle, PartsAreFoundInTheStyleBeforeTheControlsOwnChildren)
{
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin",
        "  object TwzVisualObject\n    ResourceName = 'text'\n    Hint = 'style part'\n  end\n"));
    TwzProbeButton* control = Control();
    auto* own = new TwzVisualObject(form.get());
    own->SetResourceName("text");
    own->SetParent(control);
    auto* ownOnly = new TwzVisualObject(form.get());
    ownOnly->SetResourceName("extra");
    ownOnly->SetParent(control);
    // Before the first paint there is no copy, so the lookup reaches the control's own child of
    // the same name.
    EXPECT_EQ(control->FindResource("text"), own) << "no style yet";
    PaintScene();
    ASSERT_NE(control->textPart, nullptr);
    EXPECT_EQ(control->textPart->AsVisual()->GetHint(), u"style part");
    // Once a copy exists, the style part shadows the own child named 'text', and the lookup
    // ignores case. Names found only among the own children, like 'extra', still resolve.
    EXPECT_EQ(control->FindResource("TEXT"), control->textPart);
    EXPECT_EQ(control->FindResource("extra"), ownOnly);
}

TEST_F(ControlStyle, StylesAreLookedUpOnlyBeforeTheFirstPaint)
{
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin"));
    TwzProbeButton* control = Control();
    // The pending flag is set at construction and cleared by the first paint. A second paint must
    // neither look up again nor re-run the apply hook.
    EXPECT_TRUE(control->GetStyleLookupPending());
    EXPECT_EQ(control->GetAppliedStyle(), nullptr) << "nothing is looked up at construction";
    PaintScene();
    TwzVisualObject* first = control->GetAppliedStyle();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(control->GetStyleLookupPending());
    PaintScene();
    EXPECT_EQ(control->GetAppliedStyle(), first) << "a second paint keeps the copy";
    EXPECT_EQ(control->applied, 1);
}

TEST_F(ControlStyle, ControlsReadFromAStreamWaitForTheirFirstPaint)
{
    UseBuiltIn(StyleObject("named", "builtin"));
    // A background holding one probe button whose Resource is read from the stream. Reading it
    // must only record the name.
    const std::string text
        = "object TwzBackground\n  object TwzProbeButton\n    Resource = 'named'\n  end\nend\n";
    rtl::TMemoryStream input;
    input.WriteBuffer(text.data(), text.size());
    input.SetPosition(0);
    TwzObject* loaded = Create2DObjectFromTextStream(form.get(), input);
    ASSERT_NE(loaded, nullptr);
    auto* control = dynamic_cast<TwzProbeButton*>(loaded->GetChild(0));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetResource(), "named");
    EXPECT_EQ(control->GetAppliedStyle(), nullptr) << "Resource read while loading looks nothing up";
    // Parenting the loaded tree under the scene's root and painting is what triggers the deferred
    // lookup.
    loaded->SetParent(root);
    PaintScene();
    EXPECT_EQ(StyleHint(control), "builtin");
}

TEST_F(ControlStyle, SettingResourceAppliesAtOnceEvenWhenUnchanged)
{
    UseBuiltIn(StyleObject("named", "builtin"));
    TwzProbeButton* control = Control("named");
    TwzVisualObject* first = control->GetAppliedStyle();
    ASSERT_NE(first, nullptr) << "set after loading: applied at once";
    // rtl::Watch turns false once the watched object is freed, which shows the old copy was
    // destroyed rather than kept.
    rtl::Watch<TwzVisualObject> watchFirst(first);
    control->SetResource("named");
    // Setting the same name again looks up and applies a fresh copy. The counters go to 2 applies
    // and 1 free, and the child count of 1 shows the new copy replaced the old one instead of
    // stacking beside it.
    EXPECT_EQ(control->applied, 2);
    EXPECT_EQ(control->freed, 1);
    EXPECT_FALSE(watchFirst) << "the previous copy is freed";
    EXPECT_NE(control->GetAppliedStyle(), nullptr);
    EXPECT_EQ(control->GetChildCount(), 1);
}

TEST_F(ControlStyle, ALookupThatFindsNothingKeepsThePreviousCopy)
{
    UseBuiltIn(StyleObject("named", "builtin"));
    TwzProbeButton* control = Control("named");
    TwzVisualObject* first = control->GetAppliedStyle();
    ASSERT_NE(first, nullptr);
    // The lookup for "missing" finds nothing, so the first copy stays in place and nothing is
    // freed.
    control->SetResource("missing");
    EXPECT_EQ(control->GetAppliedStyle(), first);
    EXPECT_EQ(control->freed, 0);
}

TEST_F(ControlStyle, ChangingTheSheetRestylesItsScenes)
{
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin"));
    SetSheet(StyleObject("probebuttonstyle", "first"));
    TwzProbeButton* control = Control();
    // The subclass takes the built-in parent style because the sheet is never searched under a
    // parent class's name.
    TwzProbeSubButton* sub = Control<TwzProbeSubButton>();
    PaintScene();
    EXPECT_EQ(StyleHint(control), "first");
    EXPECT_EQ(StyleHint(sub), "builtin");

    // Replacing the sheet restyles every control in its scenes at once. The subclass now picks up
    // its own class-derived style from the new sheet.
    SetSheet(StyleObject("probebuttonstyle", "second") + StyleObject("probesubbuttonstyle", "second-sub"));
    EXPECT_EQ(StyleHint(control), "second") << "restyled without a paint";
    EXPECT_EQ(StyleHint(sub), "second-sub");

    // Clearing the sheet's text leaves it with no root, and controls fall back to the built-in
    // style.
    sheet->GetResource()->Clear();
    EXPECT_EQ(sheet->GetRoot(), nullptr);
    EXPECT_EQ(StyleHint(control), "builtin") << "an empty sheet gives the built-in look";
}

TEST_F(ControlStyle, AMalformedSheetKeepsThePreviousStyleInForce)
{
    SetSheet(StyleObject("probebuttonstyle", "good"));
    TwzProbeButton* control = Control();
    PaintScene();
    TwzObject* previousRoot = sheet->GetRoot();
    // Naming the sheet lets the test check that the parse error message identifies it.
    sheet->SetName("Sheet1");
    try {
        // The value after "Width =" is missing and the nested object is not closed, so parsing
        // throws ui2d::StyleError. If it does not throw, the FAIL below reports it.
        sheet->GetResource()->SetTextStr(
            u"object TwzBackground\n  object TwzVisualObject\n    Width = \nend\n");
        FAIL() << "no error";
    } catch (const ui2d::StyleError& e) {
        EXPECT_NE(std::string(e.what()).find("Sheet1"), std::string::npos) << e.what();
    }
    // After the failed parse, the previous root is still in force and no restyle happened, as the
    // applied count of 1 confirms.
    EXPECT_EQ(sheet->GetRoot(), previousRoot);
    EXPECT_EQ(StyleHint(control), "good");
    EXPECT_EQ(control->applied, 1) << "no restyle for a sheet that did not change";
}

TEST_F(ControlStyle, TriggersReachTheAnimationsOfTheCopy)
{
    // The 'background' part is not hit-testable and carries a hover animation and a focus
    // animation. The 'hit' part stays hit-testable and carries a hover animation that must not be
    // driven.
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin",
        "  object TwzVisualObject\n    ResourceName = 'background'\n    HitTest = False\n"
        "    object TStyleProbeAnimation\n      Trigger = 'IsMouseOver=true'\n    end\n"
        "    object TStyleProbeAnimation\n      Trigger = 'IsFocused=true'\n    end\n  end\n"
        "  object TwzVisualObject\n    ResourceName = 'hit'\n"
        "    object TStyleProbeAnimation\n      Trigger = 'IsMouseOver=true'\n    end\n  end\n"));
    TwzProbeButton* control = Control();
    PaintScene();
    TwzObject* background = control->FindResource("background");
    TwzObject* hit = control->FindResource("hit");
    ASSERT_NE(background, nullptr);
    ASSERT_NE(hit, nullptr);
    auto* hover = dynamic_cast<TStyleProbeAnimation*>(background->GetChild(0));
    auto* focus = dynamic_cast<TStyleProbeAnimation*>(background->GetChild(1));
    auto* hitHover = dynamic_cast<TStyleProbeAnimation*>(hit->GetChild(0));
    ASSERT_TRUE(hover && focus && hitHover);
    EXPECT_TRUE(focus->started.empty()) << "an unfocused control sends no focus state";

    // Sending IsMouseOver starts only the animations under parts that are not hit-testable.
    // lastInstance records the control passed as the instance.
    control->StartTriggerAnimation(control, "IsMouseOver");
    ASSERT_EQ(hover->started.size(), 1u);
    EXPECT_EQ(hover->lastInstance, control);
    EXPECT_TRUE(hitHover->started.empty()) << "a part left hit-testable is not driven";

    // A focused control that gets a new copy shows the focused state in it at once.
    control->MarkFocused(true);
    // Marking the control focused and then re-applying with an empty resource, which resolves
    // through the class-derived name, builds a new copy. That copy's focus animation must already
    // have been started once with "IsFocused".
    control->SetResource({});
    auto* newFocus = dynamic_cast<TStyleProbeAnimation*>(control->FindResource("background")->GetChild(1));
    ASSERT_NE(newFocus, nullptr);
    ASSERT_EQ(newFocus->started.size(), 1u);
    EXPECT_EQ(newFocus->started[0], "IsFocused");
    control->MarkFocused(false);
}

TEST_F(ControlStyle, AStyleThatHoldsItsOwnControlStopsNesting)
{
    // A sheet whose button style contains a button: each copy would style the next.
    SetSheet(
        StyleObject("probebuttonstyle", "recursive", "  object TwzProbeButton\n    Width = 20\n  end\n"));
    TwzProbeButton* control = Control();
    PaintScene();
    int depth = 0;
    // Walks from each button to the first child of its applied copy, counting levels. The walk
    // stops at a non-button or at a button without a copy.
    for (TwzObject* o = control; o;) {
        auto* c = dynamic_cast<TwzProbeButton*>(o);
        TwzObject* style = c ? c->GetAppliedStyle() : nullptr;
        o = style ? style->GetChild(0) : nullptr;
        ++depth;
    }
    // A depth above 1 shows the nesting started. The upper bound shows it was cut off after a
    // bounded number of levels.
    EXPECT_GT(depth, 1);
    EXPECT_LE(depth, 17);
}

TEST_F(ControlStyle, AControlNeverCopiesItselfOrWhatHoldsIt)
{
    auto* holder = new TwzVisualObject(form.get());
    holder->SetResourceName("holder");
    holder->SetBounds(0, 0, 80, 30);
    holder->SetParent(root);
    // The control sits inside 'holder' and is itself named 'self'. Each Resource below can match
    // only the control or an ancestor, so no copy may result.
    TwzProbeButton* control = Control({}, holder);
    control->SetResourceName("self");
    control->SetResource("holder");
    EXPECT_EQ(control->GetAppliedStyle(), nullptr);
    control->SetResource("self");
    EXPECT_EQ(control->GetAppliedStyle(), nullptr);
}

TEST_F(ControlStyle, AFilledBackgroundPaintsItsFillInsteadOfItsStyle)
{
    // The style is itself a background filled green; the control's own fill is red.
    UseBuiltIn("object TwzBackground\n  ResourceName = 'probebackground'\n  Fill.Color = '#FF00FF00'\n"
               "  Fill.Style = wzBrushSolid\nend\n");
    auto* control = new TwzBackground(form.get());
    control->SetBounds(10, 10, 60, 20);
    control->SetParent(root);
    control->SetResource("probebackground");
    PaintScene();
    // The pixel at 40, 20 lies inside the control's 60 x 20 box placed at 10, 10, so it shows the
    // style's fill.
    EXPECT_EQ(Pixel(40, 20), 0xFF00FF00u) << "no fill: the style shows";

    control->GetFill()->SetSolidColor(0xFFFF0000);
    control->GetFill()->SetStyle(wzBrushSolid);
    PaintScene();
    EXPECT_EQ(Pixel(40, 20), 0xFFFF0000u) << "a fill hides the style";
    ASSERT_NE(control->GetAppliedStyle(), nullptr);
    // The copy is hidden only while the control's own fill is painted, and is visible again
    // afterwards.
    EXPECT_TRUE(control->GetAppliedStyle()->GetVisible()) << "shown again after painting";
}

TEST_F(ControlStyle, TheRootOfATransparentHostPaintsNoStyle)
{
    UseBuiltIn("object TwzBackground\n  ResourceName = 'backgroundstyle'\n  Fill.Color = '#FF00FF00'\n"
               "  Fill.Style = wzBrushSolid\nend\n");
    // UpdateStyle makes the scene pick up the built-in background style that was just set, so its
    // root paints green.
    scene->UpdateStyle();
    PaintScene();
    EXPECT_EQ(Pixel(50, 20), 0xFF00FF00u);
    scene->SetTransparency(true);
    PaintScene();
    // With transparency on, the root paints no style and the pixel stays fully clear.
    EXPECT_EQ(Pixel(50, 20), 0u);
}

TEST_F(ControlStyle, BindingPushesTheSourcesValue)
{
    TwzProbeButton* source = Control();
    TwzProbeButton* a = Control();
    TwzProbeButton* b = Control();
    // Assigning value directly pushes nothing. The first push happens when a control joins the
    // source.
    source->value = std::string("one");
    a->SetBindingSource(source);
    EXPECT_EQ(ui2d::VariantToText(a->value), "one") << "joining pushes the current value";
    b->SetBindingSource(source);
    // Joining the same source a second time is ignored, so the source holds two controls and not
    // three.
    b->SetBindingSource(source);
    EXPECT_EQ(source->BoundControls().size(), 2u) << "no control joins twice";
    source->value = std::string("two");
    // UpdateBinding pushes the source's current value to every bound control.
    source->UpdateBinding();
    EXPECT_EQ(ui2d::VariantToText(a->value), "two");
    EXPECT_EQ(ui2d::VariantToText(b->value), "two");

    a->SetBindingSource(nullptr);
    EXPECT_EQ(source->BoundControls().size(), 1u);
    // Freeing a bound control removes it from its source's list, so the source holds no dangling
    // entry.
    b->Free();
    EXPECT_TRUE(source->BoundControls().empty()) << "a freed control leaves its source";
}

TEST_F(ControlStyle, ABoundControlsHandlerFreeingInALoopOfItsOwnLeavesTheSourceAndTheOthersWhole)
{
    // The source's setter pushes its value and goes on (it raises its own change). Reached
    // from a posted call or a timer, nothing else holds the source or the other bound
    // controls: a bound control's handler that runs a loop of its own (a modal dialog) and
    // frees one of them has it torn down as that loop returns, while the push and the setter
    // still go on with it.
    struct TValues : rtl::TObject {
        int taken = 0;
        void Run(rtl::TObject*) { ++taken; }
    };
    // One pass frees the source itself, and the other frees the control bound after the one whose
    // handler runs the loop.
    for (const bool freeTheSource : { true, false }) {
        SCOPED_TRACE(freeTheSource ? "the source freed" : "a later bound control freed");
        TwzProbeButton* source = Control();
        TwzProbeButton* first = Control();
        TwzProbeButton* later = Control();
        first->SetBindingSource(source);
        later->SetBindingSource(source);
        testsupport::TFreeInNestedLoop handler;
        handler.victim = freeTheSource ? source : later;
        // The first control's data handler frees the chosen victim inside a loop of its own.
        // handler.runs counts its calls.
        first->OnData.Bind<&testsupport::TFreeInNestedLoop::Run>(&handler);
        TValues laterValues;
        later->OnData.Bind<&TValues::Run>(&laterValues);
        rtl::Watch<TwzProbeButton> watchedLater(later);
        // Tearing down what set-up left waiting makes the deferred-free count checked after the
        // scope reflect only this posted call.
        rtl::TearDownFreed(); // what the set-up left waiting
        {
            // This scope stands for a posted call. Objects freed inside it are only marked as
            // freed and are torn down when the scope ends.
            const rtl::DispatchLevel postedCall;
            source->value = std::string("two");
            source->UpdateBinding();
            EXPECT_EQ(handler.runs, 1);
            // What the setter goes on with is still whole, and freed for everybody.
            EXPECT_EQ(source->IsFreed(), freeTheSource);
            EXPECT_EQ(ui2d::VariantToText(source->value), "two");
        }
        // Once the posted call has ended, no frees remain deferred.
        EXPECT_EQ(rtl::detail::t_deferredFrees, 0) << "torn down as the posted call ended";
        EXPECT_EQ(ui2d::VariantToText(first->value), "two");
        // The push goes on past a freed source to the later control; a later control freed
        // before its turn gets no value, and is gone once the posted call ended.
        EXPECT_EQ(laterValues.taken, freeTheSource ? 1 : 0);
        // When the source was freed, the later control still gets the value. When the later
        // control was freed, the watch shows it gone.
        if (freeTheSource)
            EXPECT_EQ(ui2d::VariantToText(watchedLater->value), "two");
        else
            EXPECT_FALSE(watchedLater);
    }
}

TEST_F(ControlStyle, AFreedSourceIsForgottenEvenByControlsOfAnotherOwner)
{
    // A second owner whose form is deleted when it leaves scope. This shows that clearing the
    // binding does not depend on sharing the source's owner.
    rtl::TOwned<TTestObject> otherForm(new TTestObject(nullptr));
    auto* bound = new TwzProbeButton(otherForm.get());
    TwzProbeButton* source = Control();
    bound->SetBindingSource(source);
    source->Free();
    EXPECT_EQ(bound->GetBindingSource(), nullptr);
}

TEST_F(ControlStyle, ContentStreamsItsChildrenAsItsParentsAndRelayoutsIt)
{
    TwzProbeButton* control = Control();
    auto* content = new TwzContent(form.get());
    content->SetAlign(vaClient);
    content->SetParent(control);
    auto* item = new TwzVisualObject(form.get());
    item->SetResourceName("item");
    item->SetParent(content);
    // The control is saved with a TwzContent child that holds 'item'. The saved text is searched
    // for both.
    const std::string saved = SavedText(*control);
    const size_t itemAt = saved.find("'item'");
    const size_t contentAt = saved.find("TwzContent");
    ASSERT_NE(itemAt, std::string::npos) << saved;
    ASSERT_NE(contentAt, std::string::npos) << saved;
    // The item is written before the TwzContent entry and reports the control as its parent
    // component, so it streams as one of the control's own children.
    EXPECT_LT(itemAt, contentAt) << "the children come first, as the control's own";
    EXPECT_EQ(item->GetParentComponent(), control);

    // A docked sibling shrinks the content when the content lays itself out again.
    auto* bar = new TwzVisualObject(form.get());
    bar->SetAlign(vaTop);
    bar->SetParent(control);
    bar->SetHeight(5);
    // Realigning the content, which is docked to the client area, makes room for the 5-high bar
    // docked to the top. The control's height of 20 minus 5 leaves 15.
    content->RealignChildren();
    EXPECT_FLOAT_EQ(content->GetHeight(), 15);
}

TEST_F(ControlStyle, TheFirstFocusAppliesTheStyleBeforeSendingTheFocusState)
{
    UseBuiltIn(StyleObject("probebuttonstyle", "builtin",
        "  object TwzVisualObject\n    ResourceName = 'background'\n    HitTest = False\n"
        "    object TStyleProbeAnimation\n      Trigger = 'IsFocused=true'\n    end\n  end\n"));
    TwzProbeButton* control = Control();
    ASSERT_EQ(control->GetAppliedStyle(), nullptr);
    // Focusing a control that has never painted first applies its style and only then sends the
    // focus state. The new copy's animation therefore starts exactly once.
    scene->SetFocused(control);
    ASSERT_NE(control->GetAppliedStyle(), nullptr) << "styled before its first paint";
    auto* focus = dynamic_cast<TStyleProbeAnimation*>(control->FindResource("background")->GetChild(0));
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->started, std::vector<std::string> { "IsFocused" })
        << "the new copy hears the focus once";
    EXPECT_TRUE(control->GetIsFocused());
}
