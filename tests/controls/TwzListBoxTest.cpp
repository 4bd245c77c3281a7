// List box: the item layout in rows and columns, the current item by keys, mouse and index,
// multiple selection, sorting, check boxes, clearing and freeing items, the selection paint
// and streaming of the items.

#include "ScrollBoxTestSupport.h"

#include "controls/TwzListBox.h"
#include "controls/TwzTextBox.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzCanvasGdiPlus.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Types.h"
#include "tests/support/FreeingHandlers.h"

#include <limits>

using namespace scrollboxtest;
using platform::ui::ShiftFlag;
namespace vk = platform::ui::vk;

namespace {

// The style sheet every list in these tests loads. Rows are 19 high, and the vertical bar is 10
// wide, so a 100-wide list leaves rows 90 wide once the bar shows. The check part takes the left
// 19 pixels of each item, so a click at x = 9 lands on it. The 'text' part has HitTest off, so
// clicks pass through it to the item.
const char* const kListStyles = R"(  object TwzLayout
    ResourceName = 'listboxstyle'
    object TwzBrushObject
      ResourceName = 'selection'
      Brush.Color = '#FF0000FF'
      Brush.Style = wzBrushSolid
    end
    object TwzLayout
      ResourceName = 'background'
      Align = vaContents
      object TwzLayout
        ResourceName = 'content'
        Align = vaClient
      end
      object TwzScrollBar
        ResourceName = 'vscrollbar'
        Align = vaRight
        Width = 10
        Orientation = wzVertical
      end
      object TwzScrollBar
        ResourceName = 'hscrollbar'
        Align = vaBottom
        Height = 10
      end
    end
  end
  object TwzLayout
    ResourceName = 'listboxitemstyle'
    object TwzCheckBox
      ResourceName = 'check'
      Align = vaLeft
      Width = 19
    end
    object TwzText
      ResourceName = 'text'
      Align = vaClient
      HitTest = False
    end
  end
)";

/// Records the list's reports: "change:<text of the sender item>" ("change:-" for none),
/// "check:<text>", and orders items by text backwards when asked to compare.
class TListLog : public rtl::TComponent {
    // Pairs with RTL_IMPLEMENT_CLASS below, so the method pointers passed to Bind belong to a
    // registered class.
    RTL_CLASS(TListLog, rtl::TComponent)
public:
    using rtl::TComponent::TComponent;

    // Names the sender by its text. Items hold "0", "1", ..., so "change:1" means the item at
    // index 1.
    void Change(rtl::TObject* sender) { log.push_back("change:" + TextOf(sender)); }
    void ChangeCheck(rtl::TObject* sender) { log.push_back("check:" + TextOf(sender)); }
    // Negates the ordering of the two texts, so any sort that uses this result comes out reversed,
    // for example "c", "b", "A".
    void CompareBackwards(TwzListBoxItem* a, TwzListBoxItem* b, int32_t& result)
    {
        result = -a->GetText().compare(b->GetText());
    }

    // Any sender that is not an item logs as "-", including a null sender, since dynamic_cast of
    // null yields null.
    static std::string TextOf(rtl::TObject* sender)
    {
        auto* item = dynamic_cast<TwzListBoxItem*>(sender);
        return item ? rtl::Utf16ToUtf8(item->GetText()) : "-";
    }

    // Filled in call order. Tests clear it before the step they check.
    std::vector<std::string> log;

protected:
    // The destructor is protected, so instances are not deleted directly. SetUp creates the one
    // instance with the form as owner.
    ~TListLog() override = default;
};

RTL_IMPLEMENT_CLASS(TListLog)

class ListBoxTest : public ScrollBoxTestBase {
protected:
    // The base set-up runs first, then the sheet is installed. Lists built later in each test can
    // only find their styles because of this order.
    void SetUp() override
    {
        ScrollBoxTestBase::SetUp();
        SetSheet(kListStyles);
        // Created after the sheet, and shared by every list the test builds.
        events = new TListLog(form.get());
    }

