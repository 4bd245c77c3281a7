#include "graphics/TwzStorage.h"

#include "graphics/ObjectText.h"
#include "platform/rtl/ClassInfo.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileReplace.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

RTL_IMPLEMENT_CLASS(TwzStorageItem)
RTL_IMPLEMENT_CLASS(TwzStorage)

namespace {

constexpr size_t kMaxNameBytes = 255;

// Rounds to the nearest Single; beyond its range the value becomes an infinity instead of
// an undefined conversion.
float RoundToSingle(double value)
{
    // From the midpoint between the largest Single and 2^128 on, rounding goes to infinity.
    if (std::fabs(value) >= 0x1.ffffffp+127)
        return value < 0 ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}

// The stream form of a name: UTF-8, cut to 255 bytes at a character boundary so the cut
// name still reads back as the same characters.
std::string StreamName(std::u16string_view name)
{
    std::string bytes = rtl::Utf16ToUtf8(name);
    if (bytes.size() > kMaxNameBytes) {
        size_t length = kMaxNameBytes;
        while (length > 0 && (static_cast<unsigned char>(bytes[length]) & 0xC0) == 0x80)
            --length;
        bytes.resize(length);
    }
    return bytes;
}

bool IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsNamePart(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

// True when the object text reads `name` back as one property name: identifiers joined by
// dots, the first not one of the words that end a property list.
bool IsTextName(std::string_view name)
{
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        const std::string_view part = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || !IsNameStart(static_cast<unsigned char>(part.front())))
            return false;
        for (char c : part) {
            if (!IsNamePart(static_cast<unsigned char>(c)))
                return false;
        }
        if (start == 0) {
            for (std::string_view keyword : { "end", "object", "inherited", "inline" }) {
                if (rtl::SameText(part, keyword))
                    return false;
            }
        }
        if (dot == std::string_view::npos)
            return true;
        start = dot + 1;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// TwzStorageItem

/// A value read from a stream, held apart until the whole of it has been read.
struct TwzStorageItem::StoredValue {
    rtl::TValueType type = rtl::vaNull;
    int32_t integer = 0;
    float number = 0;
    std::u16string text;
    std::vector<uint8_t> bytes;
};

namespace {

// Reads the next value; a value of a kind that an item does not hold is stepped over, and
// only its kind is kept.
void ReadStoredValue(rtl::TValueReader& reader, auto& value)
{
    const rtl::TValueType type = reader.NextValue();
    value.type = type;
    switch (type) {
    case rtl::vaInt8:
    case rtl::vaInt16:
    case rtl::vaInt32:
        value.integer = static_cast<int32_t>(reader.ReadIntegerPayload(reader.ReadValue()));
        break;
    case rtl::vaExtended:
        reader.ReadValue();
        value.number = RoundToSingle(rtl::ExtendedToDouble(reader.ReadExtendedPayload()));
        break;
    case rtl::vaSingle:
        reader.ReadValue();
        value.number = reader.Stream().ReadLE<float>();
        break;
    case rtl::vaString:
    case rtl::vaLString:
    case rtl::vaWString:
        value.text = reader.ReadWideString();
        break;
    case rtl::vaFalse:
    case rtl::vaTrue:
        reader.ReadValue();
        break;
    case rtl::vaBinary:
        value.bytes = reader.ReadBinary();
        break;
    default:
        reader.SkipValue();
        break;
    }
}

} // namespace

TwzStorageItem::TwzStorageItem() = default;

TwzStorageItem::~TwzStorageItem() = default;

void TwzStorageItem::SetAsString(const std::u16string& value)
{
    m_asString = value;
    m_valueType = rtl::vaWString;
}

void TwzStorageItem::SetAsFloat(float value)
{
    m_asFloat = value;
    m_valueType = rtl::vaSingle;
}

void TwzStorageItem::SetAsInteger(int32_t value)
{
    m_asInteger = value;
    m_valueType = rtl::vaInt32;
}

void TwzStorageItem::SetAsBoolean(bool value)
{
    m_valueType = value ? rtl::vaTrue : rtl::vaFalse;
}

rtl::TMemoryStream& TwzStorageItem::MakeBinary()
{
    m_valueType = rtl::vaBinary;
    if (!m_binary)
        m_binary = std::make_unique<rtl::TMemoryStream>();
    if (m_sharedBinary) {
        m_binary->Adopt(*m_sharedBinary);
        m_sharedBinary.reset();
    }
    return *m_binary;
}

void TwzStorageItem::SetAsBinary(std::shared_ptr<const std::vector<uint8_t>> bytes)
{
    m_valueType = rtl::vaBinary;
    // A caller may still hold the stream from MakeBinary: it stays, empty.
    if (m_binary)
        m_binary->Clear();
    m_sharedBinary = std::move(bytes);
}

std::span<const uint8_t> TwzStorageItem::GetAsBinary() const
{
    if (m_sharedBinary)
        return *m_sharedBinary;
    return m_binary ? m_binary->Bytes() : std::span<const uint8_t>();
}

bool TwzStorageItem::HasValue() const
{
    switch (m_valueType) {
    case rtl::vaInt8:
    case rtl::vaInt16:
    case rtl::vaInt32:
    case rtl::vaExtended:
    case rtl::vaSingle:
    case rtl::vaString:
    case rtl::vaLString:
    case rtl::vaWString:
    case rtl::vaFalse:
    case rtl::vaTrue:
    case rtl::vaBinary:
        return true;
    default:
        return false;
    }
}

void TwzStorageItem::WriteValue(rtl::TValueWriter& writer) const
{
    switch (m_valueType) {
    case rtl::vaInt8:
    case rtl::vaInt16:
    case rtl::vaInt32:
        writer.WriteInteger(m_asInteger);
        break;
    case rtl::vaExtended:
    case rtl::vaSingle:
        writer.WriteExtended(rtl::DoubleToExtended(m_asFloat));
        break;
    case rtl::vaString:
    case rtl::vaLString:
        writer.WriteString(rtl::Utf16ToUtf8(m_asString));
        break;
    case rtl::vaWString:
        writer.WriteWideString(m_asString);
        break;
    case rtl::vaFalse:
    case rtl::vaTrue:
        writer.WriteValue(m_valueType);
        break;
    case rtl::vaBinary:
        writer.WriteBinary(GetAsBinary());
        break;
    default:
        break; // no value yet: nothing has a written form
    }
}

void TwzStorageItem::ReadValue(rtl::TValueReader& reader)
{
    StoredValue value;
    ReadStoredValue(reader, value);
    Apply(value);
}

void TwzStorageItem::Apply(StoredValue& value)
{
    m_valueType = value.type;
    switch (value.type) {
    case rtl::vaInt8:
    case rtl::vaInt16:
    case rtl::vaInt32:
        m_asInteger = value.integer;
        break;
    case rtl::vaExtended:
    case rtl::vaSingle:
        m_asFloat = value.number;
        break;
    case rtl::vaString:
    case rtl::vaLString:
    case rtl::vaWString:
        m_asString = std::move(value.text);
        break;
    case rtl::vaBinary: {
        // The same stream object: a caller may still hold it from MakeBinary.
        // The bytes move over: a picture's block is too large to be held twice.
        m_sharedBinary.reset();
        MakeBinary().Adopt(std::move(value.bytes));
        break;
    }
    default:
        break; // a kind without a field: the kind alone tells a reader what the file held
    }
}

// ---------------------------------------------------------------------------------------
// TwzStorage

TwzStorage::TwzStorage() = default;

TwzStorage::~TwzStorage() = default;

TwzStorageItem& TwzStorage::GetItem(std::string_view name)
{
    return FindOrAdd(rtl::Utf8ToUtf16(name));
}

TwzStorageItem& TwzStorage::FindOrAdd(const std::u16string& name)
{
    const int index = m_items.IndexOf(name);
    if (index >= 0)
        return *static_cast<TwzStorageItem*>(m_items.GetObject(index));
    m_owned.push_back(std::make_unique<TwzStorageItem>());
    TwzStorageItem& item = *m_owned.back();
    m_items.AddObject(name, &item);
    return item;
}

// The binary form of a storage with its blocks left where the items keep them: the bytes
// around the blocks are held here, and reading goes through both in order. The text of a
// design file is made from it without a copy of its pictures, which run to hundreds of
// megabytes.
class TwzStorage::Form final : public rtl::TStream {
public:
    // The bytes around the blocks, written in order.
    rtl::TMemoryStream& Head() { return m_head; }
    // `block` follows what Head() holds so far.
    void AddBlock(std::span<const uint8_t> block) { m_blocks.push_back({ m_head.GetSize(), block }); }
    // To be called once everything is written, before reading.
    void Finish()
    {
        const std::span<const uint8_t> head = m_head.Bytes();
        int64_t from = 0;
        for (const Block& block : m_blocks) {
            AddPiece(head.subspan(static_cast<size_t>(from), static_cast<size_t>(block.at - from)));
            AddPiece(block.bytes);
            from = block.at;
        }
        AddPiece(head.subspan(static_cast<size_t>(from)));
    }

    size_t Read(void* buffer, size_t count) override
    {
        auto* out = static_cast<uint8_t*>(buffer);
        size_t done = 0;
        // The piece that holds the position: the last one starting at or before it.
        auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), m_position,
            [](int64_t position, const Piece& p) { return position < p.start; });
        if (piece != m_pieces.begin())
            --piece;
        for (; done < count && piece != m_pieces.end(); ++piece) {
            const int64_t offset = m_position - piece->start;
            if (offset < 0 || offset >= static_cast<int64_t>(piece->bytes.size()))
                continue;
            const size_t n = std::min(count - done, piece->bytes.size() - static_cast<size_t>(offset));
            std::memcpy(out + done, piece->bytes.data() + offset, n);
            done += n;
            m_position += static_cast<int64_t>(n);
        }
        return done;
    }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override
    {
        m_position = SeekTarget(offset, origin, m_position, m_size);
        return m_position;
    }
    int64_t GetSize() override { return m_size; }

private:
    struct Block {
        int64_t at; // in the head
        std::span<const uint8_t> bytes;
    };
    struct Piece {
        int64_t start; // in the form
        std::span<const uint8_t> bytes;
    };

