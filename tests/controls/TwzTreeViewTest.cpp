// The tree view: rows and their numbering, the item layout, expanding and collapsing, the
// selection rules (keys, mouse, multi-selection, hidden selected items), check boxes,
// sorting and the selection paint.

#include "ControlsTest.h"

#include "controls/TwzTextBox.h"
#include "controls/TwzTreeView.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzPosition.h"
#include "platform/ui/Types.h"
#include "tests/support/FreeingHandlers.h"

using namespace controlstest;
using platform::ui::ShiftFlag;
namespace vk = platform::ui::vk;

namespace {

// Tests the tree view through a 200 x 100 tree that fills the scene, whose change events land in
// the form's log as "change:tree". Item builds each item with the form as owner and the tree or
// another item as parent, so Named can find any item by name through the form. Rows reads the row
// order back through ItemByVisibleIndex, and BuildSample gives most tests the same fixed shape.
// The tests drive keys, clicks and drags through the scene host and check the selection,
// visibility, layout and event counts that follow. Rows in the default layout are 19 high, so many
// expected tops are multiples of 19.
class TreeViews : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // The scene is as large as the tree, so injected points land inside it.
        scene->SetSize(200, 100);
        tree = Add<TwzTreeView>("tree", { 0, 0, 200, 100 });
        tree->OnChange = form->ChangeHandler();
    }

    /// An item named `name` with `text`, added to `parent` (the tree by default).
    TwzTreeViewItem* Item(const std::string& name, TwzObject* parent = nullptr, const char16_t* text = u"")
    {
        // The owner is the form, not the tree; this is what lets Named reach items at any depth
        // through FindComponent.
        auto* item = new TwzTreeViewItem(form.get());
        item->SetName(name);
        item->SetText(text);
        // A null parent puts the item on the tree's top level.
        item->SetParent(parent ? parent : tree);
        item->LoadStyle();
        return item;
    }
    TwzTreeViewItem* Named(const std::string& name)
    {
        // The dynamic_cast gives null for an unknown name or a component that is not a tree view
        // item.
        return dynamic_cast<TwzTreeViewItem*>(form->FindComponent(name));
    }
    /// The names of the rows, in row order, by ItemByVisibleIndex.
    std::string Rows()
    {
        std::string rows;
        for (int32_t i = 0; i < tree->GetRowCount(); ++i) {
            TwzTreeViewItem* item = tree->ItemByVisibleIndex(i);
            // A "?" marks a row index with no item, so a gap in the numbering shows in the string.
            rows += (rows.empty() ? "" : " ") + (item ? item->GetName() : std::string("?"));
        }
        return rows;
    }
    /// Three top-level items; the second has two children, the first child one grandchild.
    void BuildSample()
    {
        Item("a");
        TwzTreeViewItem* b = Item("b");
        TwzTreeViewItem* b1 = Item("b1", b);
        Item("b2", b);
        Item("b1x", b1);
        Item("c");
        // Only b is expanded and b1 stays collapsed, so the rows are a b b1 b2 c.
        b->SetIsExpanded(true);
    }
    // InjectKey hands back the key after handling; 0 means the tree consumed it.
    uint16_t Key(uint16_t key) { return scene->InjectKey(key); }

    TwzTreeView* tree = nullptr;
};

} // namespace

TEST_F(TreeViews, AnEmptyTreeLeavesKeysAloneAndIsOneHigh)
{
    // GetCount counts top-level items only; the sample gives 3, not 6.
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_EQ(tree->GetItemClassName(), "TwzTreeViewItem");
    tree->FocusObject();
    EXPECT_EQ(Key(vk::kDown), vk::kDown) << "not handled";
    ASSERT_NE(tree->GetContent(), nullptr);
    // An empty tree's content is 1 high, not 0.
    EXPECT_FLOAT_EQ(tree->GetContent()->GetHeight(), 1);
    EXPECT_EQ(tree->ItemByPoint(10, 5), nullptr);
}

