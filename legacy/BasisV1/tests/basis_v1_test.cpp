/*
 * Checks that the library keeps its older interface: one peer nickname per process, size scaling
 * without a result, an axis width of zero left alone, and a set of linker symbols that must be
 * there or must not. The nickname is process-wide state that the tests leave set, so a test has to
 * set its own before reading.
 */
#include <Common/path.h>
#include <Common/xdata/geometry.h>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

TEST(BasisV1, OnePeerNickNameForTheWholeProcess)
{
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {{"Ada", L"Ada"}, {"\xE5\xBC\xA0\xE4\xB8\x89", L"\u5F20\u4E09"}, {"", L""}};
    // The second name is six UTF-8 bytes but two wide characters, and the empty name must replace
    // the one before it. The Ansi getter returns the same UTF-8 bytes.
    for (const auto& c : cases) {
        Util::Path::SetPeerNickNameUtf8(c.utf8);
        EXPECT_EQ(c.utf8, Util::Path::GetPeerNickNameUtf8());
        EXPECT_EQ(c.utf8, Util::Path::GetPeerNickNameAnsi());
        EXPECT_EQ(c.wide, Util::Path::GetPeerNickNameW());
    }
    Util::Path::SetPeerNickNameUtf8("first");
    Util::Path::SetPeerNickNameUtf8("second");
    EXPECT_EQ("second", Util::Path::GetPeerNickNameUtf8()) << "a later name replaces the earlier one";
}

// The user id a caller may give names no one: every id reads the last name.
TEST(BasisV1, ThePeerNickNameIsNotKeptByUser)
{
    Util::Path::SetPeerNickNameUtf8("Bee", 100002);
    EXPECT_EQ("Bee", Util::Path::GetPeerNickNameUtf8(777));
    EXPECT_EQ("Bee", Util::Path::GetPeerNickNameUtf8());
    // Set without an id but read back with the id used for "Bee": no separate value stayed behind
    // for that id.
    Util::Path::SetPeerNickNameUtf8("Cy");
    EXPECT_EQ(L"Cy", Util::Path::GetPeerNickNameW(100002));
}

TEST(BasisV1, SizeScalingChangesTheSizeAndReturnsNothing)
{
    // Checked while compiling: a form that returned something would stop the test program from
    // building.
    static_assert(std::is_void<decltype(std::declval<Size3D&>().Multipy(2.0f))>::value, "older form returns nothing");
    static_assert(std::is_void<decltype(std::declval<Size3D&>().Multipy(std::declval<const Size3D&>()))>::value,
                  "older form returns nothing");
    Size3D size(4, 6);
    size.Multipy(0.5f);
    EXPECT_FLOAT_EQ(2.0f, size.width);
    EXPECT_FLOAT_EQ(3.0f, size.height);
    // Scales per axis from the result of the first call: 2 * 3 = 6 and 3 * 2 = 6.
    size.Multipy(Size3D(3, 2));
    EXPECT_FLOAT_EQ(6.0f, size.width);
    EXPECT_FLOAT_EQ(6.0f, size.height);
}

TEST(BasisV1, AnAxisWidthOfZeroStaysZero)
{
    const struct {
        uint32_t ps;
        uint32_t kept;
    } cases[] = {{0, 0}, {800, 800}, {1920, 1920}};
    for (const auto& c : cases) {
        // Zero must come through as zero and not be swapped for some default width.
        const AxisWidthValue v(18.0f, c.ps);
        EXPECT_EQ(v.ps, c.kept) << c.ps;
        EXPECT_FLOAT_EQ(v.value, 18.0f);
    }
}

#include <dlfcn.h>

TEST(BasisV1, LeavesOutTheNewerExports)
{
    // Mangled names: the look-up is by the linker's name.
    const char* const absent[] = {
        "_Z13GetAutoElemIDPKj",
        "_Z12GetAxisWidthv",
        "_Z10ParseObjIDRKN9rapidjson12GenericValueINS_4UTF8IcEENS_19MemoryPoolAllocatorINS_12CrtAllocatorEEEEE",
        "_ZN4Util3Log9Level2StrENS0_15EnumRawLogLevelE",
        "_ZNK8PointOptplERKS_",
        "_ZN4Util4Path16GetIsKoIMChannelEv",
        "_ZN4Util4Path15GetKoCustomerIdB5cxx11Ev",
        "_ZN4Util4Path12SetKoUseWbIdEi",
        "_Z18IntermediateAssignP24IntermediateActionStroke",
        "_Z18IntermediateAssignP23IntermediateObjectClear",
        "_Z18IntermediateAssignP27IntermediateObjectMediaList",
        "_Z18IntermediateAssignRSt6vectorISt10shared_ptrI22IntermediateActionBaseESaIS2_EEP23IntermediateObjectClear",
    };
    // Mangled names include the parameter types, so one overload of IntermediateAssign can be
    // required here while another is ruled out above.
    const char* const present[] = {
        "_ZN4Util4Path13GetDataFolderEi",
        "_Z11Json2ActionRKN9rapidjson12GenericValueINS_4UTF8IcEENS_19MemoryPoolAllocatorINS_12CrtAllocatorEEEEERSt6vector"
        "ISt10shared_ptrI22IntermediateActionBaseESaISC_EE",
        "_Z18IntermediateAssignP24IntermediateObjectStroke",
        "_Z18IntermediateAssignRSt6vectorISt10shared_ptrI22IntermediateActionBaseESaIS2_EEP23IntermediateObjectMoive",
    };
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so no other copy
    // can be loaded and tested by accident.
    void* library = dlopen("libBasisV1.so", RTLD_NOW | RTLD_NOLOAD);
    // Must stop the test: glibc takes a null handle as RTLD_DEFAULT, and dlsym would then search
    // the whole process.
    ASSERT_NE(nullptr, library) << "the tests run on the loaded library";
    // A misspelt name would pass here too, so a new entry needs its mangling checked with care.
    for (const char* name : absent)
        EXPECT_EQ(nullptr, dlsym(library, name)) << name;
    for (const char* name : present)
        EXPECT_NE(nullptr, dlsym(library, name)) << name;
    // Gives back the reference that dlopen took, which it does even with RTLD_NOLOAD.
    dlclose(library);
}
