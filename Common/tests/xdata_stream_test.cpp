// The binary stream: golden bytes from the layout tables, round trips and
// every refusal of the reader.
#include "xdata_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <random>
#include <vector>

using namespace xt;
using Bytes = std::vector<uint8_t>;

namespace {

// Little-endian pieces for building expected streams by hand.
struct B {
    // The bytes built so far. Each method appends and returns the builder, so a layout can be
    // written as one chain that ends in .b.
    Bytes b;
    B& u8(uint8_t v) { b.push_back(v); return *this; }
    // The low byte goes first, and u32 is built on this, so 0x01020304 comes out as 04 03 02 01.
    B& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    B& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    B& raw(const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
    // The closing NUL is not written; the magic is exactly four bytes.
    B& text(const char* magic) { while (*magic) u8(static_cast<uint8_t>(*magic++)); return *this; }
    // Units go out as they are, with neither length nor terminator, so a surrogate pair takes four
    // bytes and a NUL inside the name is kept.
    B& utf16(const std::u16string& s) { for (char16_t c : s) u16(c); return *this; }
};

// A whole object stream around the given member records.
Bytes ObjectStream(uint32_t n, const Bytes& records, uint16_t version = 1)
{
    // The body length covers the records and the two 4-byte counts around them, but not the magic,
    // the version or the two length fields. With no records it is 8, and the whole stream has
    // 4+2+4+4+4+4 = 22 bytes.
    const uint32_t l = static_cast<uint32_t>(records.size()) + 8;
    return B().text("ECXD").u16(version).u32(l).u32(n).raw(records).u32(n).u32(l).b;
}

// Like an object stream, but with one type byte ahead of the count, so the body adds 9 instead of
// 8 and an empty array takes 23 bytes. The type stands once for the whole array and is not
// repeated per element.
Bytes ArrayStream(uint8_t type, uint32_t n, const Bytes& elements)
{
    const uint32_t l = static_cast<uint32_t>(elements.size()) + 9;
    return B().text("ECXA").u16(1).u32(l).u8(type).u32(n).raw(elements).u32(n).u32(l).b;
}

Bytes Record(uint8_t type, const std::u16string& name, const Bytes& value)
{
    // The name length counts bytes, not characters, and has to fit 16 bits; 32767 units give
    // 65534, the largest even value that does.
    const uint16_t bl = static_cast<uint16_t>(name.size() * 2);
    // The 5 is the type byte and the two name lengths. The record length itself, written at both
    // ends, is not counted: name "a" with a 6-byte int32 value gives 2+6+5 = 13, and the record
    // takes 21 bytes.
    const uint32_t r = bl + static_cast<uint32_t>(value.size()) + 5;
    return B().u32(r).u8(type).u16(bl).utf16(name).u16(bl).raw(value).u32(r).b;
}

// Measures first and then writes into a buffer of just that size, so every use also checks that
// To_StreamLen and To_Stream agree.
Bytes ToStream(IXData* o)
{
    uint32_t len = 0;
    EXPECT_EQ(o->To_StreamLen(&len), S_OK);
    Bytes out(len);
    uint32_t cap = len;
    EXPECT_EQ(o->To_Stream(&cap, out.data()), S_OK);
    EXPECT_EQ(cap, len);
    return out;
}

Bytes ToStream(IXDataArray* a)
{
    uint32_t len = 0;
    EXPECT_EQ(a->To_StreamLen(&len), S_OK);
    Bytes out(len);
    uint32_t cap = len;
    EXPECT_EQ(a->To_Stream(&cap, out.data()), S_OK);
    EXPECT_EQ(cap, len);
    return out;
}

TEST(XDataStream, EmptyContainersAndOneMemberMatchTheLayout)
{
    // These streams are spelled out byte by byte instead of going through the builders above, so a
    // mistake in a builder can't hide a mistake in the writer.
    EXPECT_EQ(ToStream(NewObject().get()),
              (Bytes{0x45, 0x43, 0x58, 0x44, 0x01, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0}));
    EXPECT_EQ(ToStream(NewArray().get()),
              (Bytes{0x45, 0x43, 0x58, 0x41, 0x01, 0x00, 0x09, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0}));
    XPtr o = NewObject();
    o->Set_Int32(L"a", 5);
    // 43 bytes: the 22 of an empty object plus a 21-byte record. The body length is 21+8 = 29, or
    // 0x1D, and the record length 13, or 0x0D; both are repeated at the end.
    EXPECT_EQ(ToStream(o.get()), (Bytes{0x45, 0x43, 0x58, 0x44, 0x01, 0x00, 0x1D, 0, 0, 0, 0x01, 0, 0, 0,
                                        0x0D, 0, 0, 0, 0x07, 0x02, 0x00, 0x61, 0x00, 0x02, 0x00,
                                        0x04, 0x05, 0, 0, 0, 0x04, 0x0D, 0, 0, 0,
                                        0x01, 0, 0, 0, 0x1D, 0, 0, 0}));
}

TEST(XDataStream, EachTypeIsEncodedAsItsTableSays)
{
    XPtr o = NewObject();
    o->Set_Bool(L"b", 2);
    o->Set_uInt8(L"u8", 0xAB);
    o->Set_Int16(L"i16", -2);
    o->Set_uInt32(L"u32", 0x01020304);
    o->Set_Int64(L"i64", -1);
    o->Set_Float(L"f", 1.0f);
    o->Set_Double(L"d", 2.0);
    // The text has three characters but four UTF-16 units, as the last one is a surrogate pair.
    // That is why the string's length below is 8 bytes.
    o->Set_String(L"s", Bstr(L"h\u00e9\U0001F600"));
    const uint8_t raw[3] = {9, 8, 7};
    o->Set_Buffer(L"buf", 3, raw);
    o->Set_UniqueBuffer(L"ub", 2, static_cast<uint8_t*>(CoTaskMemAlloc(2)));
    // Fixed-width values stand between two one-byte sizes, strings and buffers between two
    // four-byte lengths in bytes. The unique buffer has no value part at all: its record length is
    // 4 for the name plus 5. Records follow the order in which the members were set.
    const Bytes records = B()
        .raw(Record(IXDATA_TYPE_BOOL, u"b", B().u8(4).u32(2).u8(4).b))
        .raw(Record(IXDATA_TYPE_UI8, u"u8", B().u8(1).u8(0xAB).u8(1).b))
        .raw(Record(IXDATA_TYPE_I16, u"i16", B().u8(2).u16(0xFFFE).u8(2).b))
        .raw(Record(IXDATA_TYPE_UI32, u"u32", B().u8(4).u32(0x01020304).u8(4).b))
        .raw(Record(IXDATA_TYPE_I64, u"i64", B().u8(8).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u8(8).b))
        .raw(Record(IXDATA_TYPE_FLOAT, u"f", B().u8(4).u32(0x3F800000).u8(4).b))
        .raw(Record(IXDATA_TYPE_DOUBLE, u"d", B().u8(8).u32(0).u32(0x40000000).u8(8).b))
        .raw(Record(IXDATA_TYPE_STRING, u"s", B().u32(8).utf16(u"h\u00e9\U0001F600").u32(8).b))
        .raw(Record(IXDATA_TYPE_BUFFER, u"buf", B().u32(3).u8(9).u8(8).u8(7).u32(3).b))
        .raw(Record(IXDATA_TYPE_UNIQUEBUFFER, u"ub", {}))
        .b;
    const Bytes expect = ObjectStream(10, records);
    ASSERT_EQ(ToStream(o.get()), expect);

    XPtr back = NewObject();
    uint32_t len = static_cast<uint32_t>(expect.size());
    ASSERT_EQ(back->From_Stream(&len, expect.data()), S_OK);
    EXPECT_EQ(len, expect.size());
    EXPECT_EQ(ToStream(back.get()), expect) << "read back and written again unchanged";
    BSTR s = nullptr;
    back->Get_String(L"s", &s);
    EXPECT_EQ(TakeString(s), L"h\u00e9\U0001F600");
    // Both out values start with something other than the expected result, so the zero and the
    // null must come from the getter.
    uint32_t ulen = 5;
    uint8_t* block = reinterpret_cast<uint8_t*>(1);
    ASSERT_EQ(back->Get_UniqueBuffer(L"ub", &ulen, &block), S_OK);
    EXPECT_EQ(ulen, 0u) << "a unique buffer travels without its bytes";
    EXPECT_EQ(block, nullptr);
}

// The child hangs in the tree twice, as member "c" and as an element of "o", and is written out in
// full at both places. The stream has no notion of a shared object.
TEST(XDataStream, NestedObjectsAndArraysAreFramedAsTheTablesSay)
{
    XPtr child = NewObject();
    child->Set_uInt8(L"k", 1);
    APtr ints = NewArray();
    ints->Add_uInt16(0x0102);
    ints->Add_uInt16(0x0304);
    APtr objs = NewArray();
    objs->Add_IXData(child);
    XPtr root = NewObject();
    root->Set_IXData(L"c", child);
    root->Set_IXDataArray(L"i", ints);
    root->Set_IXDataArray(L"o", objs);

    const Bytes childStream = ObjectStream(1, Record(IXDATA_TYPE_UI8, u"k", B().u8(1).u8(1).u8(1).b));
    // Each array element keeps its own size bytes on both sides, although the type byte at the
    // front already settles the width.
    const Bytes intsStream = ArrayStream(IXDATA_TYPE_UI16, 2, B().u8(2).u16(0x0102).u8(2).u8(2).u16(0x0304).u8(2).b);
    const uint32_t n = static_cast<uint32_t>(childStream.size());
    // An object inside an array is framed by its stream length, before and after. As a member it
    // needs no such frame, because the record's own length encloses it.
    const Bytes objsStream = ArrayStream(IXDATA_TYPE_IXDATA, 1, B().u32(n).raw(childStream).u32(n).b);
    const Bytes expect = ObjectStream(3, B().raw(Record(IXDATA_TYPE_IXDATA, u"c", childStream))
                                             .raw(Record(IXDATA_TYPE_IXDATAARRAY, u"i", intsStream))
                                             .raw(Record(IXDATA_TYPE_IXDATAARRAY, u"o", objsStream))
                                             .b);
    ASSERT_EQ(ToStream(root.get()), expect);

    XPtr back = NewObject();
    uint32_t len = static_cast<uint32_t>(expect.size());
    ASSERT_EQ(back->From_Stream(&len, expect.data()), S_OK);
    APtr arr;
    ASSERT_EQ(back->Get_IXDataArray(L"o", &arr), S_OK);
    XPtr inner;
    ASSERT_EQ(arr->Get_IXData(0, &inner), S_OK);
    uint8_t k = 0;
    EXPECT_EQ(inner->Get_uInt8(L"k", &k), S_OK);
    EXPECT_EQ(k, 1);
    EXPECT_EQ(ToStream(back.get()), expect);
}

TEST(XDataStream, NamesAtTheLengthLimit)
{
    XPtr o = NewObject();
    const std::wstring longest(32767, L'n');
    ASSERT_EQ(o->Set_Int8(longest.c_str(), 1), S_OK);
    uint32_t len = 0;
    ASSERT_EQ(o->To_StreamLen(&len), S_OK);
    // 22 for the empty object, 13 for the record's two lengths, type byte and two name lengths,
    // 65534 for the name, and 3 for the one-byte value between its sizes.
    EXPECT_EQ(len, 22u + 13u + 65534u + 3u);
    const Bytes s = ToStream(o.get());
    // The first record starts at offset 14, behind magic, version, body length and count. Its name
    // length follows the 4-byte record length and the type byte, low byte first.
    EXPECT_EQ(s[14 + 5], 0xFE);
    EXPECT_EQ(s[14 + 6], 0xFF) << "B = 65534";
    XPtr back = NewObject();
    uint32_t taken = static_cast<uint32_t>(s.size());
    ASSERT_EQ(back->From_Stream(&taken, s.data()), S_OK);
    int8_t v = 0;
    EXPECT_EQ(back->Get_Int8(longest.c_str(), &v), S_OK);

    XPtr tooLong = NewObject();
    // One more unit makes 65536 bytes, which no longer fits the 16-bit name length. The limit
    // belongs to the stream, so it is the measure that refuses.
    tooLong->Set_Int8(std::wstring(32768, L'n').c_str(), 1);
    EXPECT_EQ(tooLong->To_StreamLen(&len), E_FAIL);
    // A character outside the BMP counts as two units against the limit.
    XPtr wide = NewObject();
    // 32766 plus the two units of the pair make 32768, one above the limit, although there are
    // only 32767 characters.
    wide->Set_Int8((std::wstring(32766, L'n') + L"\U0001F600").c_str(), 1);
    EXPECT_EQ(wide->To_StreamLen(&len), E_FAIL);
}

TEST(XDataStream, WriterRefusals)
{
    XPtr withInterface = NewObject();
    // The temporary object may go at the end of this statement, because the member holds a
    // reference of its own.
    withInterface->Set_Interface(L"i", IID_IUnknown, NewObject().get());
    uint32_t len = 0;
    EXPECT_EQ(withInterface->To_StreamLen(&len), E_FAIL);
    // 64 bytes are ample for such a small object, so E_FAIL here is about the interface member;
    // too little room would give E_OUTOFMEMORY.
    Bytes buf(64);
    len = 64;
    EXPECT_EQ(withInterface->To_Stream(&len, buf.data()), E_FAIL);

    XPtr nullChild = NewObject();
    nullChild->Set_IXData(L"c", nullptr);
    EXPECT_EQ(nullChild->To_StreamLen(&len), E_FAIL);

    XPtr ok = NewObject();
    ok->Set_Int32(L"a", 1);
    // The object needs 43 bytes, so this buffer is one short. The 0xCC fill shows whether anything
    // was written before the refusal, and the length stays at 42 instead of reporting the need.
    Bytes shortBuf(42, 0xCC);
    len = 42;
    EXPECT_EQ(ok->To_Stream(&len, shortBuf.data()), E_OUTOFMEMORY);
    EXPECT_EQ(len, 42u);
    EXPECT_EQ(shortBuf[0], 0xCC) << "nothing written";

    // An array may hold interfaces; it just can't be streamed then.
    APtr itfArray = NewArray();
    EXPECT_EQ(itfArray->Add_Interface(IID_IUnknown, ok.get()), S_OK);
    EXPECT_EQ(itfArray->To_StreamLen(&len), E_FAIL);
}

// From_Stream takes the bytes available and gives back the bytes used. Both streams are 43 bytes
// long, so the first read gets 86, returns 43, and the next one starts at that offset.
TEST(XDataStream, StreamsLaidEndToEndReadOneAfterTheOther)
{
    XPtr a = NewObject();
    a->Set_Int32(L"x", 1);
    XPtr b = NewObject();
    b->Set_Int32(L"x", 2);
    Bytes both = ToStream(a.get());
    const size_t first = both.size();
    const Bytes second = ToStream(b.get());
    both.insert(both.end(), second.begin(), second.end());

    XPtr r = NewObject();
    uint32_t len = static_cast<uint32_t>(both.size());
    ASSERT_EQ(r->From_Stream(&len, both.data()), S_OK);
    EXPECT_EQ(len, first);
    int32_t v = 0;
    r->Get_Int32(L"x", &v);
    EXPECT_EQ(v, 1);
    uint32_t rest = static_cast<uint32_t>(both.size() - len);
    // Reading into the same object again is allowed: the second stream's x replaces the first, so
    // the value turns from 1 to 2.
    ASSERT_EQ(r->From_Stream(&rest, both.data() + len), S_OK);
    r->Get_Int32(L"x", &v);
    EXPECT_EQ(v, 2);
}

TEST(XDataStream, VersionIsNotExaminedAndEmptyStreamsEmpty)
{
    // The stream claims version 7 where the writer puts 1, and still reads.
    const Bytes s = ObjectStream(1, Record(IXDATA_TYPE_I32, u"v", B().u8(4).u32(3).u8(4).b), 7);
    XPtr o = NewObject();
    o->Set_String(L"old", Bstr(L"gone"));
    uint32_t len = static_cast<uint32_t>(s.size());
    ASSERT_EQ(o->From_Stream(&len, s.data()), S_OK);
    IXDATA_TYPE t;
    EXPECT_EQ(o->Get_Type(L"old", &t), E_INVALIDARG) << "members replaced wholesale";

    const Bytes empty = ObjectStream(0, {});
    len = static_cast<uint32_t>(empty.size());
    ASSERT_EQ(o->From_Stream(&len, empty.data()), S_OK);
    EXPECT_EQ(len, 22u);
    uint32_t count = 9;
    o->Get_ElementCount(&count);
    EXPECT_EQ(count, 0u);

    // Reading an empty stream leaves the array untyped even though the type byte says I32, so a
    // string can be added. Removing the last element, by contrast, keeps the type.
    APtr a = NewArray();
    a->Add_Int32(4);
    const Bytes emptyTyped = ArrayStream(IXDATA_TYPE_I32, 0, {});
    len = static_cast<uint32_t>(emptyTyped.size());
    ASSERT_EQ(a->From_Stream(&len, emptyTyped.data()), S_OK);
    EXPECT_EQ(a->Add_String(Bstr(L"now untyped")), S_OK);
}

// Streams that must not read, each a small change to a valid one.
TEST(XDataStream, ReaderRefusesMalformedStreams)
{
    // Offsets in the valid 43-byte stream that the cases patch: the leading count is at 10 and the
    // record starts at 14. Within the record the type is at 4, the first name length at 5 and the
    // first size byte at 11. The closing count and body length take the last 8 bytes.
    const Bytes member = Record(IXDATA_TYPE_I32, u"a", B().u8(4).u32(5).u8(4).b);
    const Bytes good = ObjectStream(1, member);
    // Gives a copy of the valid stream with some bytes overwritten from one offset on. The length
    // stays the same, so a refusal is due to the changed field alone.
    auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes s = good;
        size_t i = at;
        for (uint8_t v : bytes)
            s[i++] = v;
        return s;
    };
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.end() - static_cast<std::ptrdiff_t>(n)); };
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"bad magic", patched(3, {'A'})},
        {"trailing count differs", patched(good.size() - 8, {2})},
        {"trailing body length differs", patched(good.size() - 4, {0x1C})},
        {"one byte short", cut(1)},
        {"count beyond what the body can hold", patched(10, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"size bytes differ", patched(14 + 11, {2})},
        {"unknown type code", patched(14 + 4, {12})},
        {"type none", patched(14 + 4, {0})},
        {"interface member", patched(14 + 4, {IXDATA_TYPE_INTERFACE})},
        {"record length mismatch", patched(14, {0x0C})},
        {"name length mismatch", patched(14 + 5, {4})},
        {"array of a type without encoding",
         ArrayStream(IXDATA_TYPE_UNIQUEBUFFER, 1, {})},
        {"array count beyond its body", ArrayStream(IXDATA_TYPE_I32, 3, B().u8(4).u32(1).u8(4).b)},
        {"string length beyond the stream",
         ObjectStream(1, Record(IXDATA_TYPE_STRING, u"s", B().u32(0x7FFFFFFF).u32(0x7FFFFFFF).b))},
        {"empty input", {}},
    };
    for (const auto& c : cases) {
        XPtr o = NewObject();
        o->Set_Int32(L"keep", 1);
        uint32_t len = static_cast<uint32_t>(c.stream.size());
        const uint32_t before = len;
        // An empty vector may have a null data pointer, so the empty case passes a valid address
        // with a length of 0.
        EXPECT_EQ(o->From_Stream(&len, c.stream.empty() ? good.data() : c.stream.data()), E_FAIL) << c.what;
        EXPECT_EQ(len, before) << c.what;
        int32_t v = 0;
        // After a refusal the object still has its old member and the length is unchanged, so a
        // caller can go on using both. Members may therefore be replaced only once the whole
        // stream has proved good.
        EXPECT_EQ(o->Get_Int32(L"keep", &v), S_OK) << c.what << ": object untouched";
    }
}

