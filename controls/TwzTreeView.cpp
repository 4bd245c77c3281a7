/*
 * Tree items and a tree view that lays them out as indented rows inside its scroll content. Items
 * nest as children of other items. LayoutContent passes each top-level item to PlaceItem, which
 * sets the item's bounds, moves a running y down and recurses into expanded children; collapsed
 * subtrees are hidden. NumberRows gives each row reached through expanded ancestors a depth-first
 * row number (m_globalIndex) and stores the count in m_rowCount, which keyboard navigation, range
 * selection and multi-select painting read. Selection changes go through SetSelected, and the
 * mouse handlers build ranges from an anchor set on the press.
 */
#include "controls/TwzTreeView.h"

#include "controls/ItemNavigation.h"
#include "controls/TwzPanels.h"

#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/ui/Types.h"
#include "ui2d/TwzContent.h"

#include <algorithm>
#include <unordered_set>

namespace {

// Published item properties with their kinds and defaults; the constructor sets AutoTranslate and
// TextAlign to the same defaults listed here.
constexpr rtl::TPropInfo kTreeViewItemProps[] = {
    RTL_PROP(TwzTreeViewItem, IsChecked, Boolean, false),
    RTL_PROP(TwzTreeViewItem, IsExpanded, Boolean, false),
    RTL_PROP(TwzTreeViewItem, IsSelected, Boolean, false),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignNear),
};

// An ItemHeight of 0 means each item keeps its own height when PlaceItem lays it out.
constexpr rtl::TPropInfo kTreeViewProps[] = {
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
    RTL_PROP(TwzTreeView, ItemHeight, Float, 0.0),
    RTL_PROP(TwzTreeView, HideSelectionUnfocused, Boolean, true),
    RTL_PROP(TwzTreeView, MultiSelect, Boolean, false),
    RTL_PROP(TwzTreeView, ShowCheckboxes, Boolean, false),
    RTL_PROP(TwzTreeView, Sorted, Boolean, false),
};

constexpr rtl::TEventInfo kTreeViewEvents[] = {
    RTL_EVENT(TwzTreeView, OnChange),
    RTL_EVENT(TwzTreeView, OnChangeCheck),
    RTL_EVENT(TwzTreeView, OnCompare),
};

// Only direct children that are tree items reach f, in child order; children of other types are
// skipped and grandchildren are not visited.
template <class F> void ForEachChildItem(TwzObject& parent, F&& f)
{
    for (TwzObject* child : parent.Children())
        if (auto* item = dynamic_cast<TwzTreeViewItem*>(child))
            f(*item);
}

// Whether an item has at least one direct child item; this decides whether its expand button is
// visible.
bool HasItems(TwzObject& object)
{
    return std::any_of(object.Children().begin(), object.Children().end(),
        [](TwzObject* child) { return dynamic_cast<TwzTreeViewItem*>(child) != nullptr; });
}

/// Hides every descendant item of `item`, whatever their own IsExpanded.
void HideDescendants(TwzTreeViewItem& item)
{
    ForEachChildItem(item, [](TwzTreeViewItem& child) {
        // Both invisible and fully transparent; PlaceItem sets both back when the parent is
        // expanded again.
        child.SetVisible(false);
        child.SetOpacity(0);
        HideDescendants(child);
    });
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzTreeViewItem, .props = kTreeViewItemProps)
RTL_IMPLEMENT_CLASS(TwzTreeView, .props = kTreeViewProps, .events = kTreeViewEvents)

// ---- TwzTreeViewItem -----------------------------------------------------------------------

TwzTreeViewItem::TwzTreeViewItem(rtl::TComponent* owner)
    : TwzItemsBoxItem(owner)
{
    // Items take neither hits nor focus themselves: the tree's mouse handlers find them with
    // ItemByPoint, and 19 is the row height used while the tree's ItemHeight is 0.
    SetAutoTranslate(true);
    SetTextAlign(wzTextAlignNear);
    SetHeight(19);
    SetHitTest(false);
    SetCanFocused(false);
}

