// The value wrappers: node creation on first write, kind checks, sharing.
#include "xdata_test_util.h"

#include <Common/xdata/xdatavalue.h>

#include <gtest/gtest.h>

using namespace xt;
using Util::XData::Value;
using Util::XData::ValueBase;

namespace {

// A wrapper starts without a kind, and its first write fixes it as object or array. Using the
// other kind's methods afterwards throws the HRESULT as a long, for reads as well as writes, and
// leaves the content unchanged.
TEST(XDataValue, FirstWriteChoosesTheKindAndTheOtherKindThrows)
{
    Value v;
    EXPECT_EQ(v.SetINT32(L"a", 5), 1);
    EXPECT_EQ(v.IsArray(), 0);
    try {
        v.AppendINT32(1);
        FAIL() << "append on an object";
    } catch (long hr) {
        EXPECT_EQ(hr, static_cast<long>(E_ACCESSDENIED));
    }
    EXPECT_EQ(v.GetINT32(L"a", 0, 0, nullptr), 5);
    EXPECT_EQ(v.GetMemberCount(), 1u);

    Value a;
    EXPECT_EQ(a.AppendBOOL(1), 1);
    EXPECT_THROW(a.GetBOOL(L"x", 0, 0, nullptr), long);
    // The u suffix keeps the literal an unsigned index; a plain 0 could also convert to a null
    // name pointer.
    EXPECT_EQ(a.GetBOOL(0u, 0, 0, nullptr), 1);
}

TEST(XDataValue, EmptyWrappersReadDefaultsWithoutCreatingNodes)
{
    Value v;
    int ok = 9;
    EXPECT_EQ(v.GetINT32(L"x", 7, 1, &ok), 7);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(v.IsNull(), 1);
    // With no node yet, the wrapper answers yes to both kinds, because either may still be chosen.
    // Test IsNull first when the difference matters.
    EXPECT_EQ(v.IsObject(), 1);
    EXPECT_EQ(v.IsArray(), 1);
    EXPECT_EQ(v.GetMemberCount(), 0u);
    int dumped = 9;
    EXPECT_EQ(v.Dump(&dumped), CString());
    EXPECT_EQ(dumped, 0);
    Value braces = {};
    EXPECT_EQ(braces.IsNull(), 1);
    Value filled;
    filled.SetINT8(L"x", 1);
    filled = {};
    EXPECT_EQ(filled.IsNull(), 1) << "assigning an empty brace list empties";
}

TEST(XDataValue, CopiesShareTheNode)
{
    Value a;
    a.SetCString(L"s", CString(L"one"));
    Value b = a;
    // Written through b but counted through a: both wrappers point at one node, so a has two
    // members.
    b.SetCString(L"t", CString(L"two"));
    EXPECT_EQ(a.GetMemberCount(), 2u);
    Value moved(std::move(b));
    // The source of a move keeps its reference, so b needs the explicit Reset to let go; that
    // leaves the node alive for a and moved.
    EXPECT_EQ(b.IsNull(), 0) << "a move shares like a copy";
    b.Reset();
    EXPECT_EQ(a.GetMemberCount(), 2u);
    EXPECT_EQ(moved.GetCString(L"t", CString(), 0, nullptr), CString(L"two"));
}

TEST(XDataValue, GenericFormsAndNodeValues)
{
    Value v;
    v.SetValue(L"n", int32_t(12));
    v.SetValue(L"s", CString(L"34"));
    int32_t i = 0;
    EXPECT_EQ(v.GetValue(L"s", i, 0), 1) << "conversion on whatever the trailing int";
    EXPECT_EQ(i, 34);
    EXPECT_EQ(v.GetMemberType(L"n"), IXDATA_TYPE_I32);

    Value child;
    child.SetDOUBLE(L"d", 1.5);
    EXPECT_EQ(v.SetValue(L"c", child), 1);
    // An empty wrapper has no node to store, so the write fails and no member of that name
    // appears.
    EXPECT_EQ(v.SetValue(L"empty", Value()), 0);
    EXPECT_EQ(v.IsMember(L"empty"), 0);

    Value out;
    EXPECT_EQ(v.GetValue(L"c", out, 1), 1);
    EXPECT_DOUBLE_EQ(out.GetDOUBLE(L"d", 0, 0, nullptr), 1.5);
    Value untouched;
    untouched.AppendINT8(3);
    // The member n is a number, not a node, so nothing is assigned and the destination keeps its
    // array.
    EXPECT_EQ(v.GetValue(L"n", untouched, 1), 0);
    EXPECT_EQ(untouched.IsArray(), 1) << "the destination stays as it was";

    EXPECT_EQ(v.RemoveMember(L"n"), 0);
    EXPECT_EQ(v.IsMember(L"n"), 1);
    Value arr;
    arr.AppendUINT64(1);
    EXPECT_EQ(arr.RemoveMember(0u), 1);
    EXPECT_EQ(arr.GetMemberCount(), 0u);
}

TEST(XDataValue, CloneAndDumpForwardToTheFlatFunctions)
{
    Value v = ValueBase::CreateObject(1);
    v.SetINT32(L"a", 1);
    int ok = 0;
    Value copy = v.Clone(&ok);
    EXPECT_EQ(ok, 1);
    // Clone makes a separate node, unlike copying the wrapper, so this second member does not show
    // up in v.
    copy.SetINT32(L"b", 2);
    EXPECT_EQ(v.GetMemberCount(), 1u);
    // The text is compared exactly, including the three-space indent and the final newline.
    EXPECT_EQ(std::wstring(v.Dump(&ok).GetString()), L"{\n   \"a\" : 1\n}\n");
    EXPECT_EQ(ok, 1);

    Value slot;
    // Writing through the slot adds no reference of its own, so raw must not be released here:
    // that would drop the reference the wrapper now owns.
    IXData* raw = nullptr;
    Util::XData::CreateXData(&raw, 0);
    *static_cast<IXData**>(slot) = raw; // the slot takes the creator's reference
    EXPECT_EQ(slot.IsObject(), 1);
    EXPECT_EQ(slot.IsNull(), 0);
}

} // namespace