    void AddPiece(std::span<const uint8_t> bytes)
    {
        if (bytes.empty())
            return;
        m_pieces.push_back({ m_size, bytes });
        m_size += static_cast<int64_t>(bytes.size());
    }

    rtl::TMemoryStream m_head;
    std::vector<Block> m_blocks;
    std::vector<Piece> m_pieces;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

void TwzStorage::SaveToStream(rtl::TStream& stream) const
{
    Write(stream, nullptr);
}

void TwzStorage::Write(rtl::TStream& stream, Form* form) const
{
    struct Entry {
        std::string name;
        const TwzStorageItem* item;
    };
    std::vector<Entry> entries;
    const int count = m_items.GetCount();
    for (int i = 0; i < count; ++i) {
        const auto* item = static_cast<const TwzStorageItem*>(m_items.GetObject(i));
        if (!item->HasValue())
            continue; // never given a value: a name alone could not be read back
        std::string name = StreamName(m_items.Get(i));
        // An empty name would read as the end of the items and lose all that follow.
        if (name.empty())
            throw rtl::WriteError("A storage item without a name cannot be saved");
        entries.push_back({ std::move(name), item });
    }

    rtl::TValueWriter writer(stream);
    writer.WriteSignature();
    writer.WriteObjectHeader({ 0, 0, "Root", "" });
    for (const Entry& entry : entries) {
        writer.WriteStr(entry.name);
        if (!form || entry.item->m_valueType != rtl::vaBinary) {
            entry.item->WriteValue(writer);
            continue;
        }
        const std::span<const uint8_t> bytes = entry.item->GetAsBinary();
        if (bytes.size() > std::numeric_limits<uint32_t>::max())
            throw rtl::WriteError("Value too large for the stream");
        writer.WriteValue(rtl::vaBinary);
        stream.WriteLE<uint32_t>(static_cast<uint32_t>(bytes.size()));
        form->AddBlock(bytes);
    }
    writer.WriteListEnd(); // properties
    writer.WriteListEnd(); // children
}

void TwzStorage::LoadFromStream(rtl::TStream& stream)
{
    rtl::TValueReader reader(stream);
    reader.CheckAvailable(4);
    stream.Seek(4, rtl::soFromCurrent); // the signature is not checked
    reader.ReadObjectHeader();

    // Everything is read before any item changes, so a damaged stream changes nothing.
    struct Entry {
        std::u16string name;
        TwzStorageItem::StoredValue value;
    };
    std::vector<Entry> entries;
    while (!reader.EndOfList()) {
        Entry entry;
        entry.name = rtl::Utf8ToUtf16(reader.ReadStr());
        ReadStoredValue(reader, entry.value);
        entries.push_back(std::move(entry));
    }
    reader.ReadListEnd();

    for (Entry& entry : entries)
        FindOrAdd(entry.name).Apply(entry.value);
}

void TwzStorage::SaveToFile(const std::string& fileName) const
{
    const int count = m_items.GetCount();
    for (int i = 0; i < count; ++i) {
        if (!static_cast<const TwzStorageItem*>(m_items.GetObject(i))->HasValue())
            continue;
        const std::string name = StreamName(m_items.Get(i));
        if (!IsTextName(name))
            throw rtl::WriteError("Invalid storage item name \"" + rtl::ToValidUtf8(name)
                + "\": a design file holds names of letters, digits, \"_\" and dots");
    }

    // The text is made as it is written: neither it nor a copy of the blocks is held whole.
    Form form;
    Write(form.Head(), &form);
    form.Finish();
    rtl::ReplaceFile(fileName, [&form](rtl::TStream& file) { ObjectStreamToText(form, file); });
}

// The root object's properties of an object text, each value as LoadFromStream would read it
// from the text's binary form; everything else (values inside lists and collections, the
// child objects) is read past and dropped.
class TwzStorage::TextValues final : public ObjectTextTarget {
public:
    struct Entry {
        std::u16string name;
        TwzStorageItem::StoredValue value;
    };