std::string TwzTreeViewItem::GetItemClassName()
{
    // The runtime class name, so a derived item class reports its own name, unlike the tree, which
    // always answers with the base item class.
    return std::string(ClassName());
}

TwzTreeViewItem* TwzTreeViewItem::ParentItem() const
{
    return dynamic_cast<TwzTreeViewItem*>(GetParent());
}

TwzTreeView* TwzTreeViewItem::TreeView() const
{
    // Climbs past nested items and any other containers until it reaches a tree view; null for an
    // item not inside one.
    for (TwzObject* p = GetParent(); p; p = p->GetParent())
        if (auto* tree = dynamic_cast<TwzTreeView*>(p))
            return tree;
    return nullptr;
}

int32_t TwzTreeViewItem::Level() const
{
    // Ancestors counted below the tree or its content: an item directly in the content is level 0
    // and its child is level 1; PlaceItem narrows each row by kIndent per level.
    int32_t level = 0;
    for (TwzObject* p = GetParent(); p; p = p->GetParent()) {
        if (dynamic_cast<TwzTreeView*>(p) || dynamic_cast<TwzContent*>(p))
            break;
        ++level;
    }
    return level;
}

int32_t TwzTreeViewItem::GetCount() const
{
    // Counts direct child items only, not the whole subtree.
    int32_t count = 0;
    ForEachChildItem(const_cast<TwzTreeViewItem&>(*this), [&](TwzTreeViewItem&) { ++count; });
    return count;
}

// Each item passed on the way gets its m_index refreshed; the scan stops at the match, so a
// negative or too large index returns null with all child items numbered.
TwzTreeViewItem* TwzTreeViewItem::ItemByIndex(int32_t index)
{
    int32_t i = 0;
    TwzTreeViewItem* found = nullptr;
    for (TwzObject* child : Children()) {
        auto* item = dynamic_cast<TwzTreeViewItem*>(child);
        if (!item)
            continue;
        item->m_index = i;
        if (i++ == index) {
            found = item;
            break;
        }
    }
    return found;
}

TwzTreeViewItem* TwzTreeViewItem::ItemByPoint(float x, float y)
{
    // Converted to absolute once, so each nested level can map it back into its own local space.
    const TwzPoint p = LocalToAbsolute({ x, y });
    for (TwzObject* child : Children()) {
        auto* item = dynamic_cast<TwzTreeViewItem*>(child);
        if (!item || !item->GetVisible())
            continue;
        // An item is tested before its descendants, and the first hit in child order wins.
        if (item->PointInObject(p.X, p.Y))
            return item;
        if (item->m_isExpanded && HasItems(*item)) {
            const TwzPoint local = item->AbsoluteToLocal(p);
            if (TwzTreeViewItem* found = item->ItemByPoint(local.X, local.Y))
                return found;
        }
    }
    return nullptr;
}

TwzObject* TwzTreeViewItem::StylePart(const std::string& name) const
{
    TwzVisualObject* style = GetAppliedStyle();
    return style ? style->FindResource(name) : nullptr;
}

void TwzTreeViewItem::UpdateButton()
{
    // Without a button part in the style there is nothing to update.
    TwzCustomButton* button = m_buttonPart.Get();
    if (!button)
        return;
    // Hidden when there are no child items; otherwise its style is reloaded and its IsExpanded
    // trigger runs, so its look follows the expanded state.
    button->SetVisible(HasItems(*this));
    if (!button->GetVisible())
        return;
    button->LoadStyle();
    button->StartTriggerAnimation(this, "IsExpanded");
}

void TwzTreeViewItem::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The style's "button" part, when it is a button, toggles expansion on click; the "check" part
    // is passed on even when absent or of another type, as null.
    if (auto* button = dynamic_cast<TwzCustomButton*>(StylePart("button"))) {
        m_buttonPart = button;
        button->OnClick.Bind<&TwzTreeViewItem::ToggleExpanded>(this);
        UpdateButton();
    }
    TakeCheckPart(dynamic_cast<TwzCheckBox*>(StylePart("check")));
}