TEST(XDataStream, BodyLengthMustFitTheAvailableBytes)
{
    const Bytes good = ObjectStream(1, Record(IXDATA_TYPE_I32, u"a", B().u8(4).u32(5).u8(4).b));
    XPtr o = NewObject();
    // The full stream is in memory, but the length admits one byte less. The reader has to go by
    // the length it is given and not by what happens to lie behind it.
    uint32_t len = static_cast<uint32_t>(good.size()) - 1;
    EXPECT_EQ(o->From_Stream(&len, good.data()), E_FAIL);
}

TEST(XDataStream, NestingDepthIsBounded)
{
    // 64 nested levels below the root read; one more is refused.
    auto nested = [](int levels) {
        // Starts with an empty object as the innermost one and wraps it once per level, so 64
        // levels means 65 objects, counting the root. Each level adds 37 bytes, so the refusal at
        // 65 has nothing to do with size.
        Bytes s = ObjectStream(0, {});
        for (int i = 0; i < levels; ++i)
            s = ObjectStream(1, Record(IXDATA_TYPE_IXDATA, u"c", s));
        return s;
    };
    for (const auto& [levels, ok] : {std::pair{64, true}, std::pair{65, false}}) {
        const Bytes s = nested(levels);
        XPtr o = NewObject();
        uint32_t len = static_cast<uint32_t>(s.size());
        EXPECT_EQ(o->From_Stream(&len, s.data()), ok ? S_OK : E_FAIL) << levels;
    }
}

