#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KoMTGSignalV103/IMTGSignal.h"
#include "komeetingdll/handlesdksignal.h"
#include "komeetingdll/komeetingdll_global.h"

struct MeetingSysConfiguration;
struct AttendListInfo;
struct MeetingAttendee;
struct MeetingContactsInfo;
struct MeetingHistoryInfo;
struct RelateAttendListInfo;

class IKoMsgListener;

// The meeting information record and the participant record are the
// adapter's own records; the controller keeps copies of them.
using MeetingInfoRecord = MTGSettings;
using FullCustomerInfo = MTGParticipant;

// The heap record most participant and meeting-event messages carry in
// wParam. Each message fills only the fields it needs; the rest stay empty.
// The receiver frees it (DeleteMsgContent or plain delete).
struct KOMEETINGDLL_EXPORT stMsgContent {
    CCustomerInfo acting;                        // who acted
    CCustomerInfo target;                        // who was acted on
    FullCustomerInfo joined;                     // participant of a join broadcast
    std::vector<FullCustomerInfo> participants;  // participants of a join response
    std::vector<FullCustomerInfo> second_list;   // not filled by the controller
    bool on = false;                             // open (true) or close request
    int32_t leave_type = 0;
    std::string request_id;
    std::string event_code;
    std::string new_nickname;
    std::string new_password;
    uint8_t nickname_changed = 0; // 0 by a host, 1 by the participant
    CCustomerInfo message_sender;
    std::string message_id;
    int64_t message_timestamp = 0;
    std::vector<MTGMessageInfo> message_items;
    std::string new_theme;
    std::string publisher_param;
    std::string event_param;
    std::string request_uuid;
};
KOMEETINGDLL_EXPORT void DeleteMsgContent(void* record);
// The pages 2178 and 2179 carry: copies the receiver frees with these.
KOMEETINGDLL_EXPORT MeetingHistoryInfo* CopyHistoryPage(const MeetingHistoryInfo& page);
KOMEETINGDLL_EXPORT void DeleteHistoryPage(void* record);
KOMEETINGDLL_EXPORT void DeleteAppointmentPage(void* record);

// The meeting signalling controller: owner of the current meeting's state and
// the only user of the signalling adapter. Exported methods run on the
// client's UI thread; the IMTGSignalCallback methods on the adapter's threads.
class KOMEETINGDLL_EXPORT CKoSignalHelper final : public IMTGSignalCallback, public ISDKSignalHandlers {
public:
    enum LanchType { LanchType_Normal = 0, LanchType_Appointment = 1, LanchType_Instant = 2 };
    enum MeetingType { MeetingType_Video = 0, MeetingType_Audio = 1, MeetingType_Call = 2 };
    enum JoinMeetingMute { JoinMute_Off = 0, JoinMute_On = 1, JoinMute_Over6 = 2, JoinMute_EnterMode = 3 };
    enum JoinAndLeaveMind { Mind_Off = 0, Mind_On = 1 };

    static CKoSignalHelper& GetInstance();
    virtual ~CKoSignalHelper();

    void SetListener(IKoMsgListener* listener);
    IKoMsgListener* GetListener() const { return m_pListener; }
    void Toast(QString text, uint timeout);

    // ---- identity checks ---------------------------------------------------
    bool IsCustomerValid(const CCustomerInfo& info);
    bool IsCustomerEqual(const CCustomerInfo& a, const CCustomerInfo& b);
    bool IsTargetCustomer(CCustomerInfo info);
    bool IsCreater();
    bool IsCreaterSameAccount();
    bool IsHostOrAdmin();
    bool IsUserValid();
    void SetSelfRole(int role);
    void SetSelfIdentity(int identity);

