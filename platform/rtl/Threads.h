#pragma once

#include <functional>
#include <thread>

// Threads that share a piece of work with the thread that asked for it (the strips of a PNG
// picture, the tiles of a screenshot) start here rather than through std::thread directly, so
// that a test can make a start fail and see the work done all the same, on fewer threads.
namespace rtl {

/// Starts a thread running `body`, as std::thread's constructor does: std::system_error when
/// the system starts no more threads, std::bad_alloc when memory runs out. A caller that can
/// do the work on fewer threads carries on without this one.
[[nodiscard]] std::thread StartThread(std::function<void()> body);

/// How StartThread starts a thread: std::thread's constructor, unless a test replaced it.
using ThreadStarter = std::thread (*)(std::function<void()> body);

/// Replaces how StartThread starts threads and returns the starter it replaces; for tests
/// only. Null puts std::thread's constructor back.
ThreadStarter SetThreadStarter(ThreadStarter starter);

} // namespace rtl
