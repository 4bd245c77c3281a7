// Combo box: a face showing the current item and a list dropped down in a popup; the string
// list and string combo boxes, whose items are made from a list of lines; the HUD forms.

#include "controls/TwzComboBox.h"

#include "controls/ItemNavigation.h"
#include "controls/TwzPanels.h"
#include "graphics/TwzBounds.h"
#include "graphics/TwzCanvas.h"
#include "graphics/TwzPosition.h"
#include "graphics/TwzWideStrings.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/ScopedAssign.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Types.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"
#include "ui2d/TwzContent.h"
#include "ui2d/TwzPopup.h"

#include <cmath>

namespace {

// The streamed defaults match what the list's constructor sets.
constexpr rtl::TPropInfo kComboListBoxProps[] = {
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, false),
    RTL_PROP(TwzListBox, HideSelectionUnfocused, Boolean, false),
};

// The streamed defaults include a drop-down count of 8 and an item index of 0.
constexpr rtl::TPropInfo kComboBoxProps[] = {
    RTL_PROP(TwzComboBox, DropDownCount, Integer, 8),
    RTL_PROP(TwzComboBox, Placement, Enum, wzPlacementBottom),
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
    RTL_PROP(TwzControl, Resource, String, ""),
    RTL_PROP(TwzComboBox, ItemIndex, Integer, 0),
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
};

constexpr rtl::TEventInfo kComboBoxEvents[] = {
    RTL_EVENT(TwzComboBox, OnChange),
};

constexpr rtl::TPropInfo kStringListBoxProps[] = {
    RTL_PROP(TwzStringListBox, Items, Class, rtl::kNoDefault),
    RTL_PROP(TwzStringListBox, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzListBox, ItemIndex, Integer, 0),
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
};

constexpr rtl::TPropInfo kStringComboBoxProps[] = {
    RTL_PROP(TwzStringComboBox, ItemHeight, Float, 19.0),
    RTL_PROP(TwzStringComboBox, Items, Class, rtl::kNoDefault),
    RTL_PROP(TwzStringComboBox, TextAlign, Enum, wzTextAlignCenter),
    RTL_PROP(TwzControl, AutoTranslate, Boolean, true),
    RTL_PROP(TwzComboBox, ItemIndex, Integer, 0),
};

constexpr rtl::TPropInfo kHudHorzListBoxProps[] = {
    RTL_PROP(TwzListBox, ListStyle, Enum, wzListHorizontal),
};

// Children of these two types are routed into the drop-down list by AddObject.
bool IsListItem(TwzObject* object)
{
    return dynamic_cast<TwzListBoxItem*>(object) || dynamic_cast<TwzSelectionItem*>(object);
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzComboListBox, .props = kComboListBoxProps)
RTL_IMPLEMENT_CLASS(TwzComboBox, .props = kComboBoxProps, .events = kComboBoxEvents)
RTL_IMPLEMENT_CLASS(TwzStringListBox, .props = kStringListBoxProps)
RTL_IMPLEMENT_CLASS(TwzStringComboBox, .props = kStringComboBoxProps)
RTL_IMPLEMENT_CLASS(TwzHudListBox)
RTL_IMPLEMENT_CLASS(TwzHudHorzListBox, .props = kHudHorzListBoxProps)
RTL_IMPLEMENT_CLASS(TwzHudStringListBox)
RTL_IMPLEMENT_CLASS(TwzHudComboBox)
RTL_IMPLEMENT_CLASS(TwzHudStringComboBox)

// ---- TwzComboListBox ------------------------------------------------------------------------

TwzComboListBox::TwzComboListBox(rtl::TComponent* owner)
    : TwzListBox(owner)
{
    // The list takes no focus and keeps its selection shown without it.
    SetCanFocused(false);
    SetHideSelectionUnfocused(false);
}

void TwzComboListBox::MouseUp(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseUp(button, shift, x, y);
    // The list acts only while it sits in an open popup and knows its combo box.
    auto* popup = dynamic_cast<TwzPopup*>(GetParent());
    TwzComboBox* combo = m_comboBox.Get();
    if (!popup || !popup->GetIsOpen() || !combo)
        return;
    // A release inside the list picks the item under it through the combo, so the combo reports
    // the change. Any release closes the popup, even one outside the list.
    if (x >= 0 && y >= 0 && x <= GetWidth() && y <= GetHeight())
        if (TwzListBoxItem* item = ItemByPoint(x, y))
            combo->SetItemIndex(item->GetIndex());
    popup->SetIsOpen(false);
}

