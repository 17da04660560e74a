// The JSON dump: exact text for reals, escapes, key order and layout.
#include "xdata_test_util.h"

#include <gtest/gtest.h>

using namespace xt;
using namespace Util::XData;

namespace {

std::wstring Dump(IXData* o, int* ok = nullptr)
{
    return std::wstring(DumpJson(o, ok).GetString());
}

TEST(XDataJson, KeysInByteOrderAndScalarForms)
{
    XPtr o = NewObject();
    SetINT32(o, L"b", 2);
    SetCString(o, L"a", CString(L"x"));
    SetCString(o, L"appid", CString(L"1"));
    SetCString(o, L"Sign", CString(L"s"));
    SetCString(o, L"_u", CString(L"u"));
    int ok = 0;
    EXPECT_EQ(Dump(o, &ok), L"{\n   \"Sign\" : \"s\",\n   \"_u\" : \"u\",\n   \"a\" : \"x\",\n   \"appid\" : \"1\",\n"
                            L"   \"b\" : 2\n}\n");
    EXPECT_EQ(ok, 1);
}

TEST(XDataJson, NumbersAreWrittenExactly)
{
    struct Case {
        const wchar_t* what;
        void (*set)(IXData*);
        const wchar_t* text;
    } cases[] = {
        {L"float 1.5", [](IXData* o) { o->Set_Float(L"v", 1.5f); }, L"1.50"},
        {L"float 0.1", [](IXData* o) { o->Set_Float(L"v", 0.1f); }, L"0.1000000014901161"},
        {L"double 0.1", [](IXData* o) { o->Set_Double(L"v", 0.1); }, L"0.10"},
        {L"double 1.0", [](IXData* o) { o->Set_Double(L"v", 1.0); }, L"1.0"},
        {L"double 100", [](IXData* o) { o->Set_Double(L"v", 100.0); }, L"100.0"},
        {L"double -2.25", [](IXData* o) { o->Set_Double(L"v", -2.25); }, L"-2.250"},
        {L"double 1e20", [](IXData* o) { o->Set_Double(L"v", 1e20); }, L"1.000000000000000e+20"},
        {L"ui64 max", [](IXData* o) { o->Set_uInt64(L"v", UINT64_MAX); }, L"18446744073709551615"},
        {L"i64 -1", [](IXData* o) { o->Set_Int64(L"v", -1); }, L"-1"},
        {L"ui32 max", [](IXData* o) { o->Set_uInt32(L"v", UINT32_MAX); }, L"4294967295"},
        {L"ui8", [](IXData* o) { o->Set_uInt8(L"v", 200); }, L"200"},
        {L"bool 7", [](IXData* o) { o->Set_Bool(L"v", 7); }, L"true"},
        {L"bool 0", [](IXData* o) { o->Set_Bool(L"v", 0); }, L"false"},
    };
    for (const auto& c : cases) {
        XPtr o = NewObject();
        c.set(o);
        EXPECT_EQ(Dump(o), std::wstring(L"{\n   \"v\" : ") + c.text + L"\n}\n") << c.what;
    }
}

TEST(XDataJson, StringsEscapeOnlyWhatTheRulesSay)
{
    XPtr o = NewObject();
    SetCString(o, L"s", CString(L"a\tb\"c\\d/e\x01 \u4e2d\U0001F600\n"));
    SetCString(o, L"\u540d", CString(L"v"));
    const std::wstring text = Dump(o);
    EXPECT_EQ(text, L"{\n   \"s\" : \"a\\tb\\\"c\\\\d/e\\u0001 \u4e2d\U0001F600\\n\",\n   \"\u540d\" : \"v\"\n}\n");
}

TEST(XDataJson, ArraysOnOneLineUntilTheyGrow)
{
    XPtr o = NewObject();
    APtr three = NewArray();
    for (int i = 1; i <= 3; ++i)
        AppendINT32(three, i);
    SetXDataArray(o, L"a", three);
    EXPECT_EQ(Dump(o), L"{\n   \"a\" : [ 1, 2, 3 ]\n}\n");

    APtr many = NewArray();
    for (int i = 0; i < 25; ++i)
        AppendINT32(many, 0);
    std::wstring expect = L"[\n";
    for (int i = 0; i < 25; ++i)
        expect += std::wstring(L"   0") + (i < 24 ? L",\n" : L"\n");
    expect += L"]\n";
    EXPECT_EQ(std::wstring(DumpJson(many, nullptr).GetString()), expect) << "25 elements: one per line";

    // Six quoted 8-letter strings make a line of exactly 74 characters: too
    // long; one letter less (73) stays on one line.
    APtr wide = NewArray();
    for (int i = 0; i < 6; ++i)
        AppendCString(wide, CString(L"abcdefgh"));
    const std::wstring line = DumpJson(wide, nullptr).GetString();
    EXPECT_EQ(line.find(L"[ "), std::wstring::npos) << line;
    APtr narrow = NewArray();
    for (int i = 0; i < 5; ++i)
        AppendCString(narrow, CString(L"abcdefgh"));
    AppendCString(narrow, CString(L"abcdefg"));
    EXPECT_EQ(std::wstring(DumpJson(narrow, nullptr).GetString()),
              L"[ \"abcdefgh\", \"abcdefgh\", \"abcdefgh\", \"abcdefgh\", \"abcdefgh\", \"abcdefg\" ]\n");

    APtr objs = NewArray();
    for (int i = 0; i < 2; ++i) {
        XPtr e = NewObject();
        SetINT32(e, L"k", i);
        AppendXData(objs, e);
    }
    EXPECT_EQ(std::wstring(DumpJson(objs, nullptr).GetString()),
              L"[\n   {\n      \"k\" : 0\n   },\n   {\n      \"k\" : 1\n   }\n]\n");
}

TEST(XDataJson, EmptyNodesAndStops)
{
    int ok = 0;
    XPtr empty = NewObject();
    EXPECT_EQ(Dump(empty, &ok), L"null\n");
    EXPECT_EQ(ok, 1);

    XPtr withEmpty = NewObject();
    SetXData(withEmpty, L"n", NewObject().get());
    EXPECT_EQ(Dump(withEmpty), L"{\n   \"n\" : null\n}\n");

    XPtr stop = NewObject();
    SetINT32(stop, L"z", 1);
    SetIXDataBuf(stop, L"b", reinterpret_cast<const uint8_t*>("x"), 1);
    SetINT32(stop, L"a", 2);
    EXPECT_EQ(Dump(stop, &ok), L"{\n   \"z\" : 1\n}\n") << "members after a buffer are missing";
    EXPECT_EQ(ok, 0);

    EXPECT_EQ(Dump(nullptr, &ok), L"null\n");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Dump(nullptr, nullptr), L"null\n");

    // array > object > array converts; an interface first in the object stops it.
    APtr outer = NewArray();
    XPtr first = NewObject();
    SetINT32(first, L"v", 1);
    AppendXData(outer, first);
    XPtr inner = NewObject();
    APtr ints = NewArray();
    AppendINT32(ints, 4);
    SetXDataArray(inner, L"ints", ints);
    AppendXData(outer, inner);
    DumpJson(outer, &ok);
    EXPECT_EQ(ok, 1);
    XPtr broken = NewObject();
    broken->Set_Interface(L"i", IID_IUnknown, first.get());
    AppendXData(outer, broken);
    const std::wstring text = DumpJson(outer, &ok).GetString();
    EXPECT_EQ(ok, 0);
    EXPECT_NE(text.find(L"\"ints\""), std::wstring::npos);
    EXPECT_EQ(text.find(L"\"i\""), std::wstring::npos);
}

} // namespace
