#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace rtl;

namespace {

std::vector<std::string> g_tornDown;

class TNamed : public TComponent {
    RTL_CLASS(TNamed, TComponent)
public:
    using TComponent::TComponent;

protected:
    void BeforeDestruction() override
    {
        g_tornDown.push_back(GetName());
        Inherited::BeforeDestruction();
    }
};

RTL_IMPLEMENT_CLASS(TNamed)

struct Walk {
    const char* name;
    bool inLevel; // outside any level a free is carried out at once: the entry is torn down
    WalkOrder order;
    std::string freer; // the entry whose visit frees `victim` and adds a component
    std::string victim;
    std::vector<std::string> visited;
};

} // namespace

// A walk over the components as they were: what a visit frees before its turn is skipped,
// whether its teardown waits or is carried out at once, and what a visit adds is not walked.
TEST(LiveSnapshot, SkipsWhatAVisitFreesBeforeItsTurnAndWalksNothingAdded)
{
    const Walk walks[] = {
        { "forward, a later one freed in a level", true, WalkOrder::Forward, "A", "C", { "A", "B", "D" } },
        { "forward, a later one torn down at once", false, WalkOrder::Forward, "A", "C", { "A", "B", "D" } },
        { "backward, a later one freed", false, WalkOrder::Backward, "D", "B", { "D", "C", "A" } },
        { "forward, one already walked freed", false, WalkOrder::Forward, "C", "A", { "A", "B", "C", "D" } },
        { "forward, the one visited frees itself", false, WalkOrder::Forward, "B", "B",
            { "A", "B", "C", "D" } },
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        g_tornDown.clear();
        TOwned<TNamed> owner(new TNamed(nullptr));
        for (const char* name : { "A", "B", "C", "D" })
            (new TNamed(owner.get()))->SetName(name);
        std::vector<std::string> visited;
        {
            std::optional<DispatchLevel> level;
            if (walk.inLevel)
                level.emplace();
            for (TComponent* entry : LiveSnapshot(owner->Components(), walk.order)) {
                visited.push_back(entry->GetName());
                if (entry->GetName() == walk.freer) {
                    owner->FindComponent(walk.victim)->Free();
                    (new TNamed(owner.get()))->SetName("Added");
                }
            }
            EXPECT_EQ(g_tornDown.empty(), walk.inLevel);
        }
        EXPECT_EQ(visited, walk.visited);
        EXPECT_EQ(g_tornDown, std::vector<std::string> { walk.victim });
    }
}

// A nested loop run by a visit (a modal form, a blocking menu) tears down what was freed inside
// it: the walk goes on past the entries torn down, and what it freed before the loop stays
// skipped.
TEST(LiveSnapshot, AnEntryTornDownByANestedLoopIsSkipped)
{
    for (const bool inLevel : { false, true }) {
        SCOPED_TRACE(inLevel ? "inside a level" : "outside any loop");
        g_tornDown.clear();
        TOwned<TNamed> owner(new TNamed(nullptr));
        for (const char* name : { "A", "B", "C", "D", "E" })
            (new TNamed(owner.get()))->SetName(name);
        std::vector<std::string> visited;
        {
            std::optional<DispatchLevel> level;
            if (inLevel)
                level.emplace();
            for (TComponent* entry : LiveSnapshot(owner->Components())) {
                visited.push_back(entry->GetName());
                if (entry->GetName() != "A")
                    continue;
                // Freed before the loop: it waits (inside a level) for the outer level's end.
                if (inLevel)
                    owner->FindComponent("B")->Free();
                {
                    const DispatchLevel nested;
                    owner->FindComponent("D")->Free();
                }
                EXPECT_EQ(g_tornDown, std::vector<std::string> { "D" });
            }
        }
        EXPECT_EQ(visited,
            inLevel ? (std::vector<std::string> { "A", "C", "E" })
                    : (std::vector<std::string> { "A", "B", "C", "E" }));
        EXPECT_EQ(
            g_tornDown, inLevel ? (std::vector<std::string> { "D", "B" }) : std::vector<std::string> { "D" });
    }
}

// A pick keeps part of the list; the walk of what it kept skips what is freed just the same.
TEST(LiveSnapshot, APickKeepsPartOfTheList)
{
    g_tornDown.clear();
    TOwned<TNamed> owner(new TNamed(nullptr));
    for (const char* name : { "A", "B", "C", "D" })
        (new TNamed(owner.get()))->SetName(name);
    std::vector<std::string> visited;
    const auto notB = [](TComponent* c) { return c->GetName() == "B" ? nullptr : static_cast<TNamed*>(c); };
    for (TNamed* entry : LiveSnapshot<TNamed>(owner->Components(), notB, WalkOrder::Backward)) {
        visited.push_back(entry->GetName());
        if (entry->GetName() == "D")
            owner->FindComponent("C")->Free();
    }
    EXPECT_EQ(visited, (std::vector<std::string> { "D", "A" }));
    EXPECT_EQ(g_tornDown, std::vector<std::string> { "C" });
}