// The measure and the writer count a character the same way, and the
// reader takes what the writer wrote: U+10FFFF is a surrogate pair, a value
// above it one U+FFFD unit, in names and in strings alike.
TEST(XDataStream, CharactersAtTheTopOfUnicodeMeasureAsTheyAreWritten)
{
    struct Case {
        // The character that is stored, the UTF-16 units expected in the stream, and the character
        // that comes back from them.
        char32_t c;
        std::u16string units;
        char32_t readBack;
    };
    const Case cases[] = {
        {0x10FFFF, {0xDBFF, 0xDFFF}, 0x10FFFF},
        {0x110000, u"\xFFFD", 0xFFFD},
        {0x7FFFFFFF, u"\xFFFD", 0xFFFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(c.c));
        // Used as name and as value, so both conversions are tested at once. This needs a wchar_t
        // of 32 bits; in 16 bits 0x10FFFF would be cut to 0xFFFF before the object sees it.
        const std::wstring text = L"n" + std::wstring(1, static_cast<wchar_t>(c.c));
        XPtr o = NewObject();
        ASSERT_EQ(o->Set_String(text.c_str(), Bstr(text)), S_OK);
        // The string's length is 2 bytes for the "n" plus two per unit: 6 for the surrogate pair
        // and 4 for a single U+FFFD.
        const Bytes expect = ObjectStream(
            1, Record(IXDATA_TYPE_STRING, u"n" + c.units,
                      B().u32(static_cast<uint32_t>(2 + c.units.size() * 2)).utf16(u"n" + c.units)
                          .u32(static_cast<uint32_t>(2 + c.units.size() * 2)).b));
        ASSERT_EQ(ToStream(o.get()), expect); // also checks the measure against the writer

        XPtr back = NewObject();
        uint32_t len = static_cast<uint32_t>(expect.size());
        ASSERT_EQ(back->From_Stream(&len, expect.data()), S_OK);
        // The replacement applies to the name too, so a member stored under a value above U+10FFFF
        // has to be looked up by its U+FFFD spelling after the read.
        const std::wstring again = L"n" + std::wstring(1, static_cast<wchar_t>(c.readBack));
        BSTR v = nullptr;
        ASSERT_EQ(back->Get_String(again.c_str(), &v), S_OK);
        EXPECT_EQ(TakeString(v), again);
    }
}