TEST_F(TreeViews, RowsAreNumberedDepthFirstAndChildrenIndented)
{
    BuildSample();
    EXPECT_EQ(Rows(), "a b b1 b2 c") << "b1 is collapsed: its child is no row";
    EXPECT_EQ(tree->GetCount(), 3);
    EXPECT_EQ(Named("b")->GetCount(), 2);
    EXPECT_EQ(Named("b1x")->Level(), 2);
    EXPECT_EQ(Named("b1")->TreeView(), tree);
    EXPECT_EQ(Named("b1")->GetItemClassName(), "TwzTreeViewItem");

    const TwzRect b = tree->GetItemRect(Named("b"));
    const TwzRect b1 = tree->GetItemRect(Named("b1"));
    const TwzRect c = tree->GetItemRect(Named("c"));
    // Rows are 19 high: b is row 1 at 19, b1 row 2 at 38 and indented one level of 19, c row 4 at
    // 4 × 19 = 76.
    EXPECT_FLOAT_EQ(b.Top, 19);
    EXPECT_FLOAT_EQ(b1.Left, 19);
    EXPECT_FLOAT_EQ(b1.Top, 38);
    EXPECT_FLOAT_EQ(b1.Right - b1.Left, (b.Right - b.Left) - 19);
    EXPECT_FLOAT_EQ(c.Top, 76);
    // Five rows × 19 = 95.
    EXPECT_FLOAT_EQ(tree->GetContent()->GetHeight(), 95) << "as tall as the rows";
    EXPECT_FALSE(Named("b1x")->GetVisible());
    // A null item gives an empty rect.
    EXPECT_EQ(tree->GetItemRect(nullptr).Right, 0);

    // The expander button shows only on items with child items.
    ASSERT_NE(Named("b")->GetButtonPart(), nullptr);
    EXPECT_TRUE(Named("b")->GetButtonPart()->GetVisible());
    EXPECT_FALSE(Named("a")->GetButtonPart()->GetVisible());

    // Hit tests find shown items at any depth, in tree coordinates.
    const TwzPoint viewport = tree->GetContentPart()->GetPosition()->GetPoint();
    // Offsets 45 and 80 fall inside row 2 (38 to 57) and row 4 (76 to 95).
    EXPECT_EQ(tree->ItemByPoint(viewport.X + 50, viewport.Y + 45), Named("b1"));
    EXPECT_EQ(tree->ItemByPoint(viewport.X + 50, viewport.Y + 80), Named("c"));
}

TEST_F(TreeViews, CollapsingHidesEveryDescendantAndExpandingRestoresThem)
{
    BuildSample();
    Named("b1")->SetIsExpanded(true);
    EXPECT_EQ(Rows(), "a b b1 b1x b2 c");
    Named("b")->SetIsExpanded(false);
    EXPECT_EQ(Rows(), "a b c");
    for (const char* name : { "b1", "b1x", "b2" }) {
        EXPECT_FALSE(Named(name)->GetVisible()) << name;
        // Hidden descendants are also fully transparent, not only invisible.
        EXPECT_FLOAT_EQ(Named(name)->GetOpacity(), 0) << name;
    }
    Named("b")->SetIsExpanded(true);
    EXPECT_EQ(Rows(), "a b b1 b1x b2 c") << "the grandchild as b1 left it";
    EXPECT_TRUE(Named("b1x")->GetVisible());

    // The expander button toggles.
    ClickAt(Named("b")->LocalToAbsolute({ 9, 9 }));
    EXPECT_FALSE(Named("b")->GetIsExpanded());
}

TEST_F(TreeViews, KeysWalkTheRowsAndClearTheKeysTheyKnow)
{
    BuildSample();
    tree->FocusObject();
    tree->SetSelected(Named("a"));
    form->log.clear();
    struct Case {
        uint16_t key;
        const char* selected;
        bool cleared;
    };
    const Case cases[] = {
        { vk::kUp, "a", true }, // row 0: nothing changes, still cleared
        { vk::kDown, "b", true }, { vk::kDown, "b1", true }, { vk::kEnd, "c", true },
        { vk::kDown, "c", true }, // the last row
        { vk::kHome, "a", true }, { vk::kLeft, "a", false }, // not a tree key
        { vk::kAdd, "a", true }, // an item without children: stored, no button
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(Key(c.key) == 0, c.cleared);
        EXPECT_EQ(tree->GetSelected(), Named(c.selected));
    }
    EXPECT_TRUE(Named("a")->GetIsExpanded());
    EXPECT_FALSE(Named("a")->GetButtonPart()->GetVisible());
    // Only 4 of the 8 keys move the selection; Up on row 0, Down on the last row, Left and Add
    // raise nothing.
    EXPECT_EQ(form->log.size(), 4u) << "b, b1, c (End), a (Home)";

    tree->SetSelected(Named("b"));
    // Subtract collapses the selected item, hiding b1 and b2.
    Key(vk::kSubtract);
    EXPECT_FALSE(Named("b")->GetIsExpanded());
    EXPECT_EQ(Rows(), "a b c");
}

