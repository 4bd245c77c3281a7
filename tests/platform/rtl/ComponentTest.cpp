#include "platform/rtl/Component.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Collection.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace rtl;

namespace {

std::vector<std::string> g_log;

// A component that logs its destruction and keeps one plain link to another component.
class TLinker : public TComponent {
    RTL_CLASS(TLinker, TComponent)
public:
    using TComponent::TComponent;

    TComponent* GetTarget() const { return m_target; }
    void SetTarget(TComponent* value, bool notify = true)
    {
        if (value == m_target)
            return;
        if (m_target && notify)
            m_target->RemoveFreeNotification(this);
        m_target = value;
        if (m_target && notify)
            m_target->FreeNotification(this);
    }

    TNotifyEvent OnClick;
    void Click() { OnClick(this); }

    void Notification(TComponent* component, TOperation operation) override
    {
        Inherited::Notification(component, operation);
        if (operation == opRemove && component == m_target)
            m_target = nullptr;
        if (operation == opRemove)
            ++removals;
    }

    int removals = 0;

protected:
    void BeforeDestruction() override
    {
        g_log.push_back(GetName());
        for (TComponent* c : Components())
            ownedDestroying.push_back(c->IsDestroying());
        if (sawOwnedDestroying)
            *sawOwnedDestroying = ownedDestroying;
        Inherited::BeforeDestruction();
    }

public:
    std::vector<bool> ownedDestroying;
    std::vector<bool>* sawOwnedDestroying = nullptr;

private:
    TComponent* m_target = nullptr;
};

RTL_IMPLEMENT_CLASS(TLinker)

TLinker* MakeLinker(TComponent* owner, const std::string& name)
{
    auto* c = new TLinker(owner);
    c->SetName(name);
    return c;
}

class ComponentLifetime : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
};

TEST_F(ComponentLifetime, OwnerFreesOwnedNewestFirstAndNestedOwnedWithThem)
{
    auto* root = MakeLinker(nullptr, "Root");
    auto* a = MakeLinker(root, "A");
    MakeLinker(a, "A1");
    MakeLinker(a, "A2");
    MakeLinker(root, "B");
    root->Free();
    EXPECT_EQ(g_log, (std::vector<std::string> { "Root", "B", "A", "A2", "A1" }));
}

// Owned components know they are going before any of them is freed, so they can skip
// work (restyling, realigning) that their siblings' removal would otherwise cause.
TEST_F(ComponentLifetime, OwnedComponentsAreMarkedDestroyingWithTheirOwner)
{
    TOwned<TLinker> root(MakeLinker(nullptr, "Root"));
    std::vector<bool> saw;
    root->sawOwnedDestroying = &saw;
    MakeLinker(MakeLinker(root.get(), "A"), "A1");
    MakeLinker(root.get(), "B");
    EXPECT_FALSE(root->GetComponent(0)->IsDestroying());
    root.reset();
    EXPECT_EQ(saw, (std::vector<bool> { true, true }));
}

TEST_F(ComponentLifetime, FreeingAnOwnedComponentLeavesItsOwner)
{
    TOwned<TLinker> root(MakeLinker(nullptr, "Root"));
    auto* a = MakeLinker(root.get(), "A");
    MakeLinker(root.get(), "B");
    a->Free();
    ASSERT_EQ(root->GetComponentCount(), 1);
    EXPECT_EQ(root->GetComponent(0)->GetName(), "B");
    EXPECT_EQ(root->FindComponent("a"), nullptr);
}

// Links registered with FreeNotification clear whichever side is freed first.
TEST_F(ComponentLifetime, FreeNotificationClearsLinksInBothOrders)
{
    struct Case {
        const char* name;
        bool freeTargetFirst;
    };
    for (const Case& c : { Case { "target freed first", true }, Case { "holder freed first", false } }) {
        SCOPED_TRACE(c.name);
        auto* holder = MakeLinker(nullptr, "Holder");
        auto* target = MakeLinker(nullptr, "Target");
        holder->SetTarget(target);
        if (c.freeTargetFirst) {
            target->Free();
            EXPECT_EQ(holder->GetTarget(), nullptr);
            holder->Free();
        } else {
            holder->Free();
            target->Free(); // must not tell the freed holder
        }
    }
}

