/*
 * Actions carry a caption, enabled, checked, hint and visible state and an execute handler, and
 * pass each change to their controls through control action links. A link passes a value on only
 * while the control still shows the action's current one, so a control whose value was set on its
 * own keeps it. Actions join an action list through SetActionList, and the list frees its actions
 * when it goes. Each link is a component inserted into its control's components, found again
 * through Of, and it enters and leaves its action's list of links as the action changes or the
 * link goes.
 */
#include "ui2d/TwzAction.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Properties.h"
#include "ui2d/TwzControl.h"

#include <algorithm>

namespace {

// The published properties with their defaults; ImageIndex -1 is the stored default.
constexpr rtl::TPropInfo kActionProps[] = {
    RTL_PROP(TwzAction, Caption, WideString, u""),
    RTL_PROP(TwzAction, Checked, Boolean, false),
    RTL_PROP(TwzAction, Enabled, Boolean, true),
    RTL_PROP(TwzAction, Hint, WideString, u""),
    RTL_PROP(TwzAction, Visible, Boolean, true),
    RTL_PROP(TwzAction, ImageIndex, Integer, -1),
};

constexpr rtl::TPropInfo kActionListProps[] = {
    RTL_PROP(TwzActionList, Images, Component, nullptr),
};

constexpr rtl::TEventInfo kActionEvents[] = {
    RTL_EVENT(TwzAction, OnExecute),
    RTL_EVENT(TwzAction, OnUpdate),
};

/// The client's published property `name` of kind `kind`, or nothing.
rtl::TPropTarget ClientProp(TwzControl* client, std::string_view name, rtl::TPropKind kind)
{
    if (!client)
        return {};
    rtl::TPropTarget target = rtl::ResolveProp(*client, name);
    // Rejects a name resolved to another object than the client (a path into a sub-object) or a
    // property of another kind, so the links only write the control's own Text or IsChecked.
    if (!target || target.object != client || target.prop->kind != kind)
        return {};
    return target;
}

} // namespace

RTL_IMPLEMENT_CLASS(TwzAction, .props = kActionProps, .events = kActionEvents)
RTL_IMPLEMENT_CLASS(TwzControlActionLink)
RTL_IMPLEMENT_CLASS(TwzActionList, .props = kActionListProps)

// ---- TwzAction ---------------------------------------------------------------------------

TwzAction::TwzAction(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{ }

TwzAction::~TwzAction() = default;

void TwzAction::BeforeDestruction()
{
    // Leaving the list before the inherited teardown keeps the list's vector from holding an
    // action that is being freed.
    SetActionList(nullptr);
    Inherited::BeforeDestruction();
}

void TwzAction::SetActionList(TwzActionList* value)
{
    // Returning on the same list keeps the action from being pushed into its list twice.
    if (value == m_actionList)
        return;
    if (m_actionList)
        std::erase(m_actionList->m_actions, this);
    m_actionList = value;
    if (m_actionList)
        m_actionList->m_actions.push_back(this);
}

rtl::TComponent* TwzAction::GetParentComponent() const
{
    return m_actionList;
}

void TwzAction::SetParentComponent(rtl::TComponent* parent)
{
    // A parent that is not an action list detaches the action from its list.
    SetActionList(dynamic_cast<TwzActionList*>(parent));
}

bool TwzAction::HasParent() const
{
    return m_actionList != nullptr;
}

// The links may free their controls' neighbours through the values they set; each setter
// walks a copy and skips links that left meanwhile.
#define FOR_EACH_LINK(call)                                                                                  \
    do {                                                                                                     \
        const std::vector<TwzControlActionLink*> links = m_links;                                            \
        for (TwzControlActionLink * link : links) {                                                          \
            if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())                            \
                link->call;                                                                                  \
        }                                                                                                    \
    } while (false)

void TwzAction::SetCaption(const std::u16string& value)
{
    if (value == m_caption)
        return;
    // The links run before m_caption changes because IsCaptionLinked compares the control with the
    // old caption. For example, caption "Open" becoming "Save" updates a control showing "Open"
    // but leaves one showing "Custom".
    FOR_EACH_LINK(SetCaption(value));
    m_caption = value;
}

void TwzAction::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    FOR_EACH_LINK(SetEnabled(value));
    m_enabled = value;
}

