#pragma once
// The UI-wide hub: the objects every window reaches (channel, application
// manager), the meeting's participant registry and attendee lists, the
// signals windows exchange, and small UI utilities.

#include "videoctrl.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>
#include <string>

class EnterpriseContact;
class IPCThread;
class MainUIContactListFrm;
struct MeetingContactsInfo;
class ThreadCallSignalSDK;
class Toast;
class VelmoraAppManager;

class QGlobalData : public QObject {
    Q_OBJECT
public:
    static QGlobalData* Instance();
    ~QGlobalData() override;

    // Ends the process with code 0 after the stored settings reached their
    // files; pending log lines may be lost, as with any hard end.
    static void AppHandleExit();

    // ---- participant registry ---------------------------------------------
    bool CreateMyVideoCtrl();
    CVideoCtrl* GetMyVideoCtrl() { return m_pMyVideoCtrl; }
    void InsertVideoCtrl(const std::string& userId, CVideoCtrl* ctrl);
    void DeleteVideoCtrlByUserID(const std::string& userId);
    // True while `ctrl` names a control deleted from the registry (with
    // bDelete the mark is cleared). Lists hold controls by address; an
    // address counts as deleted until a control is inserted at it again.
    bool IsVideoCtrlHadDelete(CVideoCtrl* ctrl, bool bDelete);
    CVideoCtrl* GetVideoCtrlByUserID(const std::string& userId);
    CVideoCtrl* GetVideoCtrlByOpenID(const std::string& openId);
    int GetCustomerIDByUserID(const std::string& userId);
    QString GetUserNameByUserID(const QString& userId);
    int GetAttendeeCount();
    int GetUserNotMuteCount();
    int GetAttendeeMicOnCount() { return m_vecAttendeeOpenMic.size(); }
    static bool IsShareScreenCtrl(const CVideoCtrl* ctrl);
    void ClearAllLockLook();
    bool CanShowLayoutItems();
    void UpdateUserVectorSort();
    void SearchAttendeeListByText(QString text);
    void SearchAttendeeMicOnListByText(QString text);
    // Deletes every remote control and empties the per-meeting lists.
    void DeleteAllVideoCtrls();

    // ---- UI utilities -----------------------------------------------------
    QRect GetCurAvailableRect(QWidget* widget);
    QRect GetCurDesktopRect(QWidget* widget);
    void MoveToDesktopCenter(QWidget* widget, int dx, int dy);
    static QString GetElidedText(const QFont& font, const QString& text, int width);
    static QString GetShortName(const QString& name);
    QString GetPinYinOfText(const QString& text);
    int GetHeadColorIndex(int first, const std::string& userId, int key);
    static QString MakeDirPath(const QString& path);

    // The worker thread, started by the first Instance() call.
    void StartSDKThread();
    ThreadCallSignalSDK* m_pThreadSDK = nullptr;
    IPCThread* m_pIPCThread = nullptr;
    VelmoraAppManager* m_pAppManager = nullptr;

    std::map<std::string, CVideoCtrl*> m_UserVideoMap;
    CVideoCtrl* m_pMyVideoCtrl = nullptr;
    QMap<int, int> m_mapHeadColorIndex;
    QMap<QString, QString> m_mapPinYin;
    bool m_bSearchAttendee = false;
    bool m_bSearchAttendeeOpenMic = false;
    bool m_bHasViewer = false;
    QList<CVideoCtrl*> m_vecAttendee;
    QList<CVideoCtrl*> m_vecAttendeeOpenMic;
    QList<CVideoCtrl*> m_vecAttendeeSearch;
    QList<CVideoCtrl*> m_vecAttendeeOpenMicSearch;
    QMap<CVideoCtrl*, bool> m_mapHadDeleteVideoCtrl;
    QMutex m_mutexUserVideo{QMutex::Recursive};
    // Live toasts, newest first (at most five).
    QList<Toast*> m_listToast;
    // A share-code share is under way.
    bool m_bShareCodeSharing = false;
    // The application ends when the meeting room closes.
    bool m_bExitAPP = false;
    // A whiteboard was open in the meeting, and the folder of its pages.
    bool m_bWhiteBoard = false;
    QString m_qstrWBPagePath;
    // Meeting-wide state kept from the middle layer's signals.
    bool m_bMeetingLocked = false;
    bool m_bCommentsRoom = false;
    int m_iEditControl = 2; // annotation rights: edit control, editor name, board edit
    int m_iEditorName = 1;
    int m_iBoardEdit = 1;
    std::string m_strSignInCreatorId;
    QString m_qstrSignShortUrl;
    std::string m_strSignCode;
    int64_t m_i64SignStartTime = 0;
    bool m_bSignStatus = false;
    bool m_bStartCheckIn = false;
    uint64_t m_u64MeetingTimeStart = 0; // ms tick of the meeting timer's start, 0 stopped
    int m_iRealCountdown = -1;
    bool m_bMeetingTimeRunning = false;
    // The meeting's elapsed ms at the last synchronisation, the local tick
    // (ms) then (-1 before the first), the free-meeting length (minutes).
    int64_t m_i64MeetingElapsedMs = 0;
    int64_t m_i64MeetingSyncTick = -1;
    int64_t m_i64FreeMeetingLength = 0;

