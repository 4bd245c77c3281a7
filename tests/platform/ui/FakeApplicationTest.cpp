/*
 * Drives the fake application, its forms and scene hosts through gtest cases: timers on a clock
 * the test advances, posted calls and worker hand-overs, idle handling, nested loops, painting,
 * raw input translation, layered forms and drags. The FakeUi fixture owns the application, a
 * Recorder scene that logs what its host delivers as text lines, and one form with its host.
 * ShowHost puts them on screen and clears the log, so each test compares only its own lines. Tick
 * times come from TickMs and move through AdvanceTime, SetTime or the loops, so expected times are
 * exact. FakeDrag adds a second form and host to the right as a drop target.
 */
#include "platform/ui/FakeApplication.h"

#include "platform/rtl/Component.h"
#include "platform/ui/Worker.h"
#include "tests/platform/ui/Recorder.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

using namespace platform::ui;
using uitest::Frame;
using uitest::Recorder;
using Lines = std::vector<std::string>;

namespace {

// Counts its own destruction: shows when a capture was freed, and how often.
struct Probe {
    // Holds a reference to the caller's counter, so the counter must outlive every Probe. Tests
    // share one Probe through a shared_ptr captured by a handler, so the count rises only when the
    // last copy of that handler is freed.
    explicit Probe(int& destroyed)
        : m_destroyed(destroyed)
    { }
    ~Probe() { ++m_destroyed; }
    int& m_destroyed;
};

class FakeUi : public ::testing::Test {
protected:
    // Places the form at screen 100,50 when the caller set no position, and runs pending messages
    // so creation and the first paint happen here. Take and the paints reset then drop those
    // records, so a test's expectations start from an empty log.
    void ShowHost(const Rect& bounds = { 0, 0, 40, 30 }, FormOptions options = {})
    {
        options.position = options.position.value_or(Point { 100, 50 });
        form = app.CreateForm(options);
        host = form->CreateHost(scene, bounds);
        host->SetVisible(true);
        form->Show();
        app.ProcessMessages();
        scene.Take();
        scene.paints = 0;
    }
    // Assumes the fake application made the host as a FakeSceneHost; host must be set, so ShowHost
    // has to run first.
    FakeSceneHost& Fake() { return static_cast<FakeSceneHost&>(*host); }

    // Members are destroyed in reverse order: host first, then form, then the scene the host
    // reports to, and the application last.
    FakeApplication app;
    Recorder scene;
    std::unique_ptr<Form> form;
    std::unique_ptr<SceneHost> host;
};

// Builds a press or release of a key looked up through KeyvalFromName, with a single KeyEntry for
// that keyval.
RawKeyEvent Key(const char* name, bool press = true, RawModifiers modifiers = {})
{
    RawKeyEvent e;
    e.press = press;
    e.keyval = KeyvalFromName(name);
    e.modifiers = modifiers;
    e.entries = { KeyEntry { e.keyval, 0, 0 } };
    return e;
}

// Timestamps matter: in the mouse test a second press soon after the first is logged as a double
// click.
RawButtonEvent Button(RawButtonEvent::Type type, uint32_t button, double x, double y, uint32_t time,
    RawModifiers modifiers = {})
{
    RawButtonEvent e;
    e.type = type;
    e.button = button;
    e.x = x;
    e.y = y;
    e.time = time;
    e.modifiers = modifiers;
    return e;
}

} // namespace

// Timers ----------------------------------------------------------------------------------------

TEST_F(FakeUi, TimersTickEveryIntervalCountedFromTheirStart)
{
    // a starts at 0 with 25 ms and b at 10 with 33 ms. Over the 100 ms, a ticks at 25, 50, 75 and
    // 100 and b at 43 and 76; its next tick, 109, falls past the end. The ticks are recorded in
    // order of due time.
    std::vector<std::pair<uint32_t, int64_t>> ticks;
    const auto record = [&](uint32_t id) { ticks.emplace_back(id, app.TickMs()); };
    const uint32_t a = app.StartTimer(25, record);
    app.AdvanceTime(10);
    const uint32_t b = app.StartTimer(33, record);
    EXPECT_GT(a, 0u);
    EXPECT_GT(b, 0u);
    EXPECT_NE(a, b);
    app.AdvanceTime(90);
    const std::vector<std::pair<uint32_t, int64_t>> expected
        = { { a, 25 }, { b, 43 }, { a, 50 }, { a, 75 }, { b, 76 }, { a, 100 } };
    EXPECT_EQ(ticks, expected);

    // A zero interval and an empty handler are refused with id 0, which is why the valid ids above
    // are checked to be greater than 0.
    EXPECT_EQ(app.StartTimer(0, record), 0u);
    EXPECT_EQ(app.StartTimer(10, nullptr), 0u);
}

TEST_F(FakeUi, ATimerMayStopItselfAndFreeItsCapturesInItsTick)
{
    int destroyed = 0;
    int ticks = 0;
    auto probe = std::make_shared<Probe>(destroyed);
    uint32_t id = 0;
    id = app.StartTimer(10, [&, probe](uint32_t self) {
        ++ticks;
        EXPECT_EQ(self, id);
        EXPECT_TRUE(app.StopTimer(self)); // frees this very handler and its probe
        EXPECT_EQ(destroyed, 0); // ... but not while it still runs
    });
    // After this reset the timer's handler holds the only Probe, so destroyed counts the freeing
    // of the handler itself.
    probe.reset();
    // Ten intervals pass, but the handler stopped its own timer on the first tick.
    app.AdvanceTime(100);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(destroyed, 1);
    // A stopped timer's id is forgotten: querying it or stopping it again reports false.
    EXPECT_FALSE(app.TimerRunning(id));
    EXPECT_FALSE(app.StopTimer(id));
}