void TwzTreeViewItem::FreeStyle()
{
    TwzItemsBoxItem::FreeStyle();
    // Cleared so UpdateButton and PlaceItem touch no button until the next ApplyStyle finds one.
    m_buttonPart = nullptr;
}

void TwzTreeViewItem::RealignChildren()
{
    // While the tree is inside BeginUpdate, items skip their own realignment, so a batch of
    // changes does not relayout each time.
    if (TwzTreeView* tree = TreeView(); tree && tree->GetUpdateCount() > 0)
        return;
    Inherited::RealignChildren();
}

void TwzTreeViewItem::DesignDblClick()
{
    Inherited::DesignDblClick();
    // At design time a double click toggles expansion.
    SetIsExpanded(!m_isExpanded);
}

void TwzTreeViewItem::SetIsExpanded(bool value)
{
    // Setting the same state does nothing, so no realign happens.
    if (value == m_isExpanded)
        return;
    m_isExpanded = value;
    // The button is left alone while loading, but the tree is realigned either way so rows appear
    // or disappear.
    if (!IsLoading()) {
        UpdateButton();
    }
    if (TwzTreeView* tree = TreeView())
        tree->RealignChildren();
}

TwzItemsBox* TwzTreeViewItem::ItemsBox() const
{
    return TreeView();
}

void TwzTreeViewItem::MakeCurrentIn(TwzItemsBox& box)
{
    // The box is taken to be a tree view; making the item current means selecting it there.
    static_cast<TwzTreeView&>(box).SetSelected(this);
}

// ---- TwzTreeView ---------------------------------------------------------------------------

TwzTreeView::TwzTreeView(rtl::TComponent* owner)
    : TwzItemsBox(owner)
{ }

TwzTreeView::~TwzTreeView() = default;

std::string TwzTreeView::GetItemClassName()
{
    // A fixed class name, whatever the runtime type of the view.
    return "TwzTreeViewItem";
}

int32_t TwzTreeView::GetCount() const
{
    // Only top-level items in the scroll content are counted.
    int32_t count = 0;
    if (TwzScrollContent* content = GetContent())
        ForEachChildItem(*content, [&](TwzTreeViewItem&) { ++count; });
    return count;
}

TwzTreeViewItem* TwzTreeView::ItemByIndex(int32_t index)
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return nullptr;
    int32_t i = 0;
    for (TwzObject* child : content->Children()) {
        auto* item = dynamic_cast<TwzTreeViewItem*>(child);
        if (!item)
            continue;
        item->m_index = i;
        if (i++ == index)
            return item;
    }
    return nullptr;
}

void TwzTreeView::CollectRows(std::vector<TwzTreeViewItem*>& rows)
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return;
    // Depth first with an explicit stack: a deep tree read from a file costs no call depth.
    std::vector<std::pair<TwzObject*, size_t>> stack { { content, 0 } };
    while (!stack.empty()) {
        // Each frame holds a parent and the position of its next child; next is advanced before a
        // child frame is pushed, so the parent resumes after that child. The references are bound
        // afresh each pass because emplace_back may move the frames. For A (expanded, children A1,
        // A2) followed by B, the rows are A, A1, A2, B.
        auto& [parent, next] = stack.back();
        if (next >= parent->Children().size()) {
            stack.pop_back();
            continue;
        }
        auto* item = dynamic_cast<TwzTreeViewItem*>(parent->Children()[next++]);
        if (!item)
            continue;
        rows.push_back(item);
        if (item->m_isExpanded)
            stack.emplace_back(item, 0);
    }
}

void TwzTreeView::NumberRows()
{
    std::vector<TwzTreeViewItem*> rows;
    CollectRows(rows);
    // Items under collapsed ancestors are not visited and keep their old numbers, so readers check
    // row < m_rowCount and take only the first item of a row.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->m_globalIndex = static_cast<int32_t>(i);
    m_rowCount = static_cast<int32_t>(rows.size());
}