// A subscriber that links itself again while its target is being freed must not be left
// with a link that nobody clears.
TEST_F(ComponentLifetime, NoLinkCanBeMadeToAComponentBeingFreed)
{
    struct TRelinker : TLinker {
        using TLinker::TLinker;
        void Notification(TComponent* component, TOperation operation) override
        {
            TLinker::Notification(component, operation);
            if (operation == opRemove && component == watched)
                component->FreeNotification(this);
        }
        TComponent* watched = nullptr;
    };
    TOwned<TRelinker> holder(new TRelinker(nullptr));
    auto* target = MakeLinker(nullptr, "Target");
    holder->watched = target;
    holder->SetTarget(target);
    target->Free();
    EXPECT_EQ(holder->GetTarget(), nullptr);
    holder.reset(); // must not tell the freed target
}

TEST_F(ComponentLifetime, RemovingTheLinkStopsTheNotification)
{
    TOwned<TLinker> holder(MakeLinker(nullptr, "Holder"));
    auto* target = MakeLinker(nullptr, "Target");
    holder->SetTarget(target);
    holder->SetTarget(nullptr);
    target->Free();
    EXPECT_EQ(holder->removals, 0);
}

// Components of one owner hear of each other's removal without a FreeNotification.
TEST_F(ComponentLifetime, SiblingsHearOfARemovalThroughTheirOwner)
{
    TOwned<TLinker> form(MakeLinker(nullptr, "Form"));
    auto* scene = MakeLinker(form.get(), "Scene");
    auto* object = MakeLinker(form.get(), "Object");
    scene->SetTarget(object, /*notify=*/false);
    object->Free();
    EXPECT_EQ(scene->GetTarget(), nullptr);
}

TEST_F(ComponentLifetime, SiblingLinksStayValidWhileTheOwnerIsFreed)
{
    auto* form = MakeLinker(nullptr, "Form");
    auto* early = MakeLinker(form, "Early");
    auto* late = MakeLinker(form, "Late");
    early->SetTarget(late, /*notify=*/false);
    late->SetTarget(early, /*notify=*/false);
    form->Free(); // Late goes first; Early must not keep a dangling link to it
    EXPECT_EQ(g_log, (std::vector<std::string> { "Form", "Late", "Early" }));
}

TEST_F(ComponentLifetime, HandlerMayFreeItsOwnSender)
{
    struct TCloser : TLinker {
        using TLinker::TLinker;
        void ButtonClick(TObject* sender) { static_cast<TComponent*>(sender)->Free(); }
    };
    TOwned<TLinker> form(MakeLinker(nullptr, "Form"));
    auto* button = MakeLinker(form.get(), "Button");
    auto* closer = new TCloser(form.get());
    button->OnClick.Bind<&TCloser::ButtonClick>(closer);
    Watch<TLinker> watch(button);
    button->Click();
    EXPECT_EQ(watch.Get(), nullptr);
    EXPECT_EQ(form->FindComponent("Button"), nullptr);
}

TEST_F(ComponentLifetime, WatchTurnsNullWhenItsTargetOrTheTargetsOwnerIsFreed)
{
    auto* owner = MakeLinker(nullptr, "Owner");
    auto* child = MakeLinker(owner, "Child");
    Watch<TLinker> direct(owner);
    Watch<TLinker> nested(child);
    Watch<TLinker> copy = nested;
    Watch<TLinker> reassigned(owner);
    reassigned = nullptr;
    EXPECT_EQ(copy.Get(), child);
    owner->Free();
    EXPECT_FALSE(direct);
    EXPECT_EQ(nested.Get(), nullptr);
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_EQ(reassigned.Get(), nullptr);
}

