/*
 * Resolves dotted paths from an object to a property, reads and writes property values either as
 * TValue or as text, and binds events to a root's handlers by name. ResolveObject walks the path
 * one step at a time through Class properties or owned components, and ResolveProp splits off the
 * last step as the property name. SetPropText parses the text according to the property's kind,
 * then calls the setter, raising ConvertError on bad text, a refused value or a read-only
 * property. BindEventByName and HandlerNameFor connect the event table of a source with the
 * handler table of a root, matching by name in one direction and by method id in the other.
 */
#include "platform/rtl/Properties.h"

#include "platform/rtl/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Text.h"

#include <charconv>
#include <cmath>

namespace rtl {

namespace {

// Only spaces and tabs are stripped; newlines and other whitespace stay part of the name.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// One step of a path: a Class property's object, else an owned component of that name.
TObject* Step(TObject& object, std::string_view name)
{
    // A Class property wins over an owned component of the same name; a getter whose value holds
    // no TObject* gives null, which ends the walk.
    if (const TPropInfo* p = object.ClassInfo().FindProp(name); p && p->kind == TPropKind::Class) {
        TValue v = p->get(object);
        TObject* const* sub = std::get_if<TObject*>(&v);
        return sub ? *sub : nullptr;
    }
    if (auto* component = dynamic_cast<TComponent*>(&object))
        return component->FindComponent(name);
    return nullptr;
}

std::string FloatText(double value, bool single)
{
    char buf[64];
    // to_chars without a precision gives the shortest text that reads back to the same value; a
    // single property is narrowed to float first, so a stored 0.1 shows as "0.1" rather than as
    // the long double digits of the float.
    std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value))
                                    : std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string ByteText(unsigned char byte)
{
    return ToValidUtf8(std::string(1, static_cast<char>(byte)));
}

std::optional<int64_t> CharTextToByte(std::string_view text)
{
    // Any one byte is taken as itself.
    if (text.size() == 1)
        return static_cast<unsigned char>(text[0]);
    // There is no direct inverse of ByteText here, so each high byte is converted and compared in
    // turn; the lowest match wins, and text that matches none is refused.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (ByteText(static_cast<unsigned char>(b)) == text)
            return b;
    }
    return std::nullopt;
}

[[noreturn]] void BadText(const TPropInfo& prop, std::string_view text)
{
    throw ConvertError(
        "'" + std::string(text) + "' is not a valid value for the property " + std::string(prop.name));
}

// The component a link's text names: one owned by the object's owner (its form), or the
// owner itself.
TComponent* FindLinkTarget(TObject& object, std::string_view name)
{
    auto* component = dynamic_cast<TComponent*>(&object);
    if (!component)
        return nullptr;
    // The search starts at the owner, or at the object itself when it has none, and climbs owners.
    // At each scope an owned component of that name beats the scope's own name: a button on a form
    // finds a sibling first, then the form by its name, then the form's owner.
    for (TComponent* scope = component->GetOwner() ? component->GetOwner() : component; scope;
         scope = scope->GetOwner()) {
        if (TComponent* found = scope->FindComponent(name))
            return found;
        if (SameText(scope->GetName(), name))
            return scope;
    }
    return nullptr;
}

} // namespace

TObject* ResolveObject(TObject& object, std::string_view path)
{
    TObject* current = &object;
    // Each step is trimmed, and a null step ends the walk with null. An empty path gives the
    // object itself.
    while (current && !path.empty()) {
        const size_t dot = path.find('.');
        current = Step(*current, Trim(path.substr(0, dot)));
        path = dot == std::string_view::npos ? std::string_view {} : path.substr(dot + 1);
    }
    return current;
}

TPropTarget ResolveProp(TObject& object, std::string_view path)
{
    // "Panel1.Font.Size" resolves "Panel1.Font" as the holder and looks up "Size" on it; a path
    // without a dot names a property of the object itself.
    const size_t dot = path.rfind('.');
    TObject* holder = dot == std::string_view::npos ? &object : ResolveObject(object, path.substr(0, dot));
    if (!holder)
        return {};
    const std::string_view name = Trim(dot == std::string_view::npos ? path : path.substr(dot + 1));
    const TPropInfo* prop = holder->ClassInfo().FindProp(name);
    if (!prop)
        return {};
    return { holder, prop };
}

