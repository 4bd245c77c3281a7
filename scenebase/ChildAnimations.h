#pragma once

#include "scenebase/AnimationTimeline.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/Text.h"
#include "platform/ui/Application.h"

#include <cstdint>
#include <functional>
#include <string>

namespace scenebase {

/// What StartAnimation and StopAnimation match a child animation's name against.
enum class AnimationNames : uint8_t {
    Name, // the component Name (2D)
    NameOrResourceName, // the component Name or the ResourceName (3D)
};

// The starts and stops an object of the 2D or the 3D tree hands to its child animations.
// `Object` is the tree's object class, `Animation` the interface its animations answer (Start,
// Stop, StartTrigger, Trigger), `PropertyAnimation` that of the animations writing one named
// property. Every walk goes over the children as they were: a start or a stop writes values
// and raises OnFinish, whose handlers may free children or the parent; what they free is
// skipped and what they add is left out. The walks reach direct children only, except that
// the trigger walks pass into the children that take their parent's triggers (the parts of an
// applied style). The objects befriend this for ReceivesParentTriggers.
template <class Object, class Animation, class PropertyAnimation> struct ChildAnimations {
    /// Start on every child animation named `name` (ASCII case ignored).
    static void Start(const Object& parent, const std::string& name, AnimationNames names)
    {
        for (Object* child : rtl::LiveSnapshot(parent.Children())) {
            if (auto* animation = dynamic_cast<Animation*>(child); animation && Named(*child, name, names))
                animation->Start();
        }
    }
    /// Stop on every child animation named `name` (ASCII case ignored).
    static void Stop(const Object& parent, const std::string& name, AnimationNames names)
    {
        for (Object* child : rtl::LiveSnapshot(parent.Children())) {
            if (auto* animation = dynamic_cast<Animation*>(child); animation && Named(*child, name, names))
                animation->Stop();
        }
    }
    /// Offers `trigger` to every child animation, passing into the children that take their
    /// parent's triggers (through their own StartTriggerAnimation).
    static void StartTrigger(const Object& parent, Object* instance, const std::string& trigger)
    {
        for (Object* child : rtl::LiveSnapshot(parent.Children())) {
            if (auto* animation = dynamic_cast<Animation*>(child))
                animation->StartTrigger(instance, trigger);
            else if (child->ReceivesParentTriggers())
                child->StartTriggerAnimation(instance, trigger);
        }
    }
    /// Stops every child animation that has a Trigger; the same recursion.
    static void StopTrigger(const Object& parent, Object* instance)
    {
        for (Object* child : rtl::LiveSnapshot(parent.Children())) {
            if (auto* animation = dynamic_cast<Animation*>(child)) {
                if (!animation->GetTrigger().empty())
                    animation->Stop();
            } else if (child->ReceivesParentTriggers()) {
                child->StopTriggerAnimation(instance);
            }
        }
    }
    /// Stops the child animations that write `propertyName` (ASCII case ignored).
    static void StopProperty(const Object& parent, const std::string& propertyName)
    {
        for (Object* child : rtl::LiveSnapshot(parent.Children())) {
            auto* animation = dynamic_cast<Animation*>(child);
            auto* property = dynamic_cast<PropertyAnimation*>(child);
            if (animation && property && rtl::SameText(property->GetPropertyName(), propertyName))
                animation->Stop();
        }
    }

private:
    static bool Named(const Object& child, const std::string& name, AnimationNames names)
    {
        return rtl::SameText(child.GetName(), name)
            || (names == AnimationNames::NameOrResourceName && rtl::SameText(child.GetResourceName(), name));
    }
};

/// Runs the application's event loop until `done` answers true or the loop ends; at once
/// without an application (nothing could change meanwhile). Handlers run inside and may
/// free anything: what `done` reads must be watched.
inline void RunLoopUntil(const std::function<bool()>& done)
{
    if (platform::ui::Application* app = platform::ui::Application::TryCurrent())
        app->RunUntil(done);
}

// The one-call property animations of both trees (AnimateFloat, AnimateFloatWait): any
// running animation of the property is stopped first (it stands at its end and its OnFinish
// runs), then a new `FloatAnimation` child moves the property from its current value to
// `newValue`. `Children` is the tree's ChildAnimations.
template <class FloatAnimation, class Children, class Object>
void AnimateFloat(Object& object, const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    Children::StopProperty(object, propertyName);
    auto* animation = NewFloatAnimation<FloatAnimation>(
        object, propertyName, newValue, duration, animationType, interpolation);
    animation->OnFinish.template Bind<&FloatAnimation::FreeWhenFinished>(animation);
    animation->StartOrFinish();
    // A hidden object starts nothing: the value goes to its end at once (whose finish frees
    // the animation), so repeated calls leave no children behind that never run.
    if (!animation->IsFreed() && !animation->GetRunning())
        animation->Free();
}

/// The same, then the event loop runs until the animation has stopped, and it is freed: the
/// caller goes on with the property at its end value. The wait also ends when the animation
/// (or the object, and the animation with it) is freed by other handlers, or the loop ends;
/// without a loop the end value is written at once.
template <class FloatAnimation, class Children, class Object>
void AnimateFloatWait(Object& object, const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    Children::StopProperty(object, propertyName);
    // Before a loop of its own: an object the stopped animations' handlers freed waits for
    // nothing.
    if (object.IsFreed())
        return;
    rtl::Watch<FloatAnimation> watched(NewFloatAnimation<FloatAnimation>(
        object, propertyName, newValue, duration, animationType, interpolation));
    watched->StartOrFinish();
    RunLoopUntil([&watched] { return !watched || !watched->GetRunning(); });
    // A loop that could not run on (no application, or one that is ending) leaves the
    // property at its end value all the same.
    FinishAndFree(watched);
}

} // namespace scenebase
