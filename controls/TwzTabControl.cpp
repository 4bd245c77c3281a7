/*
 * Tab headers (TwzTabItem) are children of the tab control, and each may name a page through
 * Layout. The control's RealignChildren numbers the visible headers in child order and sets them
 * in one row along the top. It then places the applied style under that row and shows only the
 * page whose header's number equals ItemIndex. Each header's own RealignChildren then fits its
 * page to the area under the row. SetItemIndex is where the selection changes, reached from a
 * left-button release or a design-time select on a header, and PaintChildren draws the current
 * header after everything else.
 */
#include "controls/TwzTabControl.h"

#include "controls/TwzLayouts.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzFont.h"
#include "graphics/TwzPosition.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ScopedAssign.h"
#include "ui2d/Library2D.h"
#include "ui2d/SceneDesignerHook.h"

#include <algorithm>

namespace {

constexpr rtl::TPropInfo kTabItemProps[] = {
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzTextControl, Font, Class, rtl::kNoDefault),
    RTL_PROP(TwzTextControl, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault),
    RTL_PROP(TwzTabItem, Layout, Component, nullptr),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP_RO(TwzTabItem, IsSelected, Boolean),
};

constexpr rtl::TPropInfo kTabControlProps[] = {
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzTabControl, FullSize, Boolean, false),
    RTL_PROP(TwzTabControl, ItemIndex, Integer, -1),
    RTL_PROP(TwzTabControl, ItemHeight, Float, 0.0),
};

constexpr rtl::TEventInfo kTabControlEvents[] = {
    RTL_EVENT(TwzTabControl, OnChange),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzTabItem, .props = kTabItemProps)
RTL_IMPLEMENT_CLASS(TwzTabControl, .props = kTabControlProps, .events = kTabControlEvents)
RTL_IMPLEMENT_CLASS(TwzHudTabItem)
RTL_IMPLEMENT_CLASS(TwzHudTabControl)

// ---- TwzTabItem ----------------------------------------------------------------------------

TwzTabItem::TwzTabItem(rtl::TComponent* owner)
    : TwzTextControl(owner)
{
    SetAutoTranslate(true);
    SetHeight(20);
    SetWidth(80);
    SetHitTest(true);
}

TwzTabItem::~TwzTabItem() = default;

void TwzTabItem::BeforeDestruction()
{
    m_layout.Set(nullptr);
    Inherited::BeforeDestruction();
}

TwzTabControl* TwzTabItem::TabControl() const
{
    // Null when the header's parent is not a tab control; every caller here checks for that.
    return dynamic_cast<TwzTabControl*>(GetParent());
}

void TwzTabItem::SetLayout(TwzVisualObject* value)
{
    m_layout.Set(value);
}

void TwzTabItem::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // The page link is handed each notification too, so that it can react when the page component
    // goes away.
    m_layout.Notification(component, operation);
}

void TwzTabItem::SetIsSelected(bool value)
{
    m_isSelected = value;
    // The flag is stored before the trigger animation and effect run, since both are keyed on
    // IsSelected; there is no early return, so a call with the same value replays them.
    StartTriggerAnimation(this, "IsSelected");
    ApplyTriggerEffect(this, "IsSelected");
}

void TwzTabItem::ApplyStyle()
{
    Inherited::ApplyStyle();
    const TwzTabControl* control = TabControl();
    // After a style change the header takes its selected look again from the control: selected
    // only when its number, set by the control's realignment, equals ItemIndex.
    SetIsSelected(control && control->GetItemIndex() == m_tabIndex);
}

void TwzTabItem::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    if (button != TMouseButton::Left)
        return;
    if (TwzTabControl* control = TabControl())
        control->SetItemIndex(m_tabIndex);
}

void TwzTabItem::DesignSelect()
{
    Inherited::DesignSelect();
    if (TwzTabControl* control = TabControl())
        control->SetItemIndex(m_tabIndex);
}

void TwzTabItem::DesignInsert()
{
    Inherited::DesignInsert();
    // A page is made for a header still there only.
    if (m_layout)
        return;
    // The page is owned by the header's owner and becomes a sibling of the header, so the
    // control's realignment treats it as this header's page; it is named only when a designer is
    // present.
    auto* page = new TwzLayout(GetOwner());
    if (SceneDesigner)
        page->SetName(SceneDesigner->UniqueName(GetOwner(), std::string(page->ClassInfo().name)));
    page->SetParent(GetParent());
    SetLayout(page);
}

