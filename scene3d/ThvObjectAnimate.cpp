// The one-call property animations of the object tree: a float animation made, started and
// freed for the caller.

#include "scene3d/ThvObject.h"

#include "scene3d/ThvFloatAnimation.h"
#include "scenebase/ChildAnimations.h"

void ThvObject::AnimateFloat(const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    scenebase::AnimateFloat<ThvFloatAnimation, scene3d::ChildAnimations>(
        *this, propertyName, newValue, duration, animationType, interpolation);
}

void ThvObject::AnimateFloatWait(const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    scenebase::AnimateFloatWait<ThvFloatAnimation, scene3d::ChildAnimations>(
        *this, propertyName, newValue, duration, animationType, interpolation);
}
