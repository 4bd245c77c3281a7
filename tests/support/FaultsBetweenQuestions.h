#pragma once

// The pages of fresh memory a thread's work touches between two questions of a cancel flag: work
// that asks often enough to stop at once touches a few megabytes at most between them, where
// clearing a picture's memory or moving a growing file in one go touches hundreds.
//
// The count is the work's own, the same on every machine:
// - Under AddressSanitizer it is the pages that the work's own memory comes to hold: every block
//   of 64 KB or more that a counted thread allocates (the sanitizer's allocation hooks find them)
//   and the memory a test watches (Watch), asked of the system with mincore at each question and
//   as a block is freed. The sanitizer's own writes lie in its shadow memory, which is never
//   looked at: whether they fault pages anew (which differs from machine to machine, with
//   poison_heap and with the kernel) counts for nothing. Smaller blocks come from memory the
//   allocator has touched already and are not counted.
// - Without the sanitizer there is no shadow, and the thread's minor page faults are the count.
// - Either way Start turns transparent huge pages off for the process, so that a page is a page
//   whatever the machine's setting.
// A block's pages count for the thread that took it, whichever thread touches them: work that
// takes memory for helper threads of its own (the PNG encoder does, a helper a processor) runs
// on OneProcessor, as on the smallest machine, so that it starts none.

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, size_t), void (*onFree)(const volatile void*));

namespace testsupport {

namespace faults {
/// A block of memory whose pages are counted.
struct Block {
    uintptr_t begin = 0;
    size_t bytes = 0;
    uintptr_t owner = 0; // the thread that allocated it; none for memory only watched
    size_t resident = 0; // its pages held when last asked
    bool watched = false; // counted for any thread
};
/// Pages touched in blocks freed since their owner's last question.
struct Pending {
    uintptr_t owner = 0;
    long pages = 0;
};
} // namespace faults

class FaultsBetweenQuestions {
public:
    /// Forgets what was counted and what was watched: every thread's next question is its first.
    static void Start()
    {
        prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
        const bool tracking = Tracking(); // before the lock: the first call installs the hooks
        const Lock lock;
        if (tracking) {
            for (Block& block : s_blocks) {
                if (!block.owner) {
                    block = Block {}; // watched, not allocated while counting
                } else {
                    block.watched = false;
                    block.resident = Resident(block.begin, block.bytes);
                }
            }
            for (Pending& pending : s_pending)
                pending = Pending {};
        }
        s_overflow = false;
        ++s_generation;
        s_most = 0;
    }
    /// Counts `bytes` of memory taken before Start, which the work writes, as the work's own:
    /// its pages are counted at the next question of whichever thread asks. Without the
    /// sanitizer every thread's faults are counted anyway.
    static void Watch(const void* memory, size_t bytes)
    {
        if (!Tracking())
            return;
        const auto begin = reinterpret_cast<uintptr_t>(memory);
        const Lock lock;
        for (Block& block : s_blocks)
            if (block.begin == begin && block.bytes == bytes) {
                block.watched = true; // a block already counted
                return;
            }
        Add(begin, bytes, 0, true);
    }
    /// Called by the hooks of the work, on the thread that asks.
    static void Question()
    {
        const long now = Touched();
        if (t_generation == s_generation.load()) {
            long most = s_most.load();
            while (now - t_last > most && !s_most.compare_exchange_weak(most, now - t_last)) { }
        }
        t_generation = s_generation.load();
        t_last = now;
    }
    /// The most pages one thread touched between two of its questions since Start; more than
    /// any bound when there were more blocks to follow than this count keeps.
    [[nodiscard]] static long Most() { return s_overflow ? std::numeric_limits<long>::max() : s_most.load(); }

private:
    static constexpr size_t kCountedBlockBytes = size_t(64) << 10;

    using Block = faults::Block;
    using Pending = faults::Pending;

    /// Holds the lock of the tables; no allocation may happen while it is held, since the
    /// allocation hooks take it too.
    class Lock {
    public:
        Lock()
        {
            while (s_lock.test_and_set(std::memory_order_acquire)) { }
        }
        ~Lock() { s_lock.clear(std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
    };

    /// Whether blocks are followed (under the sanitizer); the first call installs the hooks,
    /// which stay for the process's life.
    static bool Tracking()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr
            && __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
        return installed;
    }