    // ---- plain accessors ---------------------------------------------------
    QString GetCompany() const { return m_qstrCompanyName; }
    int GetCompanyID() const { return m_iCompanyId; }
    CCustomerInfo GetCreaterInfo() const { return Guarded([&] { return m_cur_meeting_info.creater; }); }
    std::string GetCurrentMeetingId() const { return m_strCurMeetingId; }
    void SetCurrentMeetingId(std::string id) { m_strCurMeetingId = std::move(id); }
    std::string GetCurrentMeetingTheme() const { return Guarded([&] { return m_cur_meeting_info.meeting_theme; }); }
    void SetCurrentMeetingTheme(std::string theme)
    {
        Guarded([&] { m_cur_meeting_info.meeting_theme = std::move(theme); });
    }
    std::string GetCustomerIp() const { return m_strCustomerIp; }
    void SetCustomerIp(std::string ip) { m_strCustomerIp = std::move(ip); }
    QString GetMainGlobalMeetingId() const { return m_qstrMainGlobalMeetingId; }
    QString GetMainMeetingId() const { return m_qstrMainMeetingId; }
    QString GetMeetingCompanyName() const { return m_qstrMeetingCompanyName; }
    QString GetMeetingRoomName() const { return m_qstrMeetingRoomName; }
    std::string GetMeetingPwd() const { return Guarded([&] { return m_strMeetingPwd; }); }
    // Stores the password and tells the client (sigChangeMeetingPwd).
    void SetMeetingPwd(std::string pwd);
    int GetMeetingType() const { return Guarded([&] { return m_cur_meeting_info.meeting_type; }); }
    std::string GetNickName() const { return m_strNickName; }
    QString GetNickNameW() const { return m_qstrNickName; }
    std::string GetUserRoomID() const { return m_strUserRoomId; }
    int GetRightSubtitle() const { return m_iRightSubtitle; }
    bool IsJoinMeetingMute() const { return Guarded([&] { return m_cur_meeting_info.temp_enter_meeting_mode != 0; }); }
    bool IsJoinAndLeaveRemind() const { return Guarded([&] { return m_cur_meeting_info.meeting_tips != 0; }); }
    bool IsShareScreenDirectly() const { return Guarded([&] { return m_cur_meeting_info.all_share_desktop != 0; }); }
    bool IsRemoveAudioMute() const { return Guarded([&] { return m_cur_meeting_info.allow_cancel_mute != 0; }); }
    bool IsMeetingLock() const { return Guarded([&] { return m_cur_meeting_info.meeting_lock == 2; }); }
    bool CanChangeMuteMode() const { return Guarded([&] { return m_iMuteModeLock == 0; }); }

    // ---- public parameters -------------------------------------------------
    void SetPublicParam(int userType);
    void SetPublicParamForKochat(std::string customerId, std::string subscriberId, std::string token);

    // ---- meeting requests --------------------------------------------------
    bool SponsorMeetingReg(std::string nickName, std::string pwd, int useMeetingMinutes, int meetingScope,
                           int appointId, std::string appointCode, LanchType lanchType, MeetingType meetingType,
                           MeetingType callType, JoinMeetingMute joinMute, JoinAndLeaveMind joinLeaveRemind,
                           JoinAndLeaveMind shareScreenDirectly, JoinAndLeaveMind removeAudioMute,
                           JoinAndLeaveMind removeVideoMute);
    bool EnterMeetingReg(std::string roomId, std::string nickName, std::string pwd, int64_t customId,
                         MeetingType callType);
    bool OwnerReEnterMeetingReg(std::string roomId, std::string nickName, std::string pwd, MeetingType callType);
    bool OwnerReSponsorMeetingReg(int meetingScope, std::string nickName, std::string pwd, int useMeetingMinutes,
                                  int appointId, LanchType lanchType, MeetingType meetingType,
                                  MeetingType callType, JoinMeetingMute joinMute, JoinAndLeaveMind,
                                  JoinAndLeaveMind, JoinAndLeaveMind, JoinAndLeaveMind, std::string title);
    bool JoinMeetingWithPassword(std::string pwd);
    int LeaveMeetingReq();
    static void OnRefuseJoinMeetingCallback(int, int result);

    // The user-information fetch of the sponsor path; refuses until the user
    // information request is attached.
    bool GetSignalUserInfoByCustomerID();

    // ---- meeting events ----------------------------------------------------
    // "%1-%2": customer id of the self participant, current time in ms.
    std::string MakeRequestId();
    // Test hook: replaces the clock of request ids (ms since 1970, UTC).
    int SendMeetingEvent(const std::string& code, const std::string& param);
    int SendCustomerEvent(const std::string& code, const std::string& param, CCustomerInfo target,
                          const std::string& requestId = std::string());
    int SendInfoUpdate(const std::string& code, const std::string& param,
                       const std::vector<BoardUserInfo>& boardUsers = {});
    int SendApply(const std::string& code, const std::string& param);
    int SendDiscussApply(const std::string& code, const std::string& param, const std::string& requestId);
    int SendReply(const std::string& resultCode, const std::string& detail, const std::string& requestId);

