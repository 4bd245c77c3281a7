#pragma once

#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Component.h"

#include <initializer_list>
#include <string>

namespace scenebase {

// The property a 2D or 3D property animation writes: found once, from the animation's
// parent, by a path of names separated by "." ("Fill.Color", "Margins.Top"). Each leading
// name that is a published object property of the object reached so far moves on to that
// object; any other leading name is skipped. The last name is the property. The object
// reached is not owned: once the component it belongs to is freed, the target is gone.
class AnimationTarget {
public:
    /// Resolves `path` from `parent` (ASCII case ignored); replaces any earlier target.
    void Resolve(rtl::TObject& parent, const std::string& path);
    /// True once Resolve ran.
    [[nodiscard]] bool IsResolved() const { return m_resolved; }
    /// The object holding the property; null before Resolve, when an object property on
    /// the way held nothing, or once the component it belongs to is freed.
    [[nodiscard]] rtl::TObject* Object() const;
    /// The last name of the path.
    [[nodiscard]] const std::string& PropertyName() const { return m_property; }
    /// The published property of that name on the object when it is of one of `kinds`; null
    /// otherwise.
    [[nodiscard]] const rtl::TPropInfo* Find(std::initializer_list<rtl::TPropKind> kinds) const;
    /// The object held by an object property of that name; null for any other kind.
    [[nodiscard]] rtl::TObject* ObjectValue() const;

private:
    rtl::TObject* m_object = nullptr;
    // The last component on the path: every object reached lives as long as it does.
    rtl::Watch<rtl::TComponent> m_anchor;
    std::string m_property;
    bool m_resolved = false;
};

} // namespace scenebase