    /// A styled list box of class T (left, top, right, bottom) holding items "0", "1", ...
    template <class T = TwzListBox> T* List(int items, TwzRect r = { 0, 0, 100, 100 })
    {
        // Places the list at r inside the scene. Every coordinate in the tests is relative to the
        // scene, and the default list fills the top-left 100 x 100.
        auto* list = Add<T>(r);
        // `.template` is needed because the list's type depends on T.
        list->OnChange.template Bind<&TListLog::Change>(events);
        list->OnChangeCheck.template Bind<&TListLog::ChangeCheck>(events);
        // Items are added after the handlers are bound, so the first item becoming current is
        // reported as well.
        for (int i = 0; i < items; ++i)
            AddItem(*list, std::to_string(i));
        return list;
    }

    // Text and parent are set before LoadStyle, so the styled parts see an item already inside the
    // list. The form owns each item, not the list.
    TwzListBoxItem* AddItem(TwzListBox& list, const std::string& text)
    {
        auto* item = new TwzListBoxItem(form.get());
        item->SetText(rtl::Utf8ToUtf16(text));
        item->SetParent(&list);
        item->LoadStyle();
        return item;
    }

    // Reads the texts in index order, so reordering by a sort shows up here.
    static std::vector<std::string> Texts(TwzListBox& list)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list.Count(); ++i)
            texts.push_back(rtl::Utf16ToUtf8(list.ItemByIndex(i)->GetText()));
        return texts;
    }

    TListLog* events = nullptr;
};

} // namespace