    // ---- meeting control (01xxxx) ------------------------------------------
    struct _tag_PrivilegeState {
        uint8_t flags[20] = {};
    };
    int ModifyPasswordMeeting(std::string password);
    int DeletePasswordMeeting();
    int OverMeetingReq();
    int DissolutionMeeting();
    int CloseMuteMeeting();
    int OpenMuteMeeting();
    int Open6ParicipantsMuteMeeting();
    int CloseTipsMeeting();
    int setTipsMeeting(int receiver);
    int CloseScnShareMeeting();
    int OpenScnShareMeeting();
    int CloseAudioMuteMeeting();
    int OpenAudioMuteMeeting();
    int OpenAllowOpenCamera(bool allow);
    int CloseAllMuteMeeting();
    int OpenAllMuteMeeting(bool allowSelfUnmute);
    int OpenAllCamera(bool open);
    int OpenShareWatermark(bool on);
    int OpenForbidScreenShot(bool on);
    int KochatInviteJoin(std::string body);
    int KoChatCallCancel(std::string openId);
    int KoChatDelUnJoined(std::string openId);
    int SetMeetingAllJoinRange();
    int SetMeetingOrganizationJoinRange();
    void SetNeedPwd(bool) {}
    void SetJoinAndLeaveRemind(bool) {}
    // Mute all makes later joins and re-joins of this meeting start muted.
    void SetJoinMeetingMute(bool on)
    {
        Guarded([&] { m_cur_meeting_info.temp_enter_meeting_mode = on ? 1 : 0; });
    }
    void SetForbidSceenShot(bool on) { m_bForbidScreenShot = on; }
    bool GetIsForbidScreenShot() const { return m_bForbidScreenShot; }
    bool CheckPrivilege2(int index);
    bool CanMuteAll() { return CheckPrivilege2(19); }
    bool IsEnableOverMeeting() { return CheckPrivilege2(11); }
    bool IsEnableStopOthersShare() { return CheckPrivilege2(8); }
    void UpdatePrivilege(_tag_PrivilegeState& state);
    bool CanOpenLocalMic();
    bool IsAllowOpenLocalCamera();
    bool IsNeedPwd() const { return Guarded([&] { return !m_strMeetingPwd.empty(); }); }

    // ---- attendee control (02xxxx) ----------------------------------------
    int AssignmentHost(CCustomerInfo target);
    int RetrieveHost(CCustomerInfo target);
    int AssignmentAdmin(CCustomerInfo target);
    int MuteCustomer(CCustomerInfo target, bool close);
    int CloseCustomerCamera(CCustomerInfo target, bool close);
    int Kickout(CCustomerInfo target);
    int ModifyOtherNickName(CCustomerInfo target, std::string nickName);
    int CloseFocusUserMeeting(CCustomerInfo target);
    int SetFocusUserMeeting(CCustomerInfo target);
    int LayDownOtherHand(CCustomerInfo& target);
    int InviteSpeak(CCustomerInfo target);
    int RemoveGuest(CCustomerInfo target);
    int NameGuest(CCustomerInfo target);
    int CloseOtherShareScreen(CCustomerInfo& target);
    int CloseOtherShareWindow(CCustomerInfo& target);
    int CloseOtherShareBroad(CCustomerInfo& target);

    // ---- applications to the host and replies -----------------------------
    int RequestpermissionRecord();
    int RequestpermissionShare();
    int RequestpermissionSpeech();
    int RequestpermissionOpenComera();
    int ApplyCustPrivilege(std::string applicationId);
    int RefuseCustPrivilege(std::string applicationId);
    int CustPrivilegeReply(RespParam* reply, std::string applicationId);
    int AgreeHostOrAdminOpenMic(CCustomerInfo requester);
    int RefuseHostOrAdminOpenMic(CCustomerInfo requester);
    int AgreeHostOrAdminOpenCamera(CCustomerInfo requester);
    int RefuseHostOrAdminOpenCamera(CCustomerInfo requester);
    int AgreeOpenMic(std::string requestId, CCustomerInfo requester);
    int RefuseOpenMic(std::string requestId, CCustomerInfo requester);