namespace {
// Reads a watch on itself from its own teardown, before the base class's steps run.
class TSelfWatcher : public TComponent {
    RTL_CLASS(TSelfWatcher, TComponent)
public:
    using TComponent::TComponent;
    Watch<TSelfWatcher>* watch = nullptr;
    bool* result = nullptr;

protected:
    void BeforeDestruction() override
    {
        *result = watch->Get() == nullptr;
        Inherited::BeforeDestruction();
    }
};
} // namespace

RTL_IMPLEMENT_CLASS(TSelfWatcher)

TEST_F(ComponentLifetime, WatchIsAlreadyNullWhenASubclassTeardownRuns)
{
    auto* c = new TSelfWatcher(nullptr);
    Watch<TSelfWatcher> watch(c);
    bool sawNull = false;
    c->watch = &watch;
    c->result = &sawNull;
    c->Free();
    EXPECT_TRUE(sawNull);
    EXPECT_FALSE(watch);
}

TEST_F(ComponentLifetime, WatchThatOutlivesNothingUnhooksItself)
{
    TOwned<TLinker> target(MakeLinker(nullptr, "Target"));
    {
        Watch<TLinker> a(target.get());
        Watch<TLinker> b(target.get());
        Watch<TLinker> c(target.get());
    } // each unhooks from the middle, the ends and the head of the list
    Watch<TLinker> last(target.get());
    target.reset();
    EXPECT_FALSE(last);
}

TEST_F(ComponentLifetime, DeferFreeFreesOnceOnTheNextTurn)
{
    auto* a = MakeLinker(nullptr, "A");
    auto* b = MakeLinker(nullptr, "B");
    DeferFree(a);
    DeferFree(a);
    DeferFree(b);
    b->Free(); // freed meanwhile: skipped later
    EXPECT_EQ(g_log, std::vector<std::string> { "B" });
    EXPECT_EQ(ProcessDeferred(), 1);
    EXPECT_EQ(g_log, (std::vector<std::string> { "B", "A" }));
    EXPECT_EQ(ProcessDeferred(), 0);
}

int g_posts = 0;
void CountPost()
{
    ++g_posts;
}

TEST_F(ComponentLifetime, DeferFreeAsksThePosterOncePerBatch)
{
    g_posts = 0;
    SetDeferPoster(&CountPost);
    DeferFree(MakeLinker(nullptr, "A"));
    DeferFree(MakeLinker(nullptr, "B"));
    EXPECT_EQ(g_posts, 1);
    EXPECT_EQ(ProcessDeferred(), 2);
    DeferFree(MakeLinker(nullptr, "C"));
    EXPECT_EQ(g_posts, 2);
    EXPECT_EQ(ProcessDeferred(), 1);
    SetDeferPoster(nullptr);
}

// ---- frees during a dispatch --------------------------------------------------------------

namespace {

// A TLinker in a parent/child tree, as the scene trees are: a parent frees its children
// (newest first) after its own teardown has logged it, and a child leaves its parent on
// SetParentComponent(nullptr).
class TBranch : public TLinker {
    RTL_CLASS(TBranch, TLinker)
public:
    TBranch(TComponent* owner, TBranch* parent, const std::string& name)
        : TLinker(owner)
    {
        SetName(name);
        SetParentComponent(parent);
    }

    [[nodiscard]] TComponent* GetParentComponent() const override { return m_parent; }
    void SetParentComponent(TComponent* parent) override
    {
        if (m_parent)
            std::erase(m_parent->children, this);
        m_parent = dynamic_cast<TBranch*>(parent);
        if (m_parent)
            m_parent->children.push_back(this);
    }
    [[nodiscard]] bool HasParent() const override { return true; }

    std::vector<TBranch*> children;

protected:
    void BeforeDestruction() override
    {
        Inherited::BeforeDestruction();
        while (!children.empty()) {
            TBranch* child = children.back();
            child->SetParentComponent(nullptr);
            child->Free();
        }
        SetParentComponent(nullptr);
    }

private:
    TBranch* m_parent = nullptr;
};

} // namespace

RTL_IMPLEMENT_CLASS(TBranch)

