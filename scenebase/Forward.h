#pragma once

// Forward declarations of the scene floor, so headers name these types without pulling in
// their definitions.
namespace scenebase {

template <class Scene> class SceneWindow;
template <class Scene> class SceneHostAdapter;
template <class Scene> class SceneDrags;
namespace routing {
template <class Object> struct ObjectInput;
}

} // namespace scenebase