    // ---- connection upkeep ------------------------------------------------
    void UpdateAppNetStats(stNetStats stats);

    // ---- custom messages (captions) ---------------------------------------
    void SendCustomerMessage(std::string messageId, std::vector<MTGMessageInfo> messages);
    void ClearCustomerMessageMap();

    // ---- check-in and meeting minutes --------------------------------------
    int LaunchCheckIn(bool withOwnEntry, std::string nick);
    int FinishCheckIn();
    int UpdateCheckIn(std::string signCode, std::string nick);
    int OpenMeetingMinutes();
    int CloseMeetingMinutes();
    // Test hook: replaces the clock of check-in entries (ms since 1970, UTC).
    // ---- discussion groups --------------------------------------------------
    int CreateDiscussionGroup(int createGroups, int allocateType);
    int AddDiscussionGroup();
    int DeleteDiscussionGroup(std::string groupId);
    int ModifyDiscussionName(std::string groupId, std::string name);
    int DeleteDiscussionGroupMember(std::string groupId, std::string uuid);
    int SetMemerGroupStatus(std::string groupId, std::string uuid, std::string userName, int status);
    int EndDiscussion();
    int EndDiscussionCountDown();
    int StartDiscussion(int allowChoose, int autoJoinDiscuss, int freeReturn, int timedEndDiscuss,
                        int timedEndRemind, int countdown);
    int GoOnDiscuss();
    int SyncDiscussionGroupMember(std::string groupId);
    int SendDiscussionGroupAllMsg(const std::string& userName, const std::string& message);
    int ApplyDisGroupHelp(const std::string& groupId, const std::string& requestId, const std::string& applyId,
                          bool apply);
    int ReplyDisGroupHelp(const std::string& groupId, const std::string& applyId, const std::string& applyUuid,
                          const std::string& requestId, bool accept);
    bool JoinDiscussGroup(std::string groupId, std::string globalDiscussId, std::string roomName, int micState,
                          int cameraState);
    bool ReturnMasterPlace(std::string mainMeetingId, std::string mainGlobalMeetingId, std::string roomName,
                           int micState, int cameraState);
    int UpdateGetGroupMeetingInfo(std::string groupId);
    int UpdateGetMasterPlaceInfo();
    std::string GetCurrentJoinGroupDiscussId() const { return m_strCurJoinedGroupId; }
    std::string GetGroupId() const { return m_strGroupId; }
    std::string GetGroupUid() const { return m_strGroupUserId; }
    bool IsInGroupDiscussion() const { return m_bInGroupDiscussion; }
    // The meeting's signalling lost its connection and tries again within
    // its reconnect time-out: from the adapter's "reconnecting" (103, 150)
    // until that reconnection ends (103, 151: re-joined or given up) or the
    // connection is closed (104).
    bool IsReconnectingMeeting() const { return m_meetingReconnecting.load(); }
    // Set by the room before it asks to return; cleared by every join request.
    void SetReturnMainMeeting(bool on) { m_bReturnMainMeeting = on; }
    bool IsReturnMainMeeting() const { return m_bReturnMainMeeting; }

    // ---- signalling user information ----------------------------------------
    void GetSignalUserInfo();
    bool IsGetUserInfoSuccess();
    int GetRightCapacity() const { return m_iRightCapacity; }
    double GetRightExpired() const { return m_dRightExpired / 1000.0; }
    int GetSingleDuration() const { return m_iSingleDuration; }
    int GetDiscussCapacity() const { return m_iDiscussCapacity; }
    int GetUseMeetingMinutes() const { return m_iUseMeetingMinutes; }
    bool IsMeetingTranslationRight() const { return Guarded([&] { return m_cur_meeting_info.translation_right == 1; }); }
    bool IsMeetingSummaryRight() const { return Guarded([&] { return m_cur_meeting_info.summary_right == 1; }); }
    bool ModifyNickname(int customerId, char* nickname);
    // The user's own caption rights from the user information.

