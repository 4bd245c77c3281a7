#pragma once

// Lifetimes under a script: a tree of components (owners and parents, as the scene trees have
// them) whose event handlers free the sender, its owner, its parent, a sibling or any
// component, raise events on others, or run a nested loop that frees, with the events raised
// from handlers, from timer ticks (each a level, as the event loop's call is), from input
// methods called directly and from code outside any loop. The script is read from bytes, so
// the stress test and the fuzz target share it; every byte string is a valid script.
//
// Raisers read and write their own members after every event, as the library's input methods
// do, so a teardown that comes too early is a use after free for the sanitizer to report.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lifetimes {

/// What a run found. A sound run has every component created torn down exactly once, none
/// torn down while its owner or parent already was, every watch of a freed component
/// cleared at once, and nothing left waiting at the end.
struct Outcome {
    int created = 0;
    int tornDown = 0;
    int deferredAtSomePoint = 0; // frees that had to wait for a level or the explicit call
    int nestedLoops = 0;
    int faults = 0;
    std::string firstFault;

    [[nodiscard]] bool Sound() const { return faults == 0 && tornDown == created; }
};

/// Runs `script`; bounded in components, steps and nesting whatever the bytes.
Outcome RunScript(std::span<const uint8_t> script);

} // namespace lifetimes
