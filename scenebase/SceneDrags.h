#pragma once

#include "platform/rtl/Component.h"
#include "platform/ui/DragSession.h"
#include "platform/ui/Window.h"

#include <cstdint>

namespace scenebase {

/// Drag and drop over one kind of scene (the 2D and the 3D one): drags of objects inside the
/// application through the drag session, which both kinds share, so an object dragged from
/// one kind of scene arrives in the other; and drops of files and text from other
/// applications. Either way the object under the pointer that accepts the drag hears
/// DragEnter, DragOver, DragLeave and DragDrop.
///
/// One drag runs at a time in the whole application, so its target, the dragged object and
/// the dropped data are kept once for each kind of scene, not per scene; they are watched, so
/// a target freed during the drag is simply gone.
///
/// `Scene` befriends this class and answers:
///   using DropObject = ...;    the visual object that hears the drag
///   using DragRecord = ...;    its drag record (Source, Files, Data)
///   using DropPoint = ...;     a point in the scene's coordinates
///   bool HasDropRoot();        false refuses every drag
///   DropObject* DropTargetAt(const DropPoint&, const DragRecord&);
///   static DropPoint DropPointAt(int32_t x, int32_t y);
///   static DropPoint TargetPoint(DropObject&, const DropPoint&);  what the object hears
///   static DragRecord RecordOf(const DropData&);
template <class Scene> class SceneDrags {
public:
    using Object = typename Scene::DropObject;
    using Record = typename Scene::DragRecord;
    using ScenePoint = typename Scene::DropPoint;

    /// Starts dragging `object` from the scene's window at once; the scene under the pointer
    /// tells its objects.
    static void Begin(Scene& scene, rtl::TComponent* object)
    {
        scene.SetCaptured(nullptr);
        platform::ui::SceneHost* host = scene.GetHost();
        if (!object || !host)
            return;
        s_dragObject = object;
        platform::ui::DragSession::BeginObjectDrag(*host, object, [self = rtl::Watch<Scene>(&scene)](bool) {
            s_dragObject = nullptr;
            // A drag that ends without a drop here still leaves the object it was over.
            if (self)
                Forget(*self);
        });
    }

    /// A drag left the window, or the window goes: the object of this scene under the drag
    /// hears DragLeave and is forgotten.
    static void Forget(Scene& scene)
    {
        if (s_target && s_targetScene.Get() == &scene)
            SwitchTarget(scene, nullptr, {}, {});
    }

    /// A drag inside the application over the scene at (x, y); true when it would drop here.
    static bool SessionOver(Scene& scene, rtl::TObject* source, int32_t x, int32_t y)
    {
        if (!scene.HasDropRoot())
            return false;
        Record record;
        record.Source = s_dragObject ? s_dragObject.Get() : source;
        const ScenePoint p = Scene::DropPointAt(x, y);
        Object* target = scene.DropTargetAt(p, record);
        // An object is never dropped on itself.
        if (target && record.Source
            && static_cast<rtl::TObject*>(static_cast<rtl::TComponent*>(target)) == record.Source)
            return false;
        bool accept = false;
        // The current target decides; a new one is asked at the next move.
        if (Object* current = s_target)
            current->DragOver(record, Scene::TargetPoint(*current, p), accept);
        SwitchTarget(scene, target, record, p);
        return s_target && accept;
    }

    static void SessionDrop(Scene&, rtl::TObject* source, int32_t x, int32_t y)
    {
        Record record;
        record.Source = s_dragObject ? s_dragObject.Get() : source;
        Object* target = s_target;
        SetTarget(nullptr, nullptr);
        s_dragObject = nullptr;
        if (target)
            target->DragDrop(record, Scene::TargetPoint(*target, Scene::DropPointAt(x, y)));
    }

    /// A drag from another application enters (false refuses it), moves over a client point
    /// (the effect shown), leaves, or drops its data there.
    static bool Enter(Scene& scene, const platform::ui::DropData& data)
    {
        if (!scene.HasDropRoot())
            return false;
        s_data = data;
        s_dataSet = true;
        return true;
    }

    static platform::ui::DropEffect Over(Scene& scene, platform::ui::Point point)
    {
        if (!s_dataSet || !scene.HasDropRoot())
            return platform::ui::DropEffect::None;
        const ScenePoint p = Scene::DropPointAt(point.x, point.y);
        const Record record = Scene::RecordOf(s_data);
        SwitchTarget(scene, scene.DropTargetAt(p, record), record, p);
        return s_target ? platform::ui::DropEffect::Link : platform::ui::DropEffect::None;
    }

    static void Leave()
    {
        Object* old = s_target;
        SetTarget(nullptr, nullptr);
        s_data = {};
        s_dataSet = false;
        if (old)
            old->DragLeave();
    }

    static bool Drop(const platform::ui::DropData& data, platform::ui::Point point)
    {
        const Record record = Scene::RecordOf(data);
        // The drag is over before the target hears of the drop: its handler may start another.
        Object* target = s_target;
        SetTarget(nullptr, nullptr);
        s_data = {};
        s_dataSet = false;
        if (!target)
            return false;
        target->DragDrop(record, Scene::TargetPoint(*target, Scene::DropPointAt(point.x, point.y)));
        return true;
    }

private:
    static void SetTarget(Object* target, Scene* scene)
    {
        s_target = target;
        s_targetScene = target ? scene : nullptr;
    }

    static void SwitchTarget(Scene& scene, Object* target, const Record& record, const ScenePoint& p)
    {
        if (target == s_target.Get())
            return;
        if (Object* old = s_target) {
            SetTarget(nullptr, nullptr);
            old->DragLeave();
        }
        if (!target)
            return;
        SetTarget(target, &scene);
        target->DragEnter(record, Scene::TargetPoint(*target, p));
    }

    // The object under the drag in progress and the scene that found it.
    static inline rtl::Watch<Object> s_target;
    static inline rtl::Watch<Scene> s_targetScene;
    // The object a drag started by Begin carries, until the drag ends.
    static inline rtl::Watch<rtl::TComponent> s_dragObject;
    // The data of the drag from another application in progress.
    static inline platform::ui::DropData s_data;
    static inline bool s_dataSet = false;
};

} // namespace scenebase
