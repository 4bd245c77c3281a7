// Start-up of a whole process: first_frame starts the modules the way the program does,
// renders one frame of the lettering scene and exits. Each iteration spawns it and waits for
// it, so the figure is the wall time a user waits, dynamic loading and driver start included.
// Beside it, bare_context: a process that only makes an OpenGL context and clears and reads
// one frame, the floor any start-up stands on.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

/// Runs the program with the arguments and waits: its exit code, or -1 when it could not run.
int RunProcess(const char* program)
{
    char* argv[] = { const_cast<char*>(program), nullptr };
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

namespace {

void RunAgainAndAgain(benchmark::State& state, const char* program)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    for (auto _ : state) {
        const int code = RunProcess(program);
        if (code != 0) {
            state.SkipWithError((std::string(program) + " failed with " + std::to_string(code)).c_str());
            return;
        }
    }
}

} // namespace

void BM_StartRenderOneFrameExit(benchmark::State& state)
{
    RunAgainAndAgain(state, GF_FIRST_FRAME);
}
BENCHMARK(BM_StartRenderOneFrameExit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_BareContextOneFrameExit(benchmark::State& state)
{
    RunAgainAndAgain(state, GF_BARE_CONTEXT);
}
BENCHMARK(BM_BareContextOneFrameExit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