    // ---- own attendee information (03xxxx senders) ------------------------
    int UpdateModifyNickName(std::string nickname);
    bool ModifyNicknameInMeet(int customerId, char* nickname);
    int CloseLocalSubtitle();
    int OpenLocalSubtitle(int sourceLanguage, int targetLanguage);
    int CloseShareBroad();
    int RequestpermissionShareBroad();
    int RequestForbidAllComments();
    int RequestSetPartComments(const std::vector<BoardUserInfo>& users);
    int RequestAllowAllComments();
    int RequestpermissionComments();
    int ReuqestpermissionComments();
    int ModifyCommentPrivilege(int currentEditControl, int editorName, int enBoardEdit);
    int LayDownHand();
    int PutUpHand();
    int UpdateMicStatus(bool bMicOpen);
    int UpdateSetTranslateStatus();
    int UpdateGetAISummary();
    int UpdateCameraStatus(bool bOpenCam);
    int UpdateHasMic(bool bHasMic);
    int UpdateHasCamera(bool bHasCam);
    int UpdateSpeaking();
    int UpdateRecordStatus(bool bRecord);
    int UpdateStopPolling();
    int UpdateMakingScreenShot();
    void SetCommentRoomCode(const std::string& code);
    std::string GetCommentRoomCode() const { return Guarded([&] { return m_strCommentRoomCode; }); }
    void OnPutUpHandsSelf();
    void OnPutDownHandsSelf();

    // ---- share permission and share state ----------------------------------
    int RequestpermissionShareScreen(int screenW, int screenH, int iEditControl, int iEditName);
    int RequestpermissionShareWindow();
    int RequestpermissionPauseShareWindow();
    int RequestRecoverShareWindow();
    int CloseShareScreen();
    int CloseShareWindow();
    int QueryShareCode();
    int CloseCurrentRemoteShare();
    int EnterMeetingWithShareCode(QString shareCode, QString joinName);
    void OnApplyShareScreen();
    void OnRefuseShareScreen();
    void OnApplyShareWindow();
    void OnRefuseShareWindow();
    void OnApplyShareBroad();
    void OnRefuseShareBroad();
    CCustomerInfo GetCurrentShareSource() const { return m_shareCustomer; }
    CCustomerInfo GetScreenShareInfo() const { return Guarded([&] { return m_cur_meeting_info.screen_share; }); }
    CCustomerInfo GetWindowShareInfo() const { return Guarded([&] { return m_cur_meeting_info.window_share; }); }
    CCustomerInfo GetBoardShareInfo() const { return Guarded([&] { return m_cur_meeting_info.board_share; }); }
    CCustomerInfo GetFocusScreenInfo() const { return Guarded([&] { return m_cur_meeting_info.focus_screen; }); }
    // A copy of the running meeting's settings.
    MeetingInfoRecord GetCurMeetingInfo() const { return Guarded([&] { return m_cur_meeting_info; }); }
    void SetShareScreenDirectly(bool) {}
    std::string GetBoardRoomCode() const { return m_strBoardRoomCode; }
    // The board's rights and version in the current meeting, and the local participant's role.
    int GetEnBoardEdit() const { return Guarded([&] { return m_cur_meeting_info.en_board_edit; }); }
    int GetCurrentEditControl() const { return Guarded([&] { return m_cur_meeting_info.current_edit_control; }); }
    std::string GetBoardVersion() const { return Guarded([&] { return m_cur_meeting_info.board_version; }); }
    int GetSelfRole() const { return m_selfInfo.role; }
    void SetBoardRoomCode(const std::string& code);
    void SetShareType(int type, CCustomerInfo source);
    void SetShareCustomerInfo();

    // ---- neighbours of the core --------------------------------------------
    int UpdateDualScreenStatus(bool open);
    std::string GetTranslaterKey();
    std::string GetTranslateRegion();

