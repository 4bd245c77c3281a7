/*
 * A button that picks one string from a list. Clicking it pops up a menu of the items, and
 * choosing one sets ItemIndex, which shows that item's text and raises OnChange. Text and
 * ItemIndex stay in step: setting the text looks up its index, and setting the index takes its
 * text. The box owns its list, and assigning Items copies another list into it.
 */
#include "controls/TwzPopupBox.h"

#include "graphics/TwzFont.h"
#include "graphics/TwzWideStrings.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"
#include "platform/ui/PopupMenu.h"
#include "ui2d/IwzScene.h"
#include "ui2d/Library2D.h"

#include <cmath>

namespace {

/// The height the menu's rows are taken to have when the list is centred on the box.
constexpr int32_t kMenuRowHeight = 20;

constexpr rtl::TPropInfo kPopupBoxProps[] = {
    RTL_PROP(TwzControl, BindingSource, Component, nullptr),
    RTL_PROP(TwzVisualObject, CanFocused, Boolean, true),
    RTL_PROP(TwzVisualObject, DisableFocusEffect, Boolean, false),
    RTL_PROP(TwzControl, TabOrder, Integer, -1),
    RTL_PROP(TwzTextControl, Text, WideString, rtl::kNoDefault, false),
    RTL_PROP(TwzPopupBox, Items, Class, rtl::kNoDefault),
    RTL_PROP(TwzPopupBox, ItemIndex, Integer, -1),
};

constexpr rtl::TEventInfo kPopupBoxEvents[] = {
    RTL_EVENT(TwzPopupBox, OnChange),
};

} // namespace

RTL_IMPLEMENT_CLASS(TwzPopupBox, .props = kPopupBoxProps, .events = kPopupBoxEvents)
RTL_IMPLEMENT_CLASS(TwzHudPopupBox)

TwzPopupBox::TwzPopupBox(rtl::TComponent* owner)
    : TwzCustomButton(owner)
    , m_items(std::make_unique<TwzWideStringList>())
{
    SetCanFocused(true);
    SetHeight(21);
    // Changes to the list are reported to ItemsChangedEvent; the text starts empty.
    m_items->OnChange.Bind<&TwzPopupBox::ItemsChangedEvent>(this);
    TwzTextControl::SetText({});
}

TwzPopupBox::~TwzPopupBox() = default;

TwzWideStrings* TwzPopupBox::GetItems() const
{
    return m_items.get();
}

void TwzPopupBox::SetItems(TwzWideStrings* value)
{
    // The other list is copied into the box's own; a null list or the box's own list is ignored.
    if (value && value != m_items.get())
        m_items->Assign(*value);
}

void TwzPopupBox::ItemsChanged()
{
    InvalidateObject();
}

void TwzPopupBox::SetItemIndex(int32_t value)
{
    // An unchanged index does nothing and raises no OnChange.
    if (value == m_itemIndex)
        return;
    m_itemIndex = value;
    if (m_itemIndex >= 0 && m_items->GetCount() > 0) {
        // An index beyond the list is kept and shows nothing.
        const bool inList = m_itemIndex < m_items->GetCount();
        TwzTextControl::SetText(inList ? m_items->Get(m_itemIndex) : std::u16string());
    } else {
        // A negative index, or any index on an empty list, clears the text and stores -1, and
        // OnChange still fires. Example: 3 on an empty list gives -1.
        TwzTextControl::SetText({});
        m_itemIndex = -1;
    }
    OnChange(this);
}

void TwzPopupBox::SetText(const std::u16string& value)
{
    if (m_items->GetCount() > 0) {
        // Text not in the list clears the shown text and gives index -1; no OnChange fires here.
        m_itemIndex = m_items->IndexOf(value);
        TwzTextControl::SetText(m_itemIndex >= 0 ? value : std::u16string());
    } else {
        m_itemIndex = -1;
        TwzTextControl::SetText({});
    }
}

void TwzPopupBox::Click()
{
    // The base click handling runs before the menu opens.
    Inherited::Click();
    // The menu blocks: not for a box its click handler freed.
    if (!IsFreed())
        DoPopup();
}

void TwzPopupBox::DoPopup()
{
    // The menu is made once and refilled on each popup, with the current item checked.
    if (!m_menu)
        m_menu = platform::ui::PopupMenu::Create();
    platform::ui::MenuItem& items = m_menu->Items();
    items.Clear();
    const int count = m_items->GetCount();
    for (int i = 0; i < count; ++i) {
        // The choice is posted and may run after the box is gone: it watches the box.
        platform::ui::MenuItem& item
            = items.Add(rtl::Utf16ToUtf8(m_items->Get(i)), [self = rtl::Watch<TwzPopupBox>(this), i] {
                  if (self)
                      self->SetItemIndex(i);
              });
        item.Tag = i;
        item.Checked = i == m_itemIndex;
        item.Enabled = true;
    }
    IwzScene* scene = GetScene();
    // Without a scene the menu is not shown.
    if (!scene)
        return;
    // Half the menu's height in whole pixels: the menu sits on whole rows.
    const int64_t halfMenu = int64_t(kMenuRowHeight) * count / 2;
    const float top = std::trunc(GetHeight() / 2 - float(halfMenu));
    const TwzPoint screen = scene->LocalToScreen(LocalToAbsolute({ 0, top }));
    const platform::ui::Point at { int32_t(rtl::Round(screen.X)), int32_t(rtl::Round(screen.Y)) };
    m_menu->Popup(at);
}

rtl::TValue TwzPopupBox::GetData()
{
    return GetText();
}

void TwzPopupBox::SetData(const rtl::TValue& value)
{
    if (VariantIsMethod(value)) {
        OnChange = VariantToMethod<rtl::TNotifyEvent>(value);
        return;
    }
    // Text not in the list gives index -1, which clears the text.
    SetItemIndex(m_items->IndexOf(rtl::Utf8ToUtf16(ui2d::VariantToText(value))));
}