// ---- TwzComboBox ----------------------------------------------------------------------------

TwzComboBox::TwzComboBox(rtl::TComponent* owner)
    : TwzControl(owner)
{
    SetCanFocused(true);
    SetWidth(100);
    SetHeight(23);
    // The popup and the list are not streamed, since this constructor always creates them.
    auto* popup = new TwzPopup(this);
    popup->SetPlacementTarget(this);
    popup->SetStaysOpen(false);
    popup->SetStored(false);
    popup->SetLocked(true);
    popup->SetDesignHide(true);
    m_popup = popup;
    auto* list = new TwzComboListBox(this);
    list->SetComboBox(this);
    popup->AddObject(list);
    list->SetStored(false);
    // The list fills the popup, whose size DropDown sets.
    list->SetAlign(vaClient);
    m_listBox = list;
}

TwzComboBox::~TwzComboBox() = default;

void TwzComboBox::BeforeDestruction()
{
    // The popup lives beside the box in its parent: it goes with the box.
    if (TwzPopup* popup = m_popup.Get())
        popup->SetIsOpen(false);
    Inherited::BeforeDestruction();
}

int32_t TwzComboBox::GetItemIndex() const
{
    // Without a list the index is -1.
    return m_listBox ? m_listBox->GetItemIndex() : -1;
}

void TwzComboBox::SetItemIndex(int32_t value)
{
    if (!m_listBox)
        return;
    m_listBox->SetItemIndex(value);
    // While loading, the index is stored silently, with no binding update, OnChange or repaint.
    if (IsLoading())
        return;
    // The binding is pushed only when controls are bound to the box.
    if (!BoundControls().empty()) {
        UpdateBinding();
    }
    OnChange(this);
    InvalidateObject();
}

int32_t TwzComboBox::Count() const
{
    return m_listBox ? m_listBox->Count() : 0;
}

void TwzComboBox::Clear()
{
    if (m_listBox)
        m_listBox->Clear();
}

float TwzComboBox::DropDownHeight() const
{
    const float itemHeight = m_listBox ? m_listBox->GetItemHeight() : 0;
    // With 8 items of height 19 this gives 152. Without a positive item height, a default box of
    // height 23 gives 8 × 19 = 152 as well.
    if (itemHeight > 0)
        return float(m_dropDownCount) * itemHeight;
    return float(m_dropDownCount) * (GetHeight() - 4);
}

void TwzComboBox::DropDown()
{
    TwzPopup* popup = m_popup.Get();
    if (!popup)
        return;
    // A second drop-down while open closes the list instead.
    if (popup->GetIsOpen()) {
        popup->SetIsOpen(false);
        return;
    }
    popup->SetPlacement(m_placement);
    popup->SetWidth(GetWidth());
    popup->SetHeight(DropDownHeight());
    if (m_listBox) {
        // The list restyles at every opening.
        m_listBox->SetResource(m_listBox->GetResource());
        // The popup is read again through its link after the restyle, before it is opened.
        if (!m_popup)
            return;
    }
    m_popup->SetIsOpen(true);
    // The default combo list is not focusable, so focus usually stays on the box.
    if (m_listBox && m_listBox->GetCanFocused())
        m_listBox->FocusObject();
}

rtl::TValue TwzComboBox::GetData()
{
    // Without a list the data is an empty UTF-16 string.
    return m_listBox ? m_listBox->GetData() : rtl::TValue(std::u16string());
}

std::string TwzComboBox::GetItemClassName()
{
    return "TwzListBoxItem";
}

void TwzComboBox::AddObject(TwzObject* child)
{
    // List items go into the list and are locked only while designing. Everything else is added to
    // the box itself.
    if (m_listBox && IsListItem(child)) {
        m_listBox->AddObject(child);
        if (TwzVisualObject* visual = child->AsVisual())
            visual->SetLocked(IsDesigning());
        return;
    }
    Inherited::AddObject(child);
}

