#pragma once

// The pages each thread faults in between two questions of a cancel flag: work that asks often
// enough to stop at once touches a few megabytes of fresh memory at most between them, where
// clearing a picture's memory or moving a growing file in one go touches hundreds.

#include <sys/resource.h>

#include <atomic>

namespace testsupport {

class FaultsBetweenQuestions {
public:
    /// Forgets what was counted: every thread's next question is its first.
    static void Start()
    {
        ++s_generation;
        s_most = 0;
    }
    /// Called by the hooks of the work, on the thread that asks.
    static void Question()
    {
        const long now = ThreadFaults();
        if (t_generation == s_generation.load()) {
            long most = s_most.load();
            while (now - t_last > most && !s_most.compare_exchange_weak(most, now - t_last)) { }
        }
        t_generation = s_generation.load();
        t_last = now;
    }
    /// The most pages one thread faulted in between two of its questions since Start.
    [[nodiscard]] static long Most() { return s_most.load(); }

private:
    static long ThreadFaults()
    {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    }

    static inline std::atomic<int> s_generation { 1 };
    static inline std::atomic<long> s_most { 0 };
    static inline thread_local int t_generation = 0;
    static inline thread_local long t_last = 0;
};

} // namespace testsupport
