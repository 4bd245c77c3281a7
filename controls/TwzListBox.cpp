// List box: items laid out in rows or columns in a scroll box, the current item, multiple
// selection, check boxes, sorting, keys and the selection painted under the items.

#include "controls/TwzListBox.h"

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
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Types.h"
#include "ui2d/Library2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr rtl::TPropInfo kListBoxItemProps[] = {
    RTL_PROP(TwzListBoxItem, IsChecked, Boolean, false),
    RTL_PROP(TwzListBoxItem, IsSelected, Boolean, false),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignNear),
};

#define TWZ_LIST_BOX_ROWS(Cls, ListStyleDefault)                                                             \
    RTL_PROP(TwzControl, Resource, String, ""), RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),        \
        RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),                                       \
        RTL_PROP(TwzControl, TabOrder, Integer, -1),                                                         \
        RTL_PROP(TwzControl, BindingSource, Component, nullptr),                                             \
        RTL_PROP(TwzListBox, ItemIndex, Integer, 0),                                                         \
        RTL_PROP(TwzListBox, HideSelectionUnfocused, Boolean, true),                                         \
        RTL_PROP(TwzListBox, ShowCheckboxes, Boolean, false), RTL_PROP(TwzListBox, Sorted, Boolean, false),  \
        RTL_PROP(TwzListBox, MultiSelect, Boolean, false), RTL_PROP(TwzListBox, Columns, Integer, 1),        \
        RTL_PROP(TwzListBox, ItemWidth, Float, 0.0), RTL_PROP(TwzListBox, ItemHeight, Float, 0.0),           \
        RTL_PROP(TwzListBox, ListStyle, Enum, ListStyleDefault)

constexpr rtl::TPropInfo kListBoxProps[] = {
    TWZ_LIST_BOX_ROWS(TwzListBox, wzListVertical),
};

constexpr rtl::TPropInfo kHorzListBoxProps[] = {
    RTL_PROP(TwzListBox, ListStyle, Enum, wzListHorizontal),
};

constexpr rtl::TEventInfo kListBoxEvents[] = {
    RTL_EVENT(TwzListBox, OnChange),
    RTL_EVENT(TwzListBox, OnChangeCheck),
    RTL_EVENT(TwzListBox, OnCompare),
};

/// The whole number of cells of `cell` that fit into `extent`, at least 1; a stored size
/// that is not finite or yields more cells than an index can count still gives a number.
int32_t CellsThatFit(float extent, float cell)
{
    const double cells = std::trunc(double(extent) / double(cell));
    if (!(cells >= 1))
        return 1;
    return static_cast<int32_t>(std::min(cells, double(std::numeric_limits<int32_t>::max())));
}

/// The visual children of the content object, in child order: the cells of the layout.
std::vector<TwzVisualObject*> Cells(TwzObject& content)
{
    std::vector<TwzVisualObject*> cells;
    for (TwzObject* child : content.Children())
        if (TwzVisualObject* visual = child->AsVisual())
            cells.push_back(visual);
    return cells;
}

/// The cells in lines of `perLine`, the lines stacked downwards (`rows`) or to
/// the right: the depth of each line, that of its deepest cell with its padding.
std::vector<float> LineDepths(const std::vector<TwzVisualObject*>& cells, size_t perLine, bool rows)
{
    std::vector<float> depths((cells.size() + perLine - 1) / perLine, 0);
    for (size_t k = 0; k < cells.size(); ++k) {
        const TwzRect pad = cells[k]->GetPadding()->GetRect();
        const float depth = rows ? pad.Top + cells[k]->GetHeight() + pad.Bottom
                                 : pad.Left + cells[k]->GetWidth() + pad.Right;
        float& line = depths[k / perLine];
        line = std::max(line, depth);
    }
    return depths;
}

