/*
 * Maintains a tree of scene objects. Each object has one parent, an owned list of children and a
 * scene link copied down the tree. AddObject, RemoveObject and SetParent keep the list, parent
 * link and scene consistent, refuse cycles and let an object sit in one place only. Ticks walk the
 * children before raising OnTick. Objects stream to text without a root name, and the streaming
 * hooks expose only stored children.
 */
#include "scene3d/ThvObject.h"

#include "graphics/ObjectText.h"
#include "scene3d/ThvScene.h"
#include "scenebase/ChildAnimations.h"
#include "scenebase/ObjectTree.h"

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/LiveSnapshot.h"
#include "platform/rtl/Reader.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/Writer.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace {

constexpr rtl::TPropInfo kObjectProps[] = {
    RTL_PROP(ThvObject, Parent, Component, rtl::kNoDefault, false),
    RTL_PROP(ThvObject, ResourceName, String, ""),
};

constexpr rtl::TEventInfo kObjectEvents[] = {
    RTL_EVENT(ThvObject, OnTick),
};

} // namespace

RTL_IMPLEMENT_CLASS(ThvObject, .props = kObjectProps, .events = kObjectEvents)

ThvObject::ThvObject(rtl::TComponent* owner)
    : rtl::TComponent(owner)
{ }

ThvObject::~ThvObject()
{
    // BeforeDestruction must already have freed the children and detached the object.
    assert(m_children.empty() && !m_parent);
}

void ThvObject::BeforeDestruction()
{
    // This must run first, because LeavePlace still needs the scene link that the next line
    // clears.
    LeavePlace();
    m_scene = nullptr;
    DeleteChildren();
    m_scene = nullptr;
    Inherited::BeforeDestruction();
}

// ---- published ----------------------------------------------------------------------------

void ThvObject::SetResourceName(const std::string& value)
{
    m_resourceName = value;
}

void ThvObject::SetParent(ThvObject* value)
{
    // An object already listed under this parent stays put. Re-adding it would move it to the end
    // of the siblings and raise ObjectAdded again.
    if (value && value == m_parent && value->HasChild(this))
        return;
    // A parent among the object's own subtree would make the tree a cycle.
    if (value && IsSelfOrAncestorOf(value))
        return;
    LeavePlace();
    if (value)
        value->AddObject(this);
}

// ---- scene link ---------------------------------------------------------------------------

void ThvObject::SetSceneRecursive(ThvScene* scene)
{
    // SceneChanged fires only on a real change and receives the old scene; the whole subtree gets
    // the new one.
    ThvScene* previous = std::exchange(m_scene, scene);
    if (previous != scene)
        SceneChanged(previous);
    for (ThvObject* child : m_children)
        child->SetSceneRecursive(scene);
}

void ThvObject::PropagateScene()
{
    // A root keeps its own scene and only pushes it down; every other object copies its parent's
    // scene.
    if (m_parent) {
        ThvScene* previous = std::exchange(m_scene, m_parent->m_scene);
        if (previous != m_scene)
            SceneChanged(previous);
    }
    for (ThvObject* child : m_children)
        child->PropagateScene();
}

// ---- children -----------------------------------------------------------------------------

ThvObject* ThvObject::GetChild(int index) const
{
    return scenebase::tree::ChildAt(m_children, index);
}

bool ThvObject::HasChild(const ThvObject* child) const
{
    return scenebase::tree::Lists(m_children, child);
}

bool ThvObject::IsSelfOrAncestorOf(const ThvObject* other) const
{
    return scenebase::tree::IsSelfOrAncestor(*this, other);
}

void ThvObject::LeavePlace()
{
    scenebase::tree::LeavePlace(*this, m_scene);
}

void ThvObject::AddObject(ThvObject* object)
{
    // This refuses null, an object already listed, and this object or one of its ancestors, since
    // any of these would form a cycle.
    if (!object || HasChild(object) || object->IsSelfOrAncestorOf(this))
        return;
    // One place at most: an object listed twice would be freed twice.
    object->LeavePlace();
    m_children.push_back(object);
    object->m_parent = this;
    // The newly linked subtree takes this object's scene.
    object->PropagateScene();
    ObjectAdded(object);
}

void ThvObject::RemoveObject(ThvObject* object)
{
    const auto it = std::find(m_children.begin(), m_children.end(), object);
    if (it == m_children.end())
        return;
    m_children.erase(it);
    // A detached subtree keeps no links into the tree or the scene it left, so neither can
    // be reached through it once they are freed.
    object->m_parent = nullptr;
    object->SetSceneRecursive(nullptr);
    ObjectRemoved(object);
}

void ThvObject::DeleteChildren()
{
    // Each child leaves the list before it is freed, so it does not try to leave this parent
    // again and its siblings never see it half-gone.
    while (!m_children.empty()) {
        ThvObject* child = m_children.front();
        m_children.erase(m_children.begin());
        child->m_parent = nullptr;
        child->Free();
    }
    m_children.shrink_to_fit();
}