    // ---- server system configuration --------------------------------------
    bool IsGetSysConfigSuccess() const { return m_bSysConfigReceived; }
    std::string GetSysConfigInvitationUrl();
    std::string GetSysConfigTip() const { return m_sysConfig.tips_ask_service; }
    std::string GetSpeechKey();
    std::string GetSpeechRegion();
    std::string GetTranslaterUrl();
    std::string GetMacUpgradeType() const { return m_sysConfig.mac_upgrade; }
    void SetFeedConfig(std::string text);
    int DecodeMsSpeechKey(const char* encoded, char* out, int outSize);
    void LoadSysConfigurationFromFile();
    void OnDirectGetSysConfiguration(bool fresh);
    static void OnGetSysConfigurationCallback(int type, int result);
    QString GetAssiatantUrl();
    int DecryptAes128CBC_PKCS7UnPadding(unsigned char* data, int length, const char* key, const char* iv, char* out);
    bool IsBoardSDKTor() const;
    bool IsBoadSDKTor() const;
    bool IsTorIM() const;
    std::string GetServiceId() const;
    std::string GetServiceKey() const;
    std::string GetBoardServiceID() const;
    std::string GetBoardServiceKey() const;
    std::string GetRtcAreaCode() const;
    std::string GetRtcRoomServer() const;
    int GetRtcRoomUseHttps() const { return m_requestMeetingInfo.rtc_room_use_https; }
    int GetShareCodeRefreshInterval() const;
    std::string GetFixedMeetingUrl() const { return m_strFixedMeetingUrl; }
    // Waits for the detached store tasks started by fresh configurations.
    // ---- appointments, history, contacts -----------------------------------
    // Scheduling and changing block for the web request and return the web
    // API's result (0 = done). The invitees always include the user (type 0,
    // identity 1), first when the list did not name him.
    int NewMeetingAppointment(QString& theme, int64_t start, int64_t end, QString& password, bool optionFlag,
                              int joinMute, int meetingScope, int videoSwitch, int shareWatermark,
                              int meetingIdType, bool advanceEntry, int shareRight, int forbidScreenshot,
                              QList<MeetingAttendee>& invitees);
    int UpdateMeetingAppointment(int appointmentId, QString& theme, int64_t start, int64_t end, int,
                                 QString& password, bool optionFlag, int joinMute, int meetingScope,
                                 int videoSwitch, int shareWatermark, int meetingIdType, bool advanceEntry,
                                 int shareRight, int forbidScreenshot, QList<MeetingAttendee>& invitees);
    // The asynchronous change (answer: 2186). Returns true when the web API
    // refused the request (non-zero), as the client expects.
    bool UpdateAppointment(int appointmentId, QString& theme, int64_t start, int64_t end, int, QString& password,
                           bool optionFlag, bool joinMute, int meetingScope, int videoSwitch, int shareWatermark,
                           int forbidScreenshot, QList<MeetingAttendee>& invitees);
    // true when deleted.
    bool DeleteAppointment(int appointmentId);
    // One page of the appointment list from `cursor` (0: the first page);
    // the answer is 2179. Returns true when the web API refused the request.
    bool GetAppointment(int64_t cursor);
    AttendListInfo& GetAppointmentsInfo() { return *m_pAppointmentsInfo; }
    static void OnGetAppointmentCallback(int type, int result);
    static void OnGetAppointmentFirstPageCallback(int type, int result);
    static void OnUpdateAppointmentCallback(int type, int result);
    static void OnDeleteAppointmentCallback(int type, int result);
    void OnDirectGetAppointment(AttendListInfo& info, int result);
    void OnDirectGetAppointmentFirstPage(AttendListInfo& info, int result);
    void OnDirectUpdateAppointment();
    void OnDirectDeleteAppointment();
    // Local date and time of a count of seconds since 1970 (UTC).
    static bool UtcTimeToLocalTime(unsigned long seconds, QString& text);
    static bool UtcTimeToLocalTimeN(unsigned long seconds, QString& text);
    static bool IsLeapYear(unsigned long year);