    std::vector<Entry>& Entries() { return m_entries; }

    /// Where the reading stands: in a root property's value (not read whole yet), after the
    /// root object, or elsewhere.
    [[nodiscard]] graphics::StorageTextPlace Place() const
    {
        if (m_stage == Stage::Done)
            return graphics::StorageTextPlace::AfterEnd;
        if (!m_valueOpen)
            return graphics::StorageTextPlace::Elsewhere;
        return m_binary ? graphics::StorageTextPlace::Block : graphics::StorageTextPlace::Value;
    }
    /// The name of the property whose value is being read.
    [[nodiscard]] std::string OpenItem() const
    {
        return m_valueOpen && !m_entries.empty() ? rtl::Utf16ToUtf8(m_entries.back().name) : std::string();
    }

    void ObjectHeader(const rtl::TObjectHeader&) override
    {
        if (m_stage == Stage::Root)
            m_stage = Stage::Properties;
    }
    void PropertyName(std::string_view name) override
    {
        if (!Taking())
            return;
        m_entries.push_back({ rtl::Utf8ToUtf16(name), {} });
        m_valueOpen = true;
    }
    void ListBegin() override { Open(rtl::vaList); }
    void CollectionBegin() override { Open(rtl::vaCollection); }
    void CollectionItemBegin(std::optional<int64_t>) override { ++m_depth; }
    void ListEnd() override
    {
        if (m_depth > 0) {
            if (--m_depth == 0)
                m_valueOpen = false;
        } else if (m_stage == Stage::Properties) {
            m_stage = Stage::Done;
        }
    }
    void Integer(int64_t value) override
    {
        // The smallest code that holds the number, as the binary form has it; a 64-bit one is
        // of no kind the storage holds.
        if (StoredValue* stored = Value(value < INT32_MIN || value > INT32_MAX ? rtl::vaInt64
                    : value < INT16_MIN || value > INT16_MAX                   ? rtl::vaInt32
                    : value < INT8_MIN || value > INT8_MAX                     ? rtl::vaInt16
                                                                               : rtl::vaInt8);
            stored && stored->type != rtl::vaInt64)
            stored->integer = static_cast<int32_t>(value);
    }
    void Float(double value) override
    {
        if (StoredValue* stored = Value(rtl::vaExtended))
            stored->number = RoundToSingle(value);
    }
    void String(std::string_view bytes) override
    {
        if (StoredValue* stored = Value(bytes.size() < 256 ? rtl::vaString : rtl::vaLString))
            stored->text = rtl::Utf8ToUtf16(bytes);
    }
    void WideString(std::u16string_view text) override
    {
        if (StoredValue* stored = Value(rtl::vaWString))
            stored->text = text;
    }
    void Word(rtl::TValueType type) override { Value(type); }
    void Ident(std::string_view) override { Value(rtl::vaIdent); }
    void Set(std::span<const std::string>) override { Value(rtl::vaSet); }

