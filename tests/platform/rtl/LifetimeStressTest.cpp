// Lifetimes under stress: random component trees whose handlers free the sender, its owner,
// its parent, a sibling or anything, raise further events or open nested loops that free,
// raised from handlers, timer ticks, input methods called directly and code outside any loop
// (tests/support/LifetimeScript.h). Under the sanitizers a teardown that comes while a raiser
// still runs is a use after free; the script itself checks that each component is torn down
// exactly once, owners and parents after what they own, and that nothing waits at the end.

#include "platform/rtl/Dispatch.h"
#include "tests/support/LifetimeScript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Describe(const lifetimes::Outcome& o)
{
    return o.firstFault + " (" + std::to_string(o.faults) + " faults, " + std::to_string(o.created)
        + " created, " + std::to_string(o.tornDown) + " torn down)";
}

} // namespace

// Scripts written out: the handler of an input event frees each relation of its sender, at
// once or from a nested loop, with the input called directly and inside a level.
TEST(LifetimeStress, EachRelationOfTheSenderMayBeFreedByItsHandler)
{
    // Byte meanings (LifetimeScript.cpp): a step is op % 10 (create 0, free 2, input 3, nested
    // loop 5, level 8); a choice is two bytes, the relation to the handler's sender (% 6:
    // sender, owner, parent, sibling, else any) and the pick among the live components.
    // Create: choice of owner, parent byte (% 3 == 0: none, else a choice), handler byte (0: a
    // plain object's method).
    const std::vector<uint8_t> form { 0, 6, 0, 0, 0 }; // owned by the application
    const std::vector<uint8_t> child { 0, 6, 1, 1, 6, 1, 0 }; // owned and parented by the form
    const auto script = [&](std::vector<uint8_t> handler) {
        std::vector<uint8_t> bytes = form;
        bytes.insert(bytes.end(), child.begin(), child.end());
        bytes.insert(bytes.end(), child.begin(), child.end()); // its sibling
        bytes.insert(bytes.end(), { 3, 6, 2 }); // input on the first child
        bytes.insert(bytes.end(), handler.begin(), handler.end());
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> handler; // steps, then each step
    };
    const Case cases[] = {
        { "free the sender", { 1, 2, 0, 0 } },
        { "free its owner", { 1, 2, 1, 0 } },
        { "free its parent", { 1, 2, 2, 0 } },
        { "free a sibling", { 1, 2, 3, 0 } },
        { "a nested loop frees its owner", { 1, 5, 0, 2, 6, 1 } },
        { "a nested loop frees a sibling", { 1, 5, 0, 2, 6, 3 } },
        { "a nested loop frees the sender and a sibling", { 1, 5, 1, 2, 6, 2, 2, 6, 3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool inLevel : { false, true }) {
            std::vector<uint8_t> bytes = script(c.handler);
            if (inLevel)
                bytes.insert(bytes.begin() + 19, 8); // the input inside a level
            const lifetimes::Outcome outcome = lifetimes::RunScript(bytes);
            EXPECT_TRUE(outcome.Sound()) << Describe(outcome);
            EXPECT_GE(outcome.created, 4);
            EXPECT_EQ(rtl::detail::t_deferredFrees, 0);
        }
    }
}

// Many random scripts: every one sound, and together they defer frees and nest loops.
TEST(LifetimeStress, RandomScriptsTearEveryComponentDownOnceInOrder)
{
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<size_t> length(16, 600);
    int deferred = 0;
    int nested = 0;
    for (int run = 0; run < 1500; ++run) {
        std::vector<uint8_t> script(length(random));
        for (uint8_t& b : script)
            b = static_cast<uint8_t>(byte(random));
        const lifetimes::Outcome outcome = lifetimes::RunScript(script);
        ASSERT_TRUE(outcome.Sound()) << "run " << run << ": " << Describe(outcome);
        ASSERT_EQ(rtl::detail::t_deferredFrees, 0) << "run " << run;
        deferred += outcome.deferredAtSomePoint;
        nested += outcome.nestedLoops;
    }
    // The scripts reach what they are for.
    EXPECT_GT(deferred, 1000);
    EXPECT_GT(nested, 500);
}