TEST_F(FakeUi, AStoppedTimerNeverTicksAgainEvenWhenAlreadyDue)
{
    Lines log;
    uint32_t second = 0;
    // Both timers fall due at 10 ms. The first stops the second in that same advance, and the
    // second never runs although it is already due, so the whole log is five first ticks over 50
    // ms.
    app.StartTimer(10, [&](uint32_t) {
        log.push_back("first");
        app.StopTimer(second);
    });
    second = app.StartTimer(10, [&](uint32_t) { log.push_back("second"); });
    app.AdvanceTime(50);
    EXPECT_EQ(log, Lines(5, "first"));
}

TEST_F(FakeUi, ATimerRestartedInItsTickTicksOneIntervalLater)
{
    std::vector<int64_t> ticks;
    // At 10 the tick stops itself and starts a 30 ms timer, counted from that tick. Its handler
    // records 40 and stops without starting another, so the log ends at two entries.
    std::function<void(uint32_t)> tick = [&](uint32_t self) {
        ticks.push_back(app.TickMs());
        app.StopTimer(self);
        app.StartTimer(ticks.size() == 1 ? 30 : 5, [&](uint32_t id) {
            ticks.push_back(app.TickMs());
            app.StopTimer(id);
        });
    };
    app.StartTimer(10, tick);
    app.AdvanceTime(100);
    EXPECT_EQ(ticks, (std::vector<int64_t> { 10, 40 }));
}

TEST_F(FakeUi, ExceptionsOfHandlersReachTheApplicationAndTheLoopGoesOn)
{
    // AdvanceTime(30) first runs both posted calls, then the timer at 10, 20 and 30. The throws
    // from the first post and the first tick are shown in that order, and the later post and ticks
    // still run.
    int ticks = 0;
    app.StartTimer(10, [&](uint32_t) {
        if (++ticks == 1)
            throw std::runtime_error("tick failed");
    });
    app.Post([] { throw std::runtime_error("post failed"); });
    bool later = false;
    app.Post([&] { later = true; });
    app.AdvanceTime(30);
    EXPECT_TRUE(later);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(app.ShownErrors(), (Lines { "post failed", "tick failed" }));

    Lines hooked;
    // With a hook set, errors go to the hook and ShownErrors stays at two. A thrown value that is
    // not a standard exception arrives as Unknown error.
    app.SetOnException([&](const std::string& m) { hooked.push_back(m); });
    app.Post([] { throw 42; });
    app.ProcessMessages();
    EXPECT_EQ(hooked, Lines { "Unknown error" });
    EXPECT_EQ(app.ShownErrors().size(), 2u);
}

// Posted calls and hand-overs -----------------------------------------------------------------

TEST_F(FakeUi, PostedCallsRunInPostingOrderAndCanBeWithdrawn)
{
    // a's own post is queued behind c and d, which were posted before a ran, so it comes last. b
    // was withdrawn, and a second cancel of it reports false.
    Lines log;
    app.Post([&] {
        log.push_back("a");
        app.Post([&] { log.push_back("posted by a"); });
    });
    const PostId b = app.Post([&] { log.push_back("b"); });
    app.Post([&] { log.push_back("c"); });
    EXPECT_TRUE(app.CancelPost(b));
    EXPECT_FALSE(app.CancelPost(b));
    const PostId d = app.Post([&] { log.push_back("d"); });
    app.ProcessMessages();
    EXPECT_EQ(log, (Lines { "a", "c", "d", "posted by a" }));
    EXPECT_FALSE(app.CancelPost(d)); // already ran
    // An empty task is refused with id 0.
    EXPECT_EQ(app.Post(Task()), 0u);
}

TEST_F(FakeUi, HandOversFromWorkersRunOnTheGuiThread)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<int> started { 0 };
    int handed = 0;
    bool allOnGui = true;
    constexpr int kWorkers = 8;
    // Each worker hands a call to the GUI thread. The calls wait in a queue until ProcessMessages
    // runs them on this thread, which the thread ids confirm.
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(StartWorker([&] {
            ++started;
            app.HandOver([&] {
                ++handed;
                allOnGui = allOnGui && std::this_thread::get_id() == gui;
            });
        }));
    }
    // The started count below relies on WaitForWorkers returning after every worker body has run.
    WaitForWorkers();
    EXPECT_EQ(started.load(), kWorkers);
    EXPECT_EQ(handed, 0); // nothing runs until the GUI thread's loop turns
    app.ProcessMessages();
    EXPECT_EQ(handed, kWorkers);
    EXPECT_TRUE(allOnGui);
}

TEST_F(FakeUi, HandOversAfterShutDownBeganAreFreedWithoutRunning)
{
    int destroyed = 0;
    bool ran = false;
    // BeginShutdown frees the queued hand-over without running it, and a hand-over made afterwards
    // is freed at once; each of them frees one Probe.
    app.HandOver([&ran, probe = std::make_shared<Probe>(destroyed)] { ran = true; });
    app.BeginShutdown();
    EXPECT_EQ(destroyed, 1);
    app.HandOver([&ran, probe = std::make_shared<Probe>(destroyed)] { ran = true; });
    EXPECT_EQ(destroyed, 2);
    app.ProcessMessages();
    EXPECT_FALSE(ran);
}

TEST_F(FakeUi, WorkersRunWithTheirOwnStackAtIdlePriority)
{
    size_t stack = 0;
    int policy = -1;
    int nice = 0;
    ASSERT_TRUE(StartWorker([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        policy = sched_getscheduler(0);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    }));
    WaitForWorkers();
    // 4194304 bytes is 4 MiB, the smallest stack a worker is expected to get.
    EXPECT_GE(stack, 4194304u);
    // Either reading counts as idle priority: the SCHED_IDLE policy, or a niceness of 19.
    EXPECT_TRUE(policy == SCHED_IDLE || nice == 19) << policy << " " << nice;
    // No worker is counted as running once WaitForWorkers has returned.
    EXPECT_EQ(RunningWorkers(), 0);
}

