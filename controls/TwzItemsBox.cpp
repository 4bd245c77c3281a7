// What list boxes and tree views share: the items' check parts and states, the boxes'
// switches, events and selection brush, sorting and scrolling an item into view.

#include "controls/TwzItemsBox.h"

#include "graphics/TwzBounds.h"
#include "graphics/TwzBrush.h"
#include "ui2d/TwzBrushObject.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/ui/Locale.h"

namespace {

constexpr uint32_t kDefaultSelectionColor = 0x802A8ADF;

// SortChildren takes a plain function: the box being sorted is kept here meanwhile.
TwzItemsBox* g_sortingBox = nullptr;

} // namespace

// ---- TwzItemsBoxItem ------------------------------------------------------------------------

TwzItemsBoxItem::TwzItemsBoxItem(rtl::TComponent* owner)
    : TwzTextControl(owner)
{ }

void TwzItemsBoxItem::SetIsChecked(bool value)
{
    if (value == m_isChecked)
        return;
    m_isChecked = value;
    if (TwzCheckBox* check = m_checkPart.Get())
        check->SetIsChecked(value);
}

void TwzItemsBoxItem::SetIsSelected(bool value)
{
    if (value == m_isSelected)
        return;
    m_isSelected = value;
    InvalidateObject();
}

void TwzItemsBoxItem::FreeStyle()
{
    TwzTextControl::FreeStyle();
    m_checkPart = nullptr;
}

void TwzItemsBoxItem::TakeCheckPart(TwzCheckBox* check)
{
    m_checkPart = check;
    if (!check)
        return;
    check->OnClick.Bind<&TwzItemsBoxItem::CheckClick>(this);
    // A fresh style shows the stored state.
    check->SetIsChecked(m_isChecked);
    if (!m_checkPart)
        return;
    if (TwzItemsBox* box = ItemsBox())
        m_checkPart->SetVisible(box->GetShowCheckboxes());
}

void TwzItemsBoxItem::CheckClick(rtl::TObject*)
{
    TwzCheckBox* check = m_checkPart.Get();
    if (!check)
        return;
    // NOTE: a check box reports its click before it toggles: the state after the click is
    // the opposite of the one it shows now. Only the field changes; the part toggles itself.
    m_isChecked = !check->GetIsChecked();
    TwzItemsBox* box = ItemsBox();
    if (!box)
        return;
    box->FocusObject();
    MakeCurrentIn(*box);
    box->OnChangeCheck(this);
}

// ---- TwzItemsBox ----------------------------------------------------------------------------

RTL_IMPLEMENT_CLASS(TwzItemsBox)

TwzItemsBox::TwzItemsBox(rtl::TComponent* owner)
    : TwzScrollBox(owner)
    , m_selection(std::make_unique<TwzBrush>(wzBrushSolid, kDefaultSelectionColor))
{
    SetCanFocused(true);
    SetAutoCapture(true);
    SetWidth(100);
    SetHeight(100);
}

TwzItemsBox::~TwzItemsBox() = default;

void TwzItemsBox::SetShowCheckboxes(bool value)
{
    if (value == m_showCheckboxes)
        return;
    m_showCheckboxes = value;
    ShowCheckParts(value);
}

void TwzItemsBox::SetSorted(bool value)
{
    if (value == m_sorted)
        return;
    m_sorted = value;
    RealignChildren();
}

void TwzItemsBox::ApplyStyle()
{
    Inherited::ApplyStyle();
    TwzObject* part = FindResource("selection");
    if (auto* brush = dynamic_cast<TwzBrushObject*>(part)) {
        if (brush->GetBrush())
            m_selection->Assign(*brush->GetBrush());
    } else if (TwzVisualObject* visual = part ? part->AsVisual() : nullptr) {
        visual->SetVisible(false);
    }
}

void TwzItemsBox::EnterFocus()
{
    Inherited::EnterFocus();
    if (m_hideSelectionUnfocused && CurrentItem())
        InvalidateObject();
}

void TwzItemsBox::KillFocus()
{
    Inherited::KillFocus();
    if (m_hideSelectionUnfocused && CurrentItem())
        InvalidateObject();
}

// ---- sorting and scrolling ------------------------------------------------------------------

int TwzItemsBox::CompareTexts(const TwzItemsBoxItem& a, const TwzItemsBoxItem& b)
{
    return platform::ui::CompareTextLocale(a.GetText(), b.GetText());
}

int TwzItemsBox::CompareWhileSorting(TwzObject* a, TwzObject* b)
{
    return g_sortingBox ? g_sortingBox->CompareItems(a, b) : 0;
}

void TwzItemsBox::SortItems()
{
    TwzScrollContent* content = GetContent();
    if (!content)
        return;
    const rtl::ScopedAssign sorting(g_sortingBox, this);
    content->SortChildren(&CompareWhileSorting);
}

void TwzItemsBox::ScrollItemIntoView(TwzVisualObject& item, bool horizontal)
{
    ScrollItemAlong(item, true);
    if (horizontal)
        ScrollItemAlong(item, false);
}

void TwzItemsBox::ScrollItemAlong(TwzVisualObject& item, bool vertical)
{
    TwzScrollBar* bar = vertical ? GetVScrollBar() : GetHScrollBar();
    // Asked for each axis: the style, and the content part with it, goes when a handler of
    // the first axis's bar replaces it.
    TwzVisualObject* part = GetContentPart();
    if (!bar || !part || !GetContent())
        return;
    // The item's place is read for each axis anew: the first one moved the content.
    const TwzPoint p = part->AbsoluteToLocal(item.LocalToAbsolute({ 0, 0 }));
    const TwzRect pad = item.GetPadding()->GetRect();
    if (vertical)
        ScrollSpanIntoView(*bar, p.Y, p.Y + pad.Top + pad.Bottom + item.GetHeight(), 0, part->GetHeight());
    else
        ScrollSpanIntoView(*bar, p.X, p.X + pad.Left + pad.Right + item.GetWidth(), 0, part->GetWidth());
}
