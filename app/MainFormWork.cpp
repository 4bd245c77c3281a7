// Work of the main window that takes longer than a frame (reading a design file, a picture
// chosen for a face): run on a worker thread while the window goes on painting.

#include "app/MainForm.h"

#include "controls/TwzAniIndicator.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/Worker.h"

#include <condition_variable>
#include <exception>
#include <mutex>

namespace {

// Work that ends within this shows no sign of it: the indicator would only flicker.
constexpr uint32_t kBusySignDelayMs = 150;

// What the GUI thread and the worker share; the worker may outlive the call that started it
// only by the moment it takes to return.
struct AsideJob {
    std::function<void(const std::atomic<bool>&)> work;
    std::atomic<bool> cancel { false };
    std::exception_ptr failure;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;

    [[nodiscard]] bool Done()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
    void Wait()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

} // namespace

bool TfrmMain::RunAside(const std::function<void(const std::atomic<bool>& cancel)>& work)
{
    platform::ui::Application* application = platform::ui::Application::TryCurrent();
    auto job = std::make_shared<AsideJob>();
    if (!application || application->ShuttingDown()) {
        work(job->cancel);
        return true;
    }
    job->work = work;
    // The person waits for the work: it runs at the GUI thread's priority.
    const bool started = platform::ui::StartWorker(
        [job] {
            try {
                job->work(job->cancel);
            } catch (...) {
                job->failure = std::current_exception();
            }
            {
                // NOTE: The loop is woken before the work shows as done, in one hold of the lock:
                // once the GUI thread sees it done, RunAside returns and the application may be
                // destroyed, so this thread must call into it no more. The GUI thread takes this
                // lock holding none of the application's, and the wake-up's turn sees it done.
                const std::lock_guard lock(job->mutex);
                if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
                    app->HandOver([] {});
                job->done = true;
            }
            job->finished.notify_all();
        },
        platform::ui::WorkerPriority::Normal);
    if (!started) {
        work(job->cancel);
        return true;
    }
    rtl::Watch<TfrmMain> self(this);
    {
        // A modal loop without a dialog: the windows paint on but take nothing that starts
        // something, and work posted for them waits; closing the window goes through and ends
        // the work early.
        const platform::ui::ModalScope aside;
        ShowBusy(true);
        application->RunUntil([&job] { return job->Done(); }, self);
        // The window went or the program ends: the work stops early, and what it made is let
        // go. A loop that merely ran out of events (a headless one) waits for the work.
        if (!self || application->Terminated())
            job->cancel = true;
        job->Wait();
    }
    if (!self)
        return false;
    ShowBusy(false);
    if (job->failure)
        std::rethrow_exception(job->failure);
    return !application->Terminated() && !job->cancel;
}

void TfrmMain::ShowBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
    if (busy && m_busy > 1)
        return;
    platform::ui::Application* application = platform::ui::Application::TryCurrent();
    if (m_busySignTimer != 0 && application)
        application->StopTimer(m_busySignTimer);
    m_busySignTimer = 0;
    if (m_busy > 0) {
        if (application && busyIndicator) {
            m_busySignTimer
                = application->StartTimer(kBusySignDelayMs, [self = rtl::Watch<TfrmMain>(this)](uint32_t id) {
                      if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
                          app->StopTimer(id);
                      if (!self)
                          return;
                      self->m_busySignTimer = 0;
                      if (TwzAniIndicator* indicator = self->busyIndicator) {
                          indicator->SetOpacity(1);
                          indicator->SetEnabled(true);
                      }
                  });
        }
        return;
    }
    // The indicator keeps its place in the tool bar, unseen, so nothing moves when it shows.
    if (busyIndicator) {
        busyIndicator->SetEnabled(false);
        busyIndicator->SetOpacity(0);
    }
    ScheduleChosenFiles();
}
