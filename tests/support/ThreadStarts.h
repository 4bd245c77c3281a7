#pragma once

// Threads that fail to start, for the tests of work shared among threads: while a
// FailingThreadStarts lives, the starts of rtl::StartThread it names fail as they do when the
// system starts no more threads, and the threads that did start are counted until they end.

#include "platform/rtl/Threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <utility>

namespace testsupport {

class FailingThreadStarts {
public:
    /// Starts are numbered from 0 in the order they are asked for; those in `failing` fail,
    /// and with `failRest` every start from the last one named on fails too.
    explicit FailingThreadStarts(std::initializer_list<int> failing, bool failRest = false)
    {
        Failing() = 0;
        int last = -1;
        for (const int n : failing) {
            if (n >= 0 && n < 64)
                Failing() |= uint64_t { 1 } << n;
            last = std::max(last, n);
        }
        FailFrom() = failRest && last >= 0 ? last : 64;
        Asked() = 0;
        Started() = 0;
        Running() = 0;
        m_previous = rtl::SetThreadStarter(&Start);
    }
    ~FailingThreadStarts() { rtl::SetThreadStarter(m_previous); }
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

    /// Starts asked for, failed ones included.
    [[nodiscard]] static int AskedCount() { return Asked(); }
    /// Threads that started.
    [[nodiscard]] static int StartedCount() { return Started(); }
    /// Threads that started and have not yet returned from their work.
    [[nodiscard]] static int RunningCount() { return Running(); }

private:
    static std::atomic<uint64_t>& Failing()
    {
        static std::atomic<uint64_t> failing { 0 };
        return failing;
    }
    static std::atomic<int>& FailFrom()
    {
        static std::atomic<int> from { 64 };
        return from;
    }
    static std::atomic<int>& Asked()
    {
        static std::atomic<int> asked { 0 };
        return asked;
    }
    static std::atomic<int>& Started()
    {
        static std::atomic<int> started { 0 };
        return started;
    }
    static std::atomic<int>& Running()
    {
        static std::atomic<int> running { 0 };
        return running;
    }

    static std::thread Start(std::function<void()> body)
    {
        const int n = Asked()++;
        if (n >= FailFrom() || (n < 64 && (Failing() & (uint64_t { 1 } << n)) != 0))
            throw std::system_error(EAGAIN, std::generic_category(), "thread start refused by the test");
        ++Started();
        ++Running();
        return std::thread([body = std::move(body)] {
            body();
            --Running();
        });
    }

    rtl::ThreadStarter m_previous = nullptr;
};

} // namespace testsupport
