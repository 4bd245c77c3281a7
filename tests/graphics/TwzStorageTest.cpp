/*
 * Tests the storage of named, typed values: how items are found by name, how each value kind is
 * written to and read from the binary object stream, and how the same content is saved to and
 * loaded from the object text of design files. Binary forms are built by hand with StreamOf and
 * Concat and compared byte for byte with what SaveToStream gives. Snapshot turns a whole storage
 * into text, so a test can show that a failed load left every item as it was. File tests write
 * into a fresh output folder per test and read fixtures from the test data folder. The last group
 * checks that a failed or refused save leaves the target file and its folder unchanged.
 */
#include "graphics/TwzStorage.h"

#include "graphics/ObjectText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/ValueStream.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// Joins byte vectors in order, so a binary stream can be assembled from its header, an item name
// and a value code with its payload.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Takes the characters of s as raw bytes with no conversion, so a literal with escapes gives
// exactly those bytes. A literal with embedded NULs must be given with an explicit length, as
// EmptyStorageForms does.
Bytes Text(std::string_view s)
{
    return { s.begin(), s.end() };
}

// "TPF0", the root header, then `items`, then the two list ends.
Bytes StreamOf(const Bytes& items)
{
    // The header is the signature, the length-prefixed name Root and one zero byte: 4 + 1 + 4 + 1
    // = 10 bytes, so the first item always starts at offset 10.
    return Concat({ Text("TPF0\x04Root"), { 0 }, items, { 0, 0 } });
}

// Saves into a memory stream and copies out all of its bytes, so an expected binary form can be
// compared with a plain equality.
Bytes Saved(const TwzStorage& storage)
{
    rtl::TMemoryStream stream;
    storage.SaveToStream(stream);
    return { stream.Bytes().begin(), stream.Bytes().end() };
}