void TwzTabItem::RealignChildren()
{
    Inherited::RealignChildren();
    // m_realigning stops the reentry that moving and sizing the page can cause; ScopedAssign
    // resets it when the method leaves.
    if (m_realigning || !m_layout || IsLoading() || IsDestroying())
        return;
    TwzTabControl* control = TabControl();
    if (!control)
        return;
    rtl::ScopedAssign realigning(this, m_realigning, true);
    TwzVisualObject* page = m_layout;
    const TwzBounds& margins = *control->GetMargins();
    const TwzBounds& padding = *page->GetPadding();
    // Example: a 200 by 200 control with margins of 5, a header 20 high and no page padding puts
    // the page at (5, 25), 190 wide and 170 high.
    page->GetPosition()->SetX(padding.GetLeft() + margins.GetLeft());
    page->GetPosition()->SetY(GetHeight() + margins.GetTop() + padding.GetTop());
    page->SetWidth(control->GetWidth() - margins.GetLeft() - margins.GetRight() - padding.GetLeft()
        - padding.GetRight());
    page->SetHeight(control->GetHeight() - GetHeight() - margins.GetTop() - margins.GetBottom()
        - padding.GetTop() - padding.GetBottom());
}

// ---- TwzTabControl -------------------------------------------------------------------------

TwzTabControl::TwzTabControl(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetAutoCapture(true);
    SetWidth(200);
    SetHeight(200);
}

std::string TwzTabControl::GetItemClassName()
{
    return "TwzTabItem";
}

TwzTabItem* TwzTabControl::ItemByIndex(int32_t index) const
{
    // The first header carrying that number in child order; null when none does, as for -1.
    for (TwzObject* child : Children())
        if (auto* item = dynamic_cast<TwzTabItem*>(child); item && item->GetTabIndex() == index)
            return item;
    return nullptr;
}

void TwzTabControl::SetItemIndex(int32_t value)
{
    // Order matters: the old header is found by the old index and deselected, the realignment then
    // shows the new page, and only then is the new header selected and OnChange fired. An index
    // with no header selects none and shows no page.
    if (value == m_itemIndex)
        return;
    if (TwzTabItem* old = ItemByIndex(m_itemIndex))
        old->SetIsSelected(false);
    m_itemIndex = value;
    RealignChildren();
    if (TwzTabItem* current = ItemByIndex(m_itemIndex))
        current->SetIsSelected(true);
    OnChange(this);
}

void TwzTabControl::SetItemHeight(float value)
{
    // A positive height overrides the row height taken from the headers; 0 goes back to the
    // tallest header.
    if (value == m_itemHeight)
        return;
    m_itemHeight = value;
    RealignChildren();
}

void TwzTabControl::SetFullSize(bool value)
{
    if (value == m_fullSize)
        return;
    m_fullSize = value;
    RealignChildren();
}

void TwzTabControl::AddObject(TwzObject* child)
{
    // Goes straight to TwzObject's AddObject; only a header added this way triggers a realignment.
    TwzObject::AddObject(child);
    if (dynamic_cast<TwzTabItem*>(child))
        RealignChildren();
}

void TwzTabControl::ApplyStyle()
{
    Inherited::ApplyStyle();
    // Kept for its margins, which narrow the width shared out among headers in FullSize mode.
    if (TwzObject* part = FindResource("background"))
        m_background = part->AsVisual();
    RealignChildren();
}

void TwzTabControl::FreeStyle()
{
    Inherited::FreeStyle();
    m_background = nullptr;
}

void TwzTabControl::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // Each press realigns, so the row and pages are rebuilt before a header's release changes the
    // index.
    RealignChildren();
}