// Built without an owner or a style, so these are the bare defaults. The default selection colour
// differs from the styled one that List() yields. Item height 19 is the row step used throughout.
TEST_F(ListBoxTest, DefaultsAndRegistration)
{
    rtl::TOwned<TwzListBox> list(new TwzListBox(nullptr));
    EXPECT_EQ(list->GetItemIndex(), 0);
    EXPECT_TRUE(list->GetCanFocused());
    EXPECT_TRUE(list->GetHideSelectionUnfocused());
    EXPECT_EQ(list->GetColumns(), 1);
    EXPECT_EQ(list->GetWidth(), 100);
    EXPECT_EQ(list->GetSelectionBrush()->GetSolidColor(), 0x802A8ADFu);
    EXPECT_EQ(list->GetItemClassName(), "TwzListBoxItem");
    rtl::TOwned<TwzHorzListBox> horz(new TwzHorzListBox(nullptr));
    EXPECT_EQ(horz->GetListStyle(), wzListHorizontal);
    EXPECT_EQ(horz->GetResource(), "listboxstyle");
    rtl::TOwned<TwzListBoxItem> item(new TwzListBoxItem(nullptr));
    EXPECT_EQ(item->GetHeight(), 19);
    EXPECT_EQ(item->GetTextAlign(), wzTextAlignNear);
    EXPECT_FALSE(item->GetHitTest());

    // Searches the class registry for an entry with both this category and this class name.
    auto inCategory = [](const char* category, const char* className) {
        for (const auto& entry : Object2DCategoryList()) {
            if (entry.category == category && entry.classInfo->name == std::string_view(className))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(inCategory("Lists", "TwzListBox"));
    EXPECT_TRUE(inCategory("Lists", "TwzHorzListBox"));
    EXPECT_TRUE(inCategory("Items", "TwzListBoxItem"));
}

// Three rows of 19 take 57 pixels, under the 100-pixel viewport, so no vertical bar appears and
// each row spans the full width of 100.
TEST_F(ListBoxTest, VerticalRowsFillTheViewportAndTheFirstItemBecomesCurrent)
{
    auto* list = List(3);
    EXPECT_EQ(list->GetSelectionBrush()->GetSolidColor(), 0xFF0000FFu) << "taken from the style";
    ASSERT_EQ(list->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        TwzListBoxItem* item = list->ItemByIndex(i);
        EXPECT_EQ(item->GetPosition()->GetPoint(), (TwzPoint { 0, 19.0f * i }));
        EXPECT_EQ(item->GetWidth(), 100);
    }
    EXPECT_TRUE(list->ItemByIndex(0)->GetIsSelected()) << "ItemIndex starts at 0";
    EXPECT_FALSE(list->GetVScrollBar()->GetVisible());

    // Ten rows overflow: the bar comes and the rows narrow to the viewport.
    for (int i = 3; i < 10; ++i)
        AddItem(*list, std::to_string(i));
    // Ten rows need 10 x 19 = 190 pixels, which is more than 100. The bar appears with a maximum
    // of 190, and rows shrink to 100 - 10 = 90.
    EXPECT_TRUE(list->GetVScrollBar()->GetVisible());
    EXPECT_EQ(list->GetVScrollBar()->GetMax(), 190);
    EXPECT_EQ(list->ItemByIndex(9)->GetWidth(), 90);
}

// Columns come from the item width, not from the number asked for. With a 57-wide viewport, width
// 25 gives floor(57 / 25) = 2 columns whether 5 or 1 was set. Width 100 fits no column, so it
// keeps one column, adds a horizontal bar and makes the content 100 wide. Width 57 fits exactly
// once.
TEST_F(ListBoxTest, ItemWidthDecidesTheColumns)
{
    struct Case {
        float itemWidth;
        int32_t columnsSet;
        int32_t columns;
        bool horizontalBar;
    };
    // The viewport is 57 wide.
    const Case cases[]
        = { { 25, 5, 2, false }, { 25, 1, 2, false }, { 100, 3, 1, true }, { 57, 1, 1, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemWidth);
        auto* list = List(3, { 0, 0, 57, 100 });
        list->SetColumns(c.columnsSet);
        list->SetItemWidth(c.itemWidth);
        EXPECT_EQ(list->GetColumns(), c.columns);
        EXPECT_EQ(list->GetHScrollBar()->GetVisible(), c.horizontalBar);
        EXPECT_EQ(list->ItemByIndex(1)->GetWidth(), c.itemWidth);
        if (c.columns == 2) {
            // With two columns, item 1 sits beside item 0 in the first row, so items fill rows
            // from left to right.
            EXPECT_EQ(list->ItemByIndex(1)->GetPosition()->GetPoint(), (TwzPoint { 25, 0 }));
        }
        if (c.horizontalBar) {
            EXPECT_EQ(list->GetContent()->GetWidth(), 100);
        }
        // Each case frees its list, so the next list at the same bounds is the only one in the
        // scene.
        list->Free();
    }
}

// The list is 50 high and items are 25, so each column holds 2 items. Item i lands at x = 25 * (i
// / 2), y = 25 * (i % 2), and GetColumns reports that per-column count of 2.
TEST_F(ListBoxTest, HorizontalListRunsColumnsOfItemsLeftToRight)
{
    // As the corner picker: 2 rows of 25 x 25 items, no scroll bars.
    auto* list = List<TwzHorzListBox>(0, { 0, 0, 100, 50 });
    list->SetShowScrollBars(false);
    list->SetItemWidth(25);
    list->SetItemHeight(25);
    for (int i = 0; i < 4; ++i)
        AddItem(*list, std::to_string(i));
    EXPECT_EQ(list->GetColumns(), 2);
    const TwzPoint expected[] = { { 0, 0 }, { 0, 25 }, { 25, 0 }, { 25, 25 } };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TwzListBoxItem* item = list->ItemByIndex(i);
        EXPECT_EQ(item->GetPosition()->GetPoint(), expected[i]);
        EXPECT_EQ(item->GetWidth(), 25);
        EXPECT_EQ(item->GetHeight(), 25);
    }
    EXPECT_EQ(list->GetContent()->GetWidth(), 50) << "as wide as the columns";
    // Clicking selects; Down moves one column on (Columns items further).
    scene->InjectClick({ 30, 30 });
    EXPECT_EQ(list->GetItemIndex(), 3);
    list->SetItemIndex(0);
    list->FocusObject();
    // Down adds the column count, 2, so from index 0 it reaches index 2, which is the next column
    // to the right.
    scene->InjectKey(vk::kDown);
    EXPECT_EQ(list->GetItemIndex(), 2);

    // Wider items than the list: the content grows to the right and scrolls sideways.
    for (int i = 4; i < 10; ++i)
        AddItem(*list, std::to_string(i));
    // Ten items in columns of 2 make 5 columns. At 25 each that is 125 pixels, wider than the
    // 100-pixel list.
    EXPECT_EQ(list->GetContent()->GetWidth(), 125);
    EXPECT_TRUE(list->GetHScrollBar()->GetEnabled());
}

// Five items in 2 columns form the rows [0 1] [2 3] [4]. Up and Down step by 2, Left and Right by
// 1, Home and End jump to the ends. Every result is clamped to 0 ... 4, so 3 + 2 = 5 stops at 4,
// and 1 - 2 = -1 stops at 0.
TEST_F(ListBoxTest, KeysMoveTheCurrentItemInTwoColumns)
{
    struct Case {
        int32_t from;
        uint16_t key;
        int32_t to;
    };
    const Case cases[] = {
        { 0, vk::kEnd, 4 },
        { 3, vk::kHome, 0 },
        { 3, vk::kDown, 4 }, // not past the last item
        { 1, vk::kUp, 0 }, // not before the first
        { 4, vk::kUp, 2 },
        { 0, vk::kDown, 2 },
        { 2, vk::kLeft, 1 },
        { 0, vk::kLeft, 0 },
        { 4, vk::kRight, 4 },
        { 2, vk::kRight, 3 },
    };
    auto* list = List(5);
    list->SetColumns(2);
    list->FocusObject();
    ASSERT_TRUE(list->GetIsFocused());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        list->SetItemIndex(c.from);
        events->log.clear();
        // The scene returns the key it leaves unhandled. A key the list handles comes back as 0,
        // even when the index stays the same.
        EXPECT_EQ(scene->InjectKey(c.key), 0) << "a handled key is cleared, moved or not";
        EXPECT_EQ(list->GetItemIndex(), c.to);
        // A change is reported only when the index actually moves.
        EXPECT_EQ(events->log.size(), c.from == c.to ? 0u : 1u);
        EXPECT_TRUE(list->ItemByIndex(c.to)->GetIsSelected());
        if (c.from != c.to) {
            EXPECT_FALSE(list->ItemByIndex(c.from)->GetIsSelected());
        }
    }
    EXPECT_EQ(scene->InjectKey(vk::kSpace), vk::kSpace) << "other keys are left alone";

    // An empty list leaves the keys alone.
    list->Clear();
    // With no items the list does not claim navigation keys.
    EXPECT_EQ(scene->InjectKey(vk::kEnd), vk::kEnd);
}

