#include "platform/rtl/Component.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Text.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <utility>

namespace rtl {

namespace {

// Names travel as short strings (a length byte) in the stream.
constexpr size_t kMaxNameBytes = 255;

constexpr TPropInfo kComponentProps[] = {
    RTL_PROP(TComponent, Name, String, "", false),
    RTL_PROP(TComponent, Tag, Int64, 0),
};

bool IsIdentStart(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

bool IsIdentChar(unsigned char c)
{
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// Identifiers as names are written: a letter or "_", then letters, digits and "_"; bytes of
// non-ASCII characters count as letters, so names in any script are accepted.
bool IsValidName(std::string_view name)
{
    if (name.empty() || !IsIdentStart(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(
        name.begin(), name.end(), [](char c) { return IsIdentChar(static_cast<unsigned char>(c)); });
}

} // namespace

RTL_IMPLEMENT_CLASS(TComponent, .props = kComponentProps)

TComponent::TComponent(TComponent* owner)
{
    m_isComponent = true;
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Every link is gone by now (BeforeDestruction); only members are released here.
    assert(m_components.empty() && m_freeNotifies.empty() && !m_watches && !m_owner);
}

void TComponent::Free()
{
    if (m_freeing)
        return;
    const DeferTarget wait = WaitFor(this);
    m_freeing = true;
    MarkDestroying();
    // Watches clear before any override runs: code reached from a subclass's teardown
    // must already see the component as gone.
    while (m_watches)
        m_watches->Attach(nullptr);
    if (wait.defer) {
        WithdrawForDispatch(wait);
        return;
    }
    detail::WatchPlainSnapshots();
    BeforeDestruction();
    delete this;
}

bool TComponent::IsFreedAlong() const
{
    return AnyAlong(this, [](const TComponent* c) { return c->m_freeDeferred; });
}

void TComponent::MarkDestroying()
{
    if (IsDestroying())
        return;
    m_state.Include(csDestroying);
    for (TComponent* c : m_components)
        c->MarkDestroying();
}

void TComponent::BeforeDestruction()
{
    while (m_watches)
        m_watches->Attach(nullptr);

    for (TComponent* other : std::exchange(m_freeNotifies, {})) {
        std::erase(other->m_freeNotifies, this);
        other->Notification(this, opRemove);
    }

    // Newest first. Each leaves the list before it is freed, so the loop ends even when an
    // override forgets to call Inherited, and its siblings still hear of it.
    while (!m_components.empty()) {
        TComponent* c = m_components.back();
        RemoveComponent(c);
        c->Free();
    }

    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& value)
{
    if (value == m_name)
        return;
    if (!value.empty()) {
        if (!IsValidName(value))
            throw ComponentError("Component name \"" + value + "\" is not a valid identifier");
        if (value.size() > kMaxNameBytes)
            throw ComponentError("Component name \"" + value.substr(0, 32) + "...\" is too long");
        if (m_owner) {
            TComponent* other = m_owner->FindComponent(value);
            if (other && other != this)
                throw ComponentError("A component named " + value + " already exists");
        }
    }
    m_name = value;
}

TComponent* TComponent::GetComponent(int index) const
{
    assert(index >= 0 && index < GetComponentCount());
    return m_components[static_cast<size_t>(index)];
}

int TComponent::GetComponentIndex() const
{
    if (!m_owner)
        return -1;
    auto it = std::find(m_owner->m_components.begin(), m_owner->m_components.end(), this);
    return static_cast<int>(it - m_owner->m_components.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* c : m_components) {
        // One whose parent's free waits for a dispatch is gone, and so is its name.
        if (SameText(c->m_name, name) && !(detail::t_deferredFrees != 0 && c->IsFreed()))
            return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->m_owner == this || component == this)
        return;
    if (!component->m_name.empty()) {
        TComponent* other = FindComponent(component->m_name);
        if (other)
            throw ComponentError("A component named " + component->m_name + " already exists");
    }
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    m_components.push_back(component);
    component->m_owner = this;
    // What a designed owner holds is designed too.
    if (IsDesigning())
        component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->m_owner != this)
        return;
    Notification(component, opRemove);
    std::erase(m_components, component);
    component->m_owner = nullptr;
}

void TComponent::SetDesigning(bool value)
{
    SetState(csDesigning, value);
    for (TComponent* c : m_components)
        c->SetDesigning(value);
}

void TComponent::SetState(TComponentStateItem item, bool on)
{
    if (on)
        m_state.Include(item);
    else
        m_state.Exclude(item);
}

void TComponent::AddUnique(std::vector<TComponent*>& list, TComponent* component)
{
    if (std::find(list.begin(), list.end(), component) == list.end())
        list.push_back(component);
}

void TComponent::FreeNotification(TComponent* component)
{
    // A component already being freed has told its subscribers: a link made now would
    // never be cleared.
    if (!component || component == this || m_freeing || component->m_freeing)
        return;
    AddUnique(m_freeNotifies, component);
    AddUnique(component->m_freeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    std::erase(m_freeNotifies, component);
    std::erase(component->m_freeNotifies, this);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    Broadcast(component, operation);
}

void TComponent::Broadcast(TComponent* component, TOperation operation)
{
    // A handler may free components of this list: walk by index from the end and clamp
    // the index to what is left after each call.
    size_t i = m_components.size();
    while (i > 0) {
        --i;
        if (i >= m_components.size()) {
            i = m_components.size();
            continue;
        }
        TComponent* c = m_components[i];
        if (c != component)
            c->Notification(component, operation);
    }
}

void TComponent::Loaded()
{
    SetState(csLoading, false);
}

void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root)
{
    if (root != this)
        return;
    // Copy: a writer's callback may not change the list, but nothing guarantees it.
    const std::vector<TComponent*> owned = m_components;
    for (TComponent* c : owned) {
        if (!c->HasParent())
            proc(c);
    }
}

TComponent* TComponent::GetParentComponent() const
{
    return nullptr;
}

void TComponent::SetParentComponent(TComponent*) { }

bool TComponent::HasParent() const
{
    return false;
}

// ---- Watch ------------------------------------------------------------------------------

void WatchBase::Attach(TComponent* target)
{
    if (target == m_target)
        return;
    if (m_target) {
        if (m_prev)
            m_prev->m_next = m_next;
        else
            m_target->m_watches = m_next;
        if (m_next)
            m_next->m_prev = m_prev;
        m_prev = m_next = nullptr;
    }
    m_target = target;
    if (target && !target->m_freeing) {
        m_next = target->m_watches;
        if (m_next)
            m_next->m_prev = this;
        target->m_watches = this;
    } else {
        m_target = nullptr; // a component being freed is already gone for watchers
    }
}

// ---- frees deferred by a dispatch ----------------------------------------------------------

namespace {

// The components of this thread whose teardown waits, in the order freed, with the level
// they wait for and the dispatch that held them (0: none). Levels never fall along the list:
// a free is added at the level open then, and a level that ends passes what it keeps to the
// level outside, so what a level tears down is always a tail of the list.
struct DeferredEntry {
    TComponent* component;
    int level;
    uint64_t holder;
    int floor; // no level above this one tears it down (that of a component it is part of)
};
thread_local std::vector<DeferredEntry>* t_deferredByDispatch = nullptr;

std::vector<DeferredEntry>& DeferredByDispatch()
{
    // Never destroyed, like the queue below: components may be freed while the thread ends.
    if (!t_deferredByDispatch)
        t_deferredByDispatch = new std::vector<DeferredEntry>;
    return *t_deferredByDispatch;
}

// The serials of the dispatches open now, innermost (largest) first. A teardown runs no
// code that outlives it, so the set stays the same through a whole walk.
std::vector<uint64_t> OpenFrames()
{
    std::vector<uint64_t> serials;
    for (const detail::DispatchFrame* f = detail::t_innermostFrame; f; f = f->outer)
        serials.push_back(f->serial);
    return serials;
}

bool Held(const std::vector<uint64_t>& open, uint64_t holder)
{
    return holder != 0 && std::binary_search(open.begin(), open.end(), holder, std::greater<>());
}

} // namespace

int detail::TearDownTail(int level, int keptLevel)
{
    // Each entry is looked at once, and what teardowns free or defer meanwhile joins the walk
    // in a later pass, so a level with many frees costs in proportion to them.
    std::vector<DeferredEntry>& deferred = DeferredByDispatch();
    const std::vector<uint64_t> open = OpenFrames();
    size_t start = deferred.size();
    while (start > 0 && deferred[start - 1].level >= level)
        --start;
    std::vector<DeferredEntry> kept;
    int done = 0;
    while (deferred.size() > start) {
        std::vector<DeferredEntry> work(
            deferred.begin() + static_cast<std::ptrdiff_t>(start), deferred.end());
        deferred.resize(start);
        for (DeferredEntry& e : work) {
            if (Held(open, e.holder) || e.floor < level) {
                e.level = std::min(e.level, keptLevel);
                e.component->m_deferFloor = std::min(e.component->m_deferFloor, keptLevel);
                kept.push_back(e);
                continue;
            }
            e.component->FinishDeferredFree();
            ++done;
        }
    }
    deferred.insert(deferred.end(), kept.begin(), kept.end());
    return done;
}

bool detail::IsFreedSender(const TObject* sender)
{
    return sender && sender->IsComponent() && static_cast<const TComponent*>(sender)->IsFreed();
}

template <class Pred> bool TComponent::AnyAlong(const TComponent* component, Pred pred)
{
    // The components whose free takes `component` along: its owners and its parents, each
    // of them with its own owners and parents. The walk is bounded; trees are far shallower.
    int budget = 4096;
    const auto walk = [&](const auto& self, const TComponent* c) -> bool {
        for (; c && budget > 0; c = c->m_owner, --budget) {
            if (pred(c))
                return true;
            const TComponent* parent = c->GetParentComponent();
            if (parent && parent != c->m_owner && self(self, parent))
                return true;
        }
        return false;
    };
    return walk(walk, component);
}

TComponent::DeferTarget TComponent::WaitFor(const TComponent* component)
{
    // The outermost dispatch that holds it: one whose receiver it frees along, or one it
    // would be freed along with.
    DeferTarget wait;
    for (const detail::DispatchFrame* f = detail::t_innermostFrame; f; f = f->outer) {
        const auto* receiver = static_cast<const TComponent*>(f->receiver);
        if (!receiver)
            continue;
        if (AnyAlong(receiver, [component](const TComponent* c) { return c == component; })
            || AnyAlong(component, [receiver](const TComponent* c) { return c == receiver; }))
            wait.holder = f->serial;
    }
    if (detail::t_deferredFrees != 0) {
        // Part of a component whose teardown already waits: it waits at least as long, down
        // to the same level and for the outer of the two dispatches (an outer one returns
        // later).
        AnyAlong(component, [&wait](const TComponent* c) {
            if (c->m_freeDeferred) {
                if (c->m_deferHolder != 0 && (wait.holder == 0 || c->m_deferHolder < wait.holder))
                    wait.holder = c->m_deferHolder;
                wait.floor = std::min(wait.floor, c->m_deferFloor);
            }
            return c->m_freeDeferred;
        });
    }
    wait.floor = std::min(wait.floor, detail::t_level);
    // While any dispatch runs, or inside a level, every free waits, held or not: a handler may
    // free a sibling that the code which raised the event still points to. Only a free with
    // neither (plain code outside any loop) is carried out at once.
    wait.defer = detail::t_level > 0 || detail::t_innermostFrame != nullptr;
    return wait;
}

void TComponent::WithdrawForDispatch(const DeferTarget& wait)
{
    // What BeforeDestruction would tell the world, told now; the owned components and the
    // teardown of subclasses wait.
    for (TComponent* other : std::exchange(m_freeNotifies, {})) {
        std::erase(other->m_freeNotifies, this);
        other->Notification(this, opRemove);
    }
    SetParentComponent(nullptr);
    if (m_owner)
        m_owner->RemoveComponent(this);
    m_freeDeferred = true;
    m_deferHolder = wait.holder;
    m_deferFloor = wait.floor;
    ++detail::t_deferredFrees;
    DeferredByDispatch().push_back({ this, detail::t_level, wait.holder, wait.floor });
}

void TComponent::FinishDeferredFree()
{
    m_freeDeferred = false;
    --detail::t_deferredFrees;
    detail::WatchPlainSnapshots();
    BeforeDestruction();
    delete this;
}

void detail::TearDownLevel()
{
    // What a dispatch outside still holds waits for the level outside.
    TearDownTail(t_level, t_level - 1);
}

int TearDownFreed()
{
    return detail::TearDownTail(detail::t_level, detail::t_level);
}

DispatchGuard::DispatchGuard(TComponent* receiver)
    : m_hold(receiver)
{ }

// ---- deferred free ------------------------------------------------------------------------

namespace {

struct DeferQueue {
    std::vector<std::unique_ptr<Watch<TComponent>>> items;
    TDeferPoster poster = nullptr;
};

DeferQueue& Deferred()
{
    // Never destroyed: its watches must stay valid while components die during exit.
    static DeferQueue* queue = new DeferQueue;
    return *queue;
}

} // namespace

void DeferFree(TComponent* component)
{
    if (!component)
        return;
    DeferQueue& q = Deferred();
    const bool first = q.items.empty();
    q.items.push_back(std::make_unique<Watch<TComponent>>(component));
    if (first && q.poster)
        q.poster();
}

int ProcessDeferred()
{
    DeferQueue& q = Deferred();
    // Components deferred while these are freed wait for the next call.
    auto items = std::exchange(q.items, {});
    int freed = 0;
    for (auto& w : items) {
        if (TComponent* c = w->Get()) {
            c->Free();
            ++freed;
        }
    }
    return freed;
}

void SetDeferPoster(TDeferPoster poster)
{
    Deferred().poster = poster;
}

} // namespace rtl