void TwzTabControl::RealignChildren()
{
    Inherited::RealignChildren();
    // Nested calls, loading and destruction skip the layout below; the inherited realignment has
    // already run.
    if (m_realigning || IsLoading() || IsDestroying())
        return;
    rtl::ScopedAssign realigning(this, m_realigning, true);

    // The visible headers, numbered in child order, and the row height. Taken first: the
    // pages are brought to the front on the way.
    std::vector<TwzTabItem*> items;
    float rowHeight = 0;
    for (TwzObject* child : Children()) {
        auto* item = dynamic_cast<TwzTabItem*>(child);
        if (!item || !item->GetVisible())
            continue;
        // Visible headers are numbered 0, 1, 2 in child order, skipping hidden ones; the row
        // height is the tallest header with its vertical padding, e.g. 20 high with padding 2 and
        // 2 gives 24.
        item->SetTabIndex(static_cast<int32_t>(items.size()));
        const TwzBounds& padding = *item->GetPadding();
        rowHeight = std::max(rowHeight, padding.GetTop() + item->GetHeight() + padding.GetBottom());
        items.emplace_back(item);
    }
    if (m_itemHeight > 0)
        rowHeight = m_itemHeight;

    // The style (the pages' frame) goes below the header row.
    if (TwzVisualObject* style = GetAppliedStyle()) {
        const TwzBounds& padding = *style->GetPadding();
        // Alignment is switched off so that only this placement holds: a 200-high control with a
        // 24 row and no style padding puts the style at y 24, 176 high.
        style->SetAlign(vaNone);
        style->GetPosition()->SetX(padding.GetLeft());
        style->GetPosition()->SetY(rowHeight + padding.GetTop());
        style->SetWidth(GetWidth() - padding.GetLeft() - padding.GetRight());
        style->SetHeight(GetHeight() - rowHeight - padding.GetTop() - padding.GetBottom());
        // Brought forward before the header loop, so the shown page, brought forward there, still
        // lies above it.
        style->BringToFront();
    }

    // Example: a width of 200, background margins of 10 each side and three headers in FullSize
    // mode give each header 60.
    float headerWidth = GetWidth();
    if (const TwzVisualObject* background = m_background.Get())
        headerWidth = GetWidth() - background->GetMargins()->GetLeft() - background->GetMargins()->GetRight();
    if (m_fullSize && !items.empty())
        headerWidth /= static_cast<float>(items.size());

    float x = 0;
    for (TwzTabItem* item : items) {
        item->SetAlign(vaNone);
        if (TwzVisualObject* page = item->GetLayout()) {
            // Only the page whose header's number equals ItemIndex is visible and shown in the
            // designer; every page clips its children.
            const bool shown = m_itemIndex == item->GetTabIndex();
            page->SetAlign(vaNone);
            page->SetVisible(shown);
            page->SetDesignHide(!shown);
            page->SetClipChildren(true);
            if (shown)
                page->BringToFront();
        }
        const TwzBounds& padding = *item->GetPadding();
        // x grows by each header's width after SetBounds, so FullSize headers advance by the
        // shared width: with padding 1 each side and width 60, the first header sits at 1 and the
        // second at 63.
        item->SetBounds(padding.GetLeft() + x, padding.GetTop(), m_fullSize ? headerWidth : item->GetWidth(),
            rowHeight - padding.GetTop() - padding.GetBottom());
        x += padding.GetLeft() + item->GetWidth() + padding.GetRight();
        item->RealignChildren();
    }
}

void TwzTabControl::PaintChildren()
{
    TwzTabItem* current = ItemByIndex(m_itemIndex);
    if (!current || !current->GetVisible()) {
        Inherited::PaintChildren();
        return;
    }
    // The current header sits out the ordinary pass (hidden without the repaint SetVisible
    // would ask for) and is painted last, over the background, the pages and the others.
    // A header freed by code the painting runs is out of the scene and painted no further.
    TwzTabItem* tab = current;
    tab->StoreVisible(false);
    {
        // ScopeExit makes the header visible again however the ordinary pass leaves, even by an
        // exception.
        rtl::ScopeExit showTab([tab] { tab->StoreVisible(true); });
        Inherited::PaintChildren();
    }
    TwzCanvas* canvas = GetCanvas();
    if (!canvas || !tab->GetScene())
        return;
    // The matrix is set again after BeforePaint, so Paint and the header's children draw with the
    // header's matrix as it stands after that step.
    canvas->SetMatrix(tab->GetAbsoluteMatrix());
    tab->BeforePaint();
    canvas->SetMatrix(tab->GetAbsoluteMatrix());
    tab->Paint();
    tab->PaintChildren();
}

// ---- HUD -----------------------------------------------------------------------------------

std::string TwzHudTabControl::GetItemClassName()
{
    return "TwzHudTabItem";
}