TEST_F(ListBoxTest, MouseSelectsAndADragFollowsThePointer)
{
    auto* list = List(4);
    events->log.clear();
    // y = 25 falls in row 25 / 19 = 1. The click also moves the focus to the list.
    scene->InjectClick({ 50, 25 });
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(events->log, (std::vector<std::string> { "change:1" }));
    EXPECT_TRUE(list->GetIsFocused());

    // A drag with the button held starts at item 0 (y = 5) and passes rows 2 (y = 45) and 3 (y =
    // 65). The last row under the pointer becomes current.
    scene->InjectMouseDown({ 50, 5 }, TMouseButton::Left, { ShiftFlag::Left });
    scene->InjectMouseMove({ 50, 45 }, { ShiftFlag::Left });
    scene->InjectMouseMove({ 50, 65 }, { ShiftFlag::Left });
    scene->InjectMouseUp({ 50, 65 });
    EXPECT_EQ(list->GetItemIndex(), 3);
    EXPECT_EQ(events->log.back(), "change:3");
    // Without the button held a move selects nothing.
    scene->InjectMouseMove({ 50, 5 });
    EXPECT_EQ(list->GetItemIndex(), 3);
    // A click below the items keeps the current one.
    scene->InjectClick({ 50, 90 });
    EXPECT_EQ(list->GetItemIndex(), 3);
}

