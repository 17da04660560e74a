// The keyed object and the typed array: types, lookup, times, clones, refs.
#include "xdata_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace xt;

namespace {

// The first successful store fixes a member's type. A later setter of another type gets E_FAIL and
// the old value stays, so "a" still reads 5 as an I32 after the string is refused. Getters are
// just as strict, but answer a wrong type with E_INVALIDARG instead of converting.
TEST(XDataObject, MemberNeverChangesItsType)
{
    XPtr o = NewObject();
    ASSERT_EQ(o->Set_Int32(L"a", 5), S_OK);
    EXPECT_EQ(o->Set_String(L"a", Bstr(L"x")), E_FAIL);
    int32_t v = 0;
    EXPECT_EQ(o->Get_Int32(L"a", &v), S_OK);
    EXPECT_EQ(v, 5);
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    EXPECT_EQ(o->Get_Type(L"a", &t), S_OK);
    EXPECT_EQ(t, IXDATA_TYPE_I32);
    uint32_t u = 0;
    EXPECT_EQ(o->Get_uInt32(L"a", &u), E_INVALIDARG) << "no conversion at this level";

    ASSERT_EQ(o->Set_Buffer(L"buf", 3, reinterpret_cast<const uint8_t*>("xyz")), S_OK);
    EXPECT_EQ(o->Set_String(L"buf", Bstr(L"s")), E_FAIL);
    // The length goes in as the room in the caller's buffer, so it has to be set before the call;
    // 3 is just enough for "xyz".
    uint32_t n = 3;
    uint8_t out[3];
    EXPECT_EQ(o->Get_Buffer(L"buf", &n, out), S_OK);
    EXPECT_EQ(std::memcmp(out, "xyz", 3), 0);
}

// A null name, an unknown name, a name in other case and a member of another type all give the
// same E_INVALIDARG, so a caller can't tell them apart by the code. The 77 is a marker that a
// refused getter must not overwrite.
TEST(XDataObject, GetterRefusalsLeaveTheOutValueAlone)
{
    XPtr o = NewObject();
    o->Set_Int32(L"Id", 1);
    o->Set_Int32(L"id", 2);
    int32_t a = 0, b = 0;
    o->Get_Int32(L"Id", &a);
    o->Get_Int32(L"id", &b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2) << "names are case-sensitive";

    struct Case {
        const wchar_t* name;
        HRESULT hr;
    } cases[] = {{nullptr, E_INVALIDARG}, {L"missing-never-seen-name", E_INVALIDARG}, {L"ID", E_INVALIDARG}};
    for (const auto& c : cases) {
        int32_t flag = 77;
        EXPECT_EQ(o->Get_Bool(c.name, &flag), c.hr);
        EXPECT_EQ(flag, 77);
    }
    int32_t flag = 77;
    EXPECT_EQ(o->Get_Bool(L"Id", &flag), E_INVALIDARG) << "wrong type";
    EXPECT_EQ(flag, 77);
}

// The values are picked so that a wrong width or sign would show: 200 would come back as -56 from
// a signed byte, 65000 as -536 from a signed 16-bit value, and 4000000000 lies above INT32_MAX.
TEST(XDataObject, ScalarsRoundTripInTheirOwnWidth)
{
    XPtr o = NewObject();
    ASSERT_EQ(o->Set_Bool(L"b", 7), S_OK);
    ASSERT_EQ(o->Set_uInt8(L"u8", 200), S_OK);
    ASSERT_EQ(o->Set_Int8(L"i8", -5), S_OK);
    ASSERT_EQ(o->Set_uInt16(L"u16", 65000), S_OK);
    ASSERT_EQ(o->Set_Int16(L"i16", -300), S_OK);
    ASSERT_EQ(o->Set_uInt32(L"u32", 4000000000u), S_OK);
    ASSERT_EQ(o->Set_uInt64(L"u64", UINT64_MAX), S_OK);
    ASSERT_EQ(o->Set_Int64(L"i64", INT64_MIN), S_OK);
    ASSERT_EQ(o->Set_Float(L"f", 1.5f), S_OK);
    ASSERT_EQ(o->Set_Double(L"d", -0.1), S_OK);
    int32_t b;
    uint8_t u8;
    int8_t i8;
    uint16_t u16;
    int16_t i16;
    uint32_t u32;
    uint64_t u64;
    int64_t i64;
    float f;
    double d;
    EXPECT_EQ(o->Get_Bool(L"b", &b), S_OK);
    EXPECT_EQ(b, 7) << "BOOL keeps all 32 bits";
    o->Get_uInt8(L"u8", &u8);
    o->Get_Int8(L"i8", &i8);
    o->Get_uInt16(L"u16", &u16);
    o->Get_Int16(L"i16", &i16);
    o->Get_uInt32(L"u32", &u32);
    o->Get_uInt64(L"u64", &u64);
    o->Get_Int64(L"i64", &i64);
    o->Get_Float(L"f", &f);
    o->Get_Double(L"d", &d);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(f, 1.5f);
    // Exact comparison is right here although -0.1 has no exact binary form: the same 64 bits must
    // come back, and a detour through float would change them.
    EXPECT_EQ(d, -0.1);
    // One member per setter above, ten in all, so no store has replaced another or gone missing.
    uint32_t count = 0;
    o->Get_ElementCount(&count);
    EXPECT_EQ(count, 10u);
}

// Storing to an existing name replaces the value in place. After x, y, x there are two members,
// and index 0 still names x rather than y.
TEST(XDataObject, SettingAgainKeepsTheFirstIndex)
{
    XPtr o = NewObject();
    o->Set_Int32(L"x", 1);
    o->Set_Int32(L"y", 2);
    o->Set_Int32(L"x", 3);
    uint32_t count = 0;
    o->Get_ElementCount(&count);
    EXPECT_EQ(count, 2u);
    IXDATA_TYPE t;
    BSTR name = nullptr;
    ASSERT_EQ(o->Get_FieldMeta(0, &t, &name), S_OK);
    EXPECT_EQ(TakeString(name), L"x");
    // Both out pointers are optional, so a call with neither just tests whether the index exists.
    // Index 2 equals the count and is the first one refused.
    EXPECT_EQ(o->Get_FieldMeta(0, nullptr, nullptr), S_OK);
    EXPECT_EQ(o->Get_FieldMeta(2, &t, nullptr), E_INVALIDARG);
}

TEST(XDataObject, StringsAndBuffersAreCopied)
{
    XPtr o = NewObject();
    EXPECT_EQ(o->Set_String(L"n", nullptr), E_FAIL);
    // The count starts at 9 so that a getter that wrote nothing could not pass for an empty
    // object.
    uint32_t count = 9;
    o->Get_ElementCount(&count);
    EXPECT_EQ(count, 0u) << "a refused new member is taken away again";

    // The array has no closing NUL, which is why the length 4 is passed to std::wstring below;
    // without it the constructor would look for a terminator.
    const wchar_t withNul[] = {L'a', L'b', 0, L'c'};
    ASSERT_EQ(o->Set_String(L"s", Bstr(std::wstring(withNul, 4))), S_OK);
    BSTR got = nullptr;
    ASSERT_EQ(o->Get_String(L"s", &got), S_OK);
    EXPECT_EQ(TakeString(got), L"ab") << "copied up to the first NUL";

    ASSERT_EQ(o->Set_Buffer(L"empty", 0, nullptr), S_OK);
    uint32_t len = 99;
    EXPECT_EQ(o->Get_BufferLen(L"empty", &len), S_OK);
    EXPECT_EQ(len, 0u);

    uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(o->Set_Buffer(L"b", 4, bytes), S_OK);
    // The source is changed after the store, and the member must still read 1 in its first byte,
    // which proves that it owns a copy.
    bytes[0] = 9;
    uint8_t out[4] = {};
    // Room for 3 bytes is too little for 4. The refusal leaves the length at 3 and does not report
    // the size needed; Get_BufferLen is the call for that.
    len = 3;
    EXPECT_EQ(o->Get_Buffer(L"b", &len, out), E_OUTOFMEMORY);
    EXPECT_EQ(len, 3u);
    len = 4;
    EXPECT_EQ(o->Get_Buffer(L"b", &len, out), S_OK);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(len, 4u);
}

// Set_UniqueBuffer takes over the caller's block instead of copying it, so the test never frees
// either one. The blocks come from CoTaskMemAlloc, and the object gives them back itself.
TEST(XDataObject, UniqueBufferIsTakenOverAndReplacedWithoutLeaking)
{
    XPtr o = NewObject();
    auto* first = static_cast<uint8_t*>(CoTaskMemAlloc(16));
    auto* second = static_cast<uint8_t*>(CoTaskMemAlloc(32));
    ASSERT_EQ(o->Set_UniqueBuffer(L"u", 16, first), S_OK);
    // The earlier block is given back here (the sanitizer build checks it).
    ASSERT_EQ(o->Set_UniqueBuffer(L"u", 32, second), S_OK);
    uint32_t len = 0;
    uint8_t* block = nullptr;
    ASSERT_EQ(o->Get_UniqueBuffer(L"u", &len, &block), S_OK);
    EXPECT_EQ(len, 32u);
    // The getter hands out the stored pointer itself, not a copy. The object still owns it, so the
    // caller must not free it.
    EXPECT_EQ(block, second);
    EXPECT_EQ(o->Get_UniqueBuffer(L"u", nullptr, nullptr), S_OK);
}

TEST(XDataObject, ReferencesAreSharedAndCountedOnce)
{
    XPtr parent = NewObject();
    XPtr child = NewObject();
    ASSERT_EQ(parent->Set_IXData(L"c", child), S_OK);
    // Storing the same child under the same name again must release the hold it replaces.
    // Otherwise the count below would be 3 instead of 2.
    ASSERT_EQ(parent->Set_IXData(L"c", child), S_OK);
    EXPECT_EQ(Refs(child), 2u) << "ours plus one held by the parent";
    // The child is changed after it was stored, and the change is seen through the parent, so the
    // member is a reference and no snapshot.
    child->Set_Int32(L"late", 4);
    XPtr got;
    ASSERT_EQ(parent->Get_IXData(L"c", &got), S_OK);
    int32_t v = 0;
    EXPECT_EQ(got->Get_Int32(L"late", &v), S_OK);
    EXPECT_EQ(v, 4);

    // A null reference can be stored and makes a typed member, yet reading it gives E_FAIL. That
    // differs from the E_INVALIDARG of a missing name.
    ASSERT_EQ(parent->Set_IXData(L"none", nullptr), S_OK);
    XPtr nothing;
    EXPECT_EQ(parent->Get_IXData(L"none", &nothing), E_FAIL);
    IXDATA_TYPE t;
    parent->Get_Type(L"none", &t);
    EXPECT_EQ(t, IXDATA_TYPE_IXDATA);

    // The member is stored under IID_IUnknown but read as IID_IXData: the getter asks the stored
    // object for the interface wanted, and passes on E_NOINTERFACE if it has none.
    ASSERT_EQ(parent->Set_Interface(L"i", IID_IUnknown, child), S_OK);
    void* itf = nullptr;
    ASSERT_EQ(parent->Get_Interface(L"i", IID_IXData, &itf), S_OK);
    // The pointer from Get_Interface carries a reference that belongs to the caller. Without this
    // Release the last check would count 2.
    static_cast<IXData*>(itf)->Release();
    EXPECT_EQ(parent->Get_Interface(L"i", IID_IXDataArray, &itf), E_NOINTERFACE);
    // "got" holds the child as well, so it is dropped before the count is taken. What the parent
    // then gives up are its members "c" and "i".
    got.reset();
    parent.reset();
    EXPECT_EQ(Refs(child), 1u) << "the parent released both holds";
}

// Reading a time gives the largest in the tree, so setting one on the parent has to clear those
// below. If the child kept its 500, the parent would still answer 500 after being set to 100.
TEST(XDataObject, TimesPropagateDownAsZero)
{
    XPtr parent = NewObject();
    XPtr child = NewObject();
    parent->Set_IXData(L"c", child);
    child->Set_ReadTime(500);
    uint32_t t = 0;
    parent->Get_ReadTime(&t);
    EXPECT_EQ(t, 500u) << "the largest over the tree";
    ASSERT_EQ(parent->Set_ReadTime(100), S_OK);
    child->Get_ReadTime(&t);
    EXPECT_EQ(t, 0u);
    parent->Get_ReadTime(&t);
    EXPECT_EQ(t, 100u);

    XPtr fresh = NewObject();
    fresh->Get_WriteTime(&t);
    EXPECT_EQ(t, 0u);
    fresh->Set_Int32(L"a", 1);
    fresh->Get_WriteTime(&t);
    EXPECT_NE(t, 0u) << "a write stamps the time";
}

// Cloning merges into the target: "keep" stays, the string "d" is not overwritten by the double of
// that name, and only names that are free are filled. The unique buffer is left out, since its
// block can have just one owner.
TEST(XDataObject, CloneIsDeepForNodesAndSkipsUniqueBuffers)
{
    XPtr src = NewObject();
    XPtr child = NewObject();
    child->Set_String(L"name", Bstr(L"kid"));
    src->Set_IXData(L"c", child);
    src->Set_Double(L"d", 2.5);
    src->Set_UniqueBuffer(L"u", 4, static_cast<uint8_t*>(CoTaskMemAlloc(4)));
    XPtr dst = NewObject();
    dst->Set_String(L"d", Bstr(L"other type"));
    dst->Set_Int32(L"keep", 1);
    ASSERT_EQ(src->To_Clone(dst), S_OK);

    IXDATA_TYPE t;
    EXPECT_EQ(dst->Get_Type(L"u", &t), E_INVALIDARG);
    EXPECT_EQ(dst->Get_Type(L"d", &t), S_OK);
    EXPECT_EQ(t, IXDATA_TYPE_STRING) << "a member of another type keeps its value";
    EXPECT_EQ(dst->Get_Type(L"keep", &t), S_OK);
    XPtr copied;
    ASSERT_EQ(dst->Get_IXData(L"c", &copied), S_OK);
    // Another address shows that the nested object was built anew; changing the copy later does
    // not reach the source.
    EXPECT_NE(copied.get(), child.get());
    BSTR s = nullptr;
    ASSERT_EQ(copied->Get_String(L"name", &s), S_OK);
    EXPECT_EQ(TakeString(s), L"kid");
}

TEST(XDataObject, ThreadSafeModeSerialisesWriters)
{
    // The argument 1 switches on the thread-safe mode that the writers below rely on; they all add
    // members to this one object without a lock of their own.
    XPtr o = NewObject(1);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&o, k] {
            // Each thread writes names of its own, from "t0_0" to "t3_499", so 4 times 500 stores
            // must leave 2000 members. A lost insertion would lower the count.
            for (int i = 0; i < 500; ++i)
                o->Set_Int32((L"t" + std::to_wstring(k) + L"_" + std::to_wstring(i)).c_str(), i);
        });
    for (auto& th : threads)
        th.join();
    uint32_t count = 0;
    o->Get_ElementCount(&count);
    EXPECT_EQ(count, 2000u);
}