// A form owns a panel (a tree root), the panel parents a button, the button parents a label;
// a second button sits beside the panel. A dispatch holds the first button. Every free made
// while it runs waits, held or not, inside a level and outside any; a nested loop inside the
// dispatch tears down as it returns what the dispatch does not hold (what frees the button
// along, and what it frees along) and leaves the rest to the level outside. Either way the
// freed one is gone for everybody at once.
TEST_F(ComponentLifetime, ADispatchDefersTheFreeOfWhatItHoldsUntilTheLevelEnds)
{
    struct Case {
        const char* freed;
        bool held;
        bool buttonGone;
    };
    const Case cases[] = {
        { "Button", true, true },
        { "Panel", true, true },
        { "Form", true, true },
        { "Label", true, false },
        { "Other", false, false },
    };
    enum class Where : uint8_t { InLevel, OutsideAnyLevel, NestedLoop };
    const std::pair<Where, const char*> places[] = {
        { Where::InLevel, " inside a level" },
        { Where::OutsideAnyLevel, " outside any level" },
        { Where::NestedLoop, " in a nested loop outside any level" },
    };
    for (const auto& [where, placeName] : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.freed) + placeName);
            g_log.clear();
            TOwned<TBranch> app(new TBranch(nullptr, nullptr, "App"));
            auto* form = new TBranch(app.get(), nullptr, "Form");
            auto* panel = new TBranch(form, nullptr, "Panel");
            auto* button = new TBranch(form, panel, "Button");
            auto* label = new TBranch(form, button, "Label");
            auto* other = new TBranch(form, nullptr, "Other");
            const std::vector<TBranch*> all { form, panel, button, label, other };
            auto* victim
                = *std::find_if(all.begin(), all.end(), [&](TBranch* b) { return b->GetName() == c.freed; });
            TComponent* victimOwner = victim->GetOwner();
            Watch<TBranch> watchVictim(victim);
            Watch<TBranch> watchButton(button);
            // Only a nested loop tears anything down before the dispatch returns: what it
            // does not hold.
            const bool goesWithNestedLoop = where == Where::NestedLoop && !c.held;
            const std::vector<std::string> logAfterDispatch
                = goesWithNestedLoop ? std::vector<std::string> { c.freed } : std::vector<std::string> {};
            {
                std::optional<DispatchLevel> level;
                if (where == Where::InLevel)
                    level.emplace();
                {
                    DispatchGuard guard(button);
                    {
                        std::optional<DispatchLevel> nested;
                        if (where == Where::NestedLoop)
                            nested.emplace();
                        victim->Free();
                        EXPECT_TRUE(g_log.empty());
                        EXPECT_FALSE(watchVictim);
                        EXPECT_EQ(victimOwner->FindComponent(c.freed), nullptr); // its name is free again
                        EXPECT_EQ(button->IsFreed(), c.buttonGone);
                        EXPECT_EQ(static_cast<bool>(watchButton), !c.buttonGone);
                        if (c.buttonGone) {
                            EXPECT_EQ(button->GetName(), "Button"); // the memory is still there
                        }
                        if (victim != form) {
                            EXPECT_TRUE(
                                std::find(form->Components().begin(), form->Components().end(), victim)
                                == form->Components().end());
                        }
                        if (victim == button) {
                            EXPECT_TRUE(panel->children.empty());
                        }
                    }
                    EXPECT_EQ(g_log, logAfterDispatch);
                }
                // The dispatch returned, but the code that ran it may still run on.
                EXPECT_EQ(g_log, logAfterDispatch);
            }
            if (where != Where::InLevel) {
                EXPECT_EQ(TearDownFreed(), goesWithNestedLoop ? 0 : 1);
            }
            // The teardown ran as a level ended or at the explicit call, exactly once.
            ASSERT_FALSE(g_log.empty());
            EXPECT_EQ(g_log.front(), c.freed);
            EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "Button"), c.buttonGone ? 1 : 0);
            EXPECT_FALSE(watchVictim);
            app.reset();
        }
    }
}