TEST_F(FakeUi, WaitingForWorkersReturnsOnlyOnceTheirThreadsHaveEnded)
{
    // What a thread does after its body returned (here a thread-local object's destructor,
    // slowed down; on a busy machine, an idle-priority thread waiting for the processor) must
    // be over: a thread still ending as the process exits crashes the leak checker's tracer.
    struct SlowToEnd {
        ~SlowToEnd() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
    };
    // Counts this process's threads by listing /proc/self/task, which has one entry per thread.
    const auto threads = [] {
        int count = 0;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++count;
        return count;
    };
    const int before = threads();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(StartWorker([] {
            // The thread-local object is built on first use here, so its slow destructor runs as
            // the thread ends, after the body has returned.
            thread_local SlowToEnd slow;
            (void)&slow;
        }));
    WaitForWorkers();
    // Equal counts mean all three threads, destructors included, were gone when WaitForWorkers
    // returned.
    EXPECT_EQ(threads(), before);
}

TEST_F(FakeUi, AWorkersExceptionReachesTheGuiThreadsHandler)
{
    // The worker's exception is carried to the GUI thread and shown only when that thread's loop
    // turns, not while the worker runs.
    ASSERT_TRUE(StartWorker([] { throw std::runtime_error("decoder crashed"); }));
    WaitForWorkers();
    EXPECT_TRUE(app.ShownErrors().empty());
    app.ProcessMessages();
    EXPECT_EQ(app.ShownErrors(), Lines { "decoder crashed" });
}

TEST_F(FakeUi, CoalescedCallRunsOncePerTurnAndAgainWhenAskedWhileRunning)
{
    int runs = 0;
    std::unique_ptr<CoalescedCall> call;
    // Ten requests before the turn cause a single run. That first run requests again, and the
    // second run happens in the same ProcessMessages, so runs reaches 2.
    call = std::make_unique<CoalescedCall>([&] {
        if (++runs == 1)
            call->Request(); // a change made while rendering needs another frame
    });
    for (int i = 0; i < 10; ++i)
        call->Request();
    EXPECT_TRUE(call->Pending());
    app.ProcessMessages();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(call->Pending());

    call->Request();
    call.reset(); // its owner went before the turn came
    app.ProcessMessages();
    EXPECT_EQ(runs, 2);

    // The call frees its own owner.
    call = std::make_unique<CoalescedCall>([&] {
        ++runs;
        call.reset();
    });
    call->Request();
    // The handler frees the CoalescedCall that is running it. runs reaching 3 shows the run still
    // completed.
    app.ProcessMessages();
    EXPECT_EQ(runs, 3);
}

// Idle ------------------------------------------------------------------------------------------

TEST_F(FakeUi, AnIdleHandlerThatIsDoneWaitsForTheNextActivity)
{
    int idles = 0;
    // The handler receives done already set to true. Leaving it so means it is not called again
    // until something else happens.
    app.SetOnIdle([&](bool& done) {
        ++idles;
        EXPECT_TRUE(done);
    });
    // ProcessOne reports whether it did any work; here the only work is the idle call.
    EXPECT_TRUE(app.ProcessOne());
    EXPECT_EQ(idles, 1);
    EXPECT_FALSE(app.ProcessOne()); // nothing happened since: no further call
    app.Post([] {});
    EXPECT_TRUE(app.ProcessOne()); // the posted call
    EXPECT_TRUE(app.ProcessOne()); // then idle again
    EXPECT_EQ(idles, 2);
    // With no idle handler, the posted call is the only work, so the turn after it finds nothing
    // and ProcessOne reports false.
    app.SetOnIdle(nullptr);
    app.Post([] {});
    app.ProcessOne();
    EXPECT_FALSE(app.ProcessOne());
}

TEST_F(FakeUi, AnIdleHandlerThatIsNotDoneKeepsRunningWhileTimersStillTick)
{
    int idles = 0;
    int ticks = 0;
    // Setting done to false asks for more idle calls. The loop keeps calling the handler between
    // timer ticks rather than waiting, so across three 10 ms intervals it runs at least twenty
    // times and the loop is never stalled.
    app.SetOnIdle([&](bool& done) {
        ++idles;
        done = false;
    });
    app.StartTimer(10, [&](uint32_t) { ++ticks; });
    app.RunUntil([&] { return ticks == 3; });
    EXPECT_FALSE(app.Stalled());
    EXPECT_GE(idles, 20);
}

TEST_F(FakeUi, WorkRunsInTheWindowSystemsOrder)
{
    ShowHost();
    Lines order;
    scene.onPaint = [&](PaintContext&) { order.push_back("paint"); };
    app.SetOnIdle([&](bool&) { order.push_back("idle"); });
    // The returned id is what RemoveIdleUpdate takes at the end.
    const uint64_t update = app.AddIdleUpdate([&] { order.push_back("update actions"); });
    // Everything becomes ready at once; one turn after another shows the order.
    app.StartTimer(1, [&](uint32_t id) {
        order.push_back("timer");
        app.StopTimer(id);
    });
    host->InvalidateAll();
    app.Post([&] { order.push_back("posted"); });
    // Moving the clock one millisecond makes the 1 ms timer due only now, after the post,
    // invalidation, update and idle handler are all in place. One RunUntil then sees all five
    // kinds of work ready together.
    app.SetTime(app.TickMs() + 1);
    // Five entries means each kind ran once, in the order expected below.
    app.RunUntil([&] { return order.size() >= 5; });
    EXPECT_EQ(order, (Lines { "posted", "paint", "timer", "update actions", "idle" }));
    app.RemoveIdleUpdate(update);
}

// Loops -----------------------------------------------------------------------------------------