// One member per name: a stream naming a member twice does not read.
TEST(XDataStream, DuplicateMemberNamesAreRefused)
{
    const Bytes a1 = Record(IXDATA_TYPE_I32, u"a", B().u8(4).u32(1).u8(4).b);
    // Another type under the same name: the repeat is judged by name alone.
    const Bytes a2 = Record(IXDATA_TYPE_I8, u"a", B().u8(1).u8(2).u8(1).b);
    const Bytes b = Record(IXDATA_TYPE_I32, u"b", B().u8(4).u32(3).u8(4).b);
    const Bytes upper = Record(IXDATA_TYPE_I32, u"A", B().u8(4).u32(4).u8(4).b);
    struct Case {
        const char* what;
        Bytes stream;
        bool reads;
    } cases[] = {
        {"same name, same type", ObjectStream(2, B().raw(a1).raw(a1).b), false},
        {"same name, other type", ObjectStream(2, B().raw(a1).raw(a2).b), false},
        {"apart", ObjectStream(3, B().raw(a1).raw(b).raw(a2).b), false},
        {"names differing in case are two members", ObjectStream(2, B().raw(a1).raw(upper).b), true},
    };
    for (const auto& c : cases) {
        XPtr o = NewObject();
        o->Set_Int32(L"keep", 1);
        uint32_t len = static_cast<uint32_t>(c.stream.size());
        EXPECT_EQ(o->From_Stream(&len, c.stream.data()), c.reads ? S_OK : E_FAIL) << c.what;
        uint32_t count = 0;
        o->Get_ElementCount(&count);
        // A stream that reads replaces "keep" with its own two members; one that is refused leaves
        // "keep" as the only one.
        EXPECT_EQ(count, c.reads ? 2u : 1u) << c.what;
    }
}

