// The scene control's real-time mode: while RealTime is on at run time the application's idle
// handler belongs to the scene, and every idle turn advances time, ticks the objects, steps
// the physics worlds, renders one frame and sleeps RealTimeSleep milliseconds.

#include "scene3d/ThvScene.h"

#include "scene3d/ThvObject.h"
#include "scene3d/ThvPhysics.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/ui/Application.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

// The scene whose handler the application's idle handler is; only that scene may remove it.
ThvScene* g_idleScene = nullptr;

// Two frames in the same millisecond still advance time.
constexpr double kMinDeltaTime = 0.001;

} // namespace

void ThvScene::SetRealTime(bool value)
{
    if (value == m_realTime)
        return;
    m_realTime = value;
    if (IsDesigning())
        return;
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    if (!app)
        return;
    if (value) {
        // The last scene switched on owns the one idle handler; any other handler goes. Each
        // idle turn is an event of the scene: its dispatch holds the scene while the step runs
        // handlers (which may free it, or run a loop of their own), and a freed scene gets no
        // more turns.
        rtl::TEvent<rtl::TObject*, bool&> idle;
        idle.Bind<&ThvScene::DoIdle>(this);
        app->SetOnIdle([this, idle](bool& done) { idle(this, done); });
        g_idleScene = this;
    } else {
        UnhookIdle();
    }
}

void ThvScene::UnhookIdle()
{
    if (g_idleScene != this)
        return;
    g_idleScene = nullptr;
    if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
        app->SetOnIdle({});
}

void ThvScene::DoIdle(rtl::TObject*, bool& done)
{
    done = true;
    if (!m_realTime)
        return;
    RealTimeStep();
    // Called again as soon as the queue is empty, not at the next message; a scene freed by
    // its own frame unhooks itself.
    if (!IsFreed())
        done = false;
}

void ThvScene::RealTimeStep()
{
    platform::ui::Application* app = platform::ui::Application::TryCurrent();
    const double now = app ? static_cast<double>(app->TickMs()) / 1000 : 0;
    if (m_time == 0)
        m_time = now;
    m_deltaTime = now - m_time;
    if (!(m_deltaTime > 0))
        m_deltaTime = kMinDeltaTime;
    m_time = now;

    m_frameTime += m_deltaTime;
    m_frameCount += 1;
    if (m_frameTime > 1) {
        m_fps = m_frameCount / m_frameTime;
        m_frameTime = 0;
        m_frameCount = 0;
    }

    // Ticks may change the tree, free objects or the scene itself: the walk goes over the
    // roots as they were and skips those gone since.
    for (ThvObject* root : rtl::LiveSnapshot(m_objects))
        root->ProcessTick(m_time, m_deltaTime);
    // A scene freed by its frame steps and draws nothing more: it is out of its window.
    if (IsFreed())
        return;

    if (ThvPhysics* physics = m_physics.get()) {
        if (ThvPhysicsWorld world = physics->GetCameraWorld())
            physics->Update(world, m_deltaTime);
        if (ThvPhysicsWorld world = physics->GetScreenWorld())
            physics->Update(world, m_deltaTime);
    }

    Render();

    if (m_realTimeSleep > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_realTimeSleep));
    else
        std::this_thread::yield();
}
