#include "tests/support/LifetimeScript.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Component.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace lifetimes {

namespace {

constexpr int kMaxNodes = 160;
constexpr int kMaxSteps = 3000;
constexpr int kMaxDepth = 8;

class Run;
Run* g_run = nullptr;

/// A component in an owner tree and a parent tree, as the scene objects are: a parent frees
/// its children newest first, a child leaves its parent on SetParentComponent(nullptr).
class TNode final : public rtl::TComponent {
    RTL_CLASS(TNode, rtl::TComponent)
public:
    TNode(rtl::TComponent* owner, TNode* parent, int id)
        : rtl::TComponent(owner)
        , m_id(id)
    {
        SetParentComponent(parent);
    }

    [[nodiscard]] int Id() const { return m_id; }
    [[nodiscard]] TNode* Parent() const { return m_parent; }
    [[nodiscard]] const std::vector<TNode*>& Children() const { return m_children; }

    [[nodiscard]] rtl::TComponent* GetParentComponent() const override { return m_parent; }
    void SetParentComponent(rtl::TComponent* parent) override
    {
        if (m_parent)
            std::erase(m_parent->m_children, this);
        m_parent = dynamic_cast<TNode*>(parent);
        if (m_parent)
            m_parent->m_children.push_back(this);
    }
    [[nodiscard]] bool HasParent() const override { return m_parent != nullptr; }

    rtl::TNotifyEvent OnPoke;
    rtl::TEvent<int> OnCount; // no sender, as key events have none

    /// An input method: events with its own members read and written between them, as a
    /// press or a release runs its handlers and goes on. Like a radio button that unchecks
    /// the others, it also goes on with a sibling it took before the events.
    void Input();
    /// A timer's tick: one event, then its own state.
    void Tick()
    {
        OnPoke(this);
        m_touches += 2;
    }
    void Touch() { ++m_touches; }