    // One page of past meetings (cursor "0": the first); posts 2178 in every
    // case and returns true when the web API refused the request.
    bool GetHistoryInfoApi(std::string cursor, int);
    MeetingHistoryInfo& GetHistoryInfo() { return *m_pHistoryInfo; }
    static void OnGetHistoryInfoCallback(int type, int result);
    void OnDirectGetHistoryInfo(MeetingHistoryInfo& info);
    // The attendee lists of a recurring series, fetched on a worker thread;
    // the answer is sigRelateAttendListInfo with m_pRelateAttendListInfo.
    void GetRelateAttendListInfo(std::string relateId, int64_t page, int flag);
    // The company's contacts into the caller's record; 1000 without a company.
    int NewMeetingApi_GetContactsInfo(MeetingContactsInfo* info);
    // Asks the adapter for a short link (answer: 2152 with m_strShortUrl).
    bool GetShortURL(const char* url, int type);
    std::string GetShortUrl() const { return m_strShortUrl; }
    // Exports a past meeting's notes to the file; returns true when the web
    // API refused the request at once.
    bool DownloadMeetingNotes(std::string id, std::string filePath);
    static void OnDownloadMeetingNotes(int type, int result);
    void OnDirectDownloadMeetingNote();
    // Records the web API fills. They live until the process ends, since a
    // request still running may write into them; the addresses stay valid.
    AttendListInfo* m_pAppointmentsInfo = nullptr;
    // The web API fills m_pAppointmentsInfo on its own thread: one list
    // request at a time, the others wait here (their cursors) in order.
    std::mutex m_appointmentQueueLock;
    bool m_appointmentInFlight = false;
    std::deque<int64_t> m_appointmentQueue;
    // Starts the next waiting list request, if any (the lock not held).
    void StartNextAppointmentRequest();
    // The request in flight has ended: lets the next one go.
    void FinishAppointmentRequest();
    MeetingHistoryInfo* m_pHistoryInfo = nullptr;
    RelateAttendListInfo* m_pRelateAttendListInfo = nullptr;

    // ---- main-thread hop handlers ------------------------------------------
    bool GetSysConfig2(bool bAsyn, bool bAll) override;
    void HandleGetSysConfig(int iType, int iRet) override;
    void HandleGetUserInfo(void* pMTGUserInfo) override;
    // A chat-app device joins the assistant as a terminal after its user information.
    void JoinAssistantAsTerminal(const MTGUserInfo& info);
    void HandleGetSysConfig(void* pConfigData) override;
    void HandleOnJoinMeeting(void* pResponse) override;
    void HandleOnJoinMeetingBroadcast(void* pBroadcast) override;

