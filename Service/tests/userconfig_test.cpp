#include <Service/userconfig.h>

#include <Common/path.h>
#include <Common/overrides.h>
#include <platform/ini.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>

namespace {

class UserConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::OverrideModuleFolder(std::wstring(m_dir.path().begin(), m_dir.path().end()));
    }
    void TearDown() override { Util::Path::OverrideModuleFolder(L""); }
    std::wstring file() const { return Aux::UserConfig::GetConfigFile().GetString(); }
    std::wstring read(const wchar_t* section, const wchar_t* key)
    {
        wchar_t value[1024] = {};
        GetPrivateProfileStringW(section, key, L"<absent>", value, 1024, file().c_str());
        return value;
    }

    km::test::TempDir m_dir;
};

TEST_F(UserConfigTest, FileIsCreatedEmptyInTheDataFolder)
{
    const std::wstring path = file();
    EXPECT_EQ(path, std::wstring(Util::Path::GetDataFolder(0).GetString()) + L"/GloabConfig.ini");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(UserConfigTest, LocalGuidsAreCreatedOncePerKind)
{
    const std::wstring wb = Aux::UserConfig::GetLocalGUID(false).GetString();
    ASSERT_EQ(wb.size(), 36u);
    EXPECT_EQ(wb.substr(32), L"guid");
    for (size_t i = 0; i < 32; ++i)
        EXPECT_TRUE(std::iswxdigit(static_cast<wint_t>(wb[i])) && !std::iswupper(static_cast<wint_t>(wb[i]))) << i;
    EXPECT_EQ(std::wstring(Aux::UserConfig::GetLocalGUID(false).GetString()), wb);
    EXPECT_EQ(read(L"Zel_Global_Data", L"Local_GUID"), wb);
    const std::wstring annotate = Aux::UserConfig::GetLocalGUID(true).GetString();
    EXPECT_NE(annotate, wb);
    EXPECT_EQ(read(L"Zel_Global_Data", L"Annotate_GUID"), annotate);
}

TEST_F(UserConfigTest, ToolBarDefaultsAndWritesPerKindOfRun)
{
    using namespace Aux::UserConfig;
    struct Case {
        int (*get)(bool);
        void (*set)(int, bool);
        const wchar_t* key;
        int wbDefault;
        int annotateDefault;
    };
    const Case cases[] = {
        {GetWbLineSizeIndex, SetWbLineSizeIndex, L"Line_Size", 2, 2},
        {GetWbMarkerSizeIndex, SetWbMarkerSizeIndex, L"Marker_Size", 0, 0},
        {GetWbShapeSizeIndex, SetWbShapeSizeIndex, L"Shape_Size", 2, 2},
        {GetWbPenColorIndex, SetWbPenColorIndex, L"Pen_Color", 0, 2},
        {GetWbMarkerColorIndex, SetWbMarkerColorIndex, L"Marker_Color", 0, 2},
        {GetWbShapeColorIndex, SetWbShapeColorIndex, L"Shape_Color", 0, 2},
        {GetWbShapeIndex, SetWbShapeIndex, L"Shape", 0, 0},
        {GetWbTextFontSize, SetWbTextFontSize, L"Text_Font_Size", 18, 18},
        {GetWbTextColorIndex, SetWbTextColorIndex, L"Text_Color", 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key, c.key + wcslen(c.key)));
        EXPECT_EQ(c.get(false), c.wbDefault);
        EXPECT_EQ(c.get(true), c.annotateDefault);
        c.set(3, false);
        EXPECT_EQ(read(L"Wb_Global_Data", c.key), L"3");
        EXPECT_EQ(read(L"Annotate_Global_Data", c.key), L"<absent>");
        EXPECT_EQ(c.get(false), 3);
        EXPECT_EQ(c.get(true), c.annotateDefault);
        c.set(-4, true);
        EXPECT_EQ(c.get(true), -4);
    }
}

TEST_F(UserConfigTest, MachineValuesDefaultsAndLongTexts)
{
    using namespace Aux::UserConfig;
    EXPECT_EQ(std::wstring(GetVelmoraVer().GetString()), L"2.8.0.1");
    EXPECT_EQ(std::wstring(GetVelmoraVerNm().GetString()), L"2080001");
    SetVelmoraVer(L"");
    EXPECT_EQ(std::wstring(GetVelmoraVer().GetString()), L"2.8.0.1"); // empty counts as absent
    SetVelmoraVer(L"3.1.0.7");
    EXPECT_EQ(std::wstring(GetVelmoraVer().GetString()), L"3.1.0.7");
    EXPECT_EQ(GetMaterPreviewTip(), 1);
    ClearMaterPreviewTip();
    EXPECT_EQ(GetMaterPreviewTip(), 0);
    EXPECT_EQ(GetAutoLogin(), 0);
    SetAutoLogin(1);
    EXPECT_EQ(GetAutoLogin(), 1);
    SetUniqueID(4000000000u);
    EXPECT_EQ(GetUniqueID(), 4000000000u);
    SetGUIDType(1);
    EXPECT_EQ(GetGUIDType(), 1);
    const std::wstring longName(300, L'名');
    SetCameraDevName(longName.c_str());
    EXPECT_EQ(std::wstring(GetCameraDevName().GetString()), longName.substr(0, 259));
    SetMicroDevName(L"mic 1");
    EXPECT_EQ(std::wstring(GetMicroDevName().GetString()), L"mic 1");
    SetVersionJson(L"{\"v\":1}");
    EXPECT_EQ(std::wstring(GetVersionJson().GetString()), L"{\"v\":1}");
}

TEST_F(UserConfigTest, WithoutAFileGettersGiveDefaultsAndSettersWriteNothing)
{
    // A data folder that cannot be created: its parent is a plain file.
    std::ofstream(m_dir.file("blocker")) << "x";
    Util::Path::OverrideModuleFolder(std::wstring(m_dir.path().begin(), m_dir.path().end()) + L"/blocker");
    using namespace Aux::UserConfig;
    SetWbPenColorIndex(5, true);
    EXPECT_EQ(GetWbPenColorIndex(true), 2);
    EXPECT_EQ(GetWbTextColorIndex(false), 6);
    EXPECT_EQ(GetMaterPreviewTip(), 0);
    EXPECT_EQ(std::wstring(GetVelmoraVerNm().GetString()), L"2080001");
    // Not storable: a new GUID on every call.
    EXPECT_NE(std::wstring(GetLocalGUID(false).GetString()), std::wstring(GetLocalGUID(false).GetString()));
}

} // namespace