    void BinaryBegin(uint64_t atMost) override
    {
        m_binary = Value(rtl::vaBinary);
        if (!m_binary)
            return;
        // Taken at the most the value can hold, it never moves while it grows; the pages
        // beyond what is written are never touched, so they cost no memory.
        try {
            m_binary->bytes.reserve(static_cast<size_t>(std::min<uint64_t>(atMost, kMaxReserve)));
        } catch (const std::bad_alloc&) {
            // It grows as it comes instead.
        }
    }
    void BinaryBytes(std::span<const uint8_t> bytes) override
    {
        if (m_binary)
            m_binary->bytes.insert(m_binary->bytes.end(), bytes.begin(), bytes.end());
    }
    void BinaryEnd() override
    {
        if (!m_binary)
            return;
        // Several pictures each took room for the rest of the file: what one does not use is
        // given back, or the design would hold that room for as long as it is open.
        std::vector<uint8_t>& bytes = m_binary->bytes;
        if (bytes.capacity() - bytes.size() > bytes.size() / 8 + kSlackBytes)
            bytes.shrink_to_fit();
        m_binary = nullptr;
        m_valueOpen = false;
    }

private:
    using StoredValue = TwzStorageItem::StoredValue;
    enum class Stage { Root, Properties, Done };

    static constexpr uint64_t kMaxReserve = uint64_t { 1 } << 30;
    static constexpr size_t kSlackBytes = size_t { 1 } << 20;

