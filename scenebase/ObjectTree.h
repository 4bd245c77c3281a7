#pragma once

#include "platform/rtl/LiveSnapshot.h"

#include <algorithm>
#include <vector>

// The questions the 2D and the 3D object answer alike of their tree. Each object keeps its own
// child list and parent link and its own ways of adding and removing children; these read the
// list and walk up the links (GetParent), and send a leaving object to whoever lists it.
namespace scenebase::tree {

/// The child at `index`; null outside the list.
template <class Object> Object* ChildAt(const std::vector<Object*>& children, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= children.size())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

template <class Object> bool Lists(const std::vector<Object*>& children, const Object* child)
{
    return std::find(children.begin(), children.end(), child) != children.end();
}

/// True when `object` is `other` or one of its ancestors: a parent that would make the tree a
/// cycle.
template <class Object> bool IsSelfOrAncestor(const Object& object, const Object* other)
{
    for (const Object* p = other; p; p = p->GetParent()) {
        if (p == &object)
            return true;
    }
    return false;
}

/// The visual children of `object` as they are now, for a walk that runs their code (paint,
/// input, drops): handlers on the way may change the tree, and what they free is skipped.
template <class Visual, class Object>
rtl::LiveSnapshot<Visual> VisualChildren(const Object& object, rtl::WalkOrder order = rtl::WalkOrder::Forward)
{
    return rtl::LiveSnapshot<Visual>(
        object.Children(), [](auto* child) { return child->AsVisual(); }, order);
}

/// The object leaves its parent's children, or, without a parent, the roots of its host.
template <class Object, class Host> void LeavePlace(Object& object, Host* host)
{
    if (Object* parent = object.GetParent())
        parent->RemoveObject(&object);
    else if (host)
        host->RemoveObject(&object);
}

} // namespace scenebase::tree