TEST_F(FakeUi, ANestedLoopEndsWhenItsWatchedObjectIsFreed)
{
    auto watched = std::make_unique<Lifetime>();
    app.StartTimer(50, [&](uint32_t id) {
        watched.reset();
        app.StopTimer(id);
    });
    // The condition is never true; the loop ends because the watch sees its object freed. The
    // clock stands at 50 because the loop advanced time to the timer that freed it.
    app.RunUntil([] { return false; }, watched->GetWatch());
    EXPECT_FALSE(watched);
    EXPECT_FALSE(app.Stalled());
    EXPECT_EQ(app.TickMs(), 50);
}

TEST_F(FakeUi, ANestedLoopEndsWhenItsWatchedComponentIsFreed)
{
    // The watch is made from the raw pointer after ownership is released, so only DeferFree frees
    // the component.
    rtl::TOwned<rtl::TComponent> owned(new rtl::TComponent(nullptr));
    rtl::TComponent* component = owned.release();
    const rtl::Watch<rtl::TComponent> watch(component);
    app.StartTimer(20, [&](uint32_t id) {
        rtl::DeferFree(component); // freed on a later turn, by a posted call
        app.StopTimer(id);
    });
    app.RunUntil([] { return false; }, watch);
    EXPECT_FALSE(watch);
    EXPECT_FALSE(app.Stalled());
}

TEST(FakeApplication, ComponentsDeferredToATurnThatNeverComesAreFreedAtShutDown)
{
    rtl::TComponent* component = nullptr;
    {
        // The deferred free is queued but no turn ever runs; destroying the application frees the
        // component, and ProcessDeferred then finds nothing left.
        FakeApplication app;
        component = new rtl::TComponent(nullptr);
        rtl::DeferFree(component);
        const rtl::Watch<rtl::TComponent> watch(component);
        EXPECT_TRUE(watch);
    } // the leak checker reports the component when it is not freed here
    EXPECT_EQ(rtl::ProcessDeferred(), 0);
}

TEST_F(FakeUi, TerminateEndsEveryNestedLoop)
{
    int innerEnded = 0;
    // The posted call enters a loop that never ends on its own. The timer's Terminate ends both
    // that loop and the outer Run, and the posted call goes on past its loop exactly once.
    app.Post([&] {
        app.RunUntil([] { return false; }); // a modal loop
        ++innerEnded;
    });
    app.StartTimer(10, [&](uint32_t) { app.Terminate(); });
    app.Run();
    EXPECT_TRUE(app.Terminated());
    EXPECT_EQ(innerEnded, 1);
}

TEST_F(FakeUi, ALoopWithNothingLeftToWaitForGivesUpInsteadOfHanging)
{
    // No timers, posts or events remain and the condition is never true, so the loop reports
    // Stalled instead of blocking.
    app.RunUntil([] { return false; });
    EXPECT_TRUE(app.Stalled());
}

// Hosts and painting ----------------------------------------------------------------------------

TEST_F(FakeUi, AHostGetsItsWindowOnceVisibleOnAShownForm)
{
    // Rects are left, top, right, bottom: 5,5,45,35 gives the 40x30 client that is logged as
    // resized.
    FormOptions options;
    options.position = Point { 10, 20 };
    form = app.CreateForm(options);
    host = form->CreateHost(scene, Rect { 5, 5, 45, 35 });
    host->Invalidate(Rect { 0, 0, 10, 10 }); // no window yet: dropped
    form->Show();
    app.ProcessMessages();
    EXPECT_FALSE(host->HasWindow()); // still hidden
    EXPECT_EQ(scene.paints, 0);
    // Becoming visible on a shown form creates the window at once. The created and resized records
    // and a paint of the whole host follow on the next ProcessMessages.
    host->SetVisible(true);
    EXPECT_TRUE(host->HasWindow());
    app.ProcessMessages();
    EXPECT_EQ(scene.Take(), (Lines { "created", "resized 40x30" }));
    EXPECT_EQ(scene.paints, 1);
    EXPECT_EQ(scene.lastPaintRects, (std::vector<Rect> { { 0, 0, 40, 30 } }));
    // Client 1,2 maps to screen through the form's position 10,20 and the host's offset 5,5:
    // 10+5+1 = 16 and 20+5+2 = 27.
    EXPECT_EQ(host->ClientToScreen({ 1, 2 }), (Point { 16, 27 }));
    EXPECT_EQ(host->ScreenToClient({ 16, 27 }), (Point { 1, 2 }));
}

TEST_F(FakeUi, InvalidationsBetweenPaintsMergeIntoOnePaint)
{
    ShowHost();
    // All the invalidations before the turn are served by one paint with two rectangles.
    for (int i = 0; i < 10; ++i)
        host->Invalidate(Rect { 2, 2, 8, 8 });
    host->Invalidate(Rect { 1, 1, 9, 9 }); // swallows the ones above
    host->Invalidate(Rect { 30, 20, 60, 60 }); // clipped to the host
    host->Invalidate(Rect { 50, 50, 60, 60 }); // outside: nothing
    app.ProcessMessages();
    EXPECT_EQ(scene.paints, 1);
    EXPECT_EQ(scene.lastPaintRects, (std::vector<Rect> { { 1, 1, 9, 9 }, { 30, 20, 40, 30 } }));
}