TEST_F(ListBoxTest, MultiSelectWithShiftAndCtrl)
{
    auto* list = List(8, { 0, 0, 100, 200 });
    // The scene and root grow to 200, so points in rows past y = 100 still reach the list.
    scene->SetSize(200, 200);
    root->SetBounds(0, 0, 200, 200);
    list->SetMultiSelect(true);
    // The middle of row `index`, for example y(5) = 19 * 5 + 9 = 104.
    auto y = [](int index) { return 19.0f * index + 9; };
    scene->InjectClick({ 50, y(2) });
    // Shift extends from the anchor set by the last plain click (2) to 5. The index follows the
    // clicked row.
    scene->InjectMouseDown({ 50, y(5) }, TMouseButton::Left, { ShiftFlag::Shift });
    scene->InjectMouseUp({ 50, y(5) });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list->ItemByIndex(i)->GetIsSelected(), i >= 2 && i <= 5) << i;
    EXPECT_EQ(list->GetItemIndex(), 5);
    // Ctrl toggles only row 3 and leaves the current index at 5.
    scene->InjectMouseDown({ 50, y(3) }, TMouseButton::Left, { ShiftFlag::Ctrl });
    scene->InjectMouseUp({ 50, y(3) });
    EXPECT_FALSE(list->ItemByIndex(3)->GetIsSelected());
    EXPECT_TRUE(list->ItemByIndex(4)->GetIsSelected());
    EXPECT_EQ(list->GetItemIndex(), 5);

    // A drag from an anchor selects the range to the pointer.
    scene->InjectMouseDown({ 50, y(1) }, TMouseButton::Left, { ShiftFlag::Left });
    scene->InjectMouseMove({ 50, y(3) }, { ShiftFlag::Left });
    scene->InjectMouseUp({ 50, y(3) });
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list->ItemByIndex(i)->GetIsSelected(), i >= 1 && i <= 3) << i;
    EXPECT_EQ(list->GetItemIndex(), 3);
}

TEST_F(ListBoxTest, WithMouseTrackingAStillClickSelectsAndADragScrolls)
{
    auto* list = List(20);
    list->SetMouseTracking(true);
    // With animation off, the scroll value can be read right after the mouse events.
    list->SetAnimated(false);
    scene->InjectClick({ 50, 45 });
    EXPECT_EQ(list->GetItemIndex(), 2);
    // The pointer moves from 80 to 40, a drag of 40 pixels upward, which scrolls the content by 40
    // and selects nothing.
    scene->InjectMouseDown({ 50, 80 }, TMouseButton::Left, { ShiftFlag::Left });
    scene->InjectMouseMove({ 50, 40 }, { ShiftFlag::Left });
    scene->InjectMouseUp({ 50, 40 });
    EXPECT_EQ(list->GetVScrollBar()->GetValue(), 40);
    EXPECT_EQ(list->GetItemIndex(), 2) << "a drag scrolls without selecting";
}

TEST_F(ListBoxTest, ANewCurrentItemScrollsIntoView)
{
    auto* list = List(20);
    TwzScrollBar* bar = list->GetVScrollBar();
    // Row 15 spans 285 ... 304. Bringing its bottom into a 100-pixel view needs a value of 304 -
    // 100 = 204, and the content moves to y = -204.
    list->SetItemIndex(15); // 285 ... 304
    EXPECT_EQ(bar->GetValue(), 204);
    EXPECT_EQ(list->GetContent()->GetPosition()->GetY(), -204);
    // Row 2 starts at 38, above the view of 204 ... 304, so the view scrolls until its top meets
    // 38.
    list->SetItemIndex(2); // 38 ... 57
    EXPECT_EQ(bar->GetValue(), 38);
    // Row 4 spans 76 ... 95, which already lies inside the view of 38 ... 138.
    list->SetItemIndex(4);
    EXPECT_EQ(bar->GetValue(), 38) << "already in view";

    // An index that matches no item is kept, selects nothing and reports nil.
    events->log.clear();
    // No item has index 40. The index is stored unclamped, the change carries no sender (logged as
    // "-"), and Data becomes an empty string.
    list->SetItemIndex(40);
    EXPECT_EQ(list->GetItemIndex(), 40);
    EXPECT_EQ(list->Selected(), nullptr);
    EXPECT_EQ(events->log, (std::vector<std::string> { "change:-" }));
    EXPECT_EQ(list->GetData(), rtl::TValue(std::u16string()));
}

