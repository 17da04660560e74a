// The flat functions: converting reads, typed writes, copies and streams.
#include "xdata_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace xt;
using namespace Util::XData;

namespace {

// The third argument is the default, the fourth allows conversion when 1, and the flag reports
// whether a value was read. With conversion off, a stored type the getter does not take as is
// yields the default and flag 0.
TEST(XDataUtil, ConvertingReadsFollowTheAsIsAndSwitchTables)
{
    XPtr o = NewObject();
    o->Set_Int32(L"i32", 7);
    o->Set_Int16(L"i16", 9);
    o->Set_uInt32(L"u300", 300);
    // Starts at 9, a value the getters never report, so the first check proves that the flag was
    // written.
    int ok = 9;
    EXPECT_EQ(GetINT32(o, L"i32", -1, 0, &ok), 7);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetINT32(o, L"i16", -1, 0, &ok), -1);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(GetINT32(o, L"i16", -1, 1, &ok), 9);
    EXPECT_EQ(ok, 1);
    // 300 is 0x12C; keeping the low byte 0x2C gives 44. The unsigned getter below refuses the same
    // member and returns its default 3.
    EXPECT_EQ(GetINT8(o, L"u300", -1, 0, &ok), 44) << "INT8 reads every integer as is";
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetUINT8(o, L"u300", 3, 0, &ok), 3);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(GetINT32(o, L"missing", 5, 1, nullptr), 5) << "a null flag pointer is fine";
}

// Number parsing depends on the getter: by name, the unsigned one detects the base from the prefix
// while the signed ones read decimal. Stored text such as "010" therefore gives 8 or 10 depending
// on which getter is called.
TEST(XDataUtil, TextConversionsByNameAndByIndex)
{
    XPtr o = NewObject();
    o->Set_String(L"hex", Bstr(L"0x10"));
    o->Set_String(L"oct", Bstr(L"010"));
    o->Set_String(L"big", Bstr(L"12345678901"));
    o->Set_String(L"TRUE", Bstr(L"TRUE"));
    o->Set_String(L"one", Bstr(L"1"));
    o->Set_String(L"word", Bstr(L"abc"));
    o->Set_String(L"neg", Bstr(L"-5"));
    int ok = 0;
    EXPECT_EQ(GetUINT32(o, L"hex", 0, 1, &ok), 16u);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetUINT32(o, L"oct", 0, 1, &ok), 8u) << "base 0 by name";
    EXPECT_EQ(GetINT32(o, L"oct", 0, 1, &ok), 10) << "signed getters use base 10";
    EXPECT_EQ(GetINT64(o, L"big", 0, 1, &ok), 12345678901ll);
    // 12345678901 exceeds 2147483647, so the result is clamped to the limit rather than wrapped.
    EXPECT_EQ(GetINT32(o, L"big", 0, 1, &ok), INT32_MAX) << "limit of a 32-bit parse";
    // A minus sign is accepted and wraps: 2^32 - 5 is 0xFFFFFFFB.
    EXPECT_EQ(GetUINT32(o, L"neg", 0, 1, &ok), 0xFFFFFFFBu);
    EXPECT_EQ(GetBOOL(o, L"TRUE", 5, 1, &ok), 1);
    EXPECT_EQ(ok, 1);
    // "1" is not taken as true, yet the conversion counts as done: the result is 0 with the flag
    // set, not the default 5.
    EXPECT_EQ(GetBOOL(o, L"one", 5, 1, &ok), 0);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetINT32(o, L"word", 42, 1, &ok), 42) << "no number: the default, not a made-up 0";
    EXPECT_EQ(ok, 0);
    EXPECT_DOUBLE_EQ(GetDOUBLE(o, L"word", 2.5, 1, &ok), 2.5);
    EXPECT_EQ(ok, 0);

    APtr a = NewArray();
    a->Add_String(Bstr(L"0x10"));
    // The leading 0 is a valid decimal number, so this succeeds with 0 and does not fall back to
    // 9. "abc" above has no leading digit and does fall back.
    EXPECT_EQ(GetUINT32(a, 0, 9, 1, &ok), 0u) << "base 10 by index stops at the x";
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetINT64(a, 5, 9, 1, &ok), 9) << "an index past the end";
    EXPECT_EQ(ok, 0);
}