// An array starts untyped, and the first element added sets its type. Removing the last element
// does not clear it, so an emptied I32 array still refuses strings.
TEST(XDataArray, ElementTypeIsFixedByTheFirstElement)
{
    APtr a = NewArray();
    int32_t v = 0;
    EXPECT_EQ(a->Get_Int32(0, &v), E_INVALIDARG) << "untyped";
    ASSERT_EQ(a->Add_Int32(1), S_OK);
    EXPECT_EQ(a->Add_String(Bstr(L"x")), E_INVALIDARG);
    uint32_t count = 0;
    a->Get_ElementCount(&count);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(a->Remove_Element(0), S_OK);
    EXPECT_EQ(a->Add_String(Bstr(L"x")), E_INVALIDARG) << "the type outlives the elements";
    IXDATA_TYPE t;
    a->Get_Type(&t);
    EXPECT_EQ(t, IXDATA_TYPE_I32);
    EXPECT_EQ(a->Remove_Element(0), E_INVALIDARG);
    EXPECT_EQ(a->Swap_Element(0, 1), E_NOTIMPL);
}

// The index is read and written back. With three elements, index 2 replaces the last one, while 3
// and 10 both append, and the caller gets back 3, the place where the value really went.
TEST(XDataArray, InsertReplacesBelowTheCountAndAppendsBeyondIt)
{
    struct Case {
        uint32_t index;
        std::vector<int32_t> expect;
        uint32_t indexAfter;
    } cases[] = {
        {0, {9, 2, 3}, 0},
        {2, {1, 2, 9}, 2},
        {3, {1, 2, 3, 9}, 3},
        {10, {1, 2, 3, 9}, 3},
    };
    for (const auto& c : cases) {
        APtr a = NewArray();
        for (int32_t v : {1, 2, 3})
            a->Add_Int32(v);
        // A copy of the index is passed because the call overwrites it, and the table entry is
        // still needed for the messages.
        uint32_t idx = c.index;
        ASSERT_EQ(a->Insert_Int32(&idx, 9), S_OK);
        EXPECT_EQ(idx, c.indexAfter) << c.index;
        uint32_t count = 0;
        a->Get_ElementCount(&count);
        ASSERT_EQ(count, c.expect.size()) << c.index;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t v = 0;
            a->Get_Int32(i, &v);
            EXPECT_EQ(v, c.expect[i]) << c.index << " at " << i;
        }
    }
    APtr a = NewArray();
    ASSERT_EQ(a->Insert_Double(nullptr, 1.0), S_OK) << "a null index appends";
}

