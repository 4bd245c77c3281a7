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
        s_failing = 0;
        int last = -1;
        for (const int n : failing) {
            if (n >= 0 && n < 64)
                s_failing |= uint64_t { 1 } << n;
            last = std::max(last, n);
        }
        s_failFrom = failRest && last >= 0 ? last : 64;
        s_asked = 0;
        s_started = 0;
        s_running = 0;
        m_previous = rtl::SetThreadStarter(&Start);
    }
    ~FailingThreadStarts() { rtl::SetThreadStarter(m_previous); }
    FailingThreadStarts(const FailingThreadStarts&) = delete;
    FailingThreadStarts& operator=(const FailingThreadStarts&) = delete;

    /// Starts asked for, failed ones included.
    [[nodiscard]] static int AskedCount() { return s_asked; }
    /// Threads that started.
    [[nodiscard]] static int StartedCount() { return s_started; }
    /// Threads that started and have not yet returned from their work.
    [[nodiscard]] static int RunningCount() { return s_running; }

private:
    static inline std::atomic<uint64_t> s_failing { 0 };
    static inline std::atomic<int> s_failFrom { 64 };
    static inline std::atomic<int> s_asked { 0 };
    static inline std::atomic<int> s_started { 0 };
    static inline std::atomic<int> s_running { 0 };

    static std::thread Start(std::function<void()> body)
    {
        const int n = s_asked++;
        if (n >= s_failFrom || (n < 64 && (s_failing & (uint64_t { 1 } << n)) != 0))
            throw std::system_error(EAGAIN, std::generic_category(), "thread start refused by the test");
        ++s_started;
        ++s_running;
        return std::thread([body = std::move(body)] {
            body();
            --s_running;
        });
    }

    rtl::ThreadStarter m_previous = nullptr;
};

} // namespace testsupport