// One object's names are checked against each other only: a nested object
// may use its parent's names, a name met first in this stream counts as a
// repeat too, and names cut at a NUL repeat the name they become.
TEST(XDataStream, RepeatsAreCountedPerObject)
{
    // A nested object with a member "a" of its own, used below under a parent member "a" and
    // beside one.
    const Bytes inner = ObjectStream(1, Record(IXDATA_TYPE_I32, u"a", B().u8(4).u32(7).u8(4).b));
    const Bytes a1 = Record(IXDATA_TYPE_I32, u"a", B().u8(4).u32(1).u8(4).b);
    const Bytes nested = Record(IXDATA_TYPE_IXDATA, u"a", inner);
    const Bytes other = Record(IXDATA_TYPE_IXDATA, u"x", inner);
    const Bytes fresh = Record(IXDATA_TYPE_I32, u"neverSeenBeforeRepeat", B().u8(4).u32(2).u8(4).b);
    // The length 11 is given because the literal holds a NUL and would otherwise end there. This
    // name and the next differ in their bytes but both become "cutHere", so they collide.
    const Bytes cut = Record(IXDATA_TYPE_I32, std::u16string(u"cutHere\0one", 11), B().u8(4).u32(3).u8(4).b);
    const Bytes cut2 = Record(IXDATA_TYPE_I32, std::u16string(u"cutHere\0two", 11), B().u8(4).u32(4).u8(4).b);
    struct Case {
        const char* what;
        Bytes stream;
        bool reads;
    } cases[] = {
        {"the parent's name inside a nested object", ObjectStream(1, nested), true},
        {"a name after a nested object that uses it", ObjectStream(2, B().raw(other).raw(a1).b), true},
        {"a repeat after a nested object", ObjectStream(3, B().raw(a1).raw(other).raw(a1).b), false},
        {"a repeat of a name new to the table", ObjectStream(2, B().raw(fresh).raw(fresh).b), false},
        {"two names cut to the same one", ObjectStream(2, B().raw(cut).raw(cut2).b), false},
    };
    for (const auto& c : cases) {
        XPtr o = NewObject();
        uint32_t len = static_cast<uint32_t>(c.stream.size());
        EXPECT_EQ(o->From_Stream(&len, c.stream.data()), c.reads ? S_OK : E_FAIL) << c.what;
    }
    // Read again, the same streams give the same answers.
    for (const auto& c : cases) {
        // By now every name has been met, so the case of a new name takes the path for known ones.
        // A mark left behind by the first round, above all by a refused read, would turn up here
        // as a false repeat.
        XPtr o = NewObject();
        uint32_t len = static_cast<uint32_t>(c.stream.size());
        EXPECT_EQ(o->From_Stream(&len, c.stream.data()), c.reads ? S_OK : E_FAIL) << c.what << ", again";
    }
}