TEST_F(FakeUi, PresentedFramesShowOnlyInsideTheUpdateRectangles)
{
    ShowHost();
    // Pixels are 32-bit with alpha in the top byte, as in 0xFF00FF00 for opaque green below. Only
    // the 0,0,10,10 update area takes the red frame, so pixel 20,20 stays 0.
    Frame red(40, 30, 0xFFFF0000);
    scene.onPaint = [&](PaintContext& pc) { EXPECT_TRUE(pc.Present(red.View())); };
    host->Invalidate(Rect { 0, 0, 10, 10 });
    app.ProcessMessages();
    EXPECT_EQ(Fake().ShownPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Fake().ShownPixel(20, 20), 0u);

    // A half-transparent frame over what is there, at an offset.
    Frame glass(10, 10, 0x80000080); // premultiplied half blue
    scene.onPaint = [&](PaintContext& pc) {
        pc.Present(glass.View(), Point { 5, 5 }, PaintContext::Blend::Over);
    };
    host->InvalidateAll();
    app.ProcessMessages();
    // Over adds the source to the destination times one minus the source alpha. Red 0xFF becomes
    // 0xFF*(255-0x80)/255 = 0x7F, alpha becomes 0x80+0x7F = 0xFF, and blue stays 0x80. Pixel 20,20
    // is outside the 10x10 glass at 5,5.
    EXPECT_EQ(Fake().ShownPixel(6, 6), 0xFF7F0080u);
    EXPECT_EQ(Fake().ShownPixel(20, 20), 0u);

    scene.onPaint = [&](PaintContext& pc) {
        // Present refuses a view with no pixels, and one whose stride of 15 is below the 16 bytes
        // that four 32-bit pixels take.
        EXPECT_FALSE(pc.Present(FrameView { nullptr, 4, 4, 16 }));
        EXPECT_FALSE(pc.Present(FrameView { reinterpret_cast<const uint8_t*>(red.pixels.data()), 4, 4, 15 }));
    };
    host->InvalidateAll();
    app.ProcessMessages();
}

TEST_F(FakeUi, ResizingNotifiesOnceAndRepaintsTheWholeHost)
{
    ShowHost();
    // Two size changes before a turn give one resized record for the final 70x40 and a paint of
    // the whole host.
    host->SetBounds(Rect { 0, 0, 60, 50 });
    host->SetBounds(Rect { 0, 0, 70, 40 });
    app.ProcessMessages();
    EXPECT_EQ(scene.Take(), Lines { "resized 70x40" });
    EXPECT_EQ(scene.lastPaintRects, (std::vector<Rect> { { 0, 0, 70, 40 } }));
    host->SetBounds(Rect { 10, 10, 80, 50 }); // moved, same size
    app.ProcessMessages();
    EXPECT_TRUE(scene.Take().empty());

    struct FormLog : FormEvents {
        Lines log;
        void FormResized(int32_t w, int32_t h) override
        {
            log.push_back(std::to_string(w) + "x" + std::to_string(h));
        }
    } formLog;
    // formLog lives on this test's stack while the fixture's form outlives it, so the events
    // pointer is cleared before the test ends.
    form->SetEvents(&formLog);
    form->SetClientSize(200, 100);
    app.ProcessMessages();
    EXPECT_EQ(formLog.log, Lines { "200x100" });
    form->SetEvents(nullptr);
}

TEST_F(FakeUi, AHandlerThatThrowsWhilePaintingDoesNotStopLaterPaints)
{
    ShowHost();
    // The throw is shown as an error and the next invalidation still paints, making two paint
    // calls.
    scene.onPaint = [](PaintContext&) { throw std::runtime_error("frame failed"); };
    host->InvalidateAll();
    app.ProcessMessages();
    scene.onPaint = nullptr;
    host->InvalidateAll();
    app.ProcessMessages();
    EXPECT_EQ(scene.paints, 2);
    EXPECT_EQ(app.ShownErrors(), Lines { "frame failed" });
}

// Input -----------------------------------------------------------------------------------------

TEST_F(FakeUi, MouseInputFollowsTheToolkitsRules)
{
    ShowHost();
    using T = RawButtonEvent::Type;
    // Modifiers in the log show the button state after the event: a press with no modifiers logs
    // [L], and a release carrying button1 logs [].
    RawModifiers left;
    left.button1 = true;
    RawModifiers shiftLeft = left;
    shiftLeft.shift = true;
    // Coordinates are floored: 10.6,12.2 logs 10,12 and -3.5 logs -4.
    Fake().Inject(Button(T::Press, 1, 10.6, 12.2, 1000));
    Fake().Inject(Button(T::Release, 1, 10, 12, 1050, left));
    // This press follows the first closely enough to log the D flag. The window system's own
    // DoublePress adds no line.
    Fake().Inject(Button(T::Press, 1, 11, 12, 1100));
    Fake().Inject(Button(T::DoublePress, 1, 11, 12, 1100)); // the window system's own: ignored
    Fake().Inject(Button(T::Release, 1, 11, 12, 1150, left));
    Fake().Inject(Button(T::Press, 8, 11, 12, 1200)); // a "back" button
    Fake().Inject(Button(T::Press, 3, -3.5, 40, 5000, RawModifiers { .shift = true }));
    RawMotionEvent move;
    move.x = 20;
    move.y = 21;
    move.modifiers = shiftLeft;
    Fake().Inject(move);
    // Button 8 leaves no line; button 3 is logged as right.
    EXPECT_EQ(scene.Take(),
        (Lines { "down left [L] 10,12", "up left [] 10,12", "down left [LD] 11,12", "up left [] 11,12",
            "down right [SR] -4,40", "move [SL] 20,21" }));

    // A default scroll logs one notch of 120, Down logs -120, Left logs nothing, and a smooth
    // delta of -0.5 becomes -(-0.5)*120 = 60.
    RawScrollEvent scroll;
    Fake().Inject(scroll);
    scroll.direction = RawScrollEvent::Direction::Down;
    Fake().Inject(scroll);
    scroll.direction = RawScrollEvent::Direction::Left;
    Fake().Inject(scroll);
    scroll.direction = RawScrollEvent::Direction::Smooth;
    scroll.deltaY = -0.5;
    Fake().Inject(scroll);
    EXPECT_EQ(scene.Take(), (Lines { "wheel 120 []", "wheel -120 []", "wheel 60 []" }));

    Fake().Inject(RawCrossingEvent { true, true, false }); // a grab began
    Fake().Inject(RawCrossingEvent { true, false, true }); // into a child window
    Fake().Inject(RawCrossingEvent { false, false, false }); // an enter
    // Of the four crossings, only this plain leave is logged.
    Fake().Inject(RawCrossingEvent { true, false, false });
    EXPECT_EQ(scene.Take(), Lines { "leave" });
}

