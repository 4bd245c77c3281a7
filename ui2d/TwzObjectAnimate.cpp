// The one-call property animations of the 2D object tree: a float animation made, started
// and freed for the caller.

#include "ui2d/TwzObject.h"

#include "scenebase/ChildAnimations.h"
#include "ui2d/TwzPropertyAnimations.h"

void TwzObject::AnimateFloat(const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    scenebase::AnimateFloat<TwzFloatAnimation, ui2d::ChildAnimations>(
        *this, propertyName, newValue, duration, animationType, interpolation);
}

void TwzObject::AnimateFloatWait(const std::string& propertyName, float newValue, float duration,
    TwzAnimationType animationType, TwzInterpolationType interpolation)
{
    scenebase::AnimateFloatWait<TwzFloatAnimation, ui2d::ChildAnimations>(
        *this, propertyName, newValue, duration, animationType, interpolation);
}