    bool Taking() const { return m_stage == Stage::Properties && m_depth == 0; }

    // The value of the property just named, when it is one of the root object's. A value
    // other than a list, a collection or a block is read whole once it is taken.
    StoredValue* Value(rtl::TValueType type)
    {
        if (!Taking() || m_entries.empty())
            return nullptr;
        StoredValue& value = m_entries.back().value;
        value.type = type;
        if (type != rtl::vaList && type != rtl::vaCollection && type != rtl::vaBinary)
            m_valueOpen = false;
        return &value;
    }

    void Open(rtl::TValueType type)
    {
        Value(type);
        ++m_depth;
    }

    std::vector<Entry> m_entries;
    Stage m_stage = Stage::Root;
    int m_depth = 0; // inside a list or collection of a value
    StoredValue* m_binary = nullptr;
    bool m_valueOpen = false; // the last property named has not been read whole yet
};

void TwzStorage::LoadFromText(rtl::TStream& text, size_t chunkBytes, ObjectTextRest rest)
{
    // Everything is read before any item changes, so a damaged text changes nothing.
    TextValues values;
    try {
        ReadObjectText(text, values, chunkBytes, rest);
    } catch (const rtl::ParserError& e) {
        throw graphics::StorageTextError(e.what(), values.Place(), values.OpenItem());
    }
    for (TextValues::Entry& entry : values.Entries())
        FindOrAdd(entry.name).Apply(entry.value);
}

void TwzStorage::LoadFromFile(const std::string& fileName)
{
    rtl::TFileStream file(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    LoadFromText(file, kObjectTextChunkBytes, ObjectTextRest::OnlyBlanks);
}