// Taking out "a" moves "b" down to index 0, and the next string lands at 1. The text of "b" must
// survive the move.
TEST(XDataArray, RemoveShiftsLaterElementsIntact)
{
    APtr a = NewArray();
    a->Add_String(Bstr(L"a"));
    a->Add_String(Bstr(L"b"));
    ASSERT_EQ(a->Remove_Element(0), S_OK);
    ASSERT_EQ(a->Add_String(Bstr(L"c")), S_OK);
    BSTR s = nullptr;
    a->Get_String(0, &s);
    EXPECT_EQ(TakeString(s), L"b");
    a->Get_String(1, &s);
    EXPECT_EQ(TakeString(s), L"c");
    uint32_t len = 0;
    EXPECT_EQ(a->Get_BufferLen(0, &len), E_INVALIDARG);

    APtr buffers = NewArray();
    uint8_t bytes[3] = {7, 8, 9};
    buffers->Add_Buffer(3, bytes);
    uint8_t out[3];
    len = 2;
    EXPECT_EQ(buffers->Get_Buffer(0, &len, out), E_OUTOFMEMORY);
    EXPECT_EQ(len, 2u);
}

// The element's 50 must go to zero, or as the larger value it would hide the 7 just set on the
// array.
TEST(XDataArray, SetTimeStampsItselfAndZeroesElements)
{
    APtr a = NewArray();
    XPtr e1 = NewObject(), e2 = NewObject();
    e1->Set_ReadTime(50);
    a->Add_IXData(e1);
    a->Add_IXData(e2);
    ASSERT_EQ(a->Set_ReadTime(7), S_OK);
    uint32_t t = 99;
    e1->Get_ReadTime(&t);
    EXPECT_EQ(t, 0u);
    a->Get_ReadTime(&t);
    EXPECT_EQ(t, 7u);
}