TwzTreeViewItem* TwzTreeView::ItemByVisibleIndex(int32_t index)
{
    std::vector<TwzTreeViewItem*> rows;
    CollectRows(rows);
    // A linear scan over a fresh walk; null for an index that no current row holds, such as -1.
    for (TwzTreeViewItem* item : rows)
        if (item->m_globalIndex == index)
            return item;
    return nullptr;
}

TwzTreeViewItem* TwzTreeView::ItemByPoint(float x, float y)
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return nullptr;
    const TwzPoint p = LocalToAbsolute({ x, y });
    const TwzRect update = GetUpdateRect();
    for (TwzObject* child : content->Children()) {
        auto* item = dynamic_cast<TwzTreeViewItem*>(child);
        // Top-level items outside the view's update rect, for example scrolled away, are skipped;
        // nested items reached by recursion are not filtered this way.
        if (!item || !item->GetVisible() || !RectsIntersect(item->GetUpdateRect(), update))
            continue;
        if (item->PointInObject(p.X, p.Y))
            return item;
        if (item->GetIsExpanded() && HasItems(*item)) {
            const TwzPoint local = item->AbsoluteToLocal(p);
            if (TwzTreeViewItem* found = item->ItemByPoint(local.X, local.Y))
                return found;
        }
    }
    return nullptr;
}

TwzRect TwzTreeView::GetItemRect(TwzTreeViewItem* item)
{
    TwzScrollContent* content = GetContent();
    if (!item || !content)
        return {};
    // The item's top-left is mapped through absolute coordinates into the content's space; width
    // and height come from the item, and a null item or missing content gives an empty rect.
    const TwzPoint topLeft = content->AbsoluteToLocal(item->LocalToAbsolute({ 0, 0 }));
    return { topLeft.X, topLeft.Y, topLeft.X + item->GetWidth(), topLeft.Y + item->GetHeight() };
}

void TwzTreeView::SelectRange(TwzTreeViewItem* item1, TwzTreeViewItem* item2)
{
    // With no current selection, as on a Shift-click, nothing is selected.
    if (!item1 || !item2)
        return;
    // Row numbers decide the range, in either order: items at rows 5 and 2 select rows 2 through 5
    // and deselect every other row; items under collapsed parents are not touched.
    const int32_t lo = std::min(item1->m_globalIndex, item2->m_globalIndex);
    const int32_t hi = std::max(item1->m_globalIndex, item2->m_globalIndex);
    std::vector<TwzTreeViewItem*> rows;
    CollectRows(rows);
    // The first item of each row number of the last numbering, in row order, and those of
    // the range.
    std::vector<TwzTreeViewItem*> byRow(static_cast<size_t>(std::max(m_rowCount, 0)));
    for (TwzTreeViewItem* item : rows) {
        const int32_t row = item->m_globalIndex;
        if (row >= 0 && row < m_rowCount && !byRow[static_cast<size_t>(row)])
            byRow[static_cast<size_t>(row)] = item;
    }
    // Drops row numbers that no collected row holds, leaving the rows in row order.
    std::erase(byRow, nullptr);
    std::unordered_set<const TwzTreeViewItem*> inRange;
    for (const TwzTreeViewItem* item : byRow) {
        if (item->m_globalIndex >= lo && item->m_globalIndex <= hi)
            inRange.insert(item);
    }
    // Selection handlers may free items: each is visited unless freed before its turn.
    for (TwzTreeViewItem* item : rtl::LiveSnapshot(byRow))
        item->SetIsSelected(inRange.contains(item));
}