    // ---- enterprise contacts (qglobaldata_contacts.cpp) ---------------------
    // The contacts of the logged-on user's enterprise, owned by the hub.
    QList<EnterpriseContact*>* GetContactList() { return &m_listContact; }
    // Deletes the contacts (at logout) and reloads the address book's list.
    void ClearContactList();
    // The address book window, made on first use and kept for the process.
    MainUIContactListFrm* GetContactListFrm();
    QList<EnterpriseContact*> m_listContact;
    MainUIContactListFrm* m_pContactListFrm = nullptr;
    bool m_bContactListRequested = false;

public slots:
    void onToastAdd(Toast* pToast);
    void onToastRemove(Toast* pToast);
    // The worker's contact record; the hub takes it over and frees it.
    void onHandleContactsInfo(MeetingContactsInfo* info);
    void onUpdateContactList();

signals:
    void sigPressKeyEsc();
    void sigMeetingRoomComboxPopupHide();
    // A row of a combo box's pop-up list was clicked: the list's pop-up
    // parent, the combo box it belongs to, the row's text and its row.
    void sigMeetingRoomComboxItemClick(QWidget* pDlgPopup, QWidget* pComboBox, QString qstrItemText, int index);
    // A mouse press anywhere while the main window shows (open pickers close).
    void sigMainUiSelectAppointDateTime(QObject* pObjPress);
    void sigUpdateAttendeeWidget();
    void sigUpdateVectorSort();
    void sigSearchAttendeeListByText(QString text);
    void sigSearchAttendeeMicOnListByText(QString text);
    void sigRaiseMeetingRoom();
    void sigExitMeeting();
    void sigToastAdd(Toast* pToast);
    void sigToastRemove(Toast* pToast);
    void sigToastDelete(Toast* pToast);
    // Events on which open message boxes close themselves (0: the group
    // discussion has ended).
    void sigMsbEvent(int ev);
    // A dialog shows (true) or hides (false); whiteboard windows keep it above them.
    void sigWBDialogShow(QWidget* dialog, bool show);
    // Hides the start-up window (closing with nobody logged on).
    void sigHideAppDlgBase();
    // The answer of an in-meeting message box: end type (0 OK, 1 Cancel,
    // 2 close) and the box's message id.
    void sigEndDlgMessage(int iEndType, int iMsgType);
    // The answer to "your meeting is still running" (101 start anew, 102 join it).
    void sigReturnMeetingExist(int result);
    // Upgrade check answers, for the about page and frame.
    void sigUpdateInfo(QString lastVersion, QString desc);
    void sigNoUpdate();
    // Connected by the application manager; nothing emits it.
    void sigUpgradeDownloadFinished();
    // The meeting room window ended its meeting.
    void sigExitMeetingRoom(int iExitCode);
    // A page change request of the client's windows (APP_MSG_* ids).
    void sigAppUIMsg(int msg, void* param);
    // A login page's setup button: the start-up window opens its setup menu at `pos`.
    void sigShowSetupMenu(QWidget* form, QPoint pos);
    // The start-up window finished a login.
    void sigLoginSuccess();
    // The account's nickname was changed.
    void sigModifyNameSuccess();
    void sigJoinMeetingSuccess();
    // The meeting room joined a meeting: its number goes into the join pages' history.
    void sigAddMeetingIdToHistory(QString meetingId);
    // Keep the machine awake while a meeting runs.
    void sigUnSleepMac(bool bUnSleep);
    // The RTC room was left: a new join may start.
    void sigCanJoinMeeting();
    void sigRtcErrAudio();
    void sigUpdateAnnonateRight(int editControl, int editorName, int boardEdit);
    void sigSigninStatusChange();
    void sigMeetingTimeStart();
    void sigMeetingTimeStop();
    void sigShowMeetingTimeLimit(bool bShow);
    // Contacts: asked of the worker, its answer, the list renewed.
    void sigSDKThreadReqGetContactList();
    void sigSDKThreadRespGetContactList(MeetingContactsInfo* info);
    void sigUpdateContactList();
    void sigUpdateOneContact(EnterpriseContact* pEC);

private:
    QGlobalData();
    void InitContacts();
    int m_iHeadColorCounter = 0;
};

// Free text helpers of the hub.
QString GetFirstCharOfName(const QString& text);
bool IsAllDigit(const QString& text);
bool IsAllLetter(const QString& text);
bool IsAllChinese(const QString& text);
void SetDefaultFontFamily(QFont& font);
QFont GetDefaultFont(int px);