// The casts choose between the object and array overloads. On a null node the BOOL and DOUBLE
// getters return zero even though 1 and 2.5 are passed as defaults, while INT16 and CString return
// the caller's default.
TEST(XDataUtil, NullNodesAndSpecialDefaults)
{
    int ok = 9;
    EXPECT_EQ(GetBOOL(static_cast<IXData*>(nullptr), L"x", 1, 1, &ok), 0);
    EXPECT_EQ(ok, 0);
    EXPECT_DOUBLE_EQ(GetDOUBLE(static_cast<IXDataArray*>(nullptr), 0, 2.5, 1, &ok), 0.0);
    EXPECT_EQ(GetINT16(static_cast<IXData*>(nullptr), L"x", 4, 1, &ok), 4);
    EXPECT_EQ(GetCString(static_cast<IXDataArray*>(nullptr), 0, CString(L"d"), 1, &ok), CString(L"d"));
    EXPECT_EQ(ok, 0);
}

TEST(XDataUtil, TextOfOtherTypes)
{
    XPtr o = NewObject();
    o->Set_Int64(L"i64", -5);
    o->Set_uInt8(L"u8", 7);
    o->Set_Float(L"f", 1.5f);
    // Stored as 2 rather than 1 to tell a kept number from a truth value: text gives "true",
    // DOUBLE gives 2.0 and FLOAT gives 1.0.
    o->Set_Bool(L"b2", 2);
    o->Set_Bool(L"b0", 0);
    o->Set_Buffer(L"buf", 1, reinterpret_cast<const uint8_t*>("x"));
    int ok = 0;
    EXPECT_EQ(GetCString(o, L"i64", CString(), 1, &ok), CString(L"-5"));
    EXPECT_EQ(GetCString(o, L"u8", CString(), 1, &ok), CString(L"7"));
    EXPECT_EQ(GetCString(o, L"f", CString(), 1, &ok), CString(L"1.500000"));
    EXPECT_EQ(GetCString(o, L"b2", CString(), 1, &ok), CString(L"true"));
    EXPECT_EQ(GetCString(o, L"b0", CString(), 1, &ok), CString(L"false"));
    EXPECT_DOUBLE_EQ(GetDOUBLE(o, L"b2", 0, 1, &ok), 2.0);
    EXPECT_FLOAT_EQ(GetFLOAT(o, L"b2", 0, 1, &ok), 1.0f);
    // A buffer has no text form even with conversion on, so the default comes back and the flag is
    // cleared.
    EXPECT_EQ(GetCString(o, L"buf", CString(L"dflt"), 1, &ok), CString(L"dflt"));
    EXPECT_EQ(ok, 0);

    APtr a = NewArray();
    a->Add_Bool(0);
    // The same false value reads as "false" by name. The flag is 1 here, so the empty string is a
    // converted result and not a failure.
    EXPECT_EQ(GetCString(a, 0, CString(L"d"), 1, &ok), CString()) << "by index a false BOOL is empty";
    EXPECT_EQ(ok, 1);
}

TEST(XDataUtil, MembershipAndIndexWrites)
{
    XPtr o = NewObject();
    SetINT32(o, L"m", 1);
    // Removal works on array elements only; on an object it returns 0 and changes nothing.
    EXPECT_EQ(RemoveMember(o, L"m"), 0);
    EXPECT_EQ(IsMember(o, L"m"), 1) << "objects keep their members";
    EXPECT_EQ(IsMember(o, L"n"), 0);

    APtr a = NewArray();
    EXPECT_EQ(IsMember(a, 0), 0);
    AppendINT32(a, 1);
    AppendINT32(a, 2);
    // With two elements, index 5 does not pad the gap: the value becomes the third element, at
    // index 2.
    EXPECT_EQ(SetINT32(a, 5, 3), 1);
    EXPECT_EQ(GetMemberCount(a), 3u) << "an index past the end appends";
    EXPECT_EQ(SetINT32(a, 0, 9), 1);
    EXPECT_EQ(GetINT32(a, 0, 0, 0, nullptr), 9);
    // The array holds three elements, yet index 1000 still reports I32, so a type answer does not
    // prove that the index exists.
    EXPECT_EQ(GetMemberType(a, 1000), IXDATA_TYPE_I32);
    EXPECT_EQ(RemoveMember(a, 0), 1);
    EXPECT_EQ(GetMemberCount(a), 2u);
    // A null node is refused instead of being stored as an empty element, so the count stays at 2.
    EXPECT_EQ(AppendXData(a, nullptr), 0);
    EXPECT_EQ(GetMemberCount(a), 2u);
    IXData** none = nullptr;
    EXPECT_EQ(CreateXData(none, 0), 0);
    EXPECT_EQ(Is_Dirty(o), 1);
}