void TwzComboBox::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    TwzComboListBox* list = m_listBox.Get();
    // After the box's own children, the stored items of the list are reported too, so they stream
    // with the box.
    if (!list || !list->GetContent())
        return;
    const auto children = list->GetContent()->Children();
    // The children are copied first, so proc can change the content without disturbing the loop.
    const std::vector<TwzObject*> items(children.begin(), children.end());
    for (TwzObject* item : items)
        if (item->GetStored())
            proc(item);
}

void TwzComboBox::ParentChanged()
{
    Inherited::ParentChanged();
    TwzPopup* popup = m_popup.Get();
    // The popup follows the box into its new parent, but not while open or during destruction. A
    // box without a parent takes the popup out of its old one.
    if (!popup || popup->GetIsOpen() || IsDestroying())
        return;
    TwzObject* parent = GetParent();
    if (popup->GetParent() == parent)
        return;
    if (parent)
        parent->AddObject(popup);
    else if (TwzObject* old = popup->GetParent())
        old->RemoveObject(popup);
}

void TwzComboBox::RealignChildren()
{
    // Setting the widths below can request another realign. The flag, reset by ScopedAssign on
    // exit, stops that recursion.
    if (m_realigning)
        return;
    rtl::ScopedAssign realigning(this, m_realigning, true);
    Inherited::RealignChildren();
    if (m_popup)
        m_popup->SetWidth(GetWidth());
    if (m_listBox)
        m_listBox->SetWidth(GetWidth());
}

void TwzComboBox::ApplyStyle()
{
    Inherited::ApplyStyle();
    // The style's content part paints the face through PaintFace, and the selected item takes the
    // part's width.
    TwzObject* found = FindResource("content");
    auto* part = dynamic_cast<TwzContent*>(found);
    m_contentPart = part;
    if (!part)
        return;
    part->OnPaint.Bind<&TwzComboBox::PaintFace>(this);
    if (m_listBox)
        if (TwzListBoxItem* item = m_listBox->Selected())
            item->SetWidth(part->GetWidth());
}

void TwzComboBox::FreeStyle()
{
    // The paint handler is unbound before the part is forgotten.
    if (TwzVisualObject* part = m_contentPart.Get())
        part->OnPaint.Clear();
    m_contentPart = nullptr;
    Inherited::FreeStyle();
}

void TwzComboBox::PaintFace(rtl::TObject* sender, TwzCanvas* canvas, const TwzRect& rect)
{
    auto* part = dynamic_cast<TwzVisualObject*>(sender);
    if (!canvas || !part || !m_listBox)
        return;
    // With nothing selected the face stays blank.
    TwzListBoxItem* item = m_listBox->Selected();
    if (!item)
        return;
    // The item gets its size and opacity back on every way out, exceptions included.
    rtl::ScopeExit restore(
        [item, width = item->GetWidth(), height = item->GetHeight(), opacity = item->GetOpacity()] {
            item->SetWidth(width);
            item->SetHeight(height);
            item->SetOpacity(opacity);
        });
    item->SetWidth(RectWidth(rect));
    item->SetHeight(RectHeight(rect));
    // Under the face, the item shows at the box's own opacity.
    item->SetOpacity(1);
    item->PaintTo(*canvas, rect, part);
}

void TwzComboBox::MouseDown(TMouseButton button, TShiftState shift, float x, float y)
{
    Inherited::MouseDown(button, shift, x, y);
    // The list opens in a window of its own: not for a box the press handler freed.
    if (button == TMouseButton::Left && !IsFreed())
        DropDown();
}

void TwzComboBox::MouseWheel(TShiftState shift, int32_t wheelDelta, bool& handled)
{
    Inherited::MouseWheel(shift, wheelDelta, handled);
    // The wheel counts as handled even at the first or last item. A negative delta moves to the
    // next item, a positive one to the previous.
    handled = true;
    const int32_t index = GetItemIndex();
    if (wheelDelta < 0) {
        if (index < Count() - 1)
            SetItemIndex(index + 1);
    } else if (index > 0) {
        SetItemIndex(index - 1);
    }
}

void TwzComboBox::KeyDown(uint16_t& key, char16_t& keyChar, TShiftState shift)
{
    Inherited::KeyDown(key, keyChar, shift);
    // Keys act only on a non-empty list.
    if (const int32_t count = Count(); count > 0)
        controls::AnswerItemKey(
            key, GetItemIndex(), count, 1, true, [this](int32_t index) { SetItemIndex(index); });
}