void TwzTreeView::SetSelected(TwzTreeViewItem* item)
{
    // Reselecting the current item raises no OnChange.
    if (item == m_selected.Get())
        return;
    // Opening the ancestors and scrolling run code of others (the scroll bars' bound
    // controls), which may run a loop of its own (a modal dialog) and free the tree, the item
    // or an ancestor there. Held, they all stay whole to the end of this change, whoever
    // called it (a posted call or a timer holds nothing).
    const rtl::DispatchGuard held(this);
    // In multi-select the old item stays selected; single-select clears it first.
    if (TwzTreeViewItem* old = m_selected.Get(); old && !GetMultiSelect())
        old->SetIsSelected(false);
    // A null item only clears the selection, and OnChange still follows.
    m_selected = item;
    if (item && GetContent()) {
        // Every collapsed ancestor opens inside one update, so that no layout in between
        // finds the item hidden and moves the selection away from it.
        bool collapsed = false;
        // Only decides whether any ancestor is collapsed; the update is opened only in that case.
        for (TwzTreeViewItem* p = item->ParentItem(); p; p = p->ParentItem())
            collapsed = collapsed || !p->GetIsExpanded();
        if (collapsed) {
            BeginUpdate();
            // Taken first: an ancestor freed on the way leaves its parent, and the ones above
            // it still open.
            std::vector<TwzTreeViewItem*> ancestors;
            for (TwzTreeViewItem* p = item->ParentItem(); p; p = p->ParentItem())
                ancestors.push_back(p);
            for (TwzTreeViewItem* p : ancestors)
                p->SetIsExpanded(true);
            EndUpdate();
        }
        ScrollItemIntoView(*item, false);
        item->SetIsSelected(true);
    }
    OnChange(this);
}

// Every row is laid out again with the new height.
void TwzTreeView::SetItemHeight(float value)
{
    if (value == m_itemHeight)
        return;
    m_itemHeight = value;
    RealignChildren();
}

void TwzTreeView::ShowCheckParts(bool visible)
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return;
    std::vector<TwzObject*> all;
    content->AddObjectsToList(all);
    // Only items still inside a tree get their check part shown or hidden.
    for (TwzObject* object : all)
        if (auto* item = dynamic_cast<TwzTreeViewItem*>(object))
            if (TwzCheckBox* check = item->GetCheckPart(); check && item->TreeView())
                check->SetVisible(visible);
}

void TwzTreeView::Clear()
{
    // Items are freed over a snapshot, last first, since freeing removes them from the children;
    // other children stay, and the scroll offsets and row count (now 0) are reset inside the same
    // update.
    BeginUpdate();
    if (TwzScrollContent* content = GetContent()) {
        for (TwzObject* child : rtl::LiveSnapshot(content->Children(), rtl::WalkOrder::Backward)) {
            if (auto* item = dynamic_cast<TwzTreeViewItem*>(child))
                item->Free();
        }
    }
    ResetScrollOffsets();
    NumberRows();
    EndUpdate();
}

void TwzTreeView::AddObject(TwzObject* child)
{
    TwzScrollContent* content = GetContent();
    // Items and selection items go into the scroll content rather than the view itself, are
    // numbered at once, and are laid out right away unless an update is open; other objects take
    // the inherited path.
    if (content && (dynamic_cast<TwzTreeViewItem*>(child) || dynamic_cast<TwzSelectionItem*>(child))) {
        content->AddObject(child);
        NumberRows();
        if (GetUpdateCount() <= 0)
            RealignChildren();
        return;
    }
    Inherited::AddObject(child);
}

void TwzTreeView::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // The removed selected item is dropped, so m_selected never refers to it afterwards.
    if (operation == rtl::opRemove && component
        && component == static_cast<rtl::TComponent*>(m_selected.Get()))
        m_selected = nullptr;
}