/// Places and numbers the items among `cells` in the lines LineDepths measured, every cell
/// `across` long across its line and as deep as the line, less its padding along the depth.
/// The depth of all lines.
float PlaceLines(const std::vector<TwzVisualObject*>& cells, size_t perLine, const std::vector<float>& depths,
    float across, bool rows)
{
    int32_t index = 0;
    float start = 0;
    for (size_t line = 0; line < depths.size(); ++line) {
        for (size_t c = 0; c < perLine; ++c) {
            const size_t k = line * perLine + c;
            if (k >= cells.size())
                break;
            auto* item = dynamic_cast<TwzListBoxItem*>(cells[k]);
            if (!item)
                continue;
            const TwzRect pad = item->GetPadding()->GetRect();
            const float offset = static_cast<float>(c) * across;
            item->SetIndex(index++);
            if (rows)
                item->SetBounds(
                    offset + pad.Left, start + pad.Top, across, depths[line] - pad.Top - pad.Bottom);
            else
                item->SetBounds(
                    start + pad.Left, offset + pad.Top, depths[line] - pad.Left - pad.Right, across);
        }
        start += depths[line];
    }
    return start;
}

void SetCheckVisibleRecursive(TwzObject& parent, bool visible)
{
    for (TwzObject* child : parent.Children()) {
        if (auto* item = dynamic_cast<TwzListBoxItem*>(child))
            if (TwzCheckBox* check = item->GetCheckPart())
                check->SetVisible(visible);
        SetCheckVisibleRecursive(*child, visible);
    }
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzListBoxItem, .props = kListBoxItemProps)
RTL_IMPLEMENT_CLASS(TwzListBox, .props = kListBoxProps, .events = kListBoxEvents)
RTL_IMPLEMENT_CLASS(TwzHorzListBox, .props = kHorzListBoxProps)

// ---- TwzListBoxItem -------------------------------------------------------------------------

TwzListBoxItem::TwzListBoxItem(rtl::TComponent* owner)
    : TwzItemsBoxItem(owner)
{
    SetTextAlign(wzTextAlignNear);
    SetAutoTranslate(true);
    SetHeight(19);
    SetWidth(19);
    SetHitTest(false);
}

TwzListBox* TwzListBoxItem::ListBox() const
{
    for (TwzObject* o = GetParent(); o; o = o->GetParent()) {
        if (auto* box = dynamic_cast<TwzListBox*>(o))
            return box;
    }
    return nullptr;
}

void TwzListBoxItem::ApplyStyle()
{
    Inherited::ApplyStyle();
    TakeCheckPart(dynamic_cast<TwzCheckBox*>(FindResource("check")));
}

TwzItemsBox* TwzListBoxItem::ItemsBox() const
{
    return ListBox();
}

void TwzListBoxItem::MakeCurrentIn(TwzItemsBox& box)
{
    static_cast<TwzListBox&>(box).SetItemIndex(m_index);
}

void TwzListBoxItem::ChildFocused(TwzVisualObject* child)
{
    Inherited::ChildFocused(child);
    if (TwzListBox* box = ListBox())
        box->SetItemIndex(m_index);
}

void TwzListBoxItem::DesignSelect()
{
    Inherited::DesignSelect();
    if (TwzListBox* box = ListBox())
        box->SetItemIndex(m_index);
}

void TwzListBoxItem::BeforeDestruction()
{
    TwzListBox* box = ListBox();
    if (box && !box->IsDestroying()) {
        SetParent(nullptr);
        box->RealignChildren();
        const int32_t count = box->Count();
        if (count <= box->GetItemIndex())
            box->SetItemIndex(count - 1);
    }
    Inherited::BeforeDestruction();
}

// ---- TwzListBox: state ----------------------------------------------------------------------

TwzListBox::TwzListBox(rtl::TComponent* owner)
    : TwzItemsBox(owner)
{ }

TwzListBox::~TwzListBox() = default;

template <class F> void TwzListBox::ForEachItem(F&& fn)
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return;
    for (TwzObject* child : content->Children()) {
        if (auto* item = dynamic_cast<TwzListBoxItem*>(child))
            fn(*item);
    }
}

int32_t TwzListBox::NumberItems()
{
    int32_t count = 0;
    ForEachItem([&](TwzListBoxItem& item) { item.SetIndex(count++); });
    return count;
}

TwzListBoxItem* TwzListBox::ItemByIndex(int32_t index)
{
    TwzListBoxItem* found = nullptr;
    ForEachItem([&](TwzListBoxItem& item) {
        if (!found && item.GetIndex() == index)
            found = &item;
    });
    return found;
}