// A handler frees the form of the button it was raised by; the button's own code runs on to
// its end, and the click it raises then reaches nobody. Another component's events still do.
TEST_F(ComponentLifetime, AComponentFreedInADispatchRaisesNoMoreEvents)
{
    struct TCloser : TLinker {
        using TLinker::TLinker;
        std::vector<std::string> heard;
        TComponent* victim = nullptr;
        void Clicked(TObject* sender)
        {
            heard.push_back(static_cast<TComponent*>(sender)->GetName());
            if (victim)
                std::exchange(victim, nullptr)->Free();
        }
    };
    TOwned<TCloser> app(new TCloser(nullptr));
    auto* form = MakeLinker(app.get(), "Form");
    auto* button = MakeLinker(form, "Button");
    auto* bystander = MakeLinker(app.get(), "Bystander");
    button->OnClick.Bind<&TCloser::Clicked>(app.get());
    bystander->OnClick.Bind<&TCloser::Clicked>(app.get());
    app->victim = form;
    {
        DispatchLevel level;
        button->Click(); // frees the form
        button->Click(); // a double click's second click: nobody hears it
        bystander->Click();
        EXPECT_EQ(g_log, std::vector<std::string> {});
    }
    EXPECT_EQ(app->heard, (std::vector<std::string> { "Button", "Bystander" }));
    EXPECT_EQ(g_log, (std::vector<std::string> { "Form", "Button" }));
}

namespace {

// A check box whose change event goes out twice, its own state read in between, as a setter
// that raises its change event and then goes on does.
struct TCheck : TLinker {
    using TLinker::TLinker;
    std::string seen;
    void Toggle()
    {
        OnClick(this);
        seen = GetName();
        OnClick(this);
    }
};

// Frees the owner of whatever sender it hears of.
struct TOwnerCloser : TLinker {
    using TLinker::TLinker;
    int heard = 0;
    void Changed(TObject* sender)
    {
        ++heard;
        static_cast<TComponent*>(sender)->GetOwner()->Free();
    }
};

} // namespace

// A check box in a window whose change handler closes that window: the setter runs on to its
// end on a whole object, its second change reaches nobody, and the window goes when the level
// ends, not when the event returns.
TEST_F(ComponentLifetime, ARaiserRunsToItsEndWhenItsHandlerFreesItsOwner)
{
    TOwned<TOwnerCloser> app(new TOwnerCloser(nullptr));
    auto* other = MakeLinker(app.get(), "Other");
    auto* check = new TCheck(other);
    check->SetName("Check");
    check->OnClick.Bind<&TOwnerCloser::Changed>(app.get());
    {
        DispatchLevel level;
        check->Toggle();
        EXPECT_EQ(check->seen, "Check");
        EXPECT_TRUE(g_log.empty());
        EXPECT_EQ(app->FindComponent("Other"), nullptr);
    }
    EXPECT_EQ(app->heard, 1);
    EXPECT_EQ(g_log, (std::vector<std::string> { "Other", "Check" }));
}

namespace {

// A radio button that unchecks its neighbour after its own change event, as a group does: it
// took the neighbour before the event and goes on with it after.
struct TRadio : TLinker {
    using TLinker::TLinker;
    TLinker* neighbour = nullptr;
    std::string seen;
    void Check()
    {
        TLinker* next = neighbour;
        OnClick(this);
        seen = next->GetName();
    }
};

// Frees whatever component it was told to, from a handler.
struct TSiblingCloser : TLinker {
    using TLinker::TLinker;
    TComponent* victim = nullptr;
    void Changed(TObject*) { std::exchange(victim, nullptr)->Free(); }
};

} // namespace

