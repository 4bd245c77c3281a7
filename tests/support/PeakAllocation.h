#pragma once

// The most memory the program held in blocks it asked for, at any moment since Start(), counted
// by the sanitizer's allocation hooks beyond what it held then: work that keeps many blocks at
// once, none of them large, shows up where the largest block (LargestAllocation.h) would not.
// A program built without the sanitizer counts nothing, and Counting() says so.

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" __attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(
    void (*onAllocate)(const volatile void*, size_t), void (*onFree)(const volatile void*));
extern "C" __attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace testsupport {

class PeakAllocation {
public:
    /// Whether blocks are counted in this program; the first call installs the hooks, which stay
    /// for the process's life.
    [[nodiscard]] static bool Counting()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr
            && __sanitizer_get_allocated_size != nullptr
            && __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree) != 0;
        return installed;
    }
    /// Counts from what is held now.
    static void Start()
    {
        s_base.store(s_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
        s_peak.store(s_held.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    /// The most bytes held at once since Start(), beyond what was held then.
    [[nodiscard]] static int64_t Peak()
    {
        return s_peak.load(std::memory_order_relaxed) - s_base.load(std::memory_order_relaxed);
    }

private:
    static void OnAllocate(const volatile void*, size_t bytes)
    {
        const int64_t held = s_held.fetch_add(int64_t(bytes), std::memory_order_relaxed) + int64_t(bytes);
        int64_t peak = s_peak.load(std::memory_order_relaxed);
        while (held > peak && !s_peak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) { }
    }
    static void OnFree(const volatile void* block)
    {
        // Blocks asked for before the hooks were installed were never added: held may dip below
        // what it was, which Peak() does not mind.
        if (block)
            s_held.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
    }

    static inline std::atomic<int64_t> s_held { 0 };
    static inline std::atomic<int64_t> s_base { 0 };
    static inline std::atomic<int64_t> s_peak { 0 };
};

} // namespace testsupport
