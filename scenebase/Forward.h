#pragma once

// Forward declarations of the scene floor, so headers name these types without pulling in
// their definitions.
namespace scenebase {

template <class Scene> class SceneWindow;
template <class Scene> class SceneHostAdapter;
template <class Scene> class SceneDrags;
template <class Object, class Animation, class PropertyAnimation> struct ChildAnimations;
namespace routing {
template <class Object> struct ObjectInput;
}

} // namespace scenebase