void TwzComboBox::DesignDblClick()
{
    Inherited::DesignDblClick();
    TwzPopup* popup = m_popup.Get();
    if (!popup)
        return;
    // Each double click in the designer toggles the popup's design visibility and places it below
    // the box at the drop-down height.
    popup->SetDesignHide(!popup->GetDesignHide());
    popup->SetBounds(
        GetPosition()->GetX(), GetPosition()->GetY() + GetHeight(), GetWidth(), DropDownHeight());
}

// ---- string items ---------------------------------------------------------------------------

namespace controls {

StringItems::StringItems(std::string itemStyle)
    : m_lines(std::make_unique<TwzWideStringList>())
    , m_itemStyle(std::move(itemStyle))
{ }

void StringItems::Assign(TwzWideStrings* value)
{
    // A null list, or the box's own list, is ignored.
    if (value && value != m_lines.get())
        m_lines->Assign(*value);
}

bool StringItems::SetTextAlign(TwzTextAlign value)
{
    // Returns whether the value changed, so the caller knows to rebuild.
    if (value == m_textAlign)
        return false;
    m_textAlign = value;
    return true;
}

rtl::TValue StringItems::LineAt(int32_t index) const
{
    // Out of range, for example -1 with nothing selected, the line is an empty string.
    if (index >= 0 && index < m_lines->GetCount())
        return m_lines->Get(index);
    return std::u16string();
}

void StringItems::PutLine(int32_t index, const rtl::TValue& value)
{
    // Out-of-range indices are ignored. The value is converted to text and then to UTF-16.
    if (index >= 0 && index < m_lines->GetCount())
        m_lines->Put(index, rtl::Utf8ToUtf16(ui2d::VariantToText(value)));
}

void StringItems::MakeItems(TwzControl& box, float height, TextFirst textFirst) const
{
    // Made items are not stored and are locked, since they are rebuilt from the lines. TextFirst
    // only decides whether the text is set before or after the item style.
    const int count = m_lines->GetCount();
    for (int i = 0; i < count; ++i) {
        auto* item = new TwzListBoxItem(&box);
        item->SetAutoTranslate(box.GetAutoTranslate());
        box.AddObject(item);
        item->SetHeight(height);
        item->SetStored(false);
        item->SetLocked(true);
        if (textFirst == TextFirst::Yes) {
            item->SetText(m_lines->Get(i));
            item->SetResource(m_itemStyle);
        } else {
            item->SetResource(m_itemStyle);
            item->SetText(m_lines->Get(i));
        }
    }
}

} // namespace controls

// ---- TwzStringListBox -----------------------------------------------------------------------

TwzStringListBox::TwzStringListBox(rtl::TComponent* owner)
    : TwzListBox(owner)
    , m_strings("listboxitemstyle")
{
    SetAutoTranslate(true);
    // Any change to the lines calls ItemsChanged.
    m_strings.BindChange<&TwzStringListBox::ItemsChanged>(this);
    SetItemHeight(19);
    StoreResource("listboxstyle");
}

TwzStringListBox::~TwzStringListBox() = default;

void TwzStringListBox::SetTextAlign(TwzTextAlign value)
{
    // Rebuilds only when the alignment actually changed, and not while loading.
    if (m_strings.SetTextAlign(value) && !IsLoading())
        Rebuild();
}

rtl::TValue TwzStringListBox::GetData()
{
    return m_strings.LineAt(GetItemIndex());
}

void TwzStringListBox::SetData(const rtl::TValue& value)
{
    m_strings.PutLine(GetItemIndex(), value);
}

void TwzStringListBox::EndUpdate()
{
    Inherited::EndUpdate();
    // The deferred rebuild runs once, when the outermost update ends.
    if (GetUpdateCount() == 0)
        Rebuild();
}

