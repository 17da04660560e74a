#pragma once

// The user logged in to the whiteboard stack: a few values in memory, the
// rest in the profile store's login item and in the user folder's
// "config.ini" and "record.ini"; and the index of downloaded head pictures
// and enterprise logos. All operations are safe from any thread (one lock).

#include <Service/serviceexport.h>
#include <platform/cstring.h>

#include <cstdint>

namespace Aux::UserCache {

SERVICE_API int SetUserID(CString id, int guest);
SERVICE_API int GetGuest();
SERVICE_API uint32_t GetUserID();
SERVICE_API CString GetUserIDStr();
SERVICE_API void ClearUser();

SERVICE_API CString GetUserNameW();
SERVICE_API void SetUserName(CString name);
SERVICE_API CString GetUserHeadURL();
SERVICE_API void SetUserHeadURL(CString url);
SERVICE_API CString GetToken();
SERVICE_API void SetToken(CString token);
SERVICE_API uint32_t GetFeatureVersion();
SERVICE_API void SetFeatureVersion(uint32_t version);
SERVICE_API CString GetUserPhone();
SERVICE_API void SetUserPhone(CString phone);
SERVICE_API CString GetUserPhoneRegion();
SERVICE_API void SetUserPhoneRegion(CString region);
SERVICE_API CString GetUserEmail();
SERVICE_API void SetUserEmail(CString email);
SERVICE_API uint32_t GetCorpID();
SERVICE_API uint32_t GetCurCorpID();
SERVICE_API int SetCurCorpID(uint32_t id);
SERVICE_API CString GetCurCorpName();
SERVICE_API int SetCurCorpName(const wchar_t* name);

SERVICE_API void SetCategory(uint32_t category);
SERVICE_API uint32_t GetCategory();
SERVICE_API int SetLastVersion(const wchar_t* version);
SERVICE_API CString GetLastVersion();
SERVICE_API CString GetRecordPath();
SERVICE_API void SetRecordPath(const wchar_t* path);
SERVICE_API CString GetUserOption(const wchar_t* key, const wchar_t* fallback);
SERVICE_API int SetUserOption(const wchar_t* key, const wchar_t* value);
SERVICE_API int GetUserOptionBOOL(const wchar_t* key, int fallback);
SERVICE_API int SetUserOptionBOOL(const wchar_t* key, int value);
SERVICE_API CString GetUserPhoneFull();
SERVICE_API CString ReplaceUserHeadUrl(uint32_t uid, const CString& url);

SERVICE_API void SetLoginJoin(int value);
SERVICE_API int IsLoginJoin();
SERVICE_API void SetLoginCreateCorp(int value);
SERVICE_API int IsLoginCreateCorp();
SERVICE_API void SetLoginAutoEnroll(const wchar_t* text);
SERVICE_API const wchar_t* GetLoginAutoEnroll();
SERVICE_API void SetRecordRoomCode(const wchar_t* code);
SERVICE_API CString GetRecordRoomCode();
SERVICE_API void SetRecordVersion(uint32_t version);
SERVICE_API uint32_t GetRecordVersion();

// Head pictures (UserPic folder) and logos (CorpPic folder).
SERVICE_API int IsExistUserHead(uint32_t uid, CString& path);
SERVICE_API int IsExistUserHead(uint32_t uid, CString url, CString& path);
SERVICE_API int IsExistCorpLogo(uint64_t corp, CString& path);
SERVICE_API int IsExistCorpLogo(uint32_t corp, CString url, CString& path);
// Ends the head-picture index; a later check starts an empty one.
SERVICE_API void DoExit();

} // namespace Aux::UserCache