TEST(XDataUtil, PlainAccessorsAndBuffers)
{
    XPtr o = NewObject();
    EXPECT_EQ(SetIXDataStr(o, L"s", CString(L"h\u00e9")), 1);
    CString s;
    EXPECT_EQ(GetIXDataStr(o, L"s", s), 1);
    EXPECT_EQ(s, CString(L"h\u00e9"));
    // The zero bytes would cut the data short if any step treated it as a C string. The length is
    // asserted first, so the comparison reads no more than the buffer holds.
    const uint8_t bytes[4] = {0, 1, 0, 2};
    EXPECT_EQ(SetIXDataBuf(o, L"b", bytes, 4), 1);
    CStringA buf;
    EXPECT_EQ(GetIXDataBuf(o, L"b", buf), 1);
    ASSERT_EQ(buf.GetLength(), 4);
    EXPECT_EQ(std::memcmp(buf.GetString(), bytes, 4), 0) << "bytes, NULs included";
    int32_t v = 77;
    // The member is text, so this typed read fails and leaves v at 77. It takes no default, unlike
    // the converting getters.
    EXPECT_EQ(GetIXDataI32(o, L"s", v), 0);
    EXPECT_EQ(v, 77);
}

TEST(XDataUtil, ClonesAreDeepAndStopAtBuffers)
{
    XPtr src = NewObject();
    SetINT32(src, L"a", 1);
    SetCString(src, L"b", CString(L"two"));
    SetIXDataBuf(src, L"c", reinterpret_cast<const uint8_t*>("x"), 1);
    XPtr copy;
    // Cloning reports failure at the buffer member but keeps what it copied before it: a and b,
    // hence the count of 2. A caller must check the result, not just the pointer.
    EXPECT_EQ(CloneXData(&copy, src), 0);
    ASSERT_TRUE(copy) << "the partial copy stays for the caller";
    EXPECT_EQ(GetMemberCount(copy), 2u);

    APtr empty = NewArray();
    empty->Add_Int32(1);
    // Adding and removing one element leaves an array with nothing in it; its clone succeeds and
    // reports no element type.
    empty->Remove_Element(0);
    APtr arrCopy;
    ASSERT_EQ(CloneXDataArray(&arrCopy, empty), 1);
    EXPECT_EQ(GetMemberType(arrCopy, 0), IXDATA_TYPE_NONE);

    XPtr tree = NewObject();
    XPtr child = NewObject();
    SetDOUBLE(child, L"d", 0.5);
    SetXData(tree, L"child", child);
    APtr list = NewArray();
    AppendCString(list, CString(L"x"));
    SetXDataArray(tree, L"list", list);
    XPtr deep;
    ASSERT_EQ(CloneXData(&deep, tree), 1);
    XPtr deepChild;
    ASSERT_EQ(GetXData(deep, L"child", &deepChild), 1);
    // A different pointer for the nested object shows that the child was copied too, not merely
    // referenced again.
    EXPECT_NE(deepChild.get(), child.get());
    EXPECT_DOUBLE_EQ(GetDOUBLE(deepChild, L"d", 0, 0, nullptr), 0.5);
}

TEST(XDataUtil, StreamsThroughByteStrings)
{
    XPtr o = NewObject();
    SetINT32(o, L"a", 5);
    CStringA stream;
    ASSERT_EQ(IXData2Stream(o, stream), 1);
    // Pins the exact size of the encoded form for one INT32 member, so a change to the stream
    // layout fails here even if the round trip still works.
    EXPECT_EQ(stream.GetLength(), 43);
    XPtr back = NewObject();
    ASSERT_EQ(Stream2IXData(stream, back), 1);
    EXPECT_EQ(GetINT32(back, L"a", 0, 0, nullptr), 5);

    XPtr bad = NewObject();
    // An interface pointer cannot be streamed. The call returns 0 and the output string keeps its
    // earlier content.
    bad->Set_Interface(L"i", IID_IUnknown, o.get());
    CStringA untouched("keep");
    EXPECT_EQ(IXData2Stream(bad, untouched), 0);
    EXPECT_EQ(untouched, CStringA("keep"));

    APtr a = NewArray();
    AppendUINT16(a, 3);
    CStringA as;
    ASSERT_EQ(IXDataArray2Stream(a, as), 1);
    APtr ab = NewArray();
    // This overload takes a byte count and a pointer, so the length comes from the string object
    // and not from a terminator.
    ASSERT_EQ(Stream2IXDataArray(static_cast<uint32_t>(as.GetLength()),
                                 reinterpret_cast<const uint8_t*>(as.GetString()), ab),
              1);
    EXPECT_EQ(GetUINT16(ab, 0, 0, 0, nullptr), 3);
}

} // namespace
