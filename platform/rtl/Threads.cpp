/*
 * Starts threads through an atomically held starter that a test can replace while other threads
 * are starting work.
 */
#include "platform/rtl/Threads.h"

#include <atomic>
#include <utility>

namespace rtl {

namespace {

std::atomic<ThreadStarter> g_starter { nullptr };

} // namespace

std::thread StartThread(std::function<void()> body)
{
    // A null starter falls back to std::thread itself.
    if (const ThreadStarter starter = g_starter.load())
        return starter(std::move(body));
    return std::thread(std::move(body));
}

ThreadStarter SetThreadStarter(ThreadStarter starter)
{
    return g_starter.exchange(starter);
}

} // namespace rtl
