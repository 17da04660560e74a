#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QString>

#include <memory>

#include "komeetingdll/komeetingdll_global.h"
#include "komeetingdll/kortchelper.h"

struct stMsgContent;
// An event record that any number of receivers read: it is freed once,
// after the last receiver let go of it (none connected: at once).
using SharedEventRecord = std::shared_ptr<const stMsgContent>;
Q_DECLARE_METATYPE(SharedEventRecord)

// The process-wide event object of the middle layer. The signals keep this
// order: it is the order of the class's meta-object, which the client and the
// helpers rely on.
class KOMEETINGDLL_EXPORT SDKSignal : public QObject {
    Q_OBJECT

public:
    static SDKSignal* GetInstance();
    static void Release();
    // Whether any receiver is connected.
    template <typename Signal>
    bool HasReceivers(Signal signal) const
    {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    }

signals:
    void sigRTCUserWeakNetwork(QString qstrUserID, int iStreamType, int iDirect, int iLevel);
    void sigChangeMeetingPwd();
    void sigMeetingNotStartOrEnd(bool bStartForAppoint = false);
    void sigACCGetUserInfoFailed();
    void sigAppointNotExist();
    void sigAccountAllocDelete(QString qstrConfirmCode);
    void sigVerifyDeleteAccountAuthCode(bool bOK = true);
    void sigLaunchSignIn(QString qstrParam);
    void sigLanuchSignInBroadcast(QString qstrParam);
    void sigFinishSignIn(int);
    void sigFinishSignInBroadcast(SharedEventRecord record);
    void sigSignInListBroadcast(QString qstrParam);
    void sigSignInUpdateResp(QString qstrParam);
    void sigSignInUpdateBroadcast(QString qstrParam);
    void sigSignInUpdateEventBroadcast(QString qstrParam);
    void sigHasMicBroadcast(bool, SharedEventRecord record);
    void sigHasCameraBroadcast(bool, SharedEventRecord record);
    void sigLoginErrorToAuth();
    void sigCustomerNoSubtitleRight();
    void sigCustomerYesSubtitleRight();
    void sigUpdateSelfTranslateStatus(int nType);
    void sigGetAISummaryError(int nType);
    void sigWindowCaptureEventNotify(KoCloudWindowCaptureEvent event);
    void sigTimeStart(QString qstrParam);
    void sigTimeStop();
    void sigCommentsStartComents();
    void sigCommentsCreateRoom(QString);
    void sigCommentsCreateRoom4Windows(QString);
    void sigCommentModiyRight(QString qstrJson, QString qstrApplyUserID = "", bool bToast = false);
    void sigCommentNoRight();
    void sigShareWndPause();
    void sigShareWndResume();
    void sigUpdateCommentRights4Windows(QString strJson, QString strShareUid);
    void sigOtherShareScreenOpenComment();
    void sigKoChatInviteJoinBroadcast(QString qstrParam);
    void sigKoChatInViteJoinRep(QString);
    void sigKoChatUnJoinUserList(QString qstrParam);
    void sigKoChatJoined(QString qstrParam);
    void sigKoChatCallTimeout(QString qstrParam);
    void sigKoChatCallCancel(QString qstrParam);
    void sigKoChatCallReject(QString qstrParam);
    void sigKoChatDelUnjoin(QString qstrParam);
    void sigSignalGetSysConfiguration(int iType, int iRet);
    void sigSignalGetUserInfo(void* pMTGUserInfo);
    void sigSignalGetSysConfig(void* pConfigData);
    void sigSignalHandleOnJoinMeetingBroadcast(void*);
    void sigSignalHandleOnJoinMeeting(void*);
    void sigSignalGetSysConfig2();
    void sigSignalGetSysCfgFinish();
    void sigSignalAccGetUserInfoSuccess();
    void sigOpenForbidScreenShot(bool);
    void sigSignalGetGroupMeetingInfo(QString qstrParam);
    void sigSignalGetMasterPlaceInfo(QString qstrParam);
    void sigSignalGetGroupMeetingInfoResponse(int errorCode);
    void sigShowOrHideDiscussLoading(bool bShow, QString strParam);
    void sigExitRTCBeforeJoinGroup(SharedEventRecord record);
    void sigCheckUpdateError();
    void sigDetectNetworkReachable(uint nid, QString qstrIP, bool reachable, int timecost);
    void sigUserStreamAvailable(QString qstrUserID, bool bOpenMic, bool bOpenCamera);
    void sigMeetingLock(bool bLock);
    void sigMeetingLockError();
    void sigRelateAttendListInfo(QString relateId, void* info);

private:
    SDKSignal() = default;
    static SDKSignal* s_pInst;
};
