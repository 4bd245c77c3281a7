// Lifetimes: the bytes are a script of component trees whose handlers free the sender, its
// owner, its parent, a sibling or anything, raise further events or run nested loops, with
// events from handlers, timer ticks, input methods called directly and code outside any loop.
// Every component must be torn down exactly once, owners and parents after what they own,
// and nothing may wait at the end; a use after free is the sanitizer's to find.

#include "tests/support/LifetimeScript.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const lifetimes::Outcome outcome = lifetimes::RunScript({ data, size });
    if (!outcome.Sound()) {
        std::fprintf(stderr, "lifetimes: %s (%d created, %d torn down)\n", outcome.firstFault.c_str(),
            outcome.created, outcome.tornDown);
        std::abort();
    }
    return 0;
}