TValue GetPropValue(const TObject& object, const TPropInfo& prop)
{
    return prop.get(object);
}

bool SetPropValue(TObject& object, const TPropInfo& prop, const TValue& value)
{
    // A property without a setter reports false instead of failing.
    return prop.set && prop.set(object, value);
}

TValue GetPropValue(TObject& object, std::string_view path)
{
    TPropTarget t = ResolveProp(object, path);
    // An unknown path gives an empty TValue and no error; the text forms below raise instead.
    return t ? GetPropValue(*t.object, *t.prop) : TValue {};
}

bool SetPropValue(TObject& object, std::string_view path, const TValue& value)
{
    TPropTarget t = ResolveProp(object, path);
    return t && SetPropValue(*t.object, *t.prop, value);
}

std::string SetToText(const TEnumInfo& names, uint64_t mask)
{
    std::string text = "[";
    // Names come out in ordinal order with ", " between them, so mask 5 over names a, b, c gives
    // "[a, c]". Bits from 64 up, or past the last name, are dropped.
    for (size_t i = 0; i < names.names.size() && i < 64; ++i) {
        if (mask & (uint64_t { 1 } << i)) {
            if (text.size() > 1)
                text += ", ";
            text += names.names[i];
        }
    }
    return text + "]";
}

std::optional<uint64_t> TextToSet(const TEnumInfo& names, std::string_view text)
{
    text = Trim(text);
    // "[]" gives mask 0. A name given twice only sets its bit again; an unknown name or an ordinal
    // of 64 or more refuses the whole text.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    text = Trim(text.substr(1, text.size() - 2));
    uint64_t mask = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view name = Trim(text.substr(0, comma));
        std::optional<int64_t> ordinal = names.ValueOf(name);
        if (!ordinal || *ordinal >= 64)
            return std::nullopt;
        mask |= uint64_t { 1 } << *ordinal;
        if (comma == std::string_view::npos)
            break;
        text = text.substr(comma + 1);
        if (Trim(text).empty())
            return std::nullopt; // "[a, ]"
    }
    return mask;
}

std::string GetPropText(const TObject& object, const TPropInfo& prop)
{
    const TValue v = prop.get(object);
    // Each kind reads the TValue alternative its getter is expected to return; std::get throws
    // bad_variant_access if the getter returns another one.
    switch (prop.kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
        return IntToStr(std::get<int64_t>(v));
    case TPropKind::Boolean:
        return std::get<bool>(v) ? "True" : "False";
    case TPropKind::Enum:
        return std::string(prop.enumInfo->NameOf(std::get<int64_t>(v)));
    case TPropKind::Set:
        return SetToText(*prop.enumInfo, static_cast<uint64_t>(std::get<int64_t>(v)));
    case TPropKind::Float:
        return FloatText(std::get<double>(v), prop.single);
    case TPropKind::Char:
        return ByteText(static_cast<unsigned char>(std::get<int64_t>(v)));
    case TPropKind::WChar:
        return Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(std::get<int64_t>(v))));
    case TPropKind::String:
        return std::get<std::string>(v);
    case TPropKind::WideString:
        return Utf16ToUtf8(std::get<std::u16string>(v));
    case TPropKind::Class:
        // Only the declared type name, in parentheses, is shown; SetPropText refuses this kind.
        return std::string(1, '(').append(prop.DeclaredTypeName()).append(1, ')');
    case TPropKind::Component: {
        auto* c = dynamic_cast<TComponent*>(std::get<TObject*>(v));
        // An unset link gives empty text, which SetPropText reads back as clearing the link.
        return c ? c->GetName() : std::string();
    }
    }
    return {};
}

