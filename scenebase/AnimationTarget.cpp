/*
 * Resolves a dotted property path from a parent object by walking published object properties,
 * then answers lookups on the final property. Resolve records the reached object, the last
 * component on the way as its lifetime anchor, and the trailing name. Object, Find and ObjectValue
 * all go through Object(), so they return null once that anchor is gone.
 */
#include "scenebase/AnimationTarget.h"

#include "graphics/Tokens.h"

#include "platform/rtl/Properties.h"

#include <algorithm>
#include <variant>

namespace scenebase {

namespace {

bool IsObjectKind(rtl::TPropKind kind)
{
    return kind == rtl::TPropKind::Class || kind == rtl::TPropKind::Component;
}

} // namespace

void AnimationTarget::Resolve(rtl::TObject& parent, const std::string& path)
{
    rtl::TObject* object = &parent;
    // The parent anchors the target when it is a component. A non-component parent with no
    // component on the path leaves Object() null.
    rtl::TComponent* anchor = dynamic_cast<rtl::TComponent*>(&parent);
    std::string rest = path;
    while (object && rest.find('.') != std::string::npos) {
        const std::string step = GetToken(rest, ".", "");
        const rtl::TPropInfo* prop = object->ClassInfo().FindProp(step);
        if (!prop || !IsObjectKind(prop->kind))
            continue; // not an object property: the name is skipped
        const rtl::TValue value = rtl::GetPropValue(*object, *prop);
        const auto* sub = std::get_if<rtl::TObject*>(&value);
        // An object property holding no object ends the walk with a null object.
        object = sub ? *sub : nullptr;
        if (auto* component = dynamic_cast<rtl::TComponent*>(object))
            anchor = component;
    }
    // What is left after the last "." is the property's name (trimmed like the others).
    m_property = GetToken(rest, ".", "");
    m_object = object;
    m_anchor = object ? anchor : nullptr;
    m_resolved = true;
}

rtl::TObject* AnimationTarget::Object() const
{
    return m_anchor ? m_object : nullptr;
}

const rtl::TPropInfo* AnimationTarget::Find(std::initializer_list<rtl::TPropKind> kinds) const
{
    rtl::TObject* object = Object();
    if (!object)
        return nullptr;
    const rtl::TPropInfo* prop = object->ClassInfo().FindProp(m_property);
    // An empty `kinds` list matches nothing, so the result is null.
    if (!prop || std::find(kinds.begin(), kinds.end(), prop->kind) == kinds.end())
        return nullptr;
    return prop;
}

rtl::TObject* AnimationTarget::ObjectValue() const
{
    const rtl::TPropInfo* prop = Find({ rtl::TPropKind::Class, rtl::TPropKind::Component });
    if (!prop)
        return nullptr;
    const rtl::TValue value = rtl::GetPropValue(*Object(), *prop);
    const auto* object = std::get_if<rtl::TObject*>(&value);
    return object ? *object : nullptr;
}

} // namespace scenebase