void TwzAction::SetChecked(bool value)
{
    if (value == m_checked)
        return;
    FOR_EACH_LINK(SetChecked(value));
    m_checked = value;
}

void TwzAction::SetHint(const std::u16string& value)
{
    if (value == m_hint)
        return;
    FOR_EACH_LINK(SetHint(value));
    m_hint = value;
}

void TwzAction::SetVisible(bool value)
{
    if (value == m_visible)
        return;
    FOR_EACH_LINK(SetVisible(value));
    m_visible = value;
}

void TwzAction::SetOnExecute(const rtl::TNotifyEvent& value)
{
    if (value == OnExecute)
        return;
    FOR_EACH_LINK(SetOnExecute(value));
    OnExecute = value;
}

#undef FOR_EACH_LINK

bool TwzAction::Execute()
{
    // Returns false when the action is disabled or has no handler, and the handler is not called
    // then.
    if (!m_enabled || !OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TwzAction::Update()
{
    // True only when an OnUpdate handler ran.
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

// ---- TwzActionList -----------------------------------------------------------------------

TwzActionList::TwzActionList(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{ }

TwzActionList::~TwzActionList() = default;

void TwzActionList::BeforeDestruction()
{
    // Freeing an action runs its BeforeDestruction, which erases it from m_actions, so the loop
    // ends once every action is freed.
    while (!m_actions.empty())
        m_actions.back()->Free(); // leaves the list first
    Inherited::BeforeDestruction();
}

void TwzActionList::SetImages(rtl::TComponent* value)
{
    // Nothing more happens when Set returns false or the images are cleared.
    if (!m_images.Set(value) || !value)
        return;
    // A copy: the controls' ActionChange may run their handlers, which may change the links.
    std::vector<TwzControl*> clients;
    for (const TwzAction* action : m_actions)
        for (const TwzControlActionLink* link : action->Links())
            clients.push_back(link->GetClient());
    for (TwzControl* client : clients) {
        // The client's action is read again, since the handlers of earlier clients may have moved
        // it; only controls whose action is still on this list get ActionChange, with true passed.
        TwzAction* action = client ? client->GetAction() : nullptr;
        if (action && action->GetActionList() == this)
            client->ActionChange(action, true);
    }
}

void TwzActionList::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    // A copy, so a proc that moves or frees actions does not disturb the walk.
    const std::vector<TwzAction*> actions = m_actions;
    for (TwzAction* action : actions)
        proc(action);
}

void TwzActionList::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    m_images.Notification(component, operation);
}

// ---- TwzControlActionLink ----------------------------------------------------------------

TwzControlActionLink::TwzControlActionLink(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{ }

TwzControlActionLink::~TwzControlActionLink() = default;

TwzControlActionLink* TwzControlActionLink::Of(const TwzControl* client)
{
    if (!client)
        return nullptr;
    // The first action link among the client's components is the one used.
    for (rtl::TComponent* component : client->Components()) {
        if (auto* link = dynamic_cast<TwzControlActionLink*>(component))
            return link;
    }
    return nullptr;
}

TwzControlActionLink* TwzControlActionLink::SetClientAction(TwzControl* client, TwzAction* action)
{
    if (!client)
        return nullptr;
    TwzControlActionLink* link = Of(client);
    // A null action frees the control's link, which leaves its action's list as it goes.
    if (!action) {
        if (link)
            link->Free();
        return nullptr;
    }
    if (!link) {
        // Made without an owner; AssignClient inserts it into the control's components, which is
        // where Of looks for it.
        link = new TwzControlActionLink(nullptr);
        link->AssignClient(client);
    }
    link->SetAction(action);
    return link;
}

void TwzControlActionLink::AssignClient(rtl::TObject* client)
{
    auto* control = dynamic_cast<TwzControl*>(client);
    if (!control)
        throw rtl::ConvertError("An action link's client must be a TwzControl");
    // Moving to another control takes the link out of the old control's components.
    if (m_client && m_client != control)
        m_client->RemoveComponent(this);
    m_client = control;
    // Skips the insert when the control already owns the link, so it is never listed twice.
    if (GetOwner() != control)
        control->InsertComponent(this);
}

void TwzControlActionLink::SetAction(TwzAction* action)
{
    if (action == m_action)
        return;
    // Leaves the old action's list before the new action is taken.
    if (m_action)
        std::erase(m_action->m_links, this);
    m_action.Set(action);
    if (!action)
        return;
    action->m_links.push_back(this);
    // A new action sets every value, whatever the control showed before; one read with a
    // form (still loading) only fills what the form left at its defaults.
    if (m_client)
        m_client->ActionChange(action, action->IsLoading());
}

bool TwzControlActionLink::IsCaptionLinked() const
{
    // A control without a WideString Text property is never caption-linked, so SetCaption leaves
    // it alone.
    const rtl::TPropTarget text = ClientProp(m_client, "Text", rtl::TPropKind::WideString);
    if (!text || !m_action)
        return false;
    // The value is read through the property system, and a value that does not hold a string
    // counts as unlinked.
    const rtl::TValue value = rtl::GetPropValue(*text.object, *text.prop);
    const auto* current = std::get_if<std::u16string>(&value);
    return current && *current == m_action->GetCaption();
}

bool TwzControlActionLink::IsEnabledLinked() const
{
    return m_client && m_action && m_client->GetEnabled() == m_action->GetEnabled();
}

bool TwzControlActionLink::IsCheckedLinked() const
{
    // As with Text: a control without a Boolean IsChecked property is never check-linked.
    const rtl::TPropTarget checked = ClientProp(m_client, "IsChecked", rtl::TPropKind::Boolean);
    if (!checked || !m_action)
        return false;
    const rtl::TValue value = rtl::GetPropValue(*checked.object, *checked.prop);
    const auto* current = std::get_if<bool>(&value);
    return current && *current == m_action->GetChecked();
}

bool TwzControlActionLink::IsHintLinked() const
{
    return m_client && m_action && m_client->GetHint() == m_action->GetHint();
}

bool TwzControlActionLink::IsVisibleLinked() const
{
    return m_client && m_action && m_client->GetVisible() == m_action->GetVisible();
}

bool TwzControlActionLink::IsOnExecuteLinked() const
{
    // The click handler counts as linked only while it equals the action's current OnExecute.
    return m_client && m_action && m_client->OnClick == m_action->OnExecute;
}

void TwzControlActionLink::SetCaption(const std::u16string& value)
{
    if (!IsCaptionLinked())
        return;
    const rtl::TPropTarget text = ClientProp(m_client, "Text", rtl::TPropKind::WideString);
    // The link check just above has already proven that the property exists, so the target is
    // dereferenced without a second test.
    rtl::SetPropValue(*text.object, *text.prop, rtl::TValue(value));
}

void TwzControlActionLink::SetEnabled(bool value)
{
    if (IsEnabledLinked())
        m_client->SetEnabled(value);
}

void TwzControlActionLink::SetChecked(bool value)
{
    if (!IsCheckedLinked())
        return;
    const rtl::TPropTarget checked = ClientProp(m_client, "IsChecked", rtl::TPropKind::Boolean);
    // Written through the property system, so the control's own IsChecked setter runs.
    rtl::SetPropValue(*checked.object, *checked.prop, rtl::TValue(value));
}

void TwzControlActionLink::SetHint(const std::u16string& value)
{
    if (IsHintLinked())
        m_client->SetHint(value);
}

void TwzControlActionLink::SetVisible(bool value)
{
    if (IsVisibleLinked())
        m_client->SetVisible(value);
}

void TwzControlActionLink::SetOnExecute(const rtl::TNotifyEvent& value)
{
    if (IsOnExecuteLinked())
        m_client->OnClick = value;
}

bool TwzControlActionLink::DoShowHint(std::u16string& hint)
{
    if (m_action && m_action->OnHint)
        m_action->OnHint(hint);
    // Always returns true; the action's OnHint handler may rewrite `hint` in place first.
    return true;
}

void TwzControlActionLink::Notification(rtl::TComponent* component, rtl::TOperation operation)
{
    Inherited::Notification(component, operation);
    // The removal is also handed to m_action, which holds the linked action.
    m_action.Notification(component, operation);
}

void TwzControlActionLink::BeforeDestruction()
{
    // The link leaves its action's list before the pointer is cleared, so the action's setters
    // never reach a link that is being freed.
    if (m_action)
        std::erase(m_action->m_links, this);
    m_action.Set(nullptr);
    Inherited::BeforeDestruction();
}
