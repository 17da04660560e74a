/*
 * Stores user settings as text and integers in one INI file and reads them back. Nothing is cached
 * here: each getter and setter asks GetConfigFile for the path, which creates an empty file when
 * there is none, and then builds a short-lived CIniFile for the access. If the file still cannot
 * be had, setters return without writing and getters fall back to a default or, for the GUID, to a
 * fresh one. General settings share one section, while tool-bar values sit in a whiteboard or an
 * annotate section picked by a flag.
 */
#include <Service/userconfig.h>

#include <Common/log.h>
#include <Common/path.h>
#include <platform/com_types.h>
#include <platform/ini.h>
#include <platform/text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace Aux::UserConfig {

namespace {

constexpr wchar_t kGlobal[] = L"Zel_Global_Data";
constexpr wchar_t kDefaultVer[] = L"2.8.0.1";
constexpr wchar_t kDefaultVerNm[] = L"2080001";
constexpr size_t kMaxPath = 260;

// One INI file by path; values come back cut to 259 characters.
class CIniFile {
public:
    explicit CIniFile(const CString& path) : m_path(path.GetString(), std::min<size_t>(path.GetLength(), kMaxPath - 1)) {}
    virtual ~CIniFile() = default;

    // A missing key and a key without text both come back as an empty string, because the default
    // passed to the lookup is empty. GetVelmoraVer and GetVelmoraVerNm rely on this to put in
    // their own default.
    CString ReadText(const wchar_t* section, const wchar_t* key)
    {
        wchar_t value[kMaxPath] = {};
        GetPrivateProfileStringW(section, key, L"", value, kMaxPath, m_path.c_str());
        return CString(value);
    }
    int ReadInt(const wchar_t* section, const wchar_t* key, int fallback)
    {
        return static_cast<int>(GetPrivateProfileIntW(section, key, fallback, m_path.c_str()));
    }
    // Turns the result into 1 or 0 so that callers can print it as the bOk=%d of their log line.
    int WriteText(const wchar_t* section, const wchar_t* key, const wchar_t* text)
    {
        return WritePrivateProfileStringW(section, key, text, m_path.c_str()) ? 1 : 0;
    }
    // The string made by to_wstring lives until the end of the whole statement, so its pointer
    // stays valid during the write.
    int WriteInt(const wchar_t* section, const wchar_t* key, int value)
    {
        return WriteText(section, key, std::to_wstring(value).c_str());
    }

private:
    std::wstring m_path;
};

// True for a regular file only: a folder of that name, or a stat failure such as a missing parent
// folder, counts as no file.
bool FileExists(const CString& path)
{
    struct stat st {};
    return ::stat(platform::WideToUtf8(path.GetString()).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring Module(const wchar_t* operation)
{
    return std::wstring(L"Aux::UserConfig::") + operation;
}

// The file when it exists; else logs the default and returns false.
bool Existing(const wchar_t* operation, CString& path, const wchar_t* defaultText = nullptr)
{
    // GetConfigFile has already tried to create the file, so getting past the check below normally
    // means that creating it failed too. The caller's path is filled in either way.
    path = GetConfigFile();
    if (FileExists(path))
        return true;
    // The default text is used for the log alone. The caller still has to return the value itself.
    if (defaultText)
        Util::Log::Info(Module(operation).c_str(), L"path[%s] not exists, use default value: %s", path.GetString(),
                        defaultText);
    else
        Util::Log::Info(Module(operation).c_str(), L"path[%s] not exists", path.GetString());
    return false;
}

// Returns defaultText when there is no file. Once the file exists, an unset key gives an empty
// string and not defaultText, so a caller with a non-empty default has to test for that, as
// GetVelmoraVer does.
CString GetText(const wchar_t* operation, const wchar_t* key, const wchar_t* defaultText, bool logDefault)
{
    CString path;
    if (!Existing(operation, path, logDefault ? defaultText : nullptr))
        return CString(defaultText);
    return CIniFile(path).ReadText(kGlobal, key);
}

// The format must take a string and then an integer, since the value and the 1 or 0 of the write
// follow it in that order.
void SetText(const wchar_t* operation, const wchar_t* key, const CString& value, const wchar_t* format)
{
    CString path;
    if (!Existing(operation, path))
        return;
    const int ok = CIniFile(path).WriteText(kGlobal, key, value.GetString());
    Util::Log::Info(Module(operation).c_str(), format, value.GetString(), ok);
}

// Unlike in GetText, the fallback covers both a missing file and a missing key, because ReadInt
// hands it on to the INI lookup.
int GetInt(const wchar_t* operation, const wchar_t* section, const wchar_t* key, int fallback, bool logDefault)
{
    CString path;
    // The temporary string lives until the whole condition has been evaluated, long enough for
    // Existing to log it.
    if (!Existing(operation, path, logDefault ? std::to_wstring(fallback).c_str() : nullptr))
        return fallback;
    return CIniFile(path).ReadInt(section, key, fallback);
}

void SetInt(const wchar_t* operation, const wchar_t* section, const wchar_t* key, int value, const wchar_t* format)
{
    CString path;
    if (!Existing(operation, path))
        return;
    CIniFile(path).WriteInt(section, key, value);
    Util::Log::Info(Module(operation).c_str(), format, value);
}

// Tool-bar values: one key per choice, defaults per kind of run.
struct ToolKey {
    const wchar_t* key;
    // These two stand in when nothing is stored, the first for the whiteboard section and the
    // second for the annotate section.
    int whiteboardDefault;
    int annotateDefault;
    const wchar_t* format;
};
constexpr ToolKey kLineSize{L"Line_Size", 2, 2, L"size=%d"};
constexpr ToolKey kMarkerSize{L"Marker_Size", 0, 0, L"size=%d"};
constexpr ToolKey kShapeSize{L"Shape_Size", 2, 2, L"size=%d"};
constexpr ToolKey kPenColor{L"Pen_Color", 0, 2, L"color=%d"};
constexpr ToolKey kMarkerColor{L"Marker_Color", 0, 2, L"color=%d"};
constexpr ToolKey kShapeColor{L"Shape_Color", 0, 2, L"color=%d"};
constexpr ToolKey kShape{L"Shape", 0, 0, L"color=%d"};
constexpr ToolKey kTextFontSize{L"Text_Font_Size", 18, 18, L"size=%d"};
constexpr ToolKey kTextColor{L"Text_Color", 6, 1, L"color=%d"};

// Both sections use the same key names, so the section alone keeps a whiteboard value apart from
// an annotate value.
const wchar_t* ToolSection(bool annotate)
{
    return annotate ? L"Annotate_Global_Data" : L"Wb_Global_Data";
}

// With nothing stored, Text_Color gives 1 when annotate is true and 6 when it is false.
int GetTool(const wchar_t* operation, const ToolKey& k, bool annotate)
{
    return GetInt(operation, ToolSection(annotate), k.key, annotate ? k.annotateDefault : k.whiteboardDefault, false);
}

void SetTool(const wchar_t* operation, const ToolKey& k, int value, bool annotate)
{
    SetInt(operation, ToolSection(annotate), k.key, value, k.format);
}

// Gives lower-case hex without dashes, 8 + 4 + 4 + 16 = 32 digits, followed by the letters "guid",
// so 36 characters in all.
CString NewGuidText()
{
    GUID g{};
    CoCreateGuid(&g);
    return CString(platform::FormatW(L"%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02xguid", g.Data1, g.Data2, g.Data3,
                                     g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                                     g.Data4[6], g.Data4[7])
                       .c_str());
}

} // namespace

// Returns the path even if the file could not be created, which is why callers test it with
// FileExists again before use.
CString GetConfigFile()
{
    CString path = Util::Path::GetDataFolder(0) + L"/GloabConfig.ini";
    if (FileExists(path))
        return path;
    // open does not create missing folders, so the folder call has to come before it. Its result
    // is dropped because the path is already built.
    Util::Path::GetDataFolder(1);
    // Created only if it still does not exist; one that appeared meanwhile is kept.
    const int fd = ::open(platform::WideToUtf8(path.GetString()).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        Util::Log::Info(L"Aux::UserConfig::GetConfigFile", L"create file ok. file=[%s]", path.GetString());
    } else if (!FileExists(path)) {
        // Reached when the open failed and there is still no file. Losing the race to another
        // creator is not logged as a failure.
        Util::Log::Info(L"Aux::UserConfig::GetConfigFile", L"create file fail. file=[%s]", path.GetString());
    }
    return path;
}

// The first call for a kind of run makes a GUID and stores it, so later calls return the same one.
// If there is no file to store it in, the new GUID is returned all the same, but the next call
// makes a different one.
CString GetLocalGUID(bool annotate)
{
    const CString path = GetConfigFile();
    CString guid;
    if (FileExists(path))
        guid = CIniFile(path).ReadText(kGlobal, annotate ? L"Annotate_GUID" : L"Local_GUID");
    if (guid.IsEmpty()) {
        guid = NewGuidText();
        SetLocalGUID(annotate, guid);
    }
    return guid;
}

void SetLocalGUID(bool annotate, CString guid)
{
    CString path;
    if (!Existing(L"SetLocalGUID", path))
        return;
    const int ok = CIniFile(path).WriteText(kGlobal, annotate ? L"Annotate_GUID" : L"Local_GUID", guid.GetString());
    Util::Log::Info(L"Aux::UserConfig::SetLocalGUID", L"isAnnotate=%d, strGuid=%s, bOk=%d", annotate ? 1 : 0,
                    guid.GetString(), ok);
}

int GetAutoLogin() { return GetInt(L"GetAutoLogin", kGlobal, L"Auto_Login", 0, true); }
void SetAutoLogin(int value) { SetInt(L"SetAutoLogin", kGlobal, L"Auto_Login", value, L"bAuto=%d"); }
CString GetCameraDevName() { return GetText(L"GetCameraDevName", L"Camera_DevName", L"", true); }
void SetCameraDevName(CString name) { SetText(L"SetCameraDevName", L"Camera_DevName", name, L"strDevName=%s, bOk=%d"); }
CString GetMicroDevName() { return GetText(L"GetMicroDevName", L"Micro_DevName", L"", true); }
void SetMicroDevName(CString name) { SetText(L"SetMicroDevName", L"Micro_DevName", name, L"strDevName=%s, bOk=%d"); }
uint32_t GetUniqueID() { return static_cast<uint32_t>(GetInt(L"GetUniqueID", kGlobal, L"Unique_ID", 0, true)); }
// The id is stored as a signed number: 4294967295 is written as -1, and the cast in GetUniqueID
// turns -1 back into 4294967295.
void SetUniqueID(uint32_t value)
{
    SetInt(L"SetUniqueID", kGlobal, L"Unique_ID", static_cast<int>(value), L"uUniqueID=%d");
}

CString GetVelmoraVer()
{
    // GetText supplies the default when there is no file; the check below supplies it when the
    // file is there but the key is missing or blank.
    const CString v = GetText(L"GetVelmoraVer", L"ZelTable_Ver", kDefaultVer, true);
    return v.IsEmpty() ? CString(kDefaultVer) : v;
}
void SetVelmoraVer(CString version) { SetText(L"SetVelmoraVer", L"ZelTable_Ver", version, L"strVersion=%s, bOk=%d"); }
CString GetVelmoraVerNm()
{
    const CString v = GetText(L"GetVelmoraVerNm", L"ZelTable_Ver_Name", kDefaultVerNm, true);
    return v.IsEmpty() ? CString(kDefaultVerNm) : v;
}
void SetVelmoraVerNm(CString versionNumber)
{
    SetText(L"SetVelmoraVerNm", L"ZelTable_Ver_Name", versionNumber, L"strVersionNm=%s, bOk=%d");
}
CString GetVersionJson() { return GetText(L"GetVersionJson", L"ZelTable_Json", L"", false); }
void SetVersionJson(CString json)
{
    const CString path = GetConfigFile();
    if (!FileExists(path)) {
        Util::Log::Info(L"UserConfig", L"SetVersionJson: path[%s] not exists", path.GetString());
        return;
    }
    const int ok = CIniFile(path).WriteText(kGlobal, L"ZelTable_Json", json.GetString());
    Util::Log::Info(L"Aux::UserConfig::SetVersionJson", L"strJson=%s, bOk=%d", json.GetString(), ok);
}

// The stored flag is inverted: 0 or a missing key gives 1, and after ClearMaterPreviewTip has
// written 1 the answer is 0. Without a file the answer is 0 as well.
int GetMaterPreviewTip()
{
    CString path;
    if (!Existing(L"GetMaterPreviewTip", path))
        return 0;
    return CIniFile(path).ReadInt(kGlobal, L"MaterPreviewTip", 0) == 0 ? 1 : 0;
}
void ClearMaterPreviewTip()
{
    CString path;
    if (!Existing(L"ClearMaterPreviewTip", path))
        return;
    const int ok = CIniFile(path).WriteText(kGlobal, L"MaterPreviewTip", L"1");
    Util::Log::Info(L"Aux::UserConfig::ClearMaterPreviewTip", L"bOk=%d", ok);
}
int GetGUIDType() { return GetInt(L"GetGUIDType", kGlobal, L"GUID_Type", 0, false); }
void SetGUIDType(int value) { SetInt(L"SetGUIDType", kGlobal, L"GUID_Type", value, L"type=%d"); }

// In the pairs below the flag reaches ToolSection unchanged, so a getter must be given the same
// flag as the setter to see its value. Numbers are stored as given, without a range check.
int GetWbLineSizeIndex(bool a) { return GetTool(L"GetWbLineSizeIndex", kLineSize, a); }
void SetWbLineSizeIndex(int v, bool a) { SetTool(L"SetWbLineSizeIndex", kLineSize, v, a); }
int GetWbMarkerSizeIndex(bool a) { return GetTool(L"GetWbMarkerSizeIndex", kMarkerSize, a); }
void SetWbMarkerSizeIndex(int v, bool a) { SetTool(L"SetWbMarkerSizeIndex", kMarkerSize, v, a); }
int GetWbShapeSizeIndex(bool a) { return GetTool(L"GetWbShapeSizeIndex", kShapeSize, a); }
void SetWbShapeSizeIndex(int v, bool a) { SetTool(L"SetWbShapeSizeIndex", kShapeSize, v, a); }
int GetWbPenColorIndex(bool a) { return GetTool(L"GetWbPenColorIndex", kPenColor, a); }
void SetWbPenColorIndex(int v, bool a) { SetTool(L"SetWbPenColorIndex", kPenColor, v, a); }
int GetWbMarkerColorIndex(bool a) { return GetTool(L"GetWbMarkerColorIndex", kMarkerColor, a); }
void SetWbMarkerColorIndex(int v, bool a) { SetTool(L"SetWbMarkerColorIndex", kMarkerColor, v, a); }
int GetWbShapeColorIndex(bool a) { return GetTool(L"GetWbShapeColorIndex", kShapeColor, a); }
void SetWbShapeColorIndex(int v, bool a) { SetTool(L"SetWbShapeColorIndex", kShapeColor, v, a); }
int GetWbShapeIndex(bool a) { return GetTool(L"GetWbShapeIndex", kShape, a); }
void SetWbShapeIndex(int v, bool a) { SetTool(L"SetWbShapeIndex", kShape, v, a); }
int GetWbTextFontSize(bool a) { return GetTool(L"GetWbTextFontSize", kTextFontSize, a); }
void SetWbTextFontSize(int v, bool a) { SetTool(L"SetWbTextFontSize", kTextFontSize, v, a); }
int GetWbTextColorIndex(bool a) { return GetTool(L"GetWbTextColorIndex", kTextColor, a); }
void SetWbTextColorIndex(int v, bool a) { SetTool(L"SetWbTextColorIndex", kTextColor, v, a); }

} // namespace Aux::UserConfig
