#pragma once

#include "platform/ui/Types.h"

// Worker threads: the only threads besides the GUI thread. They decode and encode pictures in
// bitmaps of their own and hand the results to the GUI thread with Application::HandOver; they
// touch no GUI object.
namespace platform::ui {

/// How a worker shares the processor with the GUI thread and the rest of the machine.
enum class WorkerPriority {
    /// Only when nothing else wants it: work nobody waits for (pictures decoded ahead).
    Idle,
    /// As the GUI thread: work the person waits for (a picture being saved).
    Normal,
};

/// Starts `body` on a new thread with a 4 MiB stack, at idle priority unless asked otherwise.
/// False when no thread could be started; `body` is then destroyed without running. An
/// exception leaving `body` goes to the application's exception handler on the GUI thread.
[[nodiscard]] bool StartWorker(Task body, WorkerPriority priority = WorkerPriority::Idle);

/// Blocks until every worker has returned and its thread has ended. Shut-down calls it after
/// Application::BeginShutdown, so no hand-over is waiting on a freed target.
void WaitForWorkers();

/// The number of workers that have not returned yet.
[[nodiscard]] int RunningWorkers();

} // namespace platform::ui
