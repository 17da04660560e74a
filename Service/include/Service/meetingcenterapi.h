#pragma once

// The older interface over the conference model: one getter and setter per
// room property, member operations on 32-bit ids.

#include <Service/conference.h>

#include <list>

namespace MeetingCenterApi {

SERVICE_API void SetRoomCode(CString code);
SERVICE_API CString GetRoomCode();
SERVICE_API void SetRoomName(CString name);
SERVICE_API CString GetRoomName();
SERVICE_API void SetRoomURL(CString url);
SERVICE_API CString GetRoomURL();
SERVICE_API void SetMaterName(CString name);
SERVICE_API CString GetMaterName();
SERVICE_API void SetActivateTime(CString time);
SERVICE_API CString GetActivateTime();
SERVICE_API void SetRoomMuted(int muted);
SERVICE_API int GetRoomMuted();
SERVICE_API void SetRoomLocked(int locked);
SERVICE_API int GetRoomLocked();
SERVICE_API void SetCanPreviewMater(int can);
SERVICE_API int GetCanPreviewMater();
SERVICE_API void SetShareMode(AuxConference::ConferenceShareType mode);
SERVICE_API AuxConference::ConferenceShareType GetShareMode();
SERVICE_API void SetHostID(int64_t id);
SERVICE_API int64_t GetHostID();
SERVICE_API void SetWBID(int64_t id);
SERVICE_API int64_t GetWBID();
SERVICE_API void SetMaterID(int64_t id);
SERVICE_API int64_t GetMaterID();
SERVICE_API void SetOperatorID(int64_t id);
SERVICE_API int64_t GetOperatorID();
SERVICE_API void SetChatPeopleID(uint64_t id);
SERVICE_API uint64_t GetChatPeopleID();

SERVICE_API void SetAudioVideoRole(const AuxConference::OverallProperty& property);
SERVICE_API AuxConference::OverallProperty GetAudioVideoRole();
SERVICE_API void SetTencentLoginInfo(const AuxConference::OverallProperty& property);
SERVICE_API AuxConference::OverallProperty GetTencentLoginInfo();
SERVICE_API void QuitRoom();
SERVICE_API void DoExit();

SERVICE_API CString GetMemberName(unsigned int id);
SERVICE_API int RemoveMember(unsigned int id);
SERVICE_API unsigned int GetMemCount();
SERVICE_API void SetHandup(unsigned int id, int handup);
SERVICE_API int GetHandup(unsigned int id);
SERVICE_API unsigned int GetHandupCount();
SERVICE_API void SetHeadURL(unsigned int id, CString url);
SERVICE_API CString GetHeadURL(unsigned int id);
SERVICE_API void SetHeadText(unsigned int id, CString text);
SERVICE_API CString GetHeadText(unsigned int id);
SERVICE_API void SetMemberStatus(unsigned int id, int online);
SERVICE_API int GetMemberStatus(unsigned int id);
// Member ids in join order, the local member (0) included.
SERVICE_API std::list<unsigned int> GetMemList();
SERVICE_API std::list<unsigned int> GetHandupList();

} // namespace MeetingCenterApi