void SetPropText(TObject& object, const TPropInfo& prop, std::string_view text)
{
    // This is checked before parsing, so even valid text is refused.
    if (prop.ReadOnly())
        throw ConvertError("The property " + std::string(prop.name) + " is read-only");
    TValue value;
    switch (prop.kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
        if (std::optional<int64_t> i = TryStrToInt64(text))
            value = *i;
        else
            BadText(prop, text);
        break;
    case TPropKind::Char: {
        // One byte, shown and typed as its Windows-1252 character.
        std::optional<int64_t> byte = CharTextToByte(text);
        if (!byte)
            BadText(prop, text);
        value = *byte;
        break;
    }
    case TPropKind::WChar: {
        std::u16string units = Utf8ToUtf16(text);
        // Exactly one UTF-16 unit is allowed, so a character outside the Basic Multilingual Plane,
        // which takes two units, is refused.
        if (units.size() != 1)
            BadText(prop, text);
        value = int64_t { units[0] };
        break;
    }
    case TPropKind::Boolean:
    case TPropKind::Enum: {
        // Boolean uses the same name table as Enum, so it accepts the words of its enumInfo, and
        // any nonzero ordinal becomes true. Unlike integer text, this text is trimmed first.
        std::optional<int64_t> ordinal = prop.enumInfo->ValueOf(Trim(text));
        if (!ordinal)
            BadText(prop, text);
        if (prop.kind == TPropKind::Boolean)
            value = *ordinal != 0;
        else
            value = *ordinal;
        break;
    }
    case TPropKind::Set: {
        std::optional<uint64_t> mask = TextToSet(*prop.enumInfo, text);
        if (!mask)
            BadText(prop, text);
        value = static_cast<int64_t>(*mask);
        break;
    }
    case TPropKind::Float: {
        std::optional<double> d = TryStrToFloat(text);
        // A single property refuses a value that becomes infinity as a float, such as 1e39, which
        // a double property would accept.
        if (!d || (prop.single && std::isinf(static_cast<float>(*d))))
            BadText(prop, text);
        value = *d;
        break;
    }
    case TPropKind::String:
        // String text is stored untrimmed; only its invalid UTF-8 is repaired.
        value = ToValidUtf8(text);
        break;
    case TPropKind::WideString:
        value = Utf8ToUtf16(text);
        break;
    case TPropKind::Class:
        throw ConvertError(
            "The property " + std::string(prop.name) + " holds an object and has no text form");
    case TPropKind::Component: {
        text = Trim(text);
        TComponent* target = nullptr;
        // Blank text clears the link; any other text must name a component that FindLinkTarget
        // finds.
        if (!text.empty()) {
            target = FindLinkTarget(object, text);
            if (!target)
                BadText(prop, text);
        }
        value = static_cast<TObject*>(target);
        break;
    }
    }
    // A setter that refuses the converted value is reported with the same error as text that could
    // not be parsed.
    if (!prop.set(object, value))
        BadText(prop, text);
}

std::string GetPropText(TObject& object, std::string_view path)
{
    TPropTarget t = ResolveProp(object, path);
    if (!t)
        throw ConvertError("The property " + std::string(path) + " does not exist");
    return GetPropText(*t.object, *t.prop);
}

void SetPropText(TObject& object, std::string_view path, std::string_view text)
{
    TPropTarget t = ResolveProp(object, path);
    if (!t)
        throw ConvertError("The property " + std::string(path) + " does not exist");
    SetPropText(*t.object, *t.prop, text);
}

bool BindEventByName(TObject& source, std::string_view eventName, TObject& root, std::string_view handlerName)
{
    const TEventInfo* e = source.ClassInfo().FindEvent(eventName);
    const TMethodInfo* m = root.ClassInfo().FindMethod(handlerName);
    // Equal signature addresses make the cast in the binder match the event's real type. An
    // unknown name or a mismatch returns false and leaves the event as it was.
    if (!e || !m || e->signature != m->signature)
        return false;
    m->bind(e->access(source), root);
    return true;
}

std::string_view HandlerNameFor(const TEventBase& event, const TObject& root)
{
    // Only a handler whose target is the root itself has a name here; a handler bound to another
    // object, or a method missing from the root's table, gives empty.
    if (!event.Assigned() || event.Target() != &root)
        return {};
    const TMethodInfo* m = root.ClassInfo().FindMethodById(event.MethodId());
    if (!m)
        return {};
    return m->name;
}

} // namespace rtl