    static uintptr_t ThisThread() { return static_cast<uintptr_t>(pthread_self()); }

    /// The pages of [begin, begin + bytes) that the process holds.
    static size_t Resident(uintptr_t begin, size_t bytes)
    {
        const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
        uintptr_t at = begin / page * page;
        const uintptr_t end = (begin + bytes + page - 1) / page * page;
        size_t held = 0;
        while (at < end) {
            const size_t pages = std::min<size_t>((end - at) / page, sizeof s_residency);
            if (mincore(reinterpret_cast<void*>(at), pages * page, s_residency) != 0)
                return held;
            for (size_t i = 0; i < pages; ++i)
                held += s_residency[i] & 1;
            at += pages * page;
        }
        return held;
    }

    static void Add(uintptr_t begin, size_t bytes, uintptr_t owner, bool watched)
    {
        for (Block& block : s_blocks)
            if (!block.begin) {
                block = Block { begin, bytes, owner, Resident(begin, bytes), watched };
                return;
            }
        s_overflow = true;
    }

    static void AddPending(uintptr_t owner, long pages)
    {
        Pending* free = nullptr;
        for (Pending& pending : s_pending) {
            if (pending.owner == owner) {
                pending.pages += pages;
                return;
            }
            if (!free && !pending.owner)
                free = &pending;
        }
        if (free)
            *free = Pending { owner, pages };
        else
            s_overflow = true;
    }

    /// The pages `block` came to hold since it was last asked.
    static long Gained(Block& block)
    {
        const size_t now = Resident(block.begin, block.bytes);
        const long gained = now > block.resident ? long(now - block.resident) : 0;
        block.resident = now;
        return gained;
    }

    static void OnAllocate(const volatile void* memory, size_t bytes)
    {
        if (bytes < kCountedBlockBytes || !memory)
            return;
        const Lock lock;
        Add(reinterpret_cast<uintptr_t>(memory), bytes, ThisThread(), false);
    }

    static void OnFree(const volatile void* memory)
    {
        if (!memory)
            return;
        const auto begin = reinterpret_cast<uintptr_t>(memory);
        const Lock lock;
        for (Block& block : s_blocks)
            if (block.begin == begin) {
                // Still the block's memory: the sanitizer frees it after its hooks.
                if (block.owner)
                    AddPending(block.owner, Gained(block));
                block = Block {};
                return;
            }
    }

    /// What the calling thread has touched so far, in pages, as a running count.
    static long Touched()
    {
        if (!Tracking()) {
            rusage usage {};
            getrusage(RUSAGE_THREAD, &usage);
            return usage.ru_minflt;
        }
        const uintptr_t self = ThisThread();
        const Lock lock;
        long touched = 0;
        for (Block& block : s_blocks)
            if (block.begin && (block.watched || block.owner == self))
                touched += Gained(block);
        for (Pending& pending : s_pending)
            if (pending.owner == self) {
                touched += pending.pages;
                pending = Pending {};
            }
        t_touched += touched;
        return t_touched;
    }

    static inline std::atomic_flag s_lock = ATOMIC_FLAG_INIT;
    static inline Block s_blocks[4096];
    static inline Pending s_pending[256];
    static inline unsigned char s_residency[16384];
    static inline bool s_overflow = false;

    static inline std::atomic<int> s_generation { 1 };
    static inline std::atomic<long> s_most { 0 };
    static inline thread_local int t_generation = 0;
    static inline thread_local long t_last = 0;
    static inline thread_local long t_touched = 0;
};

/// Holds the calling thread, and the threads it starts, to one processor while it lives.
class OneProcessor {
public:
    OneProcessor()
    {
        m_held = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        if (!m_held)
            return;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                m_held = sched_setaffinity(0, sizeof one, &one) == 0;
                return;
            }
    }
    ~OneProcessor()
    {
        if (m_held)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
    /// Whether the thread runs on one processor now.
    [[nodiscard]] bool Held() const { return m_held; }

private:
    cpu_set_t m_before {};
    bool m_held = false;
};

} // namespace testsupport