TEST_F(TreeViews, SelectingAHiddenItemOpensItsAncestorsAndScrollsItIntoView)
{
    for (int i = 0; i < 6; ++i)
        Item("top" + std::to_string(i));
    TwzTreeViewItem* outer = Item("outer");
    TwzTreeViewItem* inner = Item("inner", outer);
    TwzTreeViewItem* leaf = Item("leaf", inner);
    tree->RealignChildren(); // child items join their parent item, not the tree
    EXPECT_FALSE(leaf->GetVisible());

    // The leaf would be row 8, top 8 × 19 = 152, below the 100-high tree, so selecting it must
    // also scroll.
    tree->SetSelected(leaf);
    EXPECT_EQ(tree->GetSelected(), leaf) << "two collapsed ancestors: the item stays selected";
    EXPECT_TRUE(leaf->GetIsSelected());
    EXPECT_TRUE(outer->GetIsExpanded());
    EXPECT_TRUE(inner->GetIsExpanded());
    EXPECT_TRUE(leaf->GetVisible());
    const TwzPoint p = tree->GetContentPart()->AbsoluteToLocal(leaf->LocalToAbsolute({ 0, 0 }));
    EXPECT_GE(p.Y, 0);
    // The 0.01 allows for float rounding at the bottom edge.
    EXPECT_LE(p.Y + leaf->GetHeight(), tree->GetContentPart()->GetHeight() + 0.01F);
    EXPECT_GT(tree->GetVScrollOffset(), 0);

    // Collapsing the parent of the selected item hands the selection to it, with an event.
    form->log.clear();
    // Collapsing the ancestor of the selection moves the selection up to that ancestor and raises
    // exactly one change.
    inner->SetIsExpanded(false);
    EXPECT_EQ(tree->GetSelected(), inner);
    EXPECT_FALSE(leaf->GetIsSelected());
    EXPECT_EQ(form->log, std::vector<std::string> { "change:tree" });
    // ... also over several levels.
    outer->SetIsExpanded(false);
    EXPECT_EQ(tree->GetSelected(), outer);
}

TEST_F(TreeViews, ASelectionWhoseScrollHandlerFreesTheItemInALoopOfItsOwnEndsOnWholeObjects)
{
    // Selecting an item out of sight scrolls the tree, and the scroll position reaches the
    // controls bound to its bar. Reached from a posted call or a timer, nothing else holds the
    // tree: a handler of such a control that runs a loop of its own (a modal dialog) and frees
    // the item or its parent there has them torn down as that loop returns, while the
    // selection still goes on with them.
    struct Case {
        const char* name;
        bool freeTheParent; // and the item with it; else the item
    };
    for (const Case& c : { Case { "the item freed", false }, Case { "its parent freed", true } }) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 6; ++i)
            Item("top" + std::to_string(i));
        TwzTreeViewItem* outer = Item("outer");
        TwzTreeViewItem* leaf = Item("leaf", outer);
        tree->RealignChildren();
        auto* shown = new TwzTextBox(form.get());
        shown->SetBindingSource(tree->GetVScrollBar());
        testsupport::TFreeInNestedLoop handler;
        // Freeing outer takes the leaf down with it, so both cases end with the leaf gone.
        handler.victim = c.freeTheParent ? static_cast<rtl::TComponent*>(outer) : leaf;
        shown->OnChangeTracking.Bind<&testsupport::TFreeInNestedLoop::Run>(&handler);
        // The watch tests false once the leaf is freed, without touching freed memory.
        rtl::Watch<TwzTreeViewItem> watchedLeaf(leaf);
        form->log.clear();
        // Teardowns still pending from set-up are flushed, so the count checked after the scope
        // covers this selection only.
        rtl::TearDownFreed(); // what the set-up left waiting
        {
            // Frees requested inside this scope wait until it ends, as they would in a posted
            // call.
            const rtl::DispatchLevel postedCall;
            tree->SetSelected(leaf);
            EXPECT_EQ(handler.victim, nullptr) << "the handler ran";
            EXPECT_FALSE(watchedLeaf);
        }
        EXPECT_EQ(rtl::detail::t_deferredFrees, 0) << "torn down as the posted call ended";
        EXPECT_EQ(tree->GetSelected(), nullptr) << "a freed item is selected for nobody";
        EXPECT_FALSE(form->log.empty()) << "the change is raised";
        // The text box is freed and the tree cleared, so the second case rebuilds the same names
        // on an empty tree.
        shown->Free();
        tree->Clear();
    }
}

