#include "platform/ui/Worker.h"

#include "platform/ui/Application.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace platform::ui {
namespace {

constexpr size_t kWorkerStackSize = 4194304;

std::mutex g_mutex;
std::condition_variable g_finished;
int g_running = 0;
// Workers are joined, never detached: a worker that has returned may still be ending (at idle
// priority on a busy machine, for a long while), and the process must not exit under it; the
// leak checker's tracer, stopping every thread at exit, crashes on a thread half gone.
std::vector<pthread_t> g_unjoined; // started and not joined yet
std::vector<pthread_t> g_returned; // of those, the ones whose body has returned

/// Joins the returned workers that have ended already, without waiting for the others.
void JoinEnded()
{
    std::vector<pthread_t> returned;
    {
        std::lock_guard lock(g_mutex);
        returned.swap(g_returned);
    }
    std::vector<pthread_t> ending;
    for (pthread_t thread : returned) {
        if (pthread_tryjoin_np(thread, nullptr) == 0) {
            std::lock_guard lock(g_mutex);
            std::erase_if(g_unjoined, [&](pthread_t t) { return pthread_equal(t, thread) != 0; });
        } else {
            ending.push_back(thread);
        }
    }
    std::lock_guard lock(g_mutex);
    g_returned.insert(g_returned.end(), ending.begin(), ending.end());
}

void LowerPriority()
{
    sched_param param {};
    param.sched_priority = 0;
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
}

struct WorkerStart {
    Task body;
    WorkerPriority priority;
};

void* WorkerMain(void* data)
{
    std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(data));
    if (start->priority == WorkerPriority::Idle)
        LowerPriority();
    try {
        start->body();
    } catch (...) {
        if (Application* app = Application::TryCurrent()) {
            std::exception_ptr error = std::current_exception();
            app->HandOver([error] { std::rethrow_exception(error); });
        }
    }
    start.reset();
    {
        std::lock_guard lock(g_mutex);
        --g_running;
        g_returned.push_back(pthread_self());
    }
    g_finished.notify_all();
    return nullptr;
}

} // namespace

bool StartWorker(Task body, WorkerPriority priority)
{
    if (!body)
        return false;
    JoinEnded();
    auto owned = std::make_unique<WorkerStart>(WorkerStart { std::move(body), priority });
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, kWorkerStackSize);
    pthread_t thread;
    // The lock keeps the new worker from reporting its return before it is listed.
    std::unique_lock lock(g_mutex);
    ++g_running;
    const int rc = pthread_create(&thread, &attr, WorkerMain, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        --g_running;
        lock.unlock();
        g_finished.notify_all();
        return false;
    }
    g_unjoined.push_back(thread);
    lock.unlock();
    (void)owned.release(); // the thread owns it now
    return true;
}

void WaitForWorkers()
{
    std::vector<pthread_t> unjoined;
    {
        std::unique_lock lock(g_mutex);
        g_finished.wait(lock, [] { return g_running == 0; });
        unjoined.swap(g_unjoined);
        g_returned.clear();
    }
    for (pthread_t thread : unjoined)
        pthread_join(thread, nullptr);
}

int RunningWorkers()
{
    std::lock_guard lock(g_mutex);
    return g_running;
}

} // namespace platform::ui
