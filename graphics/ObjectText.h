#pragma once

#include "platform/rtl/Streams.h"
#include "platform/rtl/ValueStream.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Conversion between the binary component stream and the object text notation of design
// files and clipboard copies. Both work on streams, keep no state between calls and stop at
// the first error; what was written to the output until then stays there.

/// Reads one object (with its children) in binary form from the position of `input` and
/// writes its object text to `output`. A missing signature raises rtl::ReadError("Illegal
/// stream image"); a value without a text form raises rtl::ReadError("Invalid property type
/// from streamed property: %d"); truncated input raises rtl::ReadError.
void ObjectStreamToText(rtl::TStream& input, rtl::TStream& output);

/// What the object text reader reads of its input at a time.
constexpr size_t kObjectTextChunkBytes = size_t { 1 } << 20;

/// What may follow the object's closing "end": anything (the caller reads on from there), or,
/// when the object is the whole text, only blanks, line breaks and other control characters;
/// a printable character there raises rtl::ParserError with its place.
enum class ObjectTextRest : uint8_t { Any, OnlyBlanks };

/// Reads the object text of one object from the position of `input`, `chunkBytes` at a time,
/// and writes "TPF0" and its binary form to `output`; `input` is left just after the object's
/// closing "end". Text that does not follow the notation raises rtl::ParserError with the
/// line, column and byte offset of the fault.
void ObjectTextToStream(rtl::TStream& input, rtl::TStream& output, size_t chunkBytes = kObjectTextChunkBytes);

/// Takes what an object text holds as ReadObjectText reads it, in the text's order and in
/// the terms of the binary form: an object's header, its properties (each a name, then its
/// value), ListEnd, its child objects, ListEnd. A list is ListBegin, its values, ListEnd; a
/// collection is CollectionBegin, then per item CollectionItemBegin, its properties and
/// ListEnd, and a last ListEnd. Whatever a target raises stops the reading.
class ObjectTextTarget {
public:
    ObjectTextTarget() = default;
    ObjectTextTarget(const ObjectTextTarget&) = delete;
    ObjectTextTarget& operator=(const ObjectTextTarget&) = delete;
    virtual ~ObjectTextTarget() = default;

    virtual void ObjectHeader(const rtl::TObjectHeader& header) = 0;
    virtual void PropertyName(std::string_view name) = 0;
    virtual void ListBegin() = 0;
    virtual void ListEnd() = 0;
    virtual void Integer(int64_t value) = 0;
    virtual void Float(double value) = 0;
    /// A text of single bytes: the file's own bytes and characters given by codes below 128.
    virtual void String(std::string_view bytes) = 0;
    /// A text with a character given by a code above 127.
    virtual void WideString(std::u16string_view text) = 0;
    /// True, False or nil: vaTrue, vaFalse or vaNil.
    virtual void Word(rtl::TValueType type) = 0;
    virtual void Ident(std::string_view ident) = 0;
    virtual void Set(std::span<const std::string> names) = 0;
    virtual void CollectionBegin() = 0;
    virtual void CollectionItemBegin(std::optional<int64_t> index) = 0;
    /// A binary value comes in pieces as its digits are read: BinaryBegin, any number of
    /// BinaryBytes, BinaryEnd. `atMost` is half of what the input had left (two digits a
    /// byte), so the value is no longer unless the input grows while it is read.
    virtual void BinaryBegin(uint64_t atMost) = 0;
    virtual void BinaryBytes(std::span<const uint8_t> bytes) = 0;
    virtual void BinaryEnd() = 0;
};

/// Reads the object text of one object from the position of `input`, `chunkBytes` at a
/// time, and hands its values to `target` as it goes: the text is never held whole, nor is
/// a binary value held twice. Leaves `input` just after the object's closing "end" and
/// returns the bytes read up to there. Errors as ObjectTextToStream; the target has been
/// given everything before the fault. With ObjectTextRest::OnlyBlanks the rest of the input
/// is read too and must hold no text.
size_t ReadObjectText(rtl::TStream& input, ObjectTextTarget& target,
    size_t chunkBytes = kObjectTextChunkBytes, ObjectTextRest rest = ObjectTextRest::Any);