TEST_F(TreeViews, SetSelectedRaisesOnlyOnChangesAndFreedItemsLeaveNoSelection)
{
    BuildSample();
    tree->SetSelected(Named("a"));
    // Selecting the selected item again raises nothing.
    tree->SetSelected(Named("a"));
    EXPECT_EQ(form->log.size(), 1u);
    tree->SetSelected(nullptr);
    EXPECT_FALSE(Named("a")->GetIsSelected());
    EXPECT_EQ(form->log.size(), 2u) << "null raises too";

    tree->SetSelected(Named("c"));
    Named("c")->Free();
    // Freeing the selected item empties the selection without an event, so the log stays at 3.
    EXPECT_EQ(tree->GetSelected(), nullptr);
    EXPECT_EQ(form->log.size(), 3u) << "no event for a freed item";

    tree->SetSelected(Named("b2"));
    tree->Clear();
    EXPECT_EQ(tree->GetCount(), 0);
    EXPECT_EQ(tree->GetSelected(), nullptr);
    EXPECT_EQ(tree->GetRowCount(), 0);
    // Clearing with b2 selected raises one change for the lost selection.
    EXPECT_EQ(form->log.size(), 4u);
}

TEST_F(TreeViews, MultiSelectionWithShiftAndCtrl)
{
    tree->SetMultiSelect(true);
    for (int i = 0; i < 8; ++i)
        Item("r" + std::to_string(i));
    const TwzPoint viewport = tree->LocalToAbsolute(tree->GetContentPart()->GetPosition()->GetPoint());
    // Rows are 19 high, so +9 lands mid-row and x 60 lies well inside the item.
    auto rowPoint = [&](int row) {
        return TwzPoint { viewport.X + 60, viewport.Y + 19.0F * static_cast<float>(row) + 9 };
    };
    auto selectedRows = [&] {
        std::string rows;
        for (int i = 0; i < 8; ++i)
            rows += Named("r" + std::to_string(i))->GetIsSelected() ? '1' : '0';
        return rows;
    };
    ClickAt(rowPoint(2));
    EXPECT_EQ(selectedRows(), "00100000");
    // Shift extends from the last clicked row r2 to r4, and Selected moves to r4.
    scene->InjectMouseDown(rowPoint(4), TMouseButton::Left, { ShiftFlag::Shift });
    scene->InjectMouseUp(rowPoint(4));
    EXPECT_EQ(selectedRows(), "00111000");
    EXPECT_EQ(tree->GetSelected(), Named("r4"));
    scene->InjectMouseDown(rowPoint(3), TMouseButton::Left, { ShiftFlag::Ctrl });
    scene->InjectMouseUp(rowPoint(3));
    // Ctrl toggles r3 off while r2 and r4 stay.
    EXPECT_EQ(selectedRows(), "00101000");
    EXPECT_EQ(tree->GetSelected(), Named("r4")) << "Ctrl toggles without moving Selected";
    // A plain click drops the multi-selection down to one row.
    ClickAt(rowPoint(0));
    EXPECT_EQ(selectedRows(), "10000000");

    // Keys add rows to the selection.
    tree->FocusObject();
    Key(vk::kDown);
    EXPECT_EQ(selectedRows(), "11000000");
}

