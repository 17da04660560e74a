#pragma once

#include <QString>

#include <string>

#include "komeetingdll/handlesdksignal.h"
#include "komeetingdll/komeetingdll_global.h"

class IKoMsgListener;

// The meeting signalling controller. This is its minimal form: what the core
// of the middle layer calls during start-up and from its settings, with no
// signalling adapter attached. Operations that need the adapter or the web
// API report failure; the controller's own issue replaces this file.
class KOMEETINGDLL_EXPORT CKoSignalHelper final : public ISDKSignalHandlers {
public:
    static CKoSignalHelper& GetInstance();

    void SetListener(IKoMsgListener* listener);
    IKoMsgListener* GetListener() const { return m_pListener; }
    void Toast(QString text, uint timeout);

    void SetPublicParam(int userType);
    int GetRightSubtitle() const { return m_iRightSubtitle; }
    int GetCompanyID() const { return m_iCompanyId; }
    int UpdateDualScreenStatus(bool open);
    std::string GetTranslaterKey() const;
    std::string GetTranslateRegion() const;

    bool GetSysConfig2(bool bAsyn, bool bAll) override;
    void HandleGetSysConfig(int iType, int iRet) override;
    void HandleGetUserInfo(void* pMTGUserInfo) override;
    void HandleGetSysConfig(void* pConfigData) override;
    void HandleOnJoinMeeting(void* pResponse) override;
    void HandleOnJoinMeetingBroadcast(void* pBroadcast) override;

    // Values the controller takes from the signalling user information.
    int m_iRightSubtitle = 0;
    int m_iCompanyId = 0;
    // The last user type handed to SetPublicParam (-1: none yet).
    int m_iLastPublicParamUserType = -1;

private:
    CKoSignalHelper();
    IKoMsgListener* m_pListener = nullptr;
};
