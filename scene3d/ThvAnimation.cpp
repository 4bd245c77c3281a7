#include "scene3d/ThvAnimation.h"

#include "scene3d/Library3D.h"
#include "scene3d/Math3D.h"
#include "scene3d/ThvColorAnimation.h"
#include "scene3d/ThvFloatAnimation.h"
#include "scene3d/ThvScene.h"
#include "scene3d/ThvVisualObject.h"

#include "platform/rtl/Properties.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <variant>

namespace {

constexpr rtl::TEventInfo kAnimationEvents[] = {
    RTL_EVENT(ThvAnimation, OnFinish),
};

constexpr uint32_t kClockInterval = 25;

// Created by the first Start that needs it; freed by hvFreeAniThread.
ThvAniThread* AniThread = nullptr;

} // namespace

RTL_IMPLEMENT_CLASS(ThvAnimation, .events = kAnimationEvents)
RTL_IMPLEMENT_CLASS(ThvAniThread)

// ---- ThvAnimation -------------------------------------------------------------------------

bool ThvAnimation::InDesignMode() const
{
    const ThvScene* scene = GetScene();
    return scene && scene->IsDesigning();
}

void ThvAnimation::LeaveClock()
{
    if (AniThread)
        AniThread->Remove(this);
}

float ThvAnimation::NormalizedTime() const
{
    return Progress();
}

void ThvAnimation::JoinClock()
{
    const ThvScene* scene = GetScene();
    if (!scene || !scene->GetRealTime())
        hvEnsureAniThread().Add(this);
}

void ThvAnimation::ProcessTick(double time, double deltaTime)
{
    Inherited::ProcessTick(time, deltaTime);
    if (!TickRun(deltaTime))
        return;
    // The run is over: off the clock, and the owner hears of it. Outside a scene and in a
    // real-time scene too, so that an animation made to run once (AnimateFloat) is freed
    // wherever it ran.
    LeaveClock();
    SetEnabledFlag(false);
    OnFinish(this);
}

void ThvAnimation::StartTrigger(ThvObject* instance, const std::string& trigger)
{
    if (m_trigger.empty() || !instance)
        return;
    if (rtl::AsciiLowerCase(m_trigger).find(rtl::AsciiLowerCase(trigger)) == std::string::npos)
        return;

    bool verdict = false;
    std::string conditions = m_trigger;
    while (!conditions.empty()) {
        std::string condition = hvGetToken(conditions, ";", "");
        const std::string name = hvGetToken(condition, "=", "");
        const std::string value = hvGetToken(condition, "=", "");
        const rtl::TPropInfo* prop = instance->ClassInfo().FindProp(name);
        if (!prop || prop->kind != rtl::TPropKind::Boolean)
            continue;
        const rtl::TValue current = rtl::GetPropValue(*instance, *prop);
        const bool* on = std::get_if<bool>(&current);
        verdict = on && ((rtl::SameText(value, "true") && *on) || (rtl::SameText(value, "false") && !*on));
        if (!verdict)
            return;
    }
    if (verdict)
        Start();
}

// ---- the clock ----------------------------------------------------------------------------

namespace {

/// The application's clock in seconds; nothing without an application.
std::optional<double> ApplicationSeconds()
{
    if (const platform::ui::Application* app = platform::ui::Application::TryCurrent())
        return static_cast<double>(app->TickMs()) / 1000.0;
    return std::nullopt;
}

} // namespace

// The first tick measures from the clock's making, so animations started now move by the real
// time that passed.
ThvAniThread::ThvAniThread(rtl::TComponent* owner)
    : TwzTimer(owner)
    , AnimationClock(ApplicationSeconds().value_or(0))
{
    SetInterval(kClockInterval);
    rtl::TNotifyEvent handler;
    handler.Bind<&ThvAniThread::OnAnimationTimer>(this);
    SetOnTimer(handler);
}

void ThvAniThread::OnAnimationTimer(rtl::TObject*)
{
    if (const std::optional<double> now = ApplicationSeconds())
        Tick(*now);
}

ThvAniThread* hvAniThread()
{
    return AniThread;
}

ThvAniThread& hvEnsureAniThread()
{
    if (!AniThread)
        AniThread = new ThvAniThread(nullptr);
    return *AniThread;
}

void hvFreeAniThread()
{
    ThvAniThread* clock = AniThread;
    AniThread = nullptr;
    if (clock)
        clock->Free();
}

void RegisterAnimationObjects()
{
    Register3DObjects<ThvColorAnimation, ThvFloatAnimation>("Animations");
    // The scenes free the clock when their last window goes; the next start makes a new one.
    scene3d::FreeAnimationClock = &hvFreeAniThread;
}