TEST_F(TreeViews, ADragWithTheButtonHeldExtendsTheSelection)
{
    for (int i = 0; i < 6; ++i)
        Item("r" + std::to_string(i));
    const TwzPoint viewport = tree->LocalToAbsolute(tree->GetContentPart()->GetPosition()->GetPoint());
    auto rowPoint = [&](int row) {
        return TwzPoint { viewport.X + 60, viewport.Y + 19.0F * static_cast<float>(row) + 9 };
    };
    auto selectedRows = [&] {
        std::string rows;
        for (int i = 0; i < 6; ++i)
            rows += Named("r" + std::to_string(i))->GetIsSelected() ? '1' : '0';
        return rows;
    };
    // The Left flag on a move means the button is held, which is what makes a move a drag.
    const TShiftState held { ShiftFlag::Left };
    const TShiftState heldCtrl { ShiftFlag::Left, ShiftFlag::Ctrl };
    struct Case {
        const char* name;
        bool multiSelect;
        int pressRow;
        std::vector<int> moves;
        TShiftState shift;
        const char* rows;
        const char* selected;
    };
    const Case cases[] = {
        { "single: the row under the pointer follows", false, 1, { 2, 4 }, held, "000010", "r4" },
        { "multi: press row to pointer row", true, 1, { 2, 4 }, held, "011110", "r4" },
        { "multi: back towards the press shrinks the range", true, 4, { 2, 1, 3 }, held, "000110", "r3" },
        { "multi with Ctrl: each row entered toggles", true, 0, { 2, 3 }, heldCtrl, "101100", "r3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree->SetMultiSelect(c.multiSelect);
        // Each case starts from a single selection on r5, so the cases do not depend on one
        // another.
        ClickAt(rowPoint(5));
        scene->InjectMouseDown(rowPoint(c.pressRow), TMouseButton::Left, {});
        for (int row : c.moves)
            scene->InjectMouseMove(rowPoint(row), c.shift);
        scene->InjectMouseUp(rowPoint(c.moves.back()));
        // With single selection only Selected is checked, since just one row can be selected
        // anyway.
        if (c.multiSelect) {
            EXPECT_EQ(selectedRows(), c.rows);
        }
        EXPECT_EQ(tree->GetSelected(), Named(c.selected));
    }

    // Without a press, or with mouse tracking (a drag scrolls), moving selects nothing.
    tree->SetMultiSelect(true);
    ClickAt(rowPoint(0));
    // A move with the button flag but no preceding press selects nothing.
    scene->InjectMouseMove(rowPoint(3), held);
    EXPECT_EQ(selectedRows(), "100000");
    // With mouse tracking the drag scrolls instead, so the press row stays selected.
    tree->SetMouseTracking(true);
    scene->InjectMouseDown(rowPoint(0), TMouseButton::Left, {});
    scene->InjectMouseMove(rowPoint(3), held);
    scene->InjectMouseUp(rowPoint(3));
    EXPECT_EQ(tree->GetSelected(), Named("r0"));
}

TEST_F(TreeViews, ACheckBoxClickChecksSelectsAndReports)
{
    BuildSample();
    tree->OnChangeCheck = form->ClickHandler();
    tree->SetShowCheckboxes(true);
    for (const char* name : { "a", "b1", "b1x" }) {
        ASSERT_NE(Named(name)->GetCheckPart(), nullptr) << name;
        // Check parts exist on every depth, including b1x, which is under a collapsed item.
        EXPECT_TRUE(Named(name)->GetCheckPart()->GetVisible()) << "every depth, hidden or not: " << name;
    }
    TwzCheckBox* check = Named("b1")->GetCheckPart();
    // The click goes to the centre of b1's check part.
    ClickAt(check->LocalToAbsolute({ check->GetWidth() / 2, check->GetHeight() / 2 }));
    EXPECT_TRUE(Named("b1")->GetIsChecked());
    EXPECT_TRUE(check->GetIsChecked());
    EXPECT_TRUE(tree->GetIsFocused());
    EXPECT_EQ(tree->GetSelected(), Named("b1"));
    // The selection change is raised before the check click is reported.
    EXPECT_EQ(form->log, (std::vector<std::string> { "change:tree", "click:b1" }));

    // The writer raises no tree event; the part follows.
    Named("a")->SetIsChecked(true);
    EXPECT_TRUE(Named("a")->GetCheckPart()->GetIsChecked());
    EXPECT_EQ(form->log.size(), 2u);
}

TEST_F(TreeViews, SortingOrdersTheTopLevelOnly)
{
    TwzTreeViewItem* b = Item("b", nullptr, u"b");
    Item("A", nullptr, u"A");
    Item("c", nullptr, u"c");
    Item("z", b, u"z");
    Item("y", b, u"y");
    b->SetIsExpanded(true);
    tree->SetSorted(true);
    // The top level is ordered by text as A, b, c, while b's children keep their order z, y.
    EXPECT_EQ(Rows(), "A b z y c");
    tree->FocusObject();
    tree->SetSelected(Named("A"));
    Key(vk::kDown);
    EXPECT_EQ(tree->GetSelected(), b);
    Key(vk::kEnd);
    EXPECT_EQ(tree->GetSelected(), Named("c"));

    // An OnCompare handler decides instead.
    struct Reverse : rtl::TObject {
        void Compare(TwzTreeViewItem* a, TwzTreeViewItem* b, int32_t& result)
        {
            // Negating the text comparison reverses the order.
            result = -a->GetText().compare(b->GetText());
        }
    } reverse;
    tree->OnCompare.Bind<&Reverse::Compare>(&reverse);
    const TwzRect bounds = tree->GetContentBounds();
    // Binding a compare handler re-sorts nothing until the next realign.
    EXPECT_EQ(Rows(), "A b z y c") << "reading the bounds sorts nothing";
    EXPECT_EQ(tree->GetContentBounds(), bounds);
    tree->RealignChildren();
    // The reversed order again reaches only the top level; z and y stay as they were.
    EXPECT_EQ(Rows(), "c b z y A");
    // The handler is unbound before the local object it points at leaves scope.
    tree->OnCompare = {};
}

TEST_F(TreeViews, ItemHeightAndPaddingSetTheRows)
{
    TwzTreeViewItem* a = Item("a");
    TwzTreeViewItem* b = Item("b");
    // The default row height puts the second item at 19.
    EXPECT_FLOAT_EQ(tree->GetItemRect(b).Top, 19);
    tree->SetItemHeight(25);
    a->GetPadding()->SetRect({ 0, 2, 0, 3 });
    tree->RealignChildren();
    EXPECT_FLOAT_EQ(a->GetHeight(), 25);
    // a's top padding of 2 places it at 2; b then starts at 2 + 25 + 3 = 30.
    EXPECT_FLOAT_EQ(tree->GetItemRect(a).Top, 2);
    EXPECT_FLOAT_EQ(tree->GetItemRect(b).Top, 30);
}

TEST_F(TreeViews, TheSelectionIsPaintedOnlyWhileFocused)
{
    BuildSample();
    tree->SetSelected(Named("b"));
    // The point (150, 9) lies mid-row in b, right of its text, where only the selection fill
    // paints.
    const TwzPoint p = Named("b")->LocalToAbsolute({ 150, 9 });
    const auto px = [&] {
        // Settling and painting before each read makes the pixel reflect the current focus state.
        Settle();
        PaintAll();
        return Pixel(static_cast<int>(p.X), static_cast<int>(p.Y));
    };
    const uint32_t unfocused = px();
    tree->FocusObject();
    const uint32_t focused = px();
    EXPECT_NE(focused, unfocused) << "the selection fill shows with the focus";
    // The focus moves to root before KillFocus, so the tree is left truly unfocused.
    root->FocusObject();
    tree->KillFocus();
    EXPECT_EQ(px(), unfocused);
    EXPECT_TRUE(Named("b")->GetIsSelected());
    // With the hiding turned off, the fill paints even without focus.
    tree->SetHideSelectionUnfocused(false);
    EXPECT_EQ(px(), focused);
}
