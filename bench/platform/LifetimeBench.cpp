// Frees inside a level of the event loop wait for the level's end: a level that frees many
// components must tear them down in time proportional to their number, held by a dispatch or
// not.

#include "platform/rtl/Component.h"
#include "platform/rtl/Dispatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Roots of their own, each with one owned component: the teardown, not an owner's list,
// is what is measured.
std::vector<rtl::TComponent*> MakeRoots(int64_t count)
{
    std::vector<rtl::TComponent*> roots;
    roots.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto* root = new rtl::TComponent(nullptr);
        new rtl::TComponent(root);
        roots.push_back(root);
    }
    return roots;
}

void BM_FreesInOneLevel(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<rtl::TComponent*> roots = MakeRoots(state.range(0));
        state.ResumeTiming();
        const rtl::DispatchLevel level;
        for (rtl::TComponent* root : roots)
            root->Free();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FreesInOneLevel)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);

// The same frees while a dispatch holds each component (its own event runs): they wait for the
// dispatches to return and go as the level ends.
void BM_HeldFreesInOneLevel(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<rtl::TComponent*> roots = MakeRoots(state.range(0));
        state.ResumeTiming();
        const rtl::DispatchLevel level;
        for (rtl::TComponent* root : roots) {
            const rtl::DispatchGuard held(root);
            root->Free();
        }
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HeldFreesInOneLevel)->RangeMultiplier(8)->Range(512, 32768)->Complexity(benchmark::oN);

} // namespace
