#pragma once

#include "graphics/Easing.h"
#include "graphics/TwzTimer.h"
#include "scene3d/ThvObject.h"
#include "scene3d/ThvVisualObject.h" // a hidden visual parent stops a run
#include "scenebase/AnimationTarget.h"
#include "scenebase/AnimationTimeline.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Events.h"

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// The time line of a 3D property animation. An animation is a child of the object it
// animates; it runs for Duration seconds along an eased curve, may wait first, loop, run
// backwards and turn round at each end, and is started by code, by Enabled, by name through
// its parent or by a trigger condition. This class only keeps the time; the float and colour
// animations write the property in ProcessAnimation.
//
// Time comes from one process-wide clock (ThvAniThread) ticking every 25 ms on the GUI
// thread; a scene in real-time mode drives its animations from its own loop instead, through
// the object tree's ProcessTick.
class ThvAnimation : public scenebase::TimelineAnimation<ThvObject, scene3d::IAnimationChild> {
    using Timeline = scenebase::TimelineAnimation<ThvObject, scene3d::IAnimationChild>;
    RTL_CLASS(ThvAnimation, Timeline)
public:
    using Timeline::Timeline;

    /// The eased fraction of the run: 0 when Duration is not positive, else the curve of
    /// Interpolation and AnimationType at CurrentTime / Duration.
    [[nodiscard]] float NormalizedTime() const;

    /// Starts the animation when `trigger` occurs in Trigger (ASCII case ignored) and every
    /// condition naming a published Boolean property of `instance` holds, at least one does.
    void StartTrigger(ThvObject* instance, const std::string& trigger) override;

    /// Children and OnTick first; then a hidden visual parent stops the animation; then,
    /// while running, the delay runs out or the time line moves by `deltaTime` seconds.
    void ProcessTick(double time, double deltaTime) override;

protected:
    ~ThvAnimation() override = default;

    /// True when the scene is being designed.
    [[nodiscard]] bool InDesignMode() const override;
    /// A duration below 0.001 becomes 0 after the jump to the end.
    [[nodiscard]] float FinishedDuration() const override { return 0; }

private:
    /// A designed scene writes the end value at once; a run without a scene plays.
    [[nodiscard]] bool CanPlay() const override { return !InDesignMode(); }
    /// The clock, unless a real-time scene's loop ticks the animation.
    void JoinClock() override;
    /// Takes the animation off the clock when both exist.
    void LeaveClock() override;
};

/// The published rows of the time line, for the concrete animations.
#define HV_ANIMATION_PROPS                                                                                   \
    RTL_PROP(ThvAnimation, AnimationType, Enum, wzAnimationIn),                                              \
        RTL_PROP(ThvAnimation, AutoReverse, Boolean, false), RTL_PROP(ThvAnimation, Delay, Float, 0.0),      \
        RTL_PROP(ThvAnimation, Duration, Float, 0.2), RTL_PROP(ThvAnimation, Enabled, Boolean, false),       \
        RTL_PROP(ThvAnimation, Interpolation, Enum, wzInterpolationLinear),                                  \
        RTL_PROP(ThvAnimation, Inverse, Boolean, false), RTL_PROP(ThvAnimation, Loop, Boolean, false),       \
        RTL_PROP(ThvAnimation, Trigger, String, "")

// The process-wide clock of the 3D animations: a window-less timer ticking every 25 ms that
// advances every running animation it holds (scenebase::AnimationClock). Its time is the
// application's clock in seconds. Animations join it at Start and leave it when they end, are
// stopped or are freed; the clock does not own them.
class ThvAniThread : public TwzTimer, public scenebase::AnimationClock<ThvAniThread, ThvAnimation> {
    RTL_CLASS(ThvAniThread, TwzTimer)
public:
    /// Interval 25, enabled, ticking into OnAnimationTimer; no animations.
    explicit ThvAniThread(rtl::TComponent* owner);

protected:
    ~ThvAniThread() override = default;

private:
    void OnAnimationTimer(rtl::TObject* sender);
};

/// The clock; null until an animation starts outside a real-time scene, and after it was
/// freed.
[[nodiscard]] ThvAniThread* hvAniThread();
/// The clock, made (without owner) when there is none.
ThvAniThread& hvEnsureAniThread();
/// Frees the clock and its list, not the animations in it: they are no longer ticked until a
/// Start makes a new clock. Called when the last scene window goes and at the library's
/// shut-down; safe without a clock and from inside one of its ticks.
void hvFreeAniThread();

namespace scene3d {

using AnimationTarget = scenebase::AnimationTarget;

} // namespace scene3d

/// Registers the 3D animation classes for streaming and under "Animations"; part of the 3D
/// library's start-up, before the scene module's own classes.
void RegisterAnimationObjects();