void ThvObject::AddObjectsToList(std::vector<ThvObject*>& list)
{
    // Pre-order: this object, then each child's subtree in list order.
    list.push_back(this);
    for (ThvObject* child : m_children)
        child->AddObjectsToList(list);
}

void ThvObject::BringToFront()
{
    if (!m_parent)
        return;
    std::vector<ThvObject*>& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    // The end of the list counts as the front. For example, [A, B, C] with A brought forward
    // becomes [B, C, A].
    std::rotate(it, it + 1, siblings.end());
    OrderChanged();
}

void ThvObject::SendToBack()
{
    if (!m_parent)
        return;
    std::vector<ThvObject*>& siblings = m_parent->m_children;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end())
        return;
    // For example, [A, B, C] with C sent back becomes [C, A, B].
    std::rotate(siblings.begin(), it, it + 1);
    OrderChanged();
}

// ---- ticks and animations -----------------------------------------------------------------

void ThvObject::ProcessTick(double time, double deltaTime)
{
    // Handlers run inside the walk and may free children or this object.
    for (ThvObject* child : rtl::LiveSnapshot(m_children, rtl::WalkOrder::Backward))
        child->ProcessTick(time, deltaTime);
    // Children tick last one first, then this object raises its own OnTick.
    OnTick(this, time, deltaTime);
}

void ThvObject::StartAnimation(const std::string& name)
{
    scene3d::ChildAnimations::Start(*this, name, scenebase::AnimationNames::NameOrResourceName);
}

void ThvObject::StopAnimation(const std::string& name)
{
    scene3d::ChildAnimations::Stop(*this, name, scenebase::AnimationNames::NameOrResourceName);
}

void ThvObject::StartTriggerAnimation(ThvObject* instance, const std::string& trigger)
{
    // Any trigger animation already running for the instance is stopped first, so starting again
    // restarts it.
    StopTriggerAnimation(instance);
    scene3d::ChildAnimations::StartTrigger(*this, instance, trigger);
}

void ThvObject::StopTriggerAnimation(ThvObject* instance)
{
    scene3d::ChildAnimations::StopTrigger(*this, instance);
}

void ThvObject::StopAnimations(const std::string& propertyName)
{
    scene3d::ChildAnimations::StopProperty(*this, propertyName);
}

// ---- object text and streams --------------------------------------------------------------

void ThvObject::SaveToStream(rtl::TStream& stream)
{
    // The stored tree carries no root name, so it can be read into any object.
    rtl::TMemoryStream binary;
    const std::string name = GetName();
    // The name is cleared while writing and restored by ScopeExit even if writing throws. The
    // binary form is then converted to text from its start.
    SetName({});
    {
        rtl::ScopeExit restoreName([&] { SetName(name); });
        rtl::WriteComponentToStream(binary, *this);
    }
    binary.SetPosition(0);
    ObjectStreamToText(binary, stream);
}

void ThvObject::LoadFromStream(rtl::TStream& stream)
{
    rtl::TReader reader(stream);
    // Names read from the stream are cleared, so loading never renames components. Errors are
    // marked handled, so reading carries on past them.
    reader.OnSetName = [](rtl::TReader&, rtl::TComponent*, std::string& name) { name.clear(); };
    reader.OnError = [](rtl::TReader&, const std::string&, bool& handled) { handled = true; };
    reader.ReadRootComponent(this);
}

// ---- streaming hooks ----------------------------------------------------------------------

void ThvObject::GetChildren(const rtl::TGetChildProc& proc, rtl::TComponent* root)
{
    Inherited::GetChildren(proc, root);
    // The children are copied before calling proc, and only those marked stored are passed to it.
    const std::vector<ThvObject*> children = m_children;
    for (ThvObject* child : children) {
        if (child->m_stored)
            proc(child);
    }
}

rtl::TComponent* ThvObject::GetParentComponent() const
{
    // The parent object, or the scene for a top-level object.
    if (m_parent)
        return m_parent;
    return m_scene;
}

void ThvObject::SetParentComponent(rtl::TComponent* value)
{
    // An object or scene parent adopts this object; any other value detaches it.
    if (auto* object = dynamic_cast<ThvObject*>(value))
        object->AddObject(this);
    else if (auto* scene = dynamic_cast<ThvScene*>(value))
        scene->AddObject(this);
    else
        SetParent(nullptr);
}

bool ThvObject::HasParent() const
{
    // Always true, so streaming always asks GetParentComponent for a parent.
    return true;
}

// ---- hooks --------------------------------------------------------------------------------

void ThvObject::ObjectAdded(ThvObject*) { }

void ThvObject::ObjectRemoved(ThvObject*) { }

void ThvObject::OrderChanged() { }

void ThvObject::SceneChanged(ThvScene*) { }

bool ThvObject::ReceivesParentTriggers() const
{
    // By default an object does not receive its parent's triggers.
    return false;
}