// Inside a level, and outside any while a handler runs, every free waits, whoever calls it and
// whatever holds the component: a handler that frees a neighbour the raiser still points to
// (held by no dispatch), in the loop as in a test or start-up code, and a timer's or posted
// call's plain method that frees a component and then goes on with it. With no dispatch
// running and no level open a free is carried out at once.
TEST_F(ComponentLifetime, InsideALevelOrADispatchEveryFreeWaits)
{
    for (const bool inLevel : { true, false }) {
        SCOPED_TRACE(inLevel ? "inside a level" : "outside any level");
        g_log.clear();
        TOwned<TLinker> app(new TLinker(nullptr));
        auto* form = MakeLinker(app.get(), "Form");
        auto* radio = new TRadio(form);
        radio->SetName("Radio");
        auto* other = MakeLinker(app.get(), "OtherForm");
        auto* neighbour = MakeLinker(other, "Neighbour");
        radio->neighbour = neighbour;
        // The handler's target is no owner of the neighbour: no dispatch holds it.
        TOwned<TSiblingCloser> closer(new TSiblingCloser(nullptr));
        radio->OnClick.Bind<&TSiblingCloser::Changed>(closer.get());
        closer->victim = neighbour;
        {
            std::optional<DispatchLevel> level;
            if (inLevel)
                level.emplace();
            radio->Check();
            EXPECT_EQ(radio->seen, "Neighbour");
            EXPECT_TRUE(g_log.empty());
            EXPECT_TRUE(neighbour->IsFreed());
            EXPECT_EQ(other->FindComponent("Neighbour"), nullptr);

            if (inLevel) {
                // A posted call: no event, a plain free, then the code goes on with what it
                // freed.
                other->Free();
                EXPECT_EQ(other->GetName(), "OtherForm");
                EXPECT_EQ(app->FindComponent("OtherForm"), nullptr);
                EXPECT_TRUE(g_log.empty());
            }
        }
        if (inLevel) {
            EXPECT_EQ(g_log, (std::vector<std::string> { "Neighbour", "OtherForm" }));
        } else {
            EXPECT_TRUE(g_log.empty());
            EXPECT_EQ(TearDownFreed(), 1);
            EXPECT_EQ(g_log, (std::vector<std::string> { "Neighbour" }));
        }

        g_log.clear();
        auto* loose = MakeLinker(app.get(), "Loose");
        loose->Free(); // outside any level and any dispatch: at once
        EXPECT_EQ(g_log, (std::vector<std::string> { "Loose" }));
    }
}

// Outside any loop (start-up, a test) nothing opens a level: the event alone is the dispatch,
// and the raiser still runs on after it; the teardown waits for an explicit call.
TEST_F(ComponentLifetime, OutsideAnyLoopTheTeardownWaitsForTheExplicitCall)
{
    TOwned<TOwnerCloser> app(new TOwnerCloser(nullptr));
    auto* other = MakeLinker(app.get(), "Other");
    auto* check = new TCheck(other);
    check->SetName("Check");
    check->OnClick.Bind<&TOwnerCloser::Changed>(app.get());
    check->Toggle();
    EXPECT_EQ(check->seen, "Check");
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(TearDownFreed(), 1);
    EXPECT_EQ(g_log, (std::vector<std::string> { "Other", "Check" }));
    EXPECT_EQ(TearDownFreed(), 0);
}