TEST_F(FakeUi, KeysReachTheSceneThenTypeCharactersOnlyWhenNotConsumed)
{
    ShowHost();
    RawModifiers ctrl;
    ctrl.ctrl = true;
    // Each case sets whether the scene consumes the key down and what the input method commits.
    // With an empty commit, as for the dead key, nothing at all is logged, not even the key down.
    struct Case {
        const char* what;
        RawKeyEvent key;
        bool consume;
        std::optional<std::string> imCommit;
        Lines expected;
    } cases[] = {
        { "a letter", Key("a"), false, std::nullopt, { "keydown 65 []", "char 97" } },
        { "Ctrl+C types 3", Key("c", true, ctrl), false, std::nullopt, { "keydown 67 [C]", "char 3" } },
        { "Return", Key("Return"), false, std::nullopt, { "keydown 13 []", "char 13" } },
        { "a consumed Return types nothing", Key("Return"), true, std::nullopt, { "keydown 13 []" } },
        { "a consumed letter types nothing", Key("b"), true, std::nullopt, { "keydown 66 []" } },
        { "Tab", Key("Tab"), false, std::nullopt, { "keydown 9 []", "char 9" } },
        { "F1 types nothing", Key("F1"), false, std::nullopt, { "keydown 112 []" } },
        { "a dead key is the input method's", Key("dead_acute"), false, std::string(), {} },
        { "a composed character", Key("e"), false, std::string("\xC3\xA9"), { "keydown 69 []", "char 233" } },
        { "a character outside the BMP arrives as two units", Key("x"), false,
            std::string("\xF0\x9F\x98\x80"), { "keydown 88 []", "char 55357", "char 56832" } },
        { "a release", Key("a", false), false, std::nullopt, { "keyup 65 []" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zeroing the key marks it consumed, which suppresses the character that would otherwise
        // follow.
        scene.onKeyDown = [&](uint16_t& key) {
            if (c.consume)
                key = 0;
        };
        // Keyvals map to key codes (a to 65, Return to 13, F1 to 112). Committed text arrives as
        // UTF-16 units, so a character beyond the BMP comes as a high surrogate followed by a low
        // one.
        Fake().InjectKey(c.key, c.imCommit);
        EXPECT_EQ(scene.Take(), c.expected);
    }
}

TEST_F(FakeUi, AHandlerMayFreeTheHostWhileItsEventRuns)
{
    ShowHost();
    scene.onKeyDown = [&](uint16_t&) { host.reset(); };
    Fake().InjectKey(Key("Return")); // no character may follow on the freed host
    EXPECT_FALSE(host);
    EXPECT_EQ(scene.Take(), Lines { "keydown 13 []" });

    ShowHost();
    scene.onKeyDown = nullptr;
    scene.onMouseDown = [&] { host.reset(); };
    // The pointer is taken before the press because the handler empties host, after which Fake()
    // could not be called.
    auto* fake = &Fake();
    fake->Inject(Button(RawButtonEvent::Type::Press, 1, 1, 1, 0));
    EXPECT_FALSE(host);
}

TEST_F(FakeUi, FocusAndCaptureFollowTheHost)
{
    ShowHost();
    // When the second host of the same form takes focus, the first logs focus out.
    host->SetFocus();
    EXPECT_TRUE(host->HasFocus());
    Recorder other;
    auto second = form->CreateHost(other, Rect { 50, 0, 60, 10 });
    second->SetVisible(true);
    second->SetFocus();
    EXPECT_FALSE(host->HasFocus());
    EXPECT_EQ(scene.Take(), (Lines { "focus in", "focus out" }));
    host->SetCapture(true);
    // A broken grab while capture is held reports capture lost.
    Fake().InjectGrabBroken();
    EXPECT_EQ(scene.Take(), Lines { "capture lost" });
}

// Layered forms ---------------------------------------------------------------------------------

TEST_F(FakeUi, LayeredFormsKeepTheirOutlineWithoutACompositor)
{
    FormOptions options;
    options.layered = true;
    auto layered = app.CreateForm(options);
    // A 4x2 premultiplied frame: transparent at 0,0, opaque green along the top row, a
    // quarter-opaque edge at 3,0 and a half-opaque red bottom row.
    Frame frame(4, 2, 0x00000000);
    frame.Fill(Rect { 1, 0, 3, 1 }, 0xFF00FF00); // opaque green
    frame.Fill(Rect { 3, 0, 4, 1 }, 0x40004000); // a soft edge, a quarter opaque
    frame.Fill(Rect { 0, 1, 4, 2 }, 0x80800000); // half-opaque red
    layered->SetLayeredFill(0x00FFFFFF); // a transparent fill shows black
    ASSERT_TRUE(layered->UpdateLayered(frame.View(), Point { 300, 200 }));
    auto& fake = static_cast<FakeForm&>(*layered);
    EXPECT_EQ(layered->GetPosition(), (Point { 300, 200 }));
    EXPECT_EQ(layered->ClientWidth(), 4);
    // Without a compositor the shape keeps the opaque and half-opaque pixels but drops the
    // quarter-opaque edge and the transparent corner. Shown pixels are flattened over the fill.
    EXPECT_EQ(fake.Shape(), (std::vector<Rect> { { 1, 0, 3, 1 }, { 0, 1, 4, 2 } }));
    EXPECT_EQ(fake.ShownPixel(1, 0), 0xFF00FF00u);
    // The premultiplied 0x40004000 over black keeps its colour at full alpha.
    EXPECT_EQ(fake.ShownPixel(3, 0), 0xFF004000u); // blended over black
    EXPECT_EQ(fake.ShownPixel(0, 1), 0xFF800000u);

    layered->SetLayeredFill(0xFF0000FF);
    // Over the blue fill, the blue channel becomes 0xFF*(255-0x40)/255 = 0xBF.
    EXPECT_EQ(fake.ShownPixel(3, 0), 0xFF0040BFu); // over the blue fill

    app.SetComposited(true);
    ASSERT_TRUE(layered->UpdateLayered(frame.View(), Point { 300, 200 }));
    EXPECT_EQ(fake.Shape(),
        (std::vector<Rect> { { 1, 0, 4, 1 }, { 0, 1, 4, 2 } })); // every visible pixel takes clicks
    // With composition the pixel keeps its own alpha instead of being flattened.
    EXPECT_EQ(fake.ShownPixel(3, 0), 0x40004000u);

    auto plain = app.CreateForm(FormOptions {});
    // A form not made layered refuses UpdateLayered, and so does a layered form given an empty
    // view.
    EXPECT_FALSE(plain->UpdateLayered(frame.View(), Point {}));
    EXPECT_FALSE(layered->UpdateLayered(FrameView {}, Point {}));
}

// Drops from other applications -----------------------------------------------------------------

TEST_F(FakeUi, ExternalDragsEnterOnceThenMoveAndDrop)
{
    ShowHost();
    DropData files;
    // With two files the enter logs a count of 2, and an accepting scene answers Link. The enter
    // is logged once, before the first over.
    files.files = { u"/a.png", u"/b.png" };
    EXPECT_EQ(Fake().SimulateDragOver(files, { 1, 1 }), DropEffect::Link);
    EXPECT_EQ(Fake().SimulateDragOver(files, { 2, 2 }), DropEffect::Link);
    EXPECT_TRUE(Fake().SimulateDrop(files, { 3, 3 }));
    EXPECT_EQ(scene.Take(), (Lines { "drag enter 2", "drag over 1,1", "drag over 2,2", "drop 3,3" }));
    ASSERT_EQ(scene.drops.size(), 1u);
    EXPECT_EQ(scene.drops[0].files, files.files);

    scene.acceptDrags = false; // a scene without a root refuses
    EXPECT_EQ(Fake().SimulateDragOver(files, { 1, 1 }), DropEffect::None);
    EXPECT_EQ(Fake().SimulateDragOver(files, { 2, 2 }), DropEffect::None);
    EXPECT_FALSE(Fake().SimulateDrop(files, { 2, 2 }));
    // A refusing scene still logs the enter, but no over or drop follows and the drop returns
    // false.
    EXPECT_EQ(scene.Take(), Lines { "drag enter 2" });

    scene.acceptDrags = true;
    Fake().SimulateDragOver(files, { 1, 1 });
    // A drag that leaves without dropping logs drag leave after its over.
    Fake().SimulateDragLeave();
    EXPECT_EQ(scene.Take(), (Lines { "drag enter 2", "drag over 1,1", "drag leave" }));
}

// In-process drags ------------------------------------------------------------------------------

class FakeDrag : public FakeUi {
protected:
    // The source covers screen 100,50 to 140,80 and the target 300,50 to 350,100. Move logging is
    // off, so the source log stays empty unless drag input reaches its scene.
    void SetUp() override
    {
        ShowHost(Rect { 0, 0, 40, 30 }); // source: screen (100,50)-(140,80)
        FormOptions options;
        options.position = Point { 300, 50 };
        targetForm = app.CreateForm(options);
        targetHost = targetForm->CreateHost(target, Rect { 0, 0, 50, 50 }); // screen (300,50)-(350,100)
        targetHost->SetVisible(true);
        targetForm->Show();
        app.ProcessMessages();
        target.Take();
        scene.logMoves = false;
    }
    void TearDown() override
    {
        targetHost.reset();
        targetForm.reset();
    }
    // Motion goes to the source host, which holds capture during a drag, so screen coordinates
    // become its client coordinates by subtracting 100,50.
    void MoveTo(double screenX, double screenY)
    {
        RawMotionEvent move;
        move.x = screenX - 100;
        move.y = screenY - 50;
        move.modifiers.button1 = true;
        Fake().Inject(move);
    }
    // The release carries button1 set, the button state before the release.
    void ReleaseAt(double screenX, double screenY)
    {
        RawModifiers left;
        left.button1 = true;
        Fake().Inject(Button(RawButtonEvent::Type::Release, 1, screenX - 100, screenY - 50, 0, left));
    }

    Recorder target;
    std::unique_ptr<Form> targetForm;
    std::unique_ptr<SceneHost> targetHost;
    // One entry per end callback, recording whether the drag ended in a drop.
    std::vector<bool> ends;
};

TEST_F(FakeDrag, ADropLandsOnTheHostUnderTheReleaseWhenItAccepts)
{
    // Screen 310,60 is target client 10,10 (310-300 and 60-50). The end handler runs after the
    // session is cleared, so Current is null inside it.
    DragSession& session = DragSession::Begin(*host, std::string("picture.png"), [&](bool dropped) {
        ends.push_back(dropped);
        EXPECT_EQ(DragSession::Current(), nullptr);
    });
    EXPECT_EQ(std::any_cast<std::string>(session.Payload()), "picture.png");
    // Begin takes capture and shows the no-drop cursor until a target accepts.
    EXPECT_EQ(host->GetCursor(), cursor::kNoDrop);
    EXPECT_TRUE(host->HasCapture());
    MoveTo(310, 60);
    EXPECT_EQ(host->GetCursor(), cursor::kDrag);
    MoveTo(320, 70);
    ReleaseAt(320, 70);
    // The release checks the target once more before dropping, hence the repeated over at 20,20.
    EXPECT_EQ(target.Take(),
        (Lines { "session over 10,10", "session over 20,20", "session over 20,20", "session drop 20,20" }));
    EXPECT_EQ(ends, std::vector<bool> { true });
    // When the drag ends the cursor goes back to 0 and capture is released.
    EXPECT_EQ(host->GetCursor(), 0);
    EXPECT_FALSE(host->HasCapture());
    EXPECT_TRUE(scene.Take().empty()); // the source's scene saw none of the drag's input
}

TEST_F(FakeDrag, LeavingTheTargetOrRefusalMeansNoDrop)
{
    // A refusing target keeps the no-drop cursor. Moving to 200,200, over none of our hosts, makes
    // the target log leave, and the release then ends without a drop.
    target.acceptSession = false;
    DragSession::Begin(*host, 1, [&](bool dropped) { ends.push_back(dropped); });
    MoveTo(310, 60);
    EXPECT_EQ(host->GetCursor(), cursor::kNoDrop);
    target.acceptSession = true;
    MoveTo(310, 60);
    MoveTo(200, 200); // over no host of ours
    EXPECT_EQ(host->GetCursor(), cursor::kNoDrop);
    ReleaseAt(200, 200);
    EXPECT_EQ(target.Take(), (Lines { "session over 10,10", "session over 10,10", "session leave" }));
    EXPECT_EQ(ends, std::vector<bool> { false });
}

TEST_F(FakeDrag, EscapeCancelsTheDrag)
{
    DragSession::Begin(*host, 1, [&](bool dropped) { ends.push_back(dropped); });
    MoveTo(310, 60);
    // Escape goes to the drag, not to the source's scene: the target logs leave, the end reports
    // false and the source logs nothing.
    Fake().InjectKey(Key("Escape"));
    EXPECT_EQ(target.Take(), (Lines { "session over 10,10", "session leave" }));
    EXPECT_EQ(ends, std::vector<bool> { false });
    EXPECT_TRUE(scene.Take().empty());
    EXPECT_EQ(DragSession::Current(), nullptr);
}

TEST_F(FakeDrag, HostsFreedDuringTheDragAreForgotten)
{
    DragSession::Begin(*host, 1, [&](bool dropped) { ends.push_back(dropped); });
    MoveTo(310, 60);
    // The target is freed while under the pointer. The session forgets it, so the release finds no
    // target and ends with false.
    targetHost.reset();
    MoveTo(320, 60);
    ReleaseAt(320, 60);
    EXPECT_EQ(ends, std::vector<bool> { false });

    // The source goes: the session ends with it.
    targetHost = targetForm->CreateHost(target, Rect { 0, 0, 50, 50 });
    targetHost->SetVisible(true);
    DragSession::Begin(*host, 1, [&](bool dropped) { ends.push_back(dropped); });
    MoveTo(310, 60);
    // Freeing the source ends the session at once, with false.
    host.reset();
    EXPECT_EQ(DragSession::Current(), nullptr);
    EXPECT_EQ(ends, (std::vector<bool> { false, false }));
}

TEST_F(FakeDrag, TheEndHandlerMayStartAnotherDrag)
{
    target.acceptSession = true;
    int started = 0;
    // Cancelling the first drag calls onEnd, which begins a second drag from inside the end
    // handler; the started count prevents a third.
    std::function<void(bool)> onEnd = [&](bool dropped) {
        ends.push_back(dropped);
        if (++started == 1)
            DragSession::Begin(*host, 2, onEnd);
    };
    DragSession::Begin(*host, 1, onEnd);
    MoveTo(310, 60);
    ASSERT_NE(DragSession::Current(), nullptr);
    DragSession::Current()->Cancel();
    ASSERT_NE(DragSession::Current(), nullptr); // the second drag
    EXPECT_EQ(std::any_cast<int>(DragSession::Current()->Payload()), 2);
    DragSession::Current()->Cancel();
    EXPECT_EQ(ends, (std::vector<bool> { false, false }));
}

// A disabled form (its program at work) takes nothing that starts something: presses, the
// wheel, keys, typed text and drops go nowhere; releases, moves and leaves still arrive, so a
// press begun before ends. Enabled again, it takes everything as before.
TEST_F(FakeUi, ADisabledFormTakesNoInputThatStartsSomethingAndPaintsOn)
{
    // Of the input below, the scene sees only the press made before disabling, both releases, the
    // key release, the move and the leave.
    ShowHost();
    scene.logMoves = true;
    using T = RawButtonEvent::Type;
    RawModifiers left;
    left.button1 = true;
    Fake().Inject(Button(T::Press, 1, 5, 6, 1000));
    form->SetEnabled(false);
    Fake().Inject(Button(T::Release, 1, 5, 6, 1050, left));
    Fake().Inject(Button(T::Press, 1, 7, 8, 3000));
    Fake().Inject(Button(T::Release, 1, 7, 8, 3050, left));
    RawScrollEvent scroll;
    Fake().Inject(scroll);
    Fake().InjectKey(Key("a"));
    Fake().InjectKey(Key("a", false));
    RawMotionEvent move;
    move.x = 9;
    move.y = 10;
    Fake().Inject(move);
    Fake().Inject(RawCrossingEvent { true, false, false });
    DropData files;
    files.files = { u"/tmp/picture.png" };
    EXPECT_EQ(Fake().SimulateDragOver(files, { 5, 5 }), DropEffect::None);
    EXPECT_FALSE(Fake().SimulateDrop(files, { 5, 5 }));
    host->Invalidate({ 0, 0, 10, 10 });
    app.ProcessMessages();
    EXPECT_EQ(scene.paints, 1) << "a disabled form stopped painting";
    EXPECT_EQ(scene.Take(),
        (Lines { "down left [L] 5,6", "up left [] 5,6", "up left [] 7,8", "keyup 65 []", "move [] 9,10",
            "leave" }));

    // Enabled again, the press, wheel, key and character all arrive.
    form->SetEnabled(true);
    Fake().Inject(Button(T::Press, 1, 7, 8, 6000));
    Fake().Inject(scroll);
    Fake().InjectKey(Key("a"));
    EXPECT_EQ(scene.Take(), (Lines { "down left [L] 7,8", "wheel 120 []", "keydown 65 []", "char 97" }));
}