    // ---- IMTGSignalCallback (adapter threads) ------------------------------
    void OnRequestMeeting(MTGInfo* info) override;
    void OnJoinedMeeting(JoinedMTGResponse* resp) override;
    void OnStatus(int32_t status, int32_t value, int32_t funId) override;
    void OnMeetingOnGoing(const char* meetingId, const char* theme) override;
    void OnJoinedMTGBroadcast(JoinedMTGBroadcast* bc) override;
    void OnLeaveMTGResponse(RespParam* resp) override;
    void OnLeftMTGBroadcast(LeftMTGBroadcast* bc) override;
    void OnMeetingPrivilegeManageResponse(PrivilegeResponse* resp) override;
    void OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast* bc) override;
    void OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse* resp, CCustomerInfo* target) override;
    void OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast* bc, CCustomerInfo* target) override;
    void OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse* resp) override;
    void OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast* bc, CCustomerInfo* master) override;
    void OnCustomerPrivilegeApply(CustPrivilegeApply* apply) override;
    void OnCustomerPrivilegeApplyResponse(PrivilegeResponse* resp, CCustomerInfo* replier) override;
    void OnCustomerPrivilegeApplyBroadcast(PrivilegeBroadcast* bc, CCustomerInfo* replier) override;
    void OnCustomerMessageResponse(MessageResponse* resp) override;
    void OnCustomerMessageBroadcast(MTGCustomerMessageBroadcast* bc) override;
    void OnGetSysConfig(MTGSysConfig* config) override;
    void OnSignalGetUserInfo(MTGUserInfo* info) override;
    void OnModifyNickname(bool success) override;
    void OnWriter(int32_t level, const char* text) override;
    int32_t OnGetNetLevelStatus(int& level) override;
    void OnGetContactsInfo(MTGContactsInfo* info) override;
    void OnMessageChannelOpened() override;
    void OnMessageChannelClosed(bool requested) override;
    void OnAddMeetingAppointment(int32_t error) override;
    void OnGetMeetingAppointment(MTGAppointmentsInfo* info) override;
    void OnUpdateMeetingAppointment(int32_t appointmentId, int32_t error) override;
    void OnDeleteMeetingAppointment(int32_t appointmentId, bool success) override;
    void OnGetMeetingHistoryInfo(MTGHistoryInfo* info) override;
    void OnDownloadMeetingNotes(bool success) override;
    void OnGetShortUrl(MTGShortUrl* url) override;
    void OnSetMeetingCompanyName(char* name) override;
    void OnSetMeetingRoomName(char* name) override;
    void OnSetMaingGlobalMeetingId(char* id) override;
    void OnSetMainMeetingId(char* id) override;

    // Runs `f` under the lock of the meeting state that adapter threads and
    // the UI thread both write: m_cur_meeting_info, m_strMeetingPwd,
    // m_bPwdChanged, m_iMuteModeLock and m_strCommentRoomCode. Whoever
    // touches those members does it in here (the accessors below do).
    template <class F>
    auto Guarded(F&& f) const -> decltype(f())
    {
        std::lock_guard<std::recursive_mutex> lock(m_meetingStateLock);
        return f();
    }

    // ---- members (public: the client reads and sets some directly) ---------
    std::atomic<bool> m_meetingReconnecting{false};
    IMTGSignal* m_pSignal = nullptr;
    MeetingInfoRecord m_cur_meeting_info;
    MTGInfo m_requestMeetingInfo{};
    MTGSysConfig m_sysConfig{};
    // The web API's configuration record (made on the first fetch).
    std::shared_ptr<MeetingSysConfiguration> m_webSysConfig;
    FullCustomerInfo m_selfInfo;
    std::string m_strNickName;
    QString m_qstrNickName;
    std::string m_strUserRoomId;
    int m_iCompanyId = 0;
    QString m_qstrCompanyName;
    int m_n_status = 0;
    int m_iCustomerRightId = 0;
    int m_iCustomerRightType = 0;
    double m_dRightExpired = 0;
    int m_iRightCapacity = 0;
    int m_iRightSubtitle = 0;
    int m_iUseMeetingMinutes = 0;
    int m_iJoinType = 0; // 0 enter, 1 sponsor, 2 owner re-sponsor, 3 owner re-enter
    std::string m_strRequestMeetingId;
    std::string m_strCurMeetingId;
    std::string m_strMeetingPwd;
    bool m_bPwdChanged = false;
    int m_iSingleDuration = 0;
    int m_iDiscussCapacity = 0;
    std::string m_strFixedMeetingUrl;
    std::string m_strShortUrl;
    std::string m_strMicRequestId;
    std::string m_strCameraRequestId;
    int m_nShareType = 0;
    CCustomerInfo m_shareCustomer;
    bool m_bForbidScreenShot = false;
    std::string m_strGroupUserId;
    std::string m_strGroupId;
    int m_iMuteModeLock = 0;
    bool m_bLanguageChecked = false;
    bool m_bSysConfigReceived = false;
    bool m_bUserInfoReceived = false;
    std::map<std::string, MTGMessageReq> m_mapCustomerMsg;
    std::map<std::string, int> m_mapCustomerMsgRetry; // times sent to the adapter
    std::mutex m_customerMsgLock; // guards both maps
    mutable std::recursive_mutex m_meetingStateLock; // see Guarded
    QString m_qstrMeetingCompanyName;
    QString m_qstrMeetingRoomName;
    QString m_qstrMainGlobalMeetingId;
    QString m_qstrMainMeetingId;
    std::string m_strBoardRoomCode;
    std::string m_strCommentRoomCode;
    bool m_bInGroupDiscussion = false;
    bool m_bReturnMainMeeting = false; // the user went back to the main meeting by own choice
    std::string m_strCurJoinedGroupId;
    std::string m_strCustomerIp;
    // The last user type handed to SetPublicParam (-1: none yet).
    int m_iLastPublicParamUserType = -1;

protected:
    void Initialize();
    void UnInitialize();

private:
    CKoSignalHelper();
    struct MeetingRequestArgs;
    bool RequestMeeting(const MeetingRequestArgs& args);
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam);
    void NullRecordToast(const char* callback);
    void HandleSignalError(int32_t code);

    std::atomic<IKoMsgListener*> m_pListener{nullptr}; // set by the UI, read by library threads

    // appointments, history, contacts
    struct RelateWorkers;
    std::shared_ptr<RelateWorkers> m_relateWorkers;
    void InitWebRecords();
    void StopRelateWorkers();
};