void TwzTreeView::PlaceItem(TwzTreeViewItem& item, float x, float& y, float viewportWidth)
{
    // x and y are in content coordinates and are mapped into the parent item's local space, since
    // nested items are positioned inside their parent item.
    TwzScrollContent* content = GetContent();
    TwzVisualObject* parent = item.GetParent() ? item.GetParent()->AsVisual() : nullptr;
    TwzPoint p { x, y };
    if (content && parent && parent != content)
        p = parent->AbsoluteToLocal(content->LocalToAbsolute(p));
    const TwzBounds& padding = *item.GetPadding();
    item.SetBounds(p.X + padding.GetLeft(), p.Y + padding.GetTop(),
        viewportWidth - padding.GetLeft() - padding.GetRight() - kIndent * static_cast<float>(item.Level()),
        m_itemHeight != 0 ? m_itemHeight : item.GetHeight());
    const bool hasItems = HasItems(item);
    if (TwzCustomButton* button = item.m_buttonPart.Get())
        button->SetVisible(hasItems);
    // With no padding and 19-high items, three shown rows start at y 0, 19 and 38 and leave y at
    // 57.
    y += item.GetHeight() + padding.GetTop() + padding.GetBottom();
    if (!hasItems)
        return;
    // A collapsed subtree adds nothing to y; its items are hidden instead.
    if (!item.m_isExpanded) {
        HideDescendants(item);
        return;
    }
    ForEachChildItem(item, [&](TwzTreeViewItem& child) {
        // Undoes HideDescendants before the child is placed one indent further in.
        child.SetVisible(true);
        child.SetOpacity(1);
        PlaceItem(child, x + kIndent, y, viewportWidth);
    });
}

int TwzTreeView::CompareItems(TwzObject* a, TwzObject* b)
{
    // Ordering comes from OnCompare through the shared comparison helper.
    return CompareItemsBy<TwzTreeViewItem>(OnCompare, a, b);
}

void TwzTreeView::LayoutContent()
{
    Inherited::LayoutContent();
    TwzVisualObject* part = GetContentPart();
    TwzScrollContent* content = GetContent();
    // During an update or without its parts, only the row numbers are refreshed.
    if (GetUpdateCount() > 0 || !part || !content) {
        NumberRows();
        return;
    }
    const float viewportWidth = RectWidth(part->GetLocalRect());
    // Sorting comes before numbering so row numbers follow the new order.
    if (GetSorted())
        SortItems();
    NumberRows();
    // Every item's resize would lay the content out again; once afterwards is enough. The
    // top-level items are taken first: placing them runs code that may change the list.
    content->DisableRealign();
    float y = 0;
    std::vector<TwzTreeViewItem*> top;
    ForEachChildItem(*content, [&](TwzTreeViewItem& item) { top.push_back(&item); });
    for (TwzTreeViewItem* item : top)
        PlaceItem(*item, 0, y, viewportWidth);
    content->EnableRealign();
    // The total row height, which GetContentBounds reports as the content's height.
    m_rowsHeight = y;

    // The selection leaves items hidden by a collapse.
    TwzTreeViewItem* selected = m_selected.Get();
    // The nearest visible ancestor takes the selection; if there is none but the item has a
    // parent, the row now holding its old number is chosen, and a hidden top-level item keeps the
    // selection.
    if (selected && !selected->GetVisible()) {
        TwzTreeViewItem* visible = nullptr;
        for (TwzTreeViewItem* p = selected->ParentItem(); p && !visible; p = p->ParentItem())
            if (p->GetVisible())
                visible = p;
        if (visible) {
            SetSelected(visible);
        } else if (selected->ParentItem()) {
            SetSelected(ItemByVisibleIndex(selected->m_globalIndex));
        }
    }
}

TwzRect TwzTreeView::GetContentBounds()
{
    TwzVisualObject* part = GetContentPart();
    // During an update or without a content part, the whole local rect is reported.
    if (GetUpdateCount() > 0 || !part)
        return GetLocalRect();
    TwzRect r = part->GetLocalRect();
    if (GetContent())
        r.Bottom = r.Top + m_rowsHeight;
    // Never zero high: an empty tree reports a height of 1.
    if (r.Bottom - r.Top == 0)
        r.Bottom = r.Top + 1;
    return r;
}