// Dispatches nest: a scene's hook holds the scene, the click the button, and the teardown
// waits for the level. A nested loop (a modal dialog run by a click) is a level of its own:
// what its dispatches free is torn down before it returns, unless a dispatch outside still
// holds it.
TEST_F(ComponentLifetime, ANestedLoopTearsDownWhatNoDispatchOutsideHolds)
{
    TOwned<TBranch> app(new TBranch(nullptr, nullptr, "App"));
    auto* main = new TBranch(app.get(), nullptr, "Main");
    auto* scene = new TBranch(main, nullptr, "Scene");
    auto* root = new TBranch(main, scene, "Root");
    auto* button = new TBranch(main, root, "Button");
    auto* sibling = new TBranch(main, scene, "Sibling");
    auto* dialog = new TBranch(app.get(), nullptr, "Dialog");
    auto* ok = new TBranch(dialog, nullptr, "Ok");
    {
        DispatchLevel loop;
        DispatchGuard hook(scene);
        {
            DispatchGuard click(button);
            {
                DispatchLevel modalLoop;
                DispatchGuard okClick(ok);
                dialog->Free();
                main->Free();
            }
            EXPECT_EQ(g_log, (std::vector<std::string> { "Dialog", "Ok" }));
            root->Free();
            sibling->Free(); // in the scene the hook holds
        }
        EXPECT_EQ(g_log.size(), 2u);
        EXPECT_TRUE(button->IsFreed());
        EXPECT_TRUE(scene->IsFreed());
        EXPECT_EQ(sibling->GetName(), "Sibling");
    }
    // Each torn down once, the main window's in whatever order its teardown takes them.
    ASSERT_EQ(g_log.size(), 7u);
    std::vector<std::string> rest(g_log.begin() + 2, g_log.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string> { "Button", "Main", "Root", "Scene", "Sibling" }));
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwnerIgnoringCase)
{
    TOwned<TLinker> owner(MakeLinker(nullptr, "Owner"));
    auto* a = MakeLinker(owner.get(), "Button1");
    auto* b = MakeLinker(owner.get(), "");
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        { "BUTTON1", false }, // taken, ASCII case ignored
        { "1Button", false },
        { "Button 2", false },
        { "Button.2", false },
        { "_Button2", true },
        { "Кнопка", true },
        { std::string(255, 'x'), true },
        { std::string(256, 'x'), false }, // longer than the stream holds
        { "", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        if (c.valid) {
            EXPECT_NO_THROW(b->SetName(c.name));
            EXPECT_EQ(b->GetName(), c.name);
        } else {
            EXPECT_THROW(b->SetName(c.name), ComponentError);
        }
    }
    EXPECT_NO_THROW(a->SetName("button1")); // renaming itself is fine
    EXPECT_EQ(owner->FindComponent("BUTTON1"), a);
    EXPECT_EQ(owner->FindComponent(""), nullptr);
}

TEST(Component, InsertComponentMovesOwnership)
{
    TOwned<TLinker> first(MakeLinker(nullptr, "First"));
    TOwned<TLinker> second(MakeLinker(nullptr, "Second"));
    auto* c = MakeLinker(first.get(), "C");
    MakeLinker(second.get(), "Other");
    second->InsertComponent(c);
    EXPECT_EQ(c->GetOwner(), second.get());
    EXPECT_EQ(first->GetComponentCount(), 0);
    EXPECT_EQ(c->GetComponentIndex(), 1);
    first.reset();
    EXPECT_EQ(second->FindComponent("C"), c);
    // A name already taken in the new owner is refused and the component stays where it was.
    TOwned<TLinker> third(MakeLinker(nullptr, "Third"));
    MakeLinker(third.get(), "c");
    EXPECT_THROW(third->InsertComponent(c), ComponentError);
    EXPECT_EQ(c->GetOwner(), second.get());
}

// ---- persistent assignment ------------------------------------------------------------

class TPoint2 : public TPersistent {
    RTL_CLASS(TPoint2, TPersistent)
public:
    int x = 0;
    int y = 0;
    void Assign(const TPersistent& source) override
    {
        if (auto* p = dynamic_cast<const TPoint2*>(&source)) {
            x = p->x;
            y = p->y;
            return;
        }
        Inherited::Assign(source);
    }
};
RTL_IMPLEMENT_CLASS(TPoint2)

// Knows how to copy itself into a TPoint2, which does not know it.
class TPolar : public TPersistent {
    RTL_CLASS(TPolar, TPersistent)
public:
    int radius = 0;

protected:
    void AssignTo(TPersistent& dest) const override
    {
        if (auto* p = dynamic_cast<TPoint2*>(&dest)) {
            p->x = radius;
            p->y = 0;
            return;
        }
        Inherited::AssignTo(dest);
    }
};
RTL_IMPLEMENT_CLASS(TPolar)