// Threads reading objects with the same names at once see no repeat that
// is not in their own stream, and each finds its repeat.
TEST(XDataStream, ReadsOnSeveralThreadsKeepTheirOwnRepeats)
{
    Bytes records;
    for (int i = 0; i < 300; ++i) {
        // Every thread reads the same 300 names, "shared0" to "shared299", so whatever the reader
        // keeps per name is in use on all threads at once.
        std::u16string name = u"shared";
        for (char c : std::to_string(i))
            name += char16_t(c);
        records = B().raw(records).raw(Record(IXDATA_TYPE_I32, name, B().u8(4).u32(uint32_t(i)).u8(4).b)).b;
    }
    const Bytes good = ObjectStream(300, records);
    // The repeat of "shared0" comes last, so the reader has passed 300 different names before it
    // meets it.
    const Bytes repeated = ObjectStream(301, B().raw(records).raw(Record(IXDATA_TYPE_I32, u"shared0", B().u8(4).u32(0).u8(4).b)).b);
    // The threads only count their mismatches here, and the total is checked once they have all
    // been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The thread number shifts the pattern: thread 0 takes the bad stream in rounds 0,
                // 3, 6 and thread 1 in rounds 2, 5, 8. Good and bad reads thus tend to overlap.
                const bool bad = (round + t) % 3 == 0;
                const Bytes& stream = bad ? repeated : good;
                XPtr o = NewObject();
                uint32_t len = static_cast<uint32_t>(stream.size());
                if (o->From_Stream(&len, stream.data()) != (bad ? E_FAIL : S_OK))
                    ++wrong;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A member's value fills its record: bytes left between the value and the
// record's closing length make the stream malformed.
TEST(XDataStream, AValueShorterThanItsRecordIsRefused)
{
    const Bytes value = B().u8(4).u32(5).u8(4).b;
    // Two bytes more than the int32 value needs, placed behind its closing size byte.
    const Bytes padded = B().raw(value).u8(0).u8(0).b;
    // 15 in all, and the same number closes the record. The framing is consistent, so only the
    // unused bytes can be the reason for the refusal.
    const uint32_t r = 2 + 2 + 2 + uint32_t(padded.size()) + 1; // type, lengths, one unit, value
    const Bytes record = B().u32(r).u8(IXDATA_TYPE_I32).u16(2).utf16(u"p").u16(2).raw(padded).u32(r).b;
    const Bytes stream = ObjectStream(1, record);
    XPtr o = NewObject();
    uint32_t len = static_cast<uint32_t>(stream.size());
    EXPECT_EQ(o->From_Stream(&len, stream.data()), E_FAIL);
    // The same member without the padding reads, which rules out any other cause.
    const Bytes exact = ObjectStream(1, Record(IXDATA_TYPE_I32, u"p", value));
    len = static_cast<uint32_t>(exact.size());
    EXPECT_EQ(o->From_Stream(&len, exact.data()), S_OK);
}

// A member read from a stream is found by the name the program spells, for
// names the table knew before and names it meets first in the stream, with
// a surrogate pair, a lone surrogate or a NUL inside (which ends the name).
TEST(XDataStream, ReadNamesAreTheTablesOwnNames)
{
    struct Case {
        const char* what;
        // The name as it stands in the stream, and below it the spelling under which the program
        // must find the member.
        std::u16string units;
        std::wstring lookedUp;
    } cases[] = {
        {"plain", u"streamPlain", L"streamPlain"},
        {"surrogate pair", u"pair\U0001F600end", L"pair\U0001F600end"},
        {"lone high surrogate", std::u16string(u"lone") + char16_t(0xD83D) + u"x", std::wstring(L"lone") + wchar_t(0xD83D) + L"x"},
        {"lone low surrogate at the end", std::u16string(u"tail") + char16_t(0xDE00), std::wstring(L"tail") + wchar_t(0xDE00)},
        {"a NUL ends the name", std::u16string(u"cut\0rest", 8), L"cut"},
    };
    // The unknown names go first. The suffixes N and K keep the two rounds apart, since otherwise
    // the first round would make the names known to the second.
    for (bool knownBefore : {false, true}) {
        int32_t value = 0;
        for (const auto& c : cases) {
            const std::u16string units = c.units + (knownBefore ? u"K" : u"N");
            // The suffix follows the NUL in the last case, so it is cut too.
            const std::wstring name = c.lookedUp == L"cut" ? c.lookedUp : c.lookedUp + (knownBefore ? L"K" : L"N");
            if (knownBefore) {
                // Spells the name through another object, so that the program has used it before
                // the stream is read.
                XPtr before = NewObject();
                before->Set_Int32(name.c_str(), 1);
            }
            // The value counts up with each stream, so a number left over from an earlier case
            // can't pass for the right one.
            const Bytes stream = ObjectStream(1, Record(IXDATA_TYPE_I32, units, B().u8(4).u32(++value).u8(4).b));
            XPtr o = NewObject();
            uint32_t len = static_cast<uint32_t>(stream.size());
            ASSERT_EQ(o->From_Stream(&len, stream.data()), S_OK) << c.what;
            int32_t got = 0;
            EXPECT_EQ(o->Get_Int32(name.c_str(), &got), S_OK) << c.what << (knownBefore ? ", known" : ", new");
            EXPECT_EQ(got, value) << c.what;
        }
    }
}

// The writer refuses what the reader would refuse: more than 64 nested
// levels below the root, through objects and arrays alike.
TEST(XDataStream, WritingStopsAtTheDepthTheReaderReads)
{
    for (const auto& [levels, ok] : {std::pair{64, true}, std::pair{65, false}}) {
        for (bool viaArrays : {false, true}) {
            SCOPED_TRACE(testing::Message() << levels << (viaArrays ? " via arrays" : " via objects"));
            // Built from the innermost level out; with arrays every even
            // level is an array holding the object below it.
            XPtr obj = NewObject();
            APtr arr;
            // Each pass puts one container around what was built so far, so 64 passes give 64
            // levels below the root. With arrays, k = 63 is an object, 62 an array around it, 61
            // an object again, and k = 0 is kept an object so that the root can be one.
            for (int k = levels - 1; k >= 0; --k) {
                const bool arrayLevel = viaArrays && k > 0 && k % 2 == 0;
                if (arrayLevel) {
                    arr = NewArray();
                    ASSERT_EQ(arr->Add_IXData(obj.get()), S_OK);
                    continue;
                }
                XPtr parent = NewObject();
                // A set "arr" means that the level just below is an array, which already holds the
                // object under it. It is reset after the store so that the next level takes the
                // object instead.
                if (arr) {
                    ASSERT_EQ(parent->Set_IXDataArray(L"a", arr.get()), S_OK);
                    arr.reset();
                } else {
                    ASSERT_EQ(parent->Set_IXData(L"c", obj.get()), S_OK);
                }
                obj = parent;
            }
            XPtr root = obj;
            uint32_t len = 0;
            // Building the deeper tree was no problem; the measure is what refuses it, so a caller
            // learns of the depth before giving any buffer.
            ASSERT_EQ(root->To_StreamLen(&len), ok ? S_OK : E_FAIL);
            if (!ok)
                continue;
            const Bytes s = ToStream(root.get());
            XPtr back = NewObject();
            uint32_t taken = static_cast<uint32_t>(s.size());
            EXPECT_EQ(back->From_Stream(&taken, s.data()), S_OK) << "what is written reads";
        }
    }
}

// A container never becomes its own descendant; the refused store leaves
// everything as it was, and sharing one child under two parents stays fine.
TEST(XDataStream, MembersThatWouldMakeACycleAreRefused)
{
    XPtr a = NewObject();
    // The shortest cycle is an object holding itself. With counted references, containers in a
    // ring would keep each other alive forever.
    EXPECT_EQ(a->Set_IXData(L"self", a.get()), E_INVALIDARG);

    XPtr b = NewObject();
    APtr arr = NewArray();
    ASSERT_EQ(a->Set_IXData(L"b", b.get()), S_OK);
    ASSERT_EQ(b->Set_IXDataArray(L"arr", arr.get()), S_OK);
    EXPECT_EQ(arr->Add_IXData(a.get()), E_INVALIDARG) << "a > b > arr > a";
    uint32_t at = 0;
    // An array is refused as its own element as well, and the insert path is checked like the add
    // path.
    EXPECT_EQ(arr->Insert_IXDataArray(&at, arr.get()), E_INVALIDARG);
    EXPECT_EQ(b->Set_IXData(L"up", a.get()), E_INVALIDARG);
    // None of the refused stores may leave a trace: the array is still empty, and b has only
    // "arr", not "up".
    uint32_t count = 9;
    arr->Get_ElementCount(&count);
    EXPECT_EQ(count, 0u);
    b->Get_ElementCount(&count);
    EXPECT_EQ(count, 1u);

    XPtr shared = NewObject();
    shared->Set_Int32(L"v", 7);
    EXPECT_EQ(a->Set_IXData(L"s1", shared.get()), S_OK);
    EXPECT_EQ(b->Set_IXData(L"s2", shared.get()), S_OK) << "a shared child is no cycle";
    // The same child now sits under a, b and the array. Each of these paths ends at it, so
    // measuring the tree from a still works.
    EXPECT_EQ(arr->Add_IXData(shared.get()), S_OK);
    uint32_t len = 0;
    EXPECT_EQ(a->To_StreamLen(&len), S_OK);
}

TEST(XDataStream, HugeCountsAreRefusedBeforeAllocation)
{
    // A 22-byte object claiming about four billion members, and an array whose
    // count could never fit: both refused at once instead of allocating.
    Bytes s = ObjectStream(0, {});
    // With no records, the leading count at 10 and the closing one at 14 are next to each other.
    // Both are set to the same value, so the refusal can't come from the two disagreeing.
    s[10] = s[11] = s[12] = s[13] = 0xFF;
    s[14] = s[15] = s[16] = s[17] = 0xFF;
    XPtr o = NewObject();
    uint32_t len = static_cast<uint32_t>(s.size());
    EXPECT_EQ(o->From_Stream(&len, s.data()), E_FAIL);

    Bytes a = ArrayStream(IXDATA_TYPE_UI8, 0, {});
    // The array's type byte moves the counts one further, to 11 and 15. The body length still says
    // 9, which leaves no room for even a single element.
    for (int i = 11; i < 15; ++i)
        a[i] = 0xFF;
    for (int i = 15; i < 19; ++i)
        a[i] = 0xFF;
    APtr arr = NewArray();
    len = static_cast<uint32_t>(a.size());
    EXPECT_EQ(arr->From_Stream(&len, a.data()), E_FAIL);
}

TEST(XDataStream, RandomMutationsNeverBreakTheReader)
{
    // The tree has a string, an array of doubles, a nested object and a buffer, so the edits can
    // hit every kind of length and frame used by these types.
    XPtr root = NewObject();
    root->Set_String(L"name", Bstr(L"board"));
    APtr pts = NewArray();
    for (int i = 0; i < 5; ++i)
        pts->Add_Double(i * 0.5);
    root->Set_IXDataArray(L"pts", pts);
    XPtr child = NewObject();
    child->Set_Buffer(L"raw", 4, reinterpret_cast<const uint8_t*>("abcd"));
    root->Set_IXData(L"child", child);
    const Bytes good = ToStream(root.get());

    // The seed is fixed, so a failing run can be repeated.
    std::mt19937 rng(20261217);
    int accepted = 0;
    for (int run = 0; run < 3000; ++run) {
        Bytes s = good;
        // One to four edits per run, each of which flips a bit, cuts the stream or inserts a byte.
        // A cut leaves at least one byte, so the size is never zero when the next edit divides by
        // it.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 3) {
            case 0: s[rng() % s.size()] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
            case 1: s.resize(rng() % s.size() + 1); break;
            default: s.insert(s.begin() + static_cast<std::ptrdiff_t>(rng() % s.size()), static_cast<uint8_t>(rng())); break;
            }
        }
        XPtr o = NewObject();
        uint32_t len = static_cast<uint32_t>(s.size());
        if (o->From_Stream(&len, s.data()) == S_OK) {
            ++accepted;
            // A stream that was shortened or altered may still read, but the reader must never
            // claim to have used more bytes than it was given.
            EXPECT_LE(len, s.size());
            uint32_t again = 0;
            // Whatever was accepted can be measured (or refused) without harm.
            o->To_StreamLen(&again);
        }
    }
    // Flips inside value bytes still parse; the point is that nothing broke.
    EXPECT_LT(accepted, 3000);
}

} // namespace