    /// A handler that is a method of a component (as a form's are): the call holds it.
    void Relay(rtl::TObject* sender);
    void RelayCount(int value);

protected:
    ~TNode() override;
    void BeforeDestruction() override;

private:
    int m_id;
    TNode* m_parent = nullptr;
    std::vector<TNode*> m_children;
    int m_touches = 0;
};

/// Handlers that are methods of a plain object: the call holds the sender only.
class TDriver final : public rtl::TObject {
public:
    void Poke(rtl::TObject* sender);
};

class Run {
public:
    explicit Run(std::span<const uint8_t> script)
        : m_script(script)
    {
        g_run = this;
    }
    ~Run() { g_run = nullptr; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    Outcome Go()
    {
        // The application: it owns the forms; the forms own and parent the rest.
        m_root = new TNode(nullptr, nullptr, NewId());
        Register(m_root);
        while (m_pos < m_script.size() && m_steps < kMaxSteps)
            Step(nullptr);
        // Shut-down: the application goes outside any dispatch, then what still waits.
        m_root->Free();
        rtl::TearDownFreed();
        for (const Record& r : m_records) {
            if (!r.deleted)
                Fault("a component was never torn down");
            else if (r.teardowns != 1)
                Fault("a component was torn down more than once");
        }
        if (rtl::detail::t_deferredFrees != 0)
            Fault("frees still wait after the explicit teardown");
        m_outcome.created = static_cast<int>(m_records.size());
        return m_outcome;
    }

    void Poked(rtl::TObject* sender)
    {
        if (m_depth >= kMaxDepth)
            return;
        auto* node = dynamic_cast<TNode*>(sender);
        ++m_depth;
        const int steps = Next() % 3;
        for (int i = 0; i < steps; ++i)
            Step(node);
        --m_depth;
    }
    void Counted(int)
    {
        if (m_depth >= kMaxDepth)
            return;
        ++m_depth;
        if (Next() % 2 == 0)
            Step(nullptr);
        --m_depth;
    }

    [[nodiscard]] int LevelsOpened() const { return m_levelsOpened; }

    void TornDown(TNode* node)
    {
        Record& r = m_records[static_cast<size_t>(node->Id())];
        ++r.teardowns;
        ++m_outcome.tornDown;
        // Owners and parents go after what they own or parent.
        if (node->GetOwner() && !m_alive.contains(node->GetOwner()))
            Fault("torn down after its owner");
        if (node->Parent() && !m_alive.contains(node->Parent()))
            Fault("torn down after its parent");
    }
    void Deleted(TNode* node)
    {
        m_records[static_cast<size_t>(node->Id())].deleted = true;
        m_alive.erase(node);
    }

private:
    struct Record {
        bool deleted = false;
        int teardowns = 0;
    };

    int Next()
    {
        if (m_pos >= m_script.size())
            return 0;
        return m_script[m_pos++];
    }
    int NewId() const { return static_cast<int>(m_records.size()); }
    void Register(TNode* node)
    {
        m_records.push_back({});
        m_alive.insert(node);
        m_nodes.push_back(node);
    }
    void Fault(const char* what)
    {
        if (m_outcome.faults++ == 0)
            m_outcome.firstFault = what;
    }

    /// The live nodes (not yet deleted; freed ones whose teardown waits count).
    std::vector<TNode*> Live() const
    {
        std::vector<TNode*> live;
        for (TNode* n : m_nodes)
            if (m_alive.contains(n))
                live.push_back(n);
        return live;
    }
    TNode* Pick(const std::vector<TNode*>& live) const
    {
        return live.empty() ? nullptr
                            : live[static_cast<size_t>(m_script.empty() ? 0 : m_pick) % live.size()];
    }

    /// A node relative to the sender of the running handler, or any live one.
    TNode* Choose(TNode* sender)
    {
        const int how = Next();
        m_pick = Next();
        const std::vector<TNode*> live = Live();
        if (sender && m_alive.contains(sender)) {
            switch (how % 6) {
            case 0:
                return sender;
            case 1:
                return dynamic_cast<TNode*>(sender->GetOwner());
            case 2:
                return sender->Parent();
            case 3: {
                // A sibling: another child of its parent, or another component of its owner.
                std::vector<TNode*> siblings;
                if (TNode* parent = sender->Parent())
                    siblings = parent->Children();
                else if (rtl::TComponent* owner = sender->GetOwner())
                    for (rtl::TComponent* c : owner->Components())
                        if (auto* n = dynamic_cast<TNode*>(c))
                            siblings.push_back(n);
                std::erase(siblings, sender);
                return Pick(siblings);
            }
            default:
                break;
            }
        }
        return Pick(live);
    }

    void Step(TNode* sender)
    {
        if (++m_steps > kMaxSteps)
            return;
        switch (Next() % 10) {
        case 0:
        case 1:
            Create(sender);
            break;
        case 2:
            FreeOne(sender);
            break;
        case 3:
            if (TNode* n = Choose(sender))
                n->Input(); // an input method called directly
            break;
        case 4:
            if (TNode* n = Choose(sender)) {
                // A timer's tick, or any other call of the event loop: a level.
                ++m_levelsOpened;
                const rtl::DispatchLevel level;
                if (Next() % 2 == 0) {
                    n->Tick();
                } else {
                    // A posted call that frees through a plain method, no event raised, then
                    // goes on with what it pointed to: inside a level that is still whole.
                    TNode* victim = Choose(sender);
                    if (victim && victim != m_root && victim != n) {
                        victim->Free();
                        ++m_outcome.deferredAtSomePoint;
                        victim->Touch();
                    }
                    n->Touch();
                }
            }
            break;
        case 5:
            NestedLoop(sender);
            break;
        case 6:
            // Outside any dispatch only: the one place code outside a loop may tear down.
            if (m_depth == 0 && rtl::detail::t_innermostFrame == nullptr)
                rtl::TearDownFreed();
            break;
        case 7:
            if (TNode* n = Choose(sender)) {
                // Another raiser sends the node's event, then goes on with it.
                n->OnPoke(n);
                n->Touch();
            }
            break;
        case 8:
            if (m_depth == 0) {
                // Code outside any loop opens a level of its own for a step.
                ++m_levelsOpened;
                const rtl::DispatchLevel level;
                Step(nullptr);
            } else {
                FreeOne(sender);
            }
            break;
        default:
            if (TNode* n = Choose(sender))
                n->Touch();
            break;
        }
    }

    void Create(TNode* sender)
    {
        if (static_cast<int>(m_records.size()) >= kMaxNodes)
            return;
        TNode* owner = Choose(sender);
        if (!owner)
            owner = m_root;
        TNode* parent = Next() % 3 == 0 ? nullptr : Choose(sender);
        auto* node = new TNode(owner, parent, NewId());
        Register(node);
        switch (Next() % 4) {
        case 0:
            node->OnPoke.Bind<&TDriver::Poke>(&m_driver);
            break;
        case 1:
            // A handler of a component: the form, or any node.
            node->OnPoke.Bind<&TNode::Relay>(Next() % 2 == 0 ? m_root : owner);
            break;
        default:
            node->OnPoke.Bind<&TNode::Relay>(node);
            break;
        }
        // Events without a sender go to a method of the form, as key handlers do.
        node->OnCount.Bind<&TNode::RelayCount>(m_root);
    }

    void FreeOne(TNode* sender)
    {
        TNode* victim = Choose(sender);
        if (!victim || victim == m_root)
            return;
        const int id = victim->Id();
        const rtl::Watch<TNode> watch(victim);
        // Plain code, with no dispatch running and no level open, frees at once; anywhere else
        // the teardown waits.
        const bool atOnce = rtl::detail::t_level == 0 && rtl::detail::t_innermostFrame == nullptr;
        const bool freedBefore = victim->IsFreed();
        victim->Free();
        if (watch)
            Fault("a watch of a freed component did not clear");
        if (!freedBefore && m_records[static_cast<size_t>(id)].deleted != atOnce)
            Fault(atOnce ? "a free outside any dispatch and level waited"
                         : "a free inside a dispatch or a level was carried out at once");
        if (!m_records[static_cast<size_t>(id)].deleted) {
            ++m_outcome.deferredAtSomePoint;
            if (!victim->IsFreed())
                Fault("a freed component whose teardown waits is not freed for everybody");
        }
    }

    void NestedLoop(TNode* sender)
    {
        if (m_depth >= kMaxDepth)
            return;
        ++m_outcome.nestedLoops;
        ++m_depth;
        {
            // A modal form or a blocking menu: a level inside the dispatch that opened it.
            ++m_levelsOpened;
            const rtl::DispatchLevel level;
            const int steps = 1 + Next() % 4;
            for (int i = 0; i < steps; ++i)
                Step(nullptr);
        }
        --m_depth;
        // The dispatch that opened it still holds its sender: it runs on with it.
        if (sender && rtl::detail::t_innermostFrame != nullptr) {
            if (!m_alive.contains(sender))
                Fault("a nested loop tore down what a dispatch outside it holds");
            else
                sender->Touch();
        }
    }

    friend class TNode;

    std::span<const uint8_t> m_script;
    size_t m_pos = 0;
    int m_steps = 0;
    int m_depth = 0;
    int m_pick = 0;
    int m_levelsOpened = 0;
    TNode* m_root = nullptr;
    TDriver m_driver;
    std::vector<Record> m_records;
    std::vector<TNode*> m_nodes; // by id; read only while alive
    std::unordered_set<const rtl::TComponent*> m_alive;
    Outcome m_outcome;
};

void TNode::Input()
{
    TNode* sibling = nullptr;
    if (m_parent)
        for (TNode* c : m_parent->m_children)
            if (c != this)
                sibling = c;
    const int levels = g_run ? g_run->LevelsOpened() : 0;
    ++m_touches;
    OnPoke(this);
    ++m_touches;
    OnCount(m_touches);
    m_touches += static_cast<int>(m_children.size() % 2);
    OnPoke(this);
    ++m_touches;
    // A free made while a handler runs waits, inside a level or outside any, so a sibling the
    // handlers freed is still whole here; a level opened and closed meanwhile (a nested loop)
    // may have torn it down.
    if (sibling && g_run && g_run->LevelsOpened() == levels)
        sibling->Touch();
}

void TNode::Relay(rtl::TObject* sender)
{
    if (g_run)
        g_run->Poked(sender);
}

void TNode::RelayCount(int value)
{
    if (g_run)
        g_run->Counted(value);
}

void TDriver::Poke(rtl::TObject* sender)
{
    if (g_run)
        g_run->Poked(sender);
}

TNode::~TNode()
{
    if (g_run)
        g_run->Deleted(this);
}

void TNode::BeforeDestruction()
{
    if (g_run)
        g_run->TornDown(this);
    while (!m_children.empty()) {
        TNode* child = m_children.back();
        child->SetParentComponent(nullptr);
        child->Free();
    }
    SetParentComponent(nullptr);
    Inherited::BeforeDestruction();
}

} // namespace

RTL_IMPLEMENT_CLASS(TNode)

Outcome RunScript(std::span<const uint8_t> script)
{
    Run run(script);
    return run.Go();
}

} // namespace lifetimes