TwzListBoxItem* TwzListBox::ItemByPoint(float x, float y)
{
    const TwzPoint p = LocalToAbsolute({ x, y });
    TwzListBoxItem* found = nullptr;
    ForEachItem([&](TwzListBoxItem& item) {
        if (!found && item.PointInObject(p.X, p.Y))
            found = &item;
    });
    return found;
}

void TwzListBox::SelectRange(TwzListBoxItem* item1, TwzListBoxItem* item2)
{
    if (!item1 || !item2)
        return;
    const int32_t lo = std::min(item1->GetIndex(), item2->GetIndex());
    const int32_t hi = std::max(item1->GetIndex(), item2->GetIndex());
    ForEachItem(
        [&](TwzListBoxItem& item) { item.SetIsSelected(item.GetIndex() >= lo && item.GetIndex() <= hi); });
}

rtl::TValue TwzListBox::GetData()
{
    if (TwzListBoxItem* item = Selected())
        return item->GetText();
    return std::u16string();
}

void TwzListBox::SetData(const rtl::TValue& value)
{
    if (TwzListBoxItem* item = Selected())
        item->SetText(rtl::Utf8ToUtf16(ui2d::VariantToText(value)));
}

std::string TwzListBox::GetItemClassName()
{
    return "TwzListBoxItem";
}

void TwzListBox::AddObject(TwzObject* child)
{
    TwzScrollContent* content = GetContent();
    if (content && (dynamic_cast<TwzListBoxItem*>(child) || dynamic_cast<TwzSelectionItem*>(child))) {
        content->AddObject(child);
        if (GetUpdateCount() <= 0)
            RealignChildren();
        return;
    }
    Inherited::AddObject(child);
}

// ---- published setters ----------------------------------------------------------------------

void TwzListBox::ShowCheckParts(bool visible)
{
    if (TwzScrollContent* content = GetContent())
        SetCheckVisibleRecursive(*content, visible);
}

void TwzListBox::SetColumns(int32_t value)
{
    if (value == m_columns)
        return;
    m_columns = std::max(value, 1);
    RealignChildren();
}

void TwzListBox::SetItemWidth(float value)
{
    // A size that is not a number would spread through every item's place.
    if (value == m_itemWidth || !std::isfinite(value))
        return;
    m_itemWidth = value;
    RealignChildren();
}

void TwzListBox::SetItemHeight(float value)
{
    // A size that is not a number would spread through every item's place.
    if (value == m_itemHeight || !std::isfinite(value))
        return;
    m_itemHeight = value;
    RealignChildren();
}

void TwzListBox::SetListStyle(TwzListStyle value)
{
    if (value == m_listStyle)
        return;
    m_listStyle = value;
    RealignChildren();
}

// ---- current item ---------------------------------------------------------------------------

void TwzListBox::SetItemIndex(int32_t value)
{
    if (value == m_itemIndex)
        return;
    if (IsLoading()) {
        // The items come after the index in a stream; the layout selects the current one.
        m_itemIndex = value;
        return;
    }
    // The scroll bars and the bound controls run code of others on the way, which may run a
    // loop of its own (a modal dialog) and free the box or the new item there. Held, both stay
    // whole to the end of this change, whoever called it (a posted call or a timer holds
    // nothing).
    const rtl::DispatchGuard held(this);
    if (!GetMultiSelect())
        if (TwzListBoxItem* old = Selected())
            old->SetIsSelected(false);
    m_itemIndex = value;
    TwzListBoxItem* item = ItemByIndex(value);
    if (item)
        ScrollItemIntoView(*item, true);
    if (m_itemIndex >= 0 && item)
        item->SetIsSelected(true);
    if (GetUpdateCount() != 0)
        return;
    if (!BoundControls().empty()) {
        UpdateBinding();
    }
    // An item its selection's handlers freed is no sender: the change is raised without one.
    OnChange(item && !item->IsFreed() ? item : nullptr);
}