TEST(XDataArray, TreeTimeReachesThroughNestedArrays)
{
    XPtr root = NewObject();
    APtr outer = NewArray(), inner = NewArray();
    XPtr leaf = NewObject();
    inner->Add_IXData(leaf);
    outer->Add_IXDataArray(inner);
    root->Set_IXDataArray(L"list", outer);
    // Building the tree has stamped write times. They are cleared here, after the last store, so
    // that the 800 set on the leaf is sure to be the largest.
    root->Set_WriteTime(0);
    leaf->Set_WriteTime(800);
    uint32_t t = 0;
    ASSERT_EQ(root->Get_WriteTime(&t), S_OK);
    EXPECT_EQ(t, 800u) << "object -> array -> array -> object";
    ASSERT_EQ(outer->Get_WriteTime(&t), S_OK);
    EXPECT_EQ(t, 800u);
    ASSERT_EQ(root->Set_WriteTime(5), S_OK);
    leaf->Get_WriteTime(&t);
    EXPECT_EQ(t, 0u) << "the reset reaches the leaf";
    // A null out pointer gets E_POINTER here, not the E_INVALIDARG used for bad names and indexes.
    EXPECT_EQ(root->Get_WriteTime(nullptr), E_POINTER);
    EXPECT_EQ(outer->Get_ReadTime(nullptr), E_POINTER);
}