void TwzTreeView::PaintContent(TwzCanvas& canvas, const TwzRect& rect)
{
    Inherited::PaintContent(canvas, rect);
    if (!GetContent() || !GetContentPart())
        return;
    // With HideSelectionUnfocused on, an unfocused view shows no highlight.
    if (GetHideSelectionUnfocused() && !GetIsFocused())
        return;
    canvas.GetFill().Assign(*GetSelectionBrush());
    const float opacity = GetAbsoluteOpacity();
    // Single-select paints the one current item; multi-select paints each selected item, once per
    // row and in row order.
    if (!GetMultiSelect()) {
        if (TwzTreeViewItem* item = m_selected.Get())
            canvas.FillRect(GetItemRect(item), 0, 0, AllCorners, opacity);
        return;
    }
    std::vector<TwzTreeViewItem*> rows;
    CollectRows(rows);
    std::vector<TwzTreeViewItem*> byRow(static_cast<size_t>(std::max(m_rowCount, 0)), nullptr);
    for (TwzTreeViewItem* item : rows) {
        const int32_t row = item->m_globalIndex;
        if (row >= 0 && row < m_rowCount && !byRow[static_cast<size_t>(row)])
            byRow[static_cast<size_t>(row)] = item;
    }
    for (TwzTreeViewItem* item : byRow)
        if (item && item->GetIsSelected())
            canvas.FillRect(GetItemRect(item), 0, 0, AllCorners, opacity);
}

void TwzTreeView::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    namespace vk = platform::ui::vk;
    Inherited::KeyDown(key, keyChar, shift);
    // Nothing happens with no items or no selection.
    if (GetCount() == 0 || !m_selected)
        return;
    TwzTreeViewItem* selected = m_selected.Get();
    // The numeric pad's plus and minus expand or collapse the selected item and consume the key.
    if (key == vk::kAdd || key == vk::kSubtract) {
        selected->SetIsExpanded(key == vk::kAdd);
        key = 0;
        return;
    }
    // Other keys move from the current row within m_rowCount, and the row chosen is selected
    // through ItemByVisibleIndex.
    controls::AnswerItemKey(key, selected->m_globalIndex, m_rowCount, 1, false,
        [this](int32_t row) { SetSelected(ItemByVisibleIndex(row)); });
}

void TwzTreeView::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    using platform::ui::ShiftFlag;
    Inherited::MouseDown(button, shift, x, y);
    // Only the left button selects or starts a drag selection.
    if (button != TMouseButton::Left)
        return;
    if (TwzTreeViewItem* item = ItemByPoint(x, y)) {
        if (GetMultiSelect()) {
            // Ctrl toggles one item without making it current; Shift selects from the current item
            // to this one and then makes it current; a plain click selects only this one.
            if (shift.Has(ShiftFlag::Ctrl)) {
                item->SetIsSelected(!item->GetIsSelected());
            } else if (shift.Has(ShiftFlag::Shift)) {
                SelectRange(m_selected.Get(), item);
                SetSelected(item);
            } else {
                SelectRange(item, item);
                SetSelected(item);
            }
            // The press sets the anchor that a later drag extends from.
            m_anchor = item;
        } else {
            SetSelected(item);
        }
    }
    // Set on any left press, even one that hits no item.
    m_mouseSelecting = true;
}

void TwzTreeView::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    using platform::ui::ShiftFlag;
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    // Only while the left button is held after a press here, and not while mouse tracking is on.
    if (!shift.Has(ShiftFlag::Left) || !m_mouseSelecting || GetMouseTracking())
        return;
    TwzTreeViewItem* item = ItemByPoint(x, y);
    // Moving within the current item does nothing.
    if (!item || item == m_selected.Get())
        return;
    if (GetMultiSelect()) {
        if (shift.Has(ShiftFlag::Ctrl))
            item->SetIsSelected(!item->GetIsSelected());
        else
            SelectRange(m_anchor.Get() ? m_anchor.Get() : item, item);
        // Before the drag goes on to select it: an item its selection's handlers freed
        // takes no more input.
        if (item->IsFreed())
            return;
    }
    SetSelected(item);
}

void TwzTreeView::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    // Cleared on release of any button, which ends the drag selection.
    m_anchor = nullptr;
    m_mouseSelecting = false;
}