void TwzListBox::Clear()
{
    BeginUpdate();
    if (TwzScrollContent* content = GetContent()) {
        for (TwzObject* child : rtl::LiveSnapshot(content->Children(), rtl::WalkOrder::Backward)) {
            if (auto* item = dynamic_cast<TwzListBoxItem*>(child))
                item->Free();
        }
    }
    ResetScrollOffsets();
    EndUpdate();
}

// ---- layout ---------------------------------------------------------------------------------

int TwzListBox::CompareItems(TwzObject* a, TwzObject* b)
{
    return CompareItemsBy<TwzListBoxItem>(OnCompare, a, b);
}

void TwzListBox::LayoutContent()
{
    Inherited::LayoutContent();
    m_itemBounds.reset();
    TwzVisualObject* part = GetContentPart();
    if (GetUpdateCount() > 0 || !part || !GetContent())
        return;
    const TwzRect viewport = part->GetLocalRect();
    if (GetSorted())
        SortItems();
    TwzScrollContent* content = GetContent();
    if (!content)
        return;
    if (!GetMultiSelect())
        if (TwzListBoxItem* item = Selected())
            item->SetIsSelected(true);

    // Every item's resize would lay the content out again; once afterwards is enough.
    content->DisableRealign();
    TwzRect bounds = viewport;
    if (m_listStyle == wzListVertical)
        LayoutVertical(viewport, bounds);
    else
        LayoutHorizontal(viewport, bounds);
    content->EnableRealign();
    m_itemBounds = bounds;
}

TwzRect TwzListBox::GetContentBounds()
{
    TwzVisualObject* part = GetContentPart();
    if (GetUpdateCount() > 0 || !part)
        return GetLocalRect();
    return m_itemBounds.value_or(part->GetLocalRect());
}

void TwzListBox::LayoutVertical(const TwzRect& viewport, TwzRect& result)
{
    TwzScrollContent* content = GetContent();
    const float wv = RectWidth(viewport);
    const std::vector<TwzVisualObject*> cells = Cells(*content);
    if (m_itemWidth != 0) {
        m_columns = CellsThatFit(wv, m_itemWidth);
        for (TwzVisualObject* cell : cells) {
            cell->SetWidth(m_itemWidth);
            if (m_itemHeight != 0)
                cell->SetHeight(m_itemHeight);
        }
    } else if (m_itemHeight != 0) {
        for (TwzVisualObject* cell : cells) {
            if (dynamic_cast<TwzListBoxItem*>(cell))
                cell->SetHeight(m_itemHeight);
        }
    }

    const size_t columns = static_cast<size_t>(m_columns);
    const std::vector<float> rowHeights = LineDepths(cells, columns, true);
    const float total = std::accumulate(rowHeights.begin(), rowHeights.end(), 0.0f);
    content->SetHeight(total);

    const float cw = m_itemWidth != 0 ? m_itemWidth : wv / static_cast<float>(m_columns);
    PlaceLines(cells, columns, rowHeights, cw, true);
    if (total > 0)
        result.Bottom = viewport.Top + total;
    if (m_itemWidth != 0)
        result.Right = viewport.Left + static_cast<float>(m_columns) * m_itemWidth;
}

void TwzListBox::LayoutHorizontal(const TwzRect& viewport, TwzRect& result)
{
    TwzScrollContent* content = GetContent();
    const float hv = RectHeight(viewport);
    const std::vector<TwzVisualObject*> cells = Cells(*content);
    if (m_itemHeight != 0) {
        const TwzRect ownPad = GetPadding()->GetRect();
        m_columns = CellsThatFit(hv - ownPad.Top - ownPad.Bottom, m_itemHeight);
        for (TwzVisualObject* cell : cells) {
            cell->SetHeight(m_itemHeight);
            if (m_itemWidth != 0)
                cell->SetWidth(m_itemWidth);
        }
    } else if (m_itemWidth != 0) {
        for (TwzVisualObject* cell : cells)
            cell->SetWidth(m_itemWidth);
    }

    const size_t perGroup = static_cast<size_t>(m_columns);
    const std::vector<float> groupWidths = LineDepths(cells, perGroup, false);

    const int32_t count = Count();
    if (m_itemIndex > count - 1)
        m_itemIndex = count - 1;

    const float rh = m_itemHeight != 0 ? m_itemHeight : hv / static_cast<float>(m_columns);
    const float left = PlaceLines(cells, perGroup, groupWidths, rh, false);
    if (left > 0)
        result.Right = viewport.Left + left;
    if (m_itemHeight != 0)
        result.Bottom = viewport.Top + static_cast<float>(m_columns) * m_itemHeight;
}