// Loads from a read-only view of the bytes; a ReadError from LoadFromStream passes straight to the
// caller, which the damaged-stream tests rely on.
void Load(TwzStorage& storage, const Bytes& bytes)
{
    rtl::TConstMemoryStream stream(bytes);
    storage.LoadFromStream(stream);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary mode, so the CR LF line ends of the text form are compared
    // exactly as written.
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    // Binary mode writes the bytes unchanged, including NULs and lone CRs that some of the
    // after-end cases need.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path OutputFolder(const std::string& name)
{
    // Deletes whatever an earlier run left in the folder before recreating it, because some tests
    // compare the folder's exact list of entries.
    const fs::path folder = fs::path(GF_TEST_OUTPUT) / "storage" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

fs::path DataFile(const std::string& name)
{
    // Fixture files live under the storage folder of the test data and are only read, never
    // written.
    return fs::path(GF_TEST_DATA) / "storage" / name;
}

// Everything a storage holds, as text, to compare whole storages.
std::string Snapshot(const TwzStorage& storage)
{
    std::string out;
    const TwzWideStringList& items = storage.GetItems();
    // Lists items in the order the storage keeps them, with name, kind number and every field
    // whatever the kind. Two storages therefore compare equal only when order, kinds and all
    // fields match.
    for (int i = 0; i < items.GetCount(); ++i) {
        // The list's objects are the items themselves, reached by a cast.
        auto* item = static_cast<TwzStorageItem*>(items.GetObject(i));
        // std::to_string prints floats with six decimals, so an unset float reads as 0.000000 in
        // the expected strings below.
        out += rtl::Utf16ToUtf8(items.Get(i)) + ": type " + std::to_string(item->GetValueType()) + ", int "
            + std::to_string(item->GetAsInteger()) + ", float " + std::to_string(item->GetAsFloat())
            + ", text '" + rtl::Utf16ToUtf8(item->GetAsString()) + "'";
        // Only a block's size is shown, not its bytes; tests that care about block content compare
        // GetAsBinary directly.
        if (item->GetValueType() == rtl::vaBinary)
            out += ", " + std::to_string(item->GetAsBinary().size()) + " bytes";
        out += "\n";
    }
    return out;
}

// A storage of every kind the design file holds.
void FillEveryKind(TwzStorage& storage)
{
    storage.GetItem("camera").SetAsString(u"(33,0,-10)");
    // Non-ASCII text with a CR LF, a character outside the 16-bit range and apostrophes, so the
    // UTF-16 value and the quoting of the text form are both exercised.
    storage.GetItem("text").SetAsString(u"Gr\u00fc\u00dfe\r\n\u20AC \U0001F600 'quoted'");
    // 300 characters is more than a one-byte length can count; the round-trip test expects this
    // text back as code 12.
    storage.GetItem("longtext").SetAsString(std::u16string(300, u'x'));
    storage.GetItem("fontsize").SetAsFloat(48.25f);
    storage.GetItem("tiny").SetAsFloat(-1.0e-30f);
    storage.GetItem("framecorner").SetAsInteger(2);
    // Written as -2147483647 - 1 because 2147483648 does not fit an int literal; the smallest
    // 32-bit value needs the four-byte form.
    storage.GetItem("big").SetAsInteger(-2147483647 - 1);
    storage.GetItem("background").SetAsBoolean(true);
    storage.GetItem("framevis").SetAsBoolean(false);
    rtl::TMemoryStream& picture = storage.GetItem("frontbitmap").MakeBinary();
    for (int i = 0; i < 100; ++i) {
        // i * 37 cut to a byte gives 100 varied values; for example, i = 7 gives 259, which is
        // stored as 3.
        const auto b = static_cast<uint8_t>(i * 37);
        picture.WriteBuffer(&b, 1);
    }
    // An empty block, to check that a block of zero length survives a save and a load.
    storage.GetItem("leftbitmap").MakeBinary();
}

// ---- items ------------------------------------------------------------------------------

TEST(TwzStorage, NamesAreFoundWithoutRegardToAsciiCaseOnly)
{
    TwzStorage storage;
    TwzStorageItem& depth = storage.GetItem("Depth");
    // Lookup folds ASCII case, so both spellings return the first item, which keeps the spelling
    // of the first request.
    EXPECT_EQ(&storage.GetItem("DEPTH"), &depth);
    EXPECT_EQ(&storage.GetItem("depth"), &depth);
    EXPECT_EQ(depth.GetValueType(), rtl::vaNull) << "a new item has no value";

    // Names that a lossy conversion could merge stay apart.
    TwzStorageItem& lower = storage.GetItem("\xC3\xA9t\xC3\xA9");
    // These pairs differ only outside ASCII, where nothing folds, so each lookup adds an item of
    // its own.
    EXPECT_NE(&lower, &storage.GetItem("\xC3\x89T\xC3\x89"));
    TwzStorageItem& sharpS = storage.GetItem("stra\u00dfe");
    EXPECT_NE(&sharpS, &storage.GetItem("STRASSE"));
    TwzStorageItem& euro = storage.GetItem("\xE2\x82\xAC");
    // A conversion that replaced characters it cannot represent with a question mark would map
    // this name onto "?".
    EXPECT_NE(&euro, &storage.GetItem("?"));

    const TwzWideStringList& items = storage.GetItems();
    // Seven items: Depth plus the six names of the three pairs.
    ASSERT_EQ(items.GetCount(), 7);
    EXPECT_EQ(items.Get(0), u"Depth") << "the name as first asked for";
    // "?" was asked for last and sits last, so items keep the order in which they were added.
    EXPECT_EQ(items.Get(6), u"?");
}

TEST(TwzStorageItem, KindsShareNothing)
{
    // Each kind has its own field. Setting one kind changes the value type but leaves the other
    // fields holding their last values, which the typed getters still return.
    TwzStorageItem item;
    EXPECT_EQ(item.GetAsInteger(), 0);
    EXPECT_EQ(item.GetAsFloat(), 0);
    EXPECT_EQ(item.GetAsString(), u"");
    EXPECT_FALSE(item.GetAsBoolean());

    item.SetAsInteger(7);
    item.SetAsString(u"seven");
    EXPECT_EQ(item.GetValueType(), rtl::vaWString);
    EXPECT_EQ(item.GetAsInteger(), 7) << "the integer field keeps its last value";
    item.SetAsBoolean(true);
    EXPECT_TRUE(item.GetAsBoolean());
    EXPECT_EQ(item.GetAsString(), u"seven");
    item.SetAsFloat(2.5f);
    EXPECT_FALSE(item.GetAsBoolean()) << "True only while the kind is True";
    EXPECT_EQ(item.GetValueType(), rtl::vaSingle);
    // On an item that is not a block, GetAsBinary gives an empty view.
    EXPECT_TRUE(item.GetAsBinary().empty());
    EXPECT_EQ(item.GetValueType(), rtl::vaSingle) << "reading the bytes changes nothing";

    // MakeBinary switches the kind to a block and returns the item's own stream, created empty the
    // first time it is asked for.
    rtl::TMemoryStream& block = item.MakeBinary();
    EXPECT_EQ(item.GetValueType(), rtl::vaBinary);
    EXPECT_EQ(block.GetSize(), 0);
    EXPECT_EQ(&item.MakeBinary(), &block) << "one block per item";
    block.WriteBuffer("xy", 2);
    // Changing the kind afterwards leaves the stream's bytes in place.
    item.SetAsInteger(3);
    EXPECT_EQ(std::string(item.GetAsBinary().begin(), item.GetAsBinary().end()), "xy")
        << "the block keeps its last bytes";
    EXPECT_EQ(item.GetValueType(), rtl::vaInt32);
}

// ---- binary form ------------------------------------------------------------------------

TEST(TwzStorage, EmptyStorageForms)
{
    TwzStorage storage;
    // Twelve bytes: four for the signature, one length byte and four for Root, one zero, then the
    // two list ends with no items between.
    EXPECT_EQ(Saved(storage), Text(std::string_view("TPF0\x04Root\0\0\0", 12)));

    const fs::path folder = OutputFolder("empty");
    // The file form is the object text, with CR LF line ends and nothing between object and end.
    storage.SaveToFile((folder / "empty.qgf").string());
    EXPECT_EQ(ReadFile(folder / "empty.qgf"), "object Root\r\nend\r\n");
}

TEST(TwzStorage, ValuesAreWrittenInTheirStreamForm)
{
    // Each case gives item k one value and expects StreamOf of the name's length byte, the name,
    // and the case's code with its payload.
    struct Case {
        const char* name;
        void (*set)(TwzStorageItem& item);
        Bytes value; // code and payload
    };
    // Integers take the narrowest width that holds them. -128 to 127 take code 2 and one byte, 128
    // needs code 3 and two bytes, and -32769 lies just outside the two-byte range, so it takes
    // code 4 and four bytes. Payloads are low byte first: 1000 = 0x03E8 gives E8 then 03. Floats
    // are written as code 5 with ten bytes whatever width they were set with. Text is code 18 with
    // a 32-bit count of UTF-16 units, then the units. False and True carry no payload, and a block
    // is code 10 with a 32-bit length and its bytes.
    const Case cases[] = {
        { "100: one byte", [](TwzStorageItem& i) { i.SetAsInteger(100); }, { 2, 100 } },
        { "-1: one byte", [](TwzStorageItem& i) { i.SetAsInteger(-1); }, { 2, 0xFF } },
        { "-128: one byte", [](TwzStorageItem& i) { i.SetAsInteger(-128); }, { 2, 0x80 } },
        { "128: two bytes", [](TwzStorageItem& i) { i.SetAsInteger(128); }, { 3, 0x80, 0x00 } },
        { "1000: two bytes", [](TwzStorageItem& i) { i.SetAsInteger(1000); }, { 3, 0xE8, 0x03 } },
        { "-32769: four bytes", [](TwzStorageItem& i) { i.SetAsInteger(-32769); },
            { 4, 0xFF, 0x7F, 0xFF, 0xFF } },
        { "100000: four bytes", [](TwzStorageItem& i) { i.SetAsInteger(100000); },
            { 4, 0xA0, 0x86, 0x01, 0x00 } },
        { "1.5: extended", [](TwzStorageItem& i) { i.SetAsFloat(1.5f); },
            { 5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F } },
        { "-2: extended", [](TwzStorageItem& i) { i.SetAsFloat(-2); },
            { 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0 } },
        { "a text: UTF-16", [](TwzStorageItem& i) { i.SetAsString(u"A\u20AC"); },
            { 18, 2, 0, 0, 0, 0x41, 0, 0xAC, 0x20 } },
        { "the empty text", [](TwzStorageItem& i) { i.SetAsString(u""); }, { 18, 0, 0, 0, 0 } },
        { "False", [](TwzStorageItem& i) { i.SetAsBoolean(false); }, { 8 } },
        { "True", [](TwzStorageItem& i) { i.SetAsBoolean(true); }, { 9 } },
        { "a new block", [](TwzStorageItem& i) { i.MakeBinary(); }, { 10, 0, 0, 0, 0 } },
        { "a block, whatever its position", [](TwzStorageItem& i) { i.MakeBinary().WriteBuffer("xyz", 3); },
            { 10, 3, 0, 0, 0, 'x', 'y', 'z' } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzStorage storage;
        c.set(storage.GetItem("k"));
        // The expected form also fixes the one-byte name length and the two list ends after the
        // value.
        EXPECT_EQ(Saved(storage), StreamOf(Concat({ { 1, 'k' }, c.value })));
    }
}

TEST(TwzStorage, ItemsWithoutAValueAreLeftOut)
{
    TwzStorage storage;
    storage.GetItem("asked");
    storage.GetItem("b").SetAsBoolean(true);
    storage.GetItem("never");
    // Items never given a value have type vaNull and produce no bytes, so only b with code 9 for
    // True appears.
    EXPECT_EQ(Saved(storage), StreamOf({ 1, 'b', 9 }));
}

TEST(TwzStorage, LongNamesAreCutAtACharacterBoundary)
{
    struct Case {
        const char* name;
        std::string itemName;
        std::string written;
    };
    // Names longer than 255 bytes are cut at whole UTF-8 characters. 254 'n' plus a two-byte
    // character make 256 bytes, so that character is dropped and 254 remain. 70 four-byte
    // characters make 280 bytes; 63 of them make 252, while 64 would make 256.
    const Case cases[] = {
        { "300 ASCII characters", std::string(300, 'n'), std::string(255, 'n') },
        { "255 bytes fit", std::string(255, 'n'), std::string(255, 'n') },
        { "a two-byte character across the limit", std::string(254, 'n') + "\xC3\xA9",
            std::string(254, 'n') },
        { "four-byte characters",
            [] {
                std::string s;
                for (int i = 0; i < 70; ++i)
                    s += "\xF0\x9F\x98\x80";
                return s;
            }(),
            [] {
                std::string s;
                for (int i = 0; i < 63; ++i)
                    s += "\xF0\x9F\x98\x80";
                return s;
            }() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzStorage storage;
        storage.GetItem(c.itemName).SetAsInteger(1);
        const Bytes saved = Saved(storage);
        ASSERT_GT(saved.size(), 11u);
        // Offset 10 holds the name's length byte, right after the 10-byte header, and the name
        // starts at offset 11.
        ASSERT_EQ(saved[10], c.written.size());
        EXPECT_EQ(std::string(
                      saved.begin() + 11, saved.begin() + 11 + static_cast<std::ptrdiff_t>(c.written.size())),
            c.written);

        TwzStorage back;
        // Loading the cut name back shows that no partial character was left at the cut.
        Load(back, saved);
        ASSERT_EQ(back.GetItems().GetCount(), 1);
        EXPECT_EQ(back.GetItems().Get(0), rtl::Utf8ToUtf16(c.written)) << "reads back as whole characters";
    }
}

TEST(TwzStorage, AnEmptyNameCannotBeWritten)
{
    TwzStorage storage;
    storage.GetItem("a").SetAsInteger(1);
    // An empty name would be written as a zero length byte, which cannot be told apart from the 0
    // that ends the item list, so the save refuses it.
    storage.GetItem("").SetAsInteger(2);
    rtl::TMemoryStream stream;
    // The refusal comes before any byte reaches the stream, even though the valid item a comes
    // first.
    EXPECT_THROW(storage.SaveToStream(stream), rtl::WriteError);
    EXPECT_EQ(stream.GetSize(), 0) << "nothing is written";
}

TEST(TwzStorage, LoadingReadsEveryKindIntoItsField)
{
    struct Case {
        const char* name;
        Bytes value;
        rtl::TValueType type;
        const char* expected; // Snapshot line of item "k"
    };
    // Each case loads one value for item k and checks the kind reported and its Snapshot line.
    // Short text (code 6) has a one-byte length; long text (12) and UTF-16 text (18) have a
    // four-byte count. An extended value beyond the float range reads as infinity, and text bytes
    // that are not valid UTF-8 are taken as Windows-1252.
    const Case cases[] = {
        { "int8", { 2, 0xFE }, rtl::vaInt8, "int -2" },
        { "int16", { 3, 0x00, 0x80 }, rtl::vaInt16, "int -32768" },
        { "int32", { 4, 0x78, 0x56, 0x34, 0x12 }, rtl::vaInt32, "int 305419896" },
        { "extended", { 5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F }, rtl::vaExtended, "float 1.500000" },
        { "extended beyond the Single range", { 5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43 }, rtl::vaExtended,
            "float inf" },
        { "single", { 15, 0x00, 0x00, 0x20, 0xC0 }, rtl::vaSingle, "float -2.500000" },
        { "short text", { 6, 2, 'h', 'i' }, rtl::vaString, "text 'hi'" },
        { "short UTF-8 text", { 6, 2, 0xC3, 0xA9 }, rtl::vaString, "text '\xC3\xA9'" },
        { "text that is not UTF-8 reads as Windows-1252", { 6, 2, 0xE9, 0x80 }, rtl::vaString,
            "text '\xC3\xA9\xE2\x82\xAC'" },
        { "long text", { 12, 3, 0, 0, 0, 'a', 'b', 'c' }, rtl::vaLString, "text 'abc'" },
        { "UTF-16 text", { 18, 1, 0, 0, 0, 0xAC, 0x20 }, rtl::vaWString, "text '\xE2\x82\xAC'" },
        { "False", { 8 }, rtl::vaFalse, "type 8" },
        { "True", { 9 }, rtl::vaTrue, "type 9" },
        { "block", { 10, 2, 0, 0, 0, 0xAB, 0xCD }, rtl::vaBinary, "2 bytes" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzStorage storage;
        Load(storage, StreamOf(Concat({ { 1, 'k' }, c.value })));
        ASSERT_EQ(storage.GetItems().GetCount(), 1);
        // Asking for K shows that loaded names are found with ASCII case folded as well.
        EXPECT_EQ(storage.GetItem("K").GetValueType(), c.type);
        // Only the part of the line that the case is about is checked; the full snapshot is
        // printed on failure.
        EXPECT_NE(Snapshot(storage).find(c.expected), std::string::npos) << Snapshot(storage);
    }
}

TEST(TwzStorage, ALoadedBlockIsTheSameStreamRewound)
{
    TwzStorage storage;
    rtl::TMemoryStream& block = storage.GetItem("pic").MakeBinary();
    block.WriteBuffer("old content", 11);
    // Loading rewrites the block into the very stream object the item already has, instead of
    // replacing it, and rewinds it to position 0.
    Load(storage, StreamOf({ 3, 'p', 'i', 'c', 10, 2, 0, 0, 0, 'n', 'w' }));
    EXPECT_EQ(&storage.GetItem("pic").MakeBinary(), &block) << "a caller's reference stays valid";
    EXPECT_EQ(block.GetSize(), 2);
    EXPECT_EQ(block.GetPosition(), 0);
    EXPECT_EQ(std::string(block.Bytes().begin(), block.Bytes().end()), "nw");
}

TEST(TwzStorage, LoadingKeepsOtherItemsAndTakesTheLastOfRepeatedNames)
{
    TwzStorage storage;
    storage.GetItem("mine").SetAsInteger(5);
    storage.GetItem("shared").SetAsString(u"before");
    // Loading touches only the items it names. SHARED folds onto shared and sets its integer field
    // to 1 while its text stays. new is given True and then False; the second value wins and the
    // name appears once.
    Load(storage,
        StreamOf({ 6, 'S', 'H', 'A', 'R', 'E', 'D', 2, 1, 3, 'n', 'e', 'w', 9, 3, 'n', 'e', 'w', 8 }));
    // mine reports type 4, the 32-bit integer code that SetAsInteger records.
    EXPECT_EQ(Snapshot(storage),
        "mine: type 4, int 5, float 0.000000, text ''\n"
        "shared: type 2, int 1, float 0.000000, text 'before'\n"
        "new: type 8, int 0, float 0.000000, text ''\n");
}

TEST(TwzStorage, NamesThatAreNotUtf8ReadAsWindows1252)
{
    TwzStorage storage;
    TwzStorageItem& item = storage.GetItem("\xC3\xA9t");
    // The loaded name byte is not valid UTF-8, so it is taken as Windows-1252. It does not reach
    // the existing item because only ASCII case folds, so a second item is added.
    Load(storage, StreamOf({ 2, 0xC9, 'T', 2, 1 }));
    EXPECT_EQ(storage.GetItems().GetCount(), 2) << "\xC9 is an upper-case E acute, which does not fold";
    EXPECT_EQ(storage.GetItems().Get(1), u"\u00c9T");
    // Here the name differs from the first item only in the case of its ASCII letter, so the value
    // 7 lands on that item.
    Load(storage, StreamOf({ 2, 0xE9, 'T', 2, 7 }));
    EXPECT_EQ(item.GetAsInteger(), 7) << "the same name in Windows-1252 finds the item";
}

TEST(TwzStorage, ValuesOfOtherKindsAreSteppedOver)
{
    struct Case {
        const char* name;
        Bytes value;
    };
    // After each code comes a payload of the size its kind needs, such as a set's names up to a
    // zero or eight bytes for a 64-bit integer. The reader must step over exactly that much, which
    // item z shows by reading back as 7.
    const Case cases[] = {
        { "identifier", { 7, 3, 'a', 'b', 'c' } },
        { "nil", { 13 } },
        { "list", { 1, 2, 1, 6, 1, 'x', 1, 0, 0 } },
        { "set", { 11, 1, 'a', 2, 'b', 'c', 0 } },
        { "collection", { 14, 1, 1, 'p', 2, 5, 0, 0 } },
        { "64-bit integer", { 19, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "UTF-8 text", { 20, 2, 0, 0, 0, 'h', 'i' } },
        { "unicode text", { 21, 1, 0, 0, 0, 'h', 0 } },
        { "currency", { 16, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "date", { 17, 1, 2, 3, 4, 5, 6, 7, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwzStorage storage;
        storage.GetItem("odd").SetAsInteger(42);
        Load(storage, StreamOf(Concat({ { 3, 'o', 'd', 'd' }, c.value, { 1, 'z', 2, 7 } })));
        // The item takes the kind, so a reader sees the value was of another kind, and
        // keeps its fields; the value after it reads as it should.
        EXPECT_EQ(Snapshot(storage),
            "odd: type " + std::to_string(c.value.front())
                + ", int 42, float 0.000000, text ''\n"
                  "z: type 2, int 7, float 0.000000, text ''\n");
        // HasValue is false for these kinds even though the type records the code.
        EXPECT_FALSE(storage.GetItem("odd").HasValue());
    }
}

TEST(TwzStorage, LoadingChecksNoSignatureButReadsTheRootHeaderWithItsFlags)
{
    TwzStorage storage;
    // The four signature bytes are not compared, and a byte before the root name's length is
    // accepted as flags; the item after the header still reads as 3.
    Load(storage, Concat({ Text("XXXX"), { 0xF1, 4 }, Text("Root"), { 0, 1, 'a', 2, 3, 0, 0 } }));
    EXPECT_EQ(storage.GetItem("a").GetAsInteger(), 3);
}

// Every prefix of a good stream, and damaged streams, fail with the stream error and leave
// the storage as it was.
// A block can be shared instead of copied (a design's pictures): it is written as its bytes,
// in the binary form and in the file, and nothing done with the item changes them; writing
// to the item's block or loading over it gives the item bytes of its own.
TEST(TwzStorage, ASharedBlockIsWrittenAsItsBytesAndNeverChanged)
{
    // The shared bytes are const and held by a shared pointer. SetAsBinary keeps that pointer
    // rather than copying, as the data pointer check below shows.
    const auto shared = std::make_shared<const Bytes>(Bytes { 0x89, 'P', 'N', 'G', 0, 0xFF });
    TwzStorage storage;
    rtl::TMemoryStream& held = storage.GetItem("pic").MakeBinary();
    held.WriteBuffer("old", 3);
    // A shared block is set over an item that already has a stream; that stream, held, is still
    // what MakeBinary returns later.
    storage.GetItem("pic").SetAsBinary(shared);
    EXPECT_EQ(storage.GetItem("pic").GetValueType(), rtl::vaBinary);
    EXPECT_EQ(Saved(storage), StreamOf({ 3, 'p', 'i', 'c', 10, 6, 0, 0, 0, 0x89, 'P', 'N', 'G', 0, 0xFF }));
    const fs::path file = OutputFolder("shared") / "shared.qgf";
    storage.SaveToFile(file.string());
    // In the text form a block is written as upper-case hex pairs on its own line between braces.
    EXPECT_EQ(ReadFile(file), "object Root\r\n  pic = {\r\n    89504E4700FF\r\n  }\r\nend\r\n");
    EXPECT_EQ(storage.GetItem("pic").GetAsBinary().data(), shared->data()) << "read without a copy";

    // Asked for as a stream, the item gives the bytes to change; the shared ones stay.
    rtl::TMemoryStream& block = storage.GetItem("pic").MakeBinary();
    EXPECT_EQ(&block, &held) << "a caller's reference stays valid";
    EXPECT_EQ(Bytes(block.Bytes().begin(), block.Bytes().end()), *shared);
    // Moving to the end before writing appends, making 7 bytes, while the shared vector stays at
    // 6.
    block.SetPosition(block.GetSize());
    block.WriteBuffer("!", 1);
    EXPECT_EQ(shared->size(), 6u);
    EXPECT_EQ(
        Saved(storage), StreamOf({ 3, 'p', 'i', 'c', 10, 7, 0, 0, 0, 0x89, 'P', 'N', 'G', 0, 0xFF, '!' }));

    // Loading over a shared block replaces it and leaves the shared bytes alone.
    storage.GetItem("pic").SetAsBinary(shared);
    Load(storage, StreamOf({ 3, 'p', 'i', 'c', 10, 2, 0, 0, 0, 'n', 'w' }));
    // The loaded bytes go into held, the item's stream, and not into the shared vector.
    EXPECT_EQ(Bytes(held.Bytes().begin(), held.Bytes().end()), (Bytes { 'n', 'w' }));
    EXPECT_EQ(Saved(storage), StreamOf({ 3, 'p', 'i', 'c', 10, 2, 0, 0, 0, 'n', 'w' }));
    EXPECT_EQ(*shared, (Bytes { 0x89, 'P', 'N', 'G', 0, 0xFF }));
}

TEST(TwzStorage, DamagedStreamsChangeNothing)
{
    TwzStorage source;
    FillEveryKind(source);
    // The good stream holds every kind, so its prefixes cut inside each kind of name, length and
    // payload.
    const Bytes good = Saved(source);

    TwzStorage target;
    // The target holds values a partial load would overwrite, so any change shows in its snapshot.
    target.GetItem("text").SetAsString(u"kept");
    target.GetItem("frontbitmap").MakeBinary().WriteBuffer("kept", 4);
    const std::string before = Snapshot(target);

    // The last byte closes the children, which the storage does not read.
    for (size_t length = 0; length + 1 < good.size(); ++length) {
        SCOPED_TRACE(length);
        Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(Load(target, prefix), rtl::ReadError);
        // ASSERT stops at the first prefix that changes anything, instead of reporting every later
        // one too.
        ASSERT_EQ(Snapshot(target), before);
    }

    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The block's and the text's four length bytes ask for far more than the stream holds. The
    // 5000 bytes of code 1 open lists inside lists beyond the nesting limit, and code 99 is no
    // known kind.
    const Case cases[] = {
        { "an unknown value code", StreamOf({ 1, 'a', 99 }) },
        { "a name without a value", StreamOf({ 1, 'a' }) },
        { "a block longer than the stream", StreamOf({ 1, 'a', 10, 0xFF, 0xFF, 0xFF, 0x7F, 1 }) },
        { "a text longer than the stream", StreamOf({ 1, 'a', 18, 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "a name longer than the stream", StreamOf({ 200, 'a' }) },
        { "lists nested beyond the limit", StreamOf(Concat({ { 1, 'a' }, Bytes(5000, 1) })) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Load(target, c.bytes), rtl::ReadError);
        EXPECT_EQ(Snapshot(target), before);
    }
}

// ---- files ------------------------------------------------------------------------------

TEST(TwzStorage, EveryKindRoundTripsThroughAFile)
{
    const fs::path folder = OutputFolder("roundtrip");
    const std::string path = (folder / "design.qgf").string();
    TwzStorage storage;
    FillEveryKind(storage);
    storage.SaveToFile(path);

    TwzStorage back;
    back.LoadFromFile(path);
    EXPECT_EQ(back.GetItems().GetCount(), storage.GetItems().GetCount());
    const std::string expected = Snapshot(storage);
    const std::string actual = Snapshot(back);
    EXPECT_EQ(back.GetItem("camera").GetAsString(), u"(33,0,-10)");
    EXPECT_EQ(back.GetItem("camera").GetValueType(), rtl::vaString) << "ASCII text comes back as code 6";
    EXPECT_EQ(back.GetItem("text").GetAsString(), storage.GetItem("text").GetAsString());
    EXPECT_EQ(back.GetItem("text").GetValueType(), rtl::vaWString) << "other text comes back as code 18";
    EXPECT_EQ(back.GetItem("longtext").GetAsString(), std::u16string(300, u'x'));
    EXPECT_EQ(back.GetItem("longtext").GetValueType(), rtl::vaLString)
        << "a long ASCII text comes back as code 12";
    EXPECT_EQ(back.GetItem("fontsize").GetAsFloat(), 48.25f);
    // A float is written as code 5, so it comes back with the extended kind, not as single.
    EXPECT_EQ(back.GetItem("fontsize").GetValueType(), rtl::vaExtended);
    EXPECT_EQ(back.GetItem("tiny").GetAsFloat(), -1.0e-30f);
    EXPECT_EQ(back.GetItem("framecorner").GetAsInteger(), 2);
    // 2 fits in one byte, so it is written and read back as code 2.
    EXPECT_EQ(back.GetItem("framecorner").GetValueType(), rtl::vaInt8);
    EXPECT_EQ(back.GetItem("big").GetAsInteger(), -2147483647 - 1);
    EXPECT_TRUE(back.GetItem("background").GetAsBoolean());
    EXPECT_EQ(back.GetItem("framevis").GetValueType(), rtl::vaFalse);
    const auto picture = back.GetItem("frontbitmap").GetAsBinary();
    const auto original = storage.GetItem("frontbitmap").GetAsBinary();
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), original.begin(), original.end()));
    EXPECT_EQ(back.GetItem("leftbitmap").GetAsBinary().size(), 0u);
    EXPECT_EQ(back.GetItems().GetCount(), storage.GetItems().GetCount()) << "no item was lost or added";

    // Saving what was loaded writes the same file.
    const std::string again = (folder / "again.qgf").string();
    back.SaveToFile(again);
    // The second save matching the first shows that the loaded kinds (short string, long string,
    // extended, 8-bit integer) are written as the same text as the kinds they came from.
    EXPECT_EQ(ReadFile(again), ReadFile(path));
}

TEST(TwzStorage, FileTextHasOneLinePerItem)
{
    const fs::path folder = OutputFolder("text");
    TwzStorage storage;
    storage.GetItem("name").SetAsString(u"it's \u20AC");
    storage.GetItem("size").SetAsFloat(1.5f);
    storage.GetItem("count").SetAsInteger(-3);
    storage.GetItem("on").SetAsBoolean(true);
    storage.GetItem("pic").MakeBinary().WriteBuffer("\x01\xAB", 2);
    storage.SaveToFile((folder / "t.qgf").string());
    // Text is quoted with its apostrophes doubled, and a non-ASCII character goes outside the
    // quotes as # and its decimal code. Floats take exponent notation with sixteen decimals and a
    // four-digit exponent. True is written as a word, and a block as hex between braces.
    EXPECT_EQ(ReadFile(folder / "t.qgf"),
        "object Root\r\n"
        "  name = 'it''s '#8364\r\n"
        "  size =  1.5000000000000000E+0000\r\n"
        "  count = -3\r\n"
        "  on = True\r\n"
        "  pic = {\r\n"
        "    01AB\r\n"
        "  }\r\n"
        "end\r\n");
}

// A design file is written as its text is made, its blocks read where the items keep them: the
// file is the same, byte for byte, as the text of the whole binary form, whatever the blocks'
// sizes (the writer reads them in pieces and writes 32 bytes a line).
TEST(TwzStorage, AFileIsTheTextOfItsBinaryFormWhateverTheSizesOfItsBlocks)
{
    const fs::path folder = OutputFolder("blocks");
    TwzStorage storage;
    storage.GetItem("first").SetAsString(u"before");
    std::string expected = "object Root\r\n  first = 'before'\r\n";
    // The sizes sit on either side of 32 bytes, one hex line, and of 32 * 1024, so line breaks and
    // any piece boundary near there are crossed. Size 0 gives braces with no hex line at all.
    for (const size_t size : { 0, 1, 31, 32, 33, 32 * 1024 - 1, 32 * 1024 + 5, 100000 }) {
        const std::string name = "pic" + std::to_string(size);
        rtl::TMemoryStream& block = storage.GetItem(name).MakeBinary();
        expected += "  " + name + " = {\r\n";
        std::string line;
        for (size_t i = 0; i < size; ++i) {
            // i * 131 + i / 256 cut to a byte keeps the pattern from repeating every 256 bytes, so
            // bytes read at a wrong offset would show.
            const auto b = static_cast<uint8_t>(i * 131 + i / 256);
            block.WriteBuffer(&b, 1);
            static constexpr char kHex[] = "0123456789ABCDEF";
            line += kHex[b >> 4];
            line += kHex[b & 15];
            // A line is ended after 64 hex digits, that is 32 bytes, or after the block's last
            // byte, which may leave a shorter line.
            if (line.size() == 64 || i + 1 == size) {
                expected += "    " + line + "\r\n";
                line.clear();
            }
        }
        expected += "  }\r\n";
    }
    storage.GetItem("last").SetAsInteger(7);
    expected += "  last = 7\r\nend\r\n";

    const fs::path file = folder / "blocks.qgf";
    storage.SaveToFile(file.string());
    EXPECT_EQ(ReadFile(file), expected);
    rtl::TMemoryStream binary;
    storage.SaveToStream(binary);
    binary.SetPosition(0);
    rtl::TMemoryStream text;
    // ObjectStreamToText of the saved binary form gives the reference text, so the file writer and
    // that converter must agree byte for byte.
    ObjectStreamToText(binary, text);
    EXPECT_EQ(std::string(text.Bytes().begin(), text.Bytes().end()), expected);

    // Read back and written again, it is the same file.
    TwzStorage back;
    back.LoadFromFile(file.string());
    // Saving over the very path that was just loaded must give the same text again.
    back.SaveToFile(file.string());
    EXPECT_EQ(ReadFile(file), expected);
}

TEST(TwzStorage, HandWrittenDesignFilesLoadWhateverTheCaseOfTheirKeys)
{
    for (const char* file : { "design.qgf", "design-upper.qgf" }) {
        SCOPED_TRACE(file);
        TwzStorage storage;
        // camera is asked for before loading, so it stays first and keeps its lower-case spelling
        // even where the file spells it otherwise.
        storage.GetItem("camera");
        storage.LoadFromFile(DataFile(file).string());
        EXPECT_EQ(storage.GetItems().Get(0), u"camera") << "the name first asked for stays";
        EXPECT_EQ(storage.GetItem("camera").GetAsString(), u"(33,0,-10)");
        EXPECT_EQ(storage.GetItem("backgroundcolor").GetAsString(), u"#FF202020");
        EXPECT_TRUE(storage.GetItem("background").GetAsBoolean());
        EXPECT_EQ(storage.GetItem("text").GetAsString(), u"Gl\u00fcck\r\nAuf");
        EXPECT_EQ(storage.GetItem("fontsize").GetAsFloat(), 36.5f);
        EXPECT_EQ(storage.GetItem("framecorner").GetAsInteger(), 3);
        EXPECT_FALSE(storage.GetItem("frametopleft").GetAsBoolean());
        const auto picture = storage.GetItem("frontbitmap").GetAsBinary();
        EXPECT_EQ(std::string(picture.begin(), picture.end()), "\x89PNG\r\n\x1A\n");
        EXPECT_EQ(storage.GetItem("missing").GetValueType(), rtl::vaNull)
            << "a key the file lacks reads empty";
    }
}

TEST(TwzStorage, MalformedFilesRaiseAndChangeNothing)
{
    struct Case {
        const char* file;
        enum { Parser, Open } error;
    };
    // Each file is expected to fail with a parse error, except the one that does not exist, which
    // fails on opening; in both cases the kept text survives.
    const Case cases[] = {
        { "malformed/truncated.qgf", Case::Parser },
        { "malformed/unterminated-string.qgf", Case::Parser },
        { "malformed/bad-hex.qgf", Case::Parser },
        { "malformed/no-equals.qgf", Case::Parser },
        { "malformed/empty.qgf", Case::Parser },
        { "malformed/not-an-object.qgf", Case::Parser },
        { "malformed/huge-integer.qgf", Case::Parser },
        { "malformed/missing-file.qgf", Case::Open },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TwzStorage storage;
        storage.GetItem("text").SetAsString(u"kept");
        const std::string before = Snapshot(storage);
        const std::string path = DataFile(c.file).string();
        switch (c.error) {
        case Case::Parser:
            EXPECT_THROW(storage.LoadFromFile(path), rtl::ParserError);
            break;
        case Case::Open:
            EXPECT_THROW(storage.LoadFromFile(path), rtl::FileOpenError);
            break;
        }
        EXPECT_EQ(Snapshot(storage), before);
    }
}

// A file is the stored object whole: text after its end would be dropped when the storage is
// saved again, so it refuses the file, naming where it starts; what editors and copies leave
// there (blanks, line breaks, padding bytes) does not.
TEST(TwzStorage, AFileWithTextAfterItsEndIsRefusedWhileBlanksThereLoad)
{
    const fs::path folder = OutputFolder("after-end");
    const std::string object = "object Root\r\n  text = 'design'\r\nend";
    struct Case {
        const char* name;
        std::string after;
        const char* cause; // nullptr: the file loads
    };
    const Case cases[] = {
        { "nothing", "", nullptr },
        { "line breaks", "\r\n\r\n\n", nullptr },
        { "blanks and tabs", "\r\n  \t \r\n", nullptr },
        { "padding", std::string("\r\n\0\0\0\x1A", 6), nullptr },
        { "a word", "\r\nnote\r\n",
            "Text after the end of the object: note (at 4,1, stream offset 00000025)" },
        { "a second object", "\r\n\r\nobject Root\r\n  text = 'other'\r\nend\r\n",
            "Text after the end of the object: object Root (at 5,1, stream offset 00000027)" },
        { "on the end's line", " x", "Text after the end of the object: x (at 3,5, stream offset 00000024)" },
        { "after a lone CR and a NUL", std::string("\r\0\r\n!", 5),
            "Text after the end of the object: ! (at 5,1, stream offset 00000027)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "design.qgf";
        WriteFile(file, object + c.after);
        TwzStorage storage;
        storage.GetItem("text").SetAsString(u"kept");
        const std::string before = Snapshot(storage);
        if (!c.cause) {
            storage.LoadFromFile(file.string());
            EXPECT_EQ(storage.GetItem("text").GetAsString(), u"design");
            continue;
        }
        try {
            storage.LoadFromFile(file.string());
            ADD_FAILURE() << "loaded";
        } catch (const graphics::StorageTextError& e) {
            EXPECT_EQ(e.Place(), graphics::StorageTextPlace::AfterEnd);
            EXPECT_EQ(std::string(e.what()), c.cause);
        }
        EXPECT_EQ(Snapshot(storage), before);
        // Read from a stream, the object may go on into what the caller reads next.
        const std::string text = object + c.after;
        rtl::TConstMemoryStream stream(text.data(), text.size());
        // LoadFromText on a stream accepts the same text and stops right after end, so the
        // position equals object.size() even though other text follows.
        storage.LoadFromText(stream);
        EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(object.size()));
    }
}

// A fault inside a value names the item that value belongs to, whatever pieces the text is
// read in, so that a reader can say which of its values is damaged; the message stays the
// notation reader's own.
TEST(TwzStorage, AFaultInAValueNamesItsItem)
{
    using graphics::StorageTextPlace;
    struct Case {
        const char* name;
        std::string text;
        StorageTextPlace place;
        const char* item;
        const char* cause;
    };
    // The first case's place is the lone third digit: 13 + 9 + 11 = 33 characters come before its
    // line, and column 7 is at offset 39, hex 27. The item is named as the text spells it, here
    // Pic. Problems outside a value, a missing equals sign or end, report Elsewhere with an empty
    // item.
    const Case cases[] = {
        { "an odd number of digits", "object Root\r\n  a = 1\r\n  Pic = {\r\n    ABC\r\n  }\r\nend\r\n",
            StorageTextPlace::Block, "Pic", "Unterminated byte value (at 4,7, stream offset 00000027)" },
        { "a letter that is no digit", "object Root\r\n  pic = {ABXY}\r\n  b = 2\r\nend\r\n",
            StorageTextPlace::Block, "pic", "Unterminated byte value (at 2,12," },
        { "cut inside a block", "object Root\r\n  pic = {\r\n    ABCD\r\n    01", StorageTextPlace::Block,
            "pic", "Unterminated byte value (at 4,7," },
        { "an unterminated text", "object Root\r\n  pic = {AB}\r\n  font = 'Sans\r\nend\r\n",
            StorageTextPlace::Value, "font", "Unterminated string (at 3,10," },
        { "a list never closed", "object Root\r\n  list = (\r\n    1\r\n", StorageTextPlace::Value, "list",
            "Invalid property value (at 4,1," },
        { "no equals sign", "object Root\r\n  pic = {AB}\r\n  font 'Sans'\r\nend\r\n",
            StorageTextPlace::Elsewhere, "", "Wrong token type: = expected but String found (at 3,8," },
        { "no end", "object Root\r\n  pic = {AB}\r\n", StorageTextPlace::Elsewhere, "",
            "Wrong token type: Symbol expected but EOF found" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chunks of 1 and 5 bytes make tokens and digit pairs cross piece boundaries; the same
        // place and item must come out for each.
        for (const size_t chunk : { size_t { 1 }, size_t { 5 }, kObjectTextChunkBytes }) {
            SCOPED_TRACE(chunk);
            TwzStorage storage;
            rtl::TConstMemoryStream text(c.text.data(), c.text.size());
            try {
                storage.LoadFromText(text, chunk);
                ADD_FAILURE() << "loaded";
            } catch (const graphics::StorageTextError& e) {
                EXPECT_EQ(e.Place(), c.place);
                EXPECT_EQ(e.Item(), c.item);
                // rfind(cause, 0) == 0 checks that the message starts with cause, so a case can
                // leave out the stream offset.
                EXPECT_EQ(std::string(e.what()).rfind(c.cause, 0), 0u) << e.what();
            }
        }
    }
}

// A design's text is read a piece at a time: whatever the pieces cut (a block between two
// pieces, a pair of digits, a name, a number), it gives what its binary form gives, and a text
// that is bad anywhere, also only near its end after a large block, is refused naming the cause
// and the place, and changes nothing.
TEST(TwzStorage, TextReadInPiecesGivesWhatItsBinaryFormGivesAndABadOneChangesNothing)
{
    Bytes picture(3000);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 37 + i / 251);
    std::string lines;
    // 3000 bytes at 32 a line give 93 full lines of 64 digits and a last line of 48.
    for (size_t at = 0; at < picture.size(); at += 32) {
        lines += "    ";
        for (size_t i = at; i < std::min(at + 32, picture.size()); ++i) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            lines += kHex[picture[i] >> 4];
            lines += kHex[picture[i] & 15];
        }
        lines += "\r\n";
    }
    const std::string head = "object Root\r\n  text = 'changed'\r\n  pic = {\r\n" + lines + "  }\r\n";
    const std::string good = head
        + "  odd = {ab cd\r\n\r\n\t EF}\r\n" // pairs apart, small letters, a blank line, no break before the
                                             // end
          "  empty = {}\r\n"
          "  size = 1.5\r\n"
          "  listed = (\r\n    {0102}\r\n    12345678901\r\n  )\r\n" // a list's block is not kept
          "  after = 'x'\r\n"
          "end\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* cause; // nullptr: the text loads
    };
    const Case cases[] = {
        { "blocks of every layout", good, nullptr },
        { "an odd number of digits", "object Root\r\n  pic = {\r\n    ABC\r\n  }\r\nend\r\n",
            "Unterminated byte value (at 3,7, stream offset 0000001e)" },
        { "a pair of digits split by a blank", "object Root\r\n  pic = {AB C D}\r\nend\r\n",
            "Unterminated byte value (at 2,13, stream offset 00000019)" },
        { "a letter that is no digit", "object Root\r\n  pic = {ABXY}\r\nend\r\n",
            "Unterminated byte value (at 2,12, stream offset 00000018)" },
        { "cut inside a block", good.substr(0, head.size() - 1500), "Unterminated byte value" },
        { "cut between a pair's digits", good.substr(0, head.size() - 1501), "Unterminated byte value" },
        { "cut before the end", good.substr(0, good.size() - 5),
            "Wrong token type: Symbol expected but EOF found" },
        { "bad only in its last line, after a large block", head + "  after = 'unterminated\r\nend\r\n",
            "Unterminated string (at 99,11" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the binary form gives, or the error the whole text raises.
        std::string expected;
        std::string error;
        {
            TwzStorage whole;
            whole.GetItem("text").SetAsString(u"kept");
            rtl::TConstMemoryStream text(c.text.data(), c.text.size());
            rtl::TMemoryStream binary;
            try {
                // The reference path converts the whole text to the binary form and loads that;
                // its snapshot or ParserError is what each chunked read must match.
                ObjectTextToStream(text, binary);
                binary.SetPosition(0);
                whole.LoadFromStream(binary);
                expected = Snapshot(whole);
            } catch (const rtl::ParserError& e) {
                error = e.what();
            }
        }
        if (c.cause) {
            EXPECT_EQ(error.rfind(c.cause, 0), 0u) << error;
        } else {
            ASSERT_EQ(error, "");
            EXPECT_NE(
                expected.find("pic: type 10, int 0, float 0.000000, text '', 3000 bytes"), std::string::npos);
        }

        // Chunks of 1, 2, 3 and 7 bytes cut digit pairs, names and numbers at many offsets; 64 and
        // 1000 cut inside the hex lines.
        for (const size_t chunk : { size_t { 1 }, size_t { 2 }, size_t { 3 }, size_t { 7 }, size_t { 64 },
                 size_t { 1000 }, kObjectTextChunkBytes }) {
            SCOPED_TRACE(chunk);
            TwzStorage storage;
            storage.GetItem("text").SetAsString(u"kept");
            // A text and a block already sit where the text would write, so a partial load would
            // show in the snapshot.
            storage.GetItem("pic").MakeBinary().WriteBuffer("kept", 4);
            rtl::TConstMemoryStream text(c.text.data(), c.text.size());
            if (!c.cause) {
                storage.LoadFromText(text, chunk);
                EXPECT_EQ(Snapshot(storage), expected);
                const auto bytes = storage.GetItem("pic").GetAsBinary();
                EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), picture.begin(), picture.end()));
                const auto odd = storage.GetItem("odd").GetAsBinary();
                EXPECT_EQ(Bytes(odd.begin(), odd.end()), (Bytes { 0xAB, 0xCD, 0xEF }));
                // listed held a list, so it reports vaList and its block and number are not kept.
                EXPECT_EQ(storage.GetItem("listed").GetValueType(), rtl::vaList);
                EXPECT_EQ(text.GetPosition(), static_cast<int64_t>(c.text.size() - 2))
                    << "the stream stands just after the end";
                continue;
            }
            const std::string before = Snapshot(storage);
            try {
                storage.LoadFromText(text, chunk);
                ADD_FAILURE() << "loaded";
            } catch (const rtl::ParserError& e) {
                EXPECT_EQ(e.what(), error) << "the same cause at the same place, whatever the pieces";
            }
            EXPECT_EQ(Snapshot(storage), before);
        }
    }
}

TEST(TwzStorage, FileValuesWithoutAStorageKindAreSteppedOverKeepingOnlyTheirKind)
{
    TwzStorage storage;
    // ident starts as a float; after loading it reports kind 7 but still holds 2.5 in its float
    // field.
    storage.GetItem("ident").SetAsFloat(2.5f);
    storage.LoadFromFile(DataFile("other-kinds.qgf").string());
    // A reader sees that the file held something it cannot use; the fields stay as they were.
    EXPECT_EQ(Snapshot(storage),
        "ident: type 7, int 0, float 2.500000, text ''\n"
        "first: type 2, int 1, float 0.000000, text ''\n"
        "list: type 1, int 0, float 0.000000, text ''\n"
        "set: type 11, int 0, float 0.000000, text ''\n"
        "coll: type 14, int 0, float 0.000000, text ''\n"
        "big: type 19, int 0, float 0.000000, text ''\n"
        "nothing: type 13, int 0, float 0.000000, text ''\n"
        "last: type 6, int 0, float 0.000000, text 'end'\n");
    for (const char* name : { "ident", "list", "set", "coll", "big", "nothing" })
        EXPECT_FALSE(storage.GetItem(name).HasValue()) << name;
    // Such items have no written form: the file saves and reads back without them.
    rtl::TMemoryStream stream;
    // Items whose kind has no written form are left out as vaNull ones are, so only first and last
    // reach the stream.
    storage.SaveToStream(stream);
    stream.SetPosition(0);
    TwzStorage back;
    back.LoadFromStream(stream);
    EXPECT_EQ(Snapshot(back),
        "first: type 2, int 1, float 0.000000, text ''\n"
        "last: type 6, int 0, float 0.000000, text 'end'\n");
}

TEST(TwzStorage, NamesTheObjectTextCannotCarryAreRefusedBeforeTheFileIsTouched)
{
    const fs::path folder = OutputFolder("names");
    const fs::path path = folder / "design.qgf";
    // The old content shows afterwards whether the refused save wrote to the path.
    WriteFile(path, "old content");
    // Refused are names with a blank, an equals sign or a quote, a name starting with a digit, the
    // words end, object and inline in either case, and dotted names with a reserved first part or
    // an empty part.
    for (const char* name : { "two words", "1st", "a=b", "end", "END", "object", "inherited.x", "inline",
             "a.", ".a", "a..b", "'" }) {
        SCOPED_TRACE(name);
        TwzStorage storage;
        storage.GetItem("fine").SetAsInteger(1);
        storage.GetItem(name).SetAsInteger(2);
        // The name check happens before the file is written, so the old content is still there.
        EXPECT_THROW(storage.SaveToFile(path.string()), rtl::WriteError);
        EXPECT_EQ(ReadFile(path), "old content");
    }

    // What the notation reads back is accepted, whatever it looks like.
    TwzStorage storage;
    // Accepted are a leading underscore, dots between non-empty parts, words that only begin with
    // a reserved word, a non-ASCII letter, and a digit after the first character.
    for (const char* name : { "_x", "a.b.c", "ending", "objects", "caf\xC3\xA9", "x1" })
        storage.GetItem(name).SetAsInteger(3);
    storage.GetItem("two words");
    storage.SaveToFile(path.string());
    TwzStorage back;
    back.LoadFromFile(path.string());
    EXPECT_EQ(back.GetItems().GetCount(), 6)
        << "an item without a value is not saved, so its name is not checked";
    // Lookup after loading still folds ASCII case, here on the letters around the non-ASCII one.
    EXPECT_EQ(back.GetItem("CAF\xC3\xA9").GetAsInteger(), 3);
    EXPECT_EQ(back.GetItem("A.B.C").GetAsInteger(), 3);
}

// ---- failed saves -------------------------------------------------------------------------

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparison does not depend on the order the directory lists its entries in.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TwzStorage, ASaveThatFailsHalfWayLeavesTheOldFileIntact)
{
    const fs::path folder = OutputFolder("halfway");
    const fs::path path = folder / "design.qgf";
    TwzStorage old;
    old.GetItem("text").SetAsString(u"the old design");
    old.SaveToFile(path.string());
    const std::string oldContent = ReadFile(path);

    TwzStorage bigger;
    FillEveryKind(bigger);
    // 64 KB of block makes the text form far larger than the 4096-byte limit below.
    bigger.GetItem("frontbitmap").MakeBinary().SetSize(64 * 1024);
    {
        // The limit holds only within this scope; the later save runs without it.
        const testsupport::FileSizeLimit limit(4096);
        EXPECT_THROW(bigger.SaveToFile(path.string()), rtl::WriteError);
    }
    EXPECT_EQ(ReadFile(path), oldContent);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> { "design.qgf" })
        << "no temporary file is left";

    TwzStorage back;
    // Loading the old file shows that it is still whole and readable, not just equal in bytes.
    back.LoadFromFile(path.string());
    EXPECT_EQ(back.GetItem("text").GetAsString(), u"the old design");

    bigger.SaveToFile(path.string());
    EXPECT_NE(ReadFile(path), oldContent) << "without the limit the same save succeeds";
}

TEST(TwzStorage, FilesThatCannotBeCreatedRaiseTheFileErrorNamingThem)
{
    const fs::path folder = OutputFolder("create");
    // A directory with the target's name, holding a file, so a save that removed or replaced the
    // directory would lose that file.
    fs::create_directories(folder / "a-folder.qgf");
    WriteFile(folder / "a-folder.qgf" / "inside", "kept");
    TwzStorage storage;
    storage.GetItem("x").SetAsInteger(1);
    // One target has a missing parent folder; the other is a directory.
    for (const fs::path& target : { folder / "missing" / "design.qgf", folder / "a-folder.qgf" }) {
        SCOPED_TRACE(target.string());
        try {
            storage.SaveToFile(target.string());
            ADD_FAILURE() << "no error";
        } catch (const rtl::FileOpenError& e) {
            // The error text must contain the target path in double quotes.
            EXPECT_NE(std::string(e.what()).find("\"" + target.string() + "\""), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(ReadFile(folder / "a-folder.qgf" / "inside"), "kept");
    // Only the directory remains, so neither save left a file of its own in the folder.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> { "a-folder.qgf" });
}

TEST(TwzStorage, ReplacingKeepsLinksAndPermissions)
{
    const fs::path folder = OutputFolder("replace");
    const fs::path real = folder / "real.qgf";
    const fs::path link = folder / "link.qgf";
    WriteFile(real, "old");
    // Owner read-write and group read, unlike a default, so a save that created a new file in
    // place of real would show different permissions.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The link's relative target resolves against the link's own folder.
    fs::create_symlink("real.qgf", link);

    TwzStorage storage;
    storage.GetItem("x").SetAsInteger(1);
    // Saving through the link must write into the real file and leave the link in place.
    storage.SaveToFile(link.string());
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(ReadFile(real), "object Root\r\n  x = 1\r\nend\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

} // namespace