void TwzStringListBox::Rebuild()
{
    // During an update or destruction nothing is rebuilt; the closing EndUpdate rebuilds.
    if (GetUpdateCount() > 0 || IsDestroying())
        return;
    IwzScene* scene = GetScene();
    // The counter is raised by hand: the inherited BeginUpdate/EndUpdate pair would come back
    // here at its end.
    TwzScrollBox::BeginUpdate();
    DisableRealign();
    // The scene's updates come back on every way out, exceptions included.
    if (scene)
        scene->BeginUpdate();
    rtl::ScopeExit updates([scene] {
        if (scene)
            scene->EndUpdateNoRepaint();
    });
    // The scroll offsets and the index are saved before Clear and restored once the new items are
    // in place.
    const float hOffset = GetHScrollOffset();
    const float vOffset = GetVScrollOffset();
    const int32_t index = GetItemIndex();
    Clear();
    m_strings.MakeItems(*this, GetItemHeight(), controls::StringItems::TextFirst::Yes);
    EnableRealign();
    // Still counted: the index comes back without a report.
    SetItemIndex(index);
    TwzScrollBox::EndUpdate();
    // The realign comes before the offsets are restored, so the scroll bars fit the new content
    // first.
    RealignChildren();
    if (TwzScrollBar* bar = GetHScrollBar())
        bar->SetValue(hOffset);
    if (TwzScrollBar* bar = GetVScrollBar())
        bar->SetValue(vOffset);
}

// ---- TwzStringComboBox ----------------------------------------------------------------------

TwzStringComboBox::TwzStringComboBox(rtl::TComponent* owner)
    : TwzComboBox(owner)
    , m_strings("listboxitemstyle")
{
    SetAutoTranslate(true);
    m_strings.BindChange<&TwzStringComboBox::ItemsChanged>(this);
    // The field is set directly, so construction does not trigger a rebuild.
    m_itemHeight = 19;
    StoreResource("comboboxstyle");
}

TwzStringComboBox::~TwzStringComboBox() = default;

void TwzStringComboBox::SetTextAlign(TwzTextAlign value)
{
    if (m_strings.SetTextAlign(value) && !IsLoading())
        Rebuild();
}

void TwzStringComboBox::SetItemHeight(float value)
{
    // Equal values and NaN or infinite heights are ignored.
    if (value == m_itemHeight || !std::isfinite(value))
        return;
    m_itemHeight = value;
    Rebuild();
}

rtl::TValue TwzStringComboBox::GetData()
{
    return m_strings.LineAt(GetItemIndex());
}

void TwzStringComboBox::SetData(const rtl::TValue& value)
{
    m_strings.PutLine(GetItemIndex(), value);
}

void TwzStringComboBox::Rebuild()
{
    TwzComboListBox* list = GetListBox();
    if (IsDestroying() || !list)
        return;
    IwzScene* scene = GetScene();
    if (scene)
        scene->BeginUpdate();
    // The index moves as a plain value: the list reports nothing while it is updating.
    list->BeginUpdate();
    const int32_t index = list->GetItemIndex();
    // The selection is cleared before the items are removed.
    list->SetItemIndex(-1);
    Clear();
    // Items added to the box go into the list through AddObject, since they are list items.
    m_strings.MakeItems(*this, m_itemHeight, controls::StringItems::TextFirst::No);
    RealignChildren();
    const int32_t itemCount = list->Count();
    // The index is clamped to the new count: index 5 with 3 items gives 2, and with no items gives
    // -1. Being set on the list, it raises no OnChange on the box.
    list->SetItemIndex(index >= itemCount ? itemCount - 1 : index);
    list->EndUpdate();
    if (scene)
        scene->EndUpdateNoRepaint();
}

// ---- HUD forms ------------------------------------------------------------------------------

TwzHudHorzListBox::TwzHudHorzListBox(rtl::TComponent* owner)
    : TwzHorzListBox(owner)
{
    StoreResource("hudlistboxstyle");
}

TwzHudStringListBox::TwzHudStringListBox(rtl::TComponent* owner)
    : TwzStringListBox(owner)
{
    StoreResource("hudlistboxstyle");
    StoreItemStyle("hudlistboxitemstyle");
}

TwzHudComboBox::TwzHudComboBox(rtl::TComponent* owner)
    : TwzComboBox(owner)
{
    // The box keeps its default style; only its drop-down list gets the HUD list style.
    if (TwzComboListBox* list = GetListBox())
        list->StoreStyleName("hudcombolistboxstyle");
}

TwzHudStringComboBox::TwzHudStringComboBox(rtl::TComponent* owner)
    : TwzStringComboBox(owner)
{
    StoreResource("hudcomboboxstyle");
    if (TwzComboListBox* list = GetListBox())
        list->StoreStyleName("hudcombolistboxstyle");
    // Items made from the lines use the HUD item style.
    StoreItemStyle("hudlistboxitemstyle");
}