// ---- painting -------------------------------------------------------------------------------

bool TwzListBox::ShowsSelection() const
{
    return !GetHideSelectionUnfocused() || GetIsFocused();
}

void TwzListBox::PaintContent(TwzCanvas& canvas, const TwzRect&)
{
    if (!GetContent() || !GetContentPart() || !ShowsSelection())
        return;
    canvas.GetFill().Assign(*GetSelectionBrush());
    const float opacity = GetAbsoluteOpacity();
    if (!GetMultiSelect()) {
        if (TwzListBoxItem* item = Selected())
            canvas.FillRect(item->GetParentedRect(), 0, 0, AllCorners, opacity);
        return;
    }
    std::vector<TwzListBoxItem*> selected;
    ForEachItem([&](TwzListBoxItem& item) {
        if (item.GetIsSelected())
            selected.push_back(&item);
    });
    std::stable_sort(selected.begin(), selected.end(),
        [](TwzListBoxItem* a, TwzListBoxItem* b) { return a->GetIndex() < b->GetIndex(); });
    for (TwzListBoxItem* item : selected)
        canvas.FillRect(item->GetParentedRect(), 0, 0, AllCorners, opacity);
}

// ---- keys and mouse -------------------------------------------------------------------------

void TwzListBox::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    Inherited::KeyDown(key, keyChar, shift);
    if (const int32_t count = Count(); count > 0)
        controls::AnswerItemKey(
            key, m_itemIndex, count, m_columns, true, [this](int32_t index) { SetItemIndex(index); });
}

void TwzListBox::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    using platform::ui::ShiftFlag;
    Inherited::MouseDown(button, shift, x, y);
    if (button != TMouseButton::Left || GetMouseTracking())
        return;
    if (TwzListBoxItem* item = ItemByPoint(x, y)) {
        if (GetMultiSelect()) {
            if (shift.Has(ShiftFlag::Ctrl)) {
                item->SetIsSelected(!item->GetIsSelected());
            } else if (shift.Has(ShiftFlag::Shift)) {
                SelectRange(Selected() ? Selected() : item, item);
                SetItemIndex(item->GetIndex());
            } else {
                SelectRange(item, item);
                SetItemIndex(item->GetIndex());
            }
            m_anchor = item;
        } else {
            SetItemIndex(item->GetIndex());
        }
    }
    m_mouseSelecting = true;
}

void TwzListBox::MouseMove(TShiftState shift, float x, float y, float deltaX, float deltaY)
{
    using platform::ui::ShiftFlag;
    Inherited::MouseMove(shift, x, y, deltaX, deltaY);
    if (!shift.Has(ShiftFlag::Left) || !m_mouseSelecting)
        return;
    TwzListBoxItem* item = ItemByPoint(x, y);
    if (!item || item == Selected())
        return;
    if (GetMultiSelect()) {
        if (shift.Has(ShiftFlag::Ctrl))
            item->SetIsSelected(!item->GetIsSelected());
        else
            SelectRange(m_anchor.Get() ? m_anchor.Get() : item, item);
    }
    SetItemIndex(item->GetIndex());
}

void TwzListBox::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    rtl::ScopeExit endSelecting([this] { m_mouseSelecting = false; });
    Inherited::MouseUp(button, shift, x, y);
    m_anchor = nullptr;
    if (GetMouseTracking() && GetLastDelta().X == 0 && GetLastDelta().Y == 0)
        if (TwzListBoxItem* item = ItemByPoint(x, y)) {
            SetItemIndex(item->GetIndex());
        }
}

// ---- TwzHorzListBox -------------------------------------------------------------------------

TwzHorzListBox::TwzHorzListBox(rtl::TComponent* owner)
    : TwzListBox(owner)
{
    StoreResource("listboxstyle");
    SetListStyle(wzListHorizontal);
}
