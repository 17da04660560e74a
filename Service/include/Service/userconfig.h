#pragma once

// Per-machine settings of the whiteboard stack in "GloabConfig.ini" of the
// data folder: local GUIDs, version texts, device names and the last
// tool-bar choices of whiteboard and annotation runs. Nothing is cached:
// each call reads or writes one key.

#include <Service/serviceexport.h>
#include <platform/cstring.h>

#include <cstdint>

namespace Aux::UserConfig {

// 32 lower-case hex digits followed by "guid", created and stored on first use.
SERVICE_API CString GetLocalGUID(bool annotate);
SERVICE_API void SetLocalGUID(bool annotate, CString guid);
SERVICE_API int GetAutoLogin();
SERVICE_API void SetAutoLogin(int value);
SERVICE_API CString GetCameraDevName();
SERVICE_API void SetCameraDevName(CString name);
SERVICE_API CString GetMicroDevName();
SERVICE_API void SetMicroDevName(CString name);
SERVICE_API uint32_t GetUniqueID();
SERVICE_API void SetUniqueID(uint32_t value);
SERVICE_API CString GetVelmoraVer();
SERVICE_API void SetVelmoraVer(CString version);
SERVICE_API CString GetVelmoraVerNm();
SERVICE_API void SetVelmoraVerNm(CString versionNumber);
SERVICE_API CString GetVersionJson();
SERVICE_API void SetVersionJson(CString json);
SERVICE_API int GetMaterPreviewTip();
SERVICE_API void ClearMaterPreviewTip();
SERVICE_API int GetGUIDType();
SERVICE_API void SetGUIDType(int value);

SERVICE_API int GetWbLineSizeIndex(bool annotate);
SERVICE_API void SetWbLineSizeIndex(int value, bool annotate);
SERVICE_API int GetWbMarkerSizeIndex(bool annotate);
SERVICE_API void SetWbMarkerSizeIndex(int value, bool annotate);
SERVICE_API int GetWbShapeSizeIndex(bool annotate);
SERVICE_API void SetWbShapeSizeIndex(int value, bool annotate);
SERVICE_API int GetWbPenColorIndex(bool annotate);
SERVICE_API void SetWbPenColorIndex(int value, bool annotate);
SERVICE_API int GetWbMarkerColorIndex(bool annotate);
SERVICE_API void SetWbMarkerColorIndex(int value, bool annotate);
SERVICE_API int GetWbShapeColorIndex(bool annotate);
SERVICE_API void SetWbShapeColorIndex(int value, bool annotate);
SERVICE_API int GetWbShapeIndex(bool annotate);
SERVICE_API void SetWbShapeIndex(int value, bool annotate);
SERVICE_API int GetWbTextFontSize(bool annotate);
SERVICE_API void SetWbTextFontSize(int value, bool annotate);
SERVICE_API int GetWbTextColorIndex(bool annotate);
SERVICE_API void SetWbTextColorIndex(int value, bool annotate);

// The file's path, created (empty) when missing.
CString GetConfigFile();

} // namespace Aux::UserConfig