TEST(XDataArray, CloneAppendsBehindTheTargetsElements)
{
    APtr src = NewArray();
    XPtr e = NewObject();
    e->Set_Int32(L"v", 3);
    src->Add_IXData(e);
    // A null element is cloned as a null element: it keeps its place, so the copy counts 2, and
    // reading index 1 gives E_FAIL.
    src->Add_IXData(nullptr);
    APtr dst = NewArray();
    ASSERT_EQ(src->To_Clone(dst), S_OK);
    uint32_t count = 0;
    dst->Get_ElementCount(&count);
    EXPECT_EQ(count, 2u);
    XPtr first;
    ASSERT_EQ(dst->Get_IXData(0, &first), S_OK);
    EXPECT_NE(first.get(), e.get());
    int32_t v = 0;
    first->Get_Int32(L"v", &v);
    EXPECT_EQ(v, 3);
    XPtr second;
    EXPECT_EQ(dst->Get_IXData(1, &second), E_FAIL);

    APtr ints = NewArray();
    ints->Add_Int32(1);
    APtr strings = NewArray();
    strings->Add_String(Bstr(L"s"));
    // The clone reports S_OK even though the string array took none of the integers. A caller who
    // needs to know must compare the counts.
    ASSERT_EQ(ints->To_Clone(strings), S_OK);
    strings->Get_ElementCount(&count);
    EXPECT_EQ(count, 1u) << "elements of another type are refused by the target";
}

} // namespace
