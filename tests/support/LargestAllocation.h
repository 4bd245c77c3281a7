#pragma once

// The largest single block of memory any thread asked for since Start(), counted by the
// sanitizer's allocation hooks: a library that sizes a buffer by what a file declares shows
// up even when the allocation succeeds and the read then fails. A program built without the
// sanitizer counts nothing, and Counting() says so.

#include <atomic>
#include <cstddef>

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, size_t), void (*onFree)(const volatile void*));

namespace testsupport {

class LargestAllocation {
public:
    /// Whether allocations are counted in this program; the first call installs the hooks,
    /// which stay for the process's life (the sanitizer takes a handful at most).
    [[nodiscard]] static bool Counting()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr
            && __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
        return installed;
    }
    /// Forgets what was counted.
    static void Start() { s_largest.store(0, std::memory_order_relaxed); }
    /// Bytes of the largest block asked for since Start().
    [[nodiscard]] static size_t Largest() { return s_largest.load(std::memory_order_relaxed); }

private:
    static void OnAllocate(const volatile void*, size_t bytes)
    {
        size_t largest = s_largest.load(std::memory_order_relaxed);
        while (bytes > largest
            && !s_largest.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) { }
    }
    static void OnFree(const volatile void*) { }

    static inline std::atomic<size_t> s_largest { 0 };
};

/// Traps when the work of its scope asked at once for more than `ceiling` bytes (counted only
/// where LargestAllocation counts): a fuzz target's check that holds on every way out of it.
class AllocationCeiling {
public:
    explicit AllocationCeiling(size_t ceiling)
        : m_ceiling(ceiling)
        , m_counting(LargestAllocation::Counting())
    {
        LargestAllocation::Start();
    }
    ~AllocationCeiling()
    {
        if (m_counting && LargestAllocation::Largest() > m_ceiling)
            __builtin_trap();
    }
    AllocationCeiling(const AllocationCeiling&) = delete;
    AllocationCeiling& operator=(const AllocationCeiling&) = delete;

private:
    size_t m_ceiling;
    bool m_counting;
};

} // namespace testsupport