TEST_F(ListBoxTest, SortedByTextOrByTheCompareEvent)
{
    auto* list = List(0);
    for (const char* text : { "b", "A", "c" })
        AddItem(*list, text);
    // Three items added as "b", "A", "c" come out as "A", "b", "c" once Sorted is set.
    list->SetSorted(true);
    EXPECT_EQ(Texts(*list), (std::vector<std::string> { "A", "b", "c" }));
    EXPECT_EQ(list->ItemByIndex(0)->GetPosition()->GetY(), 0);
    // Binding the compare event alone reorders nothing. Neither does reading the content bounds.
    // Only the realign call after it applies the reversed order.
    list->OnCompare.Bind<&TListLog::CompareBackwards>(events);
    const TwzRect bounds = list->GetContentBounds();
    EXPECT_EQ(Texts(*list), (std::vector<std::string> { "A", "b", "c" }))
        << "reading the bounds sorts nothing";
    EXPECT_EQ(list->GetContentBounds(), bounds);
    list->RealignChildren();
    EXPECT_EQ(Texts(*list), (std::vector<std::string> { "c", "b", "A" }));
}

TEST_F(ListBoxTest, FreeingItemsKeepsTheIndexInRangeAndClearIsQuiet)
{
    auto* list = List(3);
    list->SetItemIndex(2);
    events->log.clear();
    // Freeing the current last item moves the index down to the new last item, 1, and reports that
    // item.
    list->ItemByIndex(2)->Free();
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_EQ(events->log, (std::vector<std::string> { "change:1" }));
    EXPECT_EQ(list->ItemByIndex(1)->GetPosition()->GetY(), 19) << "laid out again";

    for (int i = 0; i < 20; ++i)
        AddItem(*list, "x");
    // The list is scrolled first so that Clear can be seen resetting the offset.
    list->GetVScrollBar()->SetValue(100);
    events->log.clear();
    // Clear reports no change, leaves the index at -1, returns the scroll offset to 0 and leaves
    // the update count balanced at 0.
    list->Clear();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(list->GetItemIndex(), -1);
    EXPECT_TRUE(events->log.empty());
    EXPECT_EQ(list->GetVScrollOffset(), 0);
    EXPECT_EQ(list->GetUpdateCount(), 0);
    // Clearing an empty list keeps the index at -1.
    list->Clear();
    EXPECT_EQ(list->GetItemIndex(), -1);
}