TEST(Persistent, AssignFallsBackToTheSourceAndThenFailsNamingBothClasses)
{
    TPoint2 point;
    TPolar polar;
    polar.radius = 5;
    point.Assign(polar); // through TPolar::AssignTo
    EXPECT_EQ(point.x, 5);
    try {
        polar.Assign(point);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TPoint2 to a TPolar");
    }
    EXPECT_EQ(point.ClassName(), "TPoint2");
    EXPECT_TRUE(point.InheritsFrom(TPersistent::StaticClass()));
    EXPECT_FALSE(point.InheritsFrom(TComponent::StaticClass()));
}

// ---- collections ------------------------------------------------------------------------

class TStop : public TCollectionItem {
    RTL_CLASS(TStop, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int value = 0;
    void SetValue(int v)
    {
        value = v;
        Changed(false);
    }
    void Assign(const TPersistent& source) override
    {
        if (auto* s = dynamic_cast<const TStop*>(&source)) {
            value = s->value;
            return;
        }
        Inherited::Assign(source);
    }
};
RTL_IMPLEMENT_CLASS(TStop)

class TStops : public TCollection {
public:
    TStops()
        : TCollection(TStop::StaticClass())
    { }
    TStop* Stop(int i) const { return static_cast<TStop*>(GetItem(i)); }
    std::vector<int> Values() const
    {
        std::vector<int> v;
        for (int i = 0; i < Count(); ++i)
            v.push_back(Stop(i)->value);
        return v;
    }
    std::vector<TCollectionItem*> updates;

protected:
    void Update(TCollectionItem* item) override { updates.push_back(item); }
};

TStop* AddStop(TStops& stops, int value)
{
    auto* s = static_cast<TStop*>(stops.Add());
    s->value = value;
    return s;
}

TEST(Collection, ItemsKeepOrderAndMoveAndLeave)
{
    TStops stops;
    TStop* a = AddStop(stops, 1);
    AddStop(stops, 2);
    TStop* c = AddStop(stops, 3);
    static_cast<TStop*>(stops.Insert(0))->value = 0;
    EXPECT_EQ(stops.Values(), (std::vector<int> { 0, 1, 2, 3 }));
    c->SetIndex(1);
    EXPECT_EQ(stops.Values(), (std::vector<int> { 0, 3, 1, 2 }));
    EXPECT_EQ(a->GetIndex(), 2);
    a->Free();
    EXPECT_EQ(stops.Values(), (std::vector<int> { 0, 3, 2 }));
    stops.Delete(0);
    EXPECT_EQ(stops.Values(), (std::vector<int> { 3, 2 }));

    TStops other;
    c->SetCollection(&other);
    EXPECT_EQ(stops.Values(), std::vector<int> { 2 });
    EXPECT_EQ(other.Values(), std::vector<int> { 3 });
}

TEST(Collection, ChangesInsideABatchNotifyOnceAtItsEnd)
{
    TStops stops;
    AddStop(stops, 1);
    stops.updates.clear();
    stops.Stop(0)->SetValue(5);
    EXPECT_EQ(stops.updates, std::vector<TCollectionItem*> { stops.Stop(0) });

    stops.updates.clear();
    stops.BeginUpdate();
    stops.BeginUpdate();
    AddStop(stops, 2);
    stops.Stop(1)->SetValue(7);
    stops.Delete(0);
    stops.EndUpdate();
    EXPECT_TRUE(stops.updates.empty());
    stops.EndUpdate();
    EXPECT_EQ(stops.updates, std::vector<TCollectionItem*> { nullptr });

    stops.updates.clear();
    stops.BeginUpdate();
    stops.EndUpdate(); // nothing changed: nothing to tell
    EXPECT_TRUE(stops.updates.empty());
}

TEST(Collection, AssignCopiesEveryItemInOneNotification)
{
    TStops source;
    AddStop(source, 4);
    AddStop(source, 5);
    TStops dest;
    AddStop(dest, 9);
    dest.updates.clear();
    dest.Assign(source);
    EXPECT_EQ(dest.Values(), (std::vector<int> { 4, 5 }));
    EXPECT_EQ(dest.updates.size(), 1u);
    TPoint2 point;
    EXPECT_THROW(dest.Assign(point), ConvertError);
}

} // namespace