TEST_F(ListBoxTest, AChangeWhoseHandlerFreesTheListOrTheItemInALoopOfItsOwnEndsOnWholeObjects)
{
    // A new current item reaches the controls bound to the list (its text) and to its scroll
    // bar (the scroll position). Reached from a posted call or a timer, nothing else holds the
    // list: a handler of such a control that runs a loop of its own (a modal dialog) and frees
    // the list or the new item there has them torn down as that loop returns, while the change
    // still goes on with them (the second axis scrolled, the item marked, the change raised).
    struct Case {
        const char* name;
        bool boundToTheBar; // else to the list
        bool freeTheList; // else the new item
    };
    const Case cases[] = {
        { "the list's text, the list freed", false, true },
        { "the list's text, the item freed", false, false },
        { "the scroll position, the list freed", true, true },
        { "the scroll position, the item freed", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* list = List(20);
        auto* shown = new TwzTextBox(form.get());
        // The text box takes its value from either the list or its vertical bar, so the nested
        // loop runs from whichever of the two reaches it.
        shown->SetBindingSource(c.boundToTheBar ? static_cast<TwzControl*>(list->GetVScrollBar()) : list);
        TwzListBoxItem* item = list->ItemByIndex(15);
        // The handler frees `victim` inside a loop of its own and then sets `victim` to null,
        // which is how the test checks that it ran.
        testsupport::TFreeInNestedLoop handler;
        handler.victim = c.freeTheList ? static_cast<rtl::TComponent*>(list) : item;
        shown->OnChangeTracking.Bind<&testsupport::TFreeInNestedLoop::Run>(&handler);
        // Each watch turns false once its object is freed, so the test never touches a freed list
        // or item.
        rtl::Watch<TwzListBox> watchedList(list);
        rtl::Watch<TwzListBoxItem> watchedItem(item);
        events->log.clear();
        // Tears down the frees left over from set-up, so the count checked after the block
        // reflects only this case.
        rtl::TearDownFreed(); // what the set-up left waiting
        {
            // The list is driven as if from a posted call, inside this scope. The deferred frees
            // are torn down when the scope ends.
            const rtl::DispatchLevel postedCall;
            list->SetItemIndex(15);
            EXPECT_EQ(handler.victim, nullptr) << "the handler ran";
            // The item is gone in every case, including the cases where the list itself was freed.
            EXPECT_FALSE(watchedItem);
        }
        // The freed item is no sender.
        EXPECT_EQ(events->log, std::vector<std::string> { "change:-" });
        EXPECT_EQ(rtl::detail::t_deferredFrees, 0) << "torn down as the posted call ended";
        // The list survives only in the cases where the item was freed, and then it holds the 20 -
        // 1 = 19 items that remain.
        if (watchedList) {
            EXPECT_EQ(list->Count(), 19);
            list->Free();
        }
        shown->Free();
    }
}

TEST_F(ListBoxTest, CheckBoxesShowOnRequestAndReportTheirItem)
{
    auto* list = List(3);
    TwzListBoxItem* item = list->ItemByIndex(1);
    // The check part exists on every styled item, hidden until the list asks to show it.
    ASSERT_NE(item->GetCheckPart(), nullptr);
    EXPECT_FALSE(item->GetCheckPart()->GetVisible());
    list->SetShowCheckboxes(true);
    EXPECT_TRUE(item->GetCheckPart()->GetVisible());
    EXPECT_TRUE(AddItem(*list, "3")->GetCheckPart()->GetVisible()) << "a new item follows the list";

    events->log.clear();
    // x = 9 lies inside the 19-wide check part, and y = 28 lies in row 1 (19 ... 38). One click
    // both makes item 1 current and checks it, and it reports the change before the check.
    scene->InjectClick({ 9, 28 }); // the check part of item 1
    EXPECT_TRUE(item->GetIsChecked());
    EXPECT_TRUE(item->GetCheckPart()->GetIsChecked());
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_TRUE(list->GetIsFocused());
    EXPECT_EQ(events->log, (std::vector<std::string> { "change:1", "check:1" }));
    scene->InjectClick({ 9, 28 });
    EXPECT_FALSE(item->GetIsChecked());

    // Setting the item's state also updates its check part.
    item->SetIsChecked(true);
    EXPECT_TRUE(item->GetCheckPart()->GetIsChecked());
}

TEST_F(ListBoxTest, AnItemCheckedBeforeItsStyleShowsTheMark)
{
    // As an item read from a stream is: its state comes first, the style copy after.
    auto* list = List(1);
    // The checked state is set before the parent and the style, so loading the style must carry
    // that state into the new check part.
    auto* item = new TwzListBoxItem(form.get());
    item->SetIsChecked(true);
    item->SetParent(list);
    item->LoadStyle();
    ASSERT_NE(item->GetCheckPart(), nullptr);
    EXPECT_TRUE(item->GetCheckPart()->GetIsChecked());
    EXPECT_TRUE(item->GetIsChecked());
}

TEST_F(ListBoxTest, SelectionIsPaintedUnderTheCurrentItemWhileFocused)
{
    auto* list = List(3);
    list->SetItemIndex(1);
    // Row 0 is sampled at y = 9 and row 1 at y = 28, both at x = 50, inside the rows.
    TwzBitmap bitmap(200, 100);
    TwzCanvasGdiPlus canvas(&bitmap);
    scene->SetCanvas(&canvas);
    // Clears the bitmap and repaints the whole scene, so each read sees only the latest paint.
    auto paint = [&] {
        bitmap.Clear(0);
        scene->AddUpdateRect({ 0, 0, 200, 100 });
        scene->PaintRoots();
    };
    auto pixel = [&](int x, int y) { return bitmap.GetScanline(y)[x]; };
    paint();
    const uint32_t plain = pixel(50, 28);
    EXPECT_EQ(plain, pixel(50, 9)) << "unfocused, the selection is hidden";
    list->FocusObject();
    paint();
    // The selected row takes the styled selection colour, 0xFF0000FF, while the unselected row
    // keeps its plain colour.
    EXPECT_EQ(pixel(50, 28), 0xFF0000FFu);
    EXPECT_EQ(pixel(50, 9), plain);
    EXPECT_TRUE(list->ItemByIndex(1)->GetIsSelected());

    // With this off, the selection stays painted after the focus leaves.
    list->SetHideSelectionUnfocused(false);
    list->KillFocus();
    paint();
    EXPECT_EQ(pixel(50, 28), 0xFF0000FFu) << "kept when unfocused on request";
    // The canvas is local to this test, so the scene is detached from it before the test returns.
    scene->SetCanvas(nullptr);
}

TEST_F(ListBoxTest, DataIsTheCurrentItemsText)
{
    auto* list = List(2);
    list->SetItemIndex(1);
    // Data is the current item's text, and setting it rewrites that text.
    EXPECT_EQ(list->GetData(), rtl::TValue(std::u16string(u"1")));
    list->SetData(rtl::TValue(std::u16string(u"one")));
    EXPECT_EQ(list->ItemByIndex(1)->GetText(), u"one");
}

TEST_F(ListBoxTest, ItemsStreamAsTheListsChildren)
{
    auto* list = List(2);
    list->ItemByIndex(0)->SetName("First");
    list->SetItemIndex(1);
    rtl::TMemoryStream stream;
    // Items are written as child objects, and a named item keeps its name in the text.
    list->SaveObjectAsText(stream);
    const std::string text(
        reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
    EXPECT_NE(text.find("object First: TwzListBoxItem"), std::string::npos) << text;
    stream.Seek(0, rtl::soFromBeginning);
    // Reading the text back rebuilds both items and the current index.
    auto* copy = dynamic_cast<TwzListBox*>(Create2DObjectFromTextStream(form.get(), stream));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->GetItemIndex(), 1);
    // The list has only one direct child, the content object, and the items sit inside it.
    EXPECT_EQ(copy->GetChildCount(), 1) << "the items live in the content object";
}

TEST_F(ListBoxTest, SizesFromAHostileStreamStayUsable)
{
    auto* list = List(3);
    // NaN and infinity are both stored as 0.
    list->SetItemWidth(std::numeric_limits<float>::quiet_NaN());
    list->SetItemHeight(std::numeric_limits<float>::infinity());
    EXPECT_EQ(list->GetItemWidth(), 0);
    EXPECT_EQ(list->GetItemHeight(), 0);
    // More cells than an index can count: the columns stop at the largest index.
    list->SetItemWidth(1e-30f);
    EXPECT_EQ(list->GetColumns(), std::numeric_limits<int32_t>::max());
    list->FocusObject();
    list->SetItemIndex(1);
    // A step of INT32_MAX from index 1 is clamped to the last index, 2.
    scene->InjectKey(vk::kDown);
    EXPECT_EQ(list->GetItemIndex(), 2) << "a step of that many columns stops at the last item";
    // A negative width, and a negative column count, both leave one column.
    list->SetItemWidth(-5);
    EXPECT_EQ(list->GetColumns(), 1);
    list->SetColumns(-3);
    EXPECT_EQ(list->GetColumns(), 1);
    // With one column and 3 items, Down still leaves every item in place.
    scene->InjectKey(vk::kDown);
    EXPECT_EQ(list->Count(), 3);
}
