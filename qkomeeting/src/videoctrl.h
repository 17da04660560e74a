#pragma once
// One participant of the meeting as the client knows it: the local user, a
// remote participant, a remote screen share ("sharescreen_" + the sharer's
// id) or a chat-app invitee ("unjoined_" + the open id). Its setters keep the
// participant's tile, the RTC subscriptions and the UI bus in step; it is
// also the end of the frame road, where the engine's render threads hand
// decoded pictures to the tile.
//
// Lifetimes: the registry (QGlobalData) owns remote controls and deletes them
// on the UI thread. What a render thread needs of a control lives in a
// VideoFrameTarget that the control shares: a delivery in flight keeps it
// (and the control's registered listener) alive after the control is gone.

#include <KoMTGSignalV103/IMTGSignal.h>
#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include "videoframetarget.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The participant record of a join list, kept whole with each control.
using CustomerInfo = MTGParticipant;

class CVideoCtrl {
public:
    CVideoCtrl();
    virtual ~CVideoCtrl();
    CVideoCtrl(const CVideoCtrl& other);
    CVideoCtrl& operator=(const CVideoCtrl& other);

    // ---- fields read and written directly ---------------------------------
    bool m_bHasCamera = true;
    bool m_bHasMic = true;
    bool m_bHandUp = false;
    bool m_bIsSelf = false;
    bool m_bAllLook = false;
    bool m_bLockLook = false;
    bool m_bVideoSubscribed = false;
    bool m_bAudioSubscribed = false;
    int m_iHeadColorIndex = 0;
    int64_t m_i64SortStamp = 0; // join time: orders tiles and lists; -1 for invitees
    bool m_bAnnotateSelected = false;
    int m_iJoinState = 1;       // 1 joined; an invitee's call state (10..14)
    std::string m_strOpenId;
    QString m_qstrPinYin;       // upper case
    QString m_qstrShortName;
    bool m_bCameraOpen = false;
    bool m_bMicOpen = false;
    CCustomerInfo m_stCustomerInfo;
    std::string m_strUserId;
    QString m_qstrName;
    int m_iRole = 0;
    int m_iIdentity = 1;        // 1: panelist with a tile; 0: viewer
    bool m_bNetWeak = false;
    int m_iNetLevel = 6;
    QImage m_imgHeadSmall;      // 32 x 32, circular
    QImage m_imgHeadBig;        // 80 x 80, circular

    // ---- accessors --------------------------------------------------------
    const std::string& GetUserId() const { return m_strUserId; }
    QString GetName() const { return m_qstrName; }
    QString GetPinYin() const { return m_qstrPinYin; }
    QString GetShortName() const { return m_qstrShortName; }
    int GetRole() const { return m_iRole; }
    bool IsManager() const { return m_iRole < 3; }
    int GetIdentity() const { return m_iIdentity; }
    CCustomerInfo* GetCustomerInfo() { return &m_stCustomerInfo; }
    const CustomerInfo& GetFullCustomerInfo() const { return m_customerInfo; }
    bool IsOpenMic() const { return m_bMicOpen; }
    bool IsOpenCamera() const { return m_bCameraOpen; }
    bool IsHasMic() const { return m_bHasMic; }
    bool IsCameraShown() const { return m_bCameraOpen && m_bHasCamera; }
    QImage* GetHeadImgSmall() { return &m_imgHeadSmall; }
    int64_t GetJoinTime() const { return m_i64SortStamp; }
    void SetJoinTime(int64_t joinTime) { m_i64SortStamp = joinTime; }

    // ---- setters (UI thread) ----------------------------------------------
    void SetUserId(const std::string& userId);
    void SetName(const QString& name);
    void SetRole(int role);
    void SetIsSelf(bool self);
    void SetIdentity(int identity);
    void SetHasCamera(bool has);
    void SetOpenCamera(bool open);
    bool SetHasMic(bool has);
    void SetOpenMic(bool on);
    bool SetNetWeak(int netLevel, bool netWeak);
    void SetHeadImgBig(const QImage& image);
    void SetHeadImgSmall(const QImage& image);
    void SetCustomerInfo(const CustomerInfo& info);
    // A listener that also gets this control's camera frames (the video
    // settings preview). While the camera is closed the engine's preview
    // test feeds it; those engine calls run in order on one worker.
    void SetVideoCallback(IKoCloudRTCVideoRenderCallback* listener);
    IKoCloudRTCVideoRenderCallback* VideoCallback() const { return m_target->Listener(); }
    void Reset();

    // ---- frame road (render threads) --------------------------------------
    void OnRenderVideoFrame(TagKoCloudRTCStreamType type, KoCloudRTCVideoFrame* frame);
    // Delivers into a target whose control may already be gone.
    // `toSecondScreen` is decided while the control is known to live.
    static void DeliverFrame(const std::shared_ptr<VideoFrameTarget>& target, const std::string& userId,
                             TagKoCloudRTCStreamType type, KoCloudRTCVideoFrame* frame,
                             CVideoCtrl* toSecondScreen = nullptr);
    std::shared_ptr<VideoFrameTarget> FrameTarget() const { return m_target; }
    int FrameCount() const { return m_target->frameCount.load(); }
    long long FramesShown() const { return m_target->framesShown.load(); }

private:
    void RefreshNameTexts();
    std::shared_ptr<VideoFrameTarget> m_target;
    CustomerInfo m_customerInfo;
};

// The one render callback the client hands to the engine. Routes each frame
// by user id (empty: the local user; stream 1: "sharescreen_" + id) to its
// control; frames without a control are dropped.
class CRTCRenderCallback final : public IKoCloudRTCVideoRenderCallback {
public:
    static CRTCRenderCallback* GetInstance();
    void OnRenderVideoFrame(const char* userId, TagKoCloudRTCStreamType type, KoCloudRTCVideoFrame* frame) override;

private:
    CRTCRenderCallback() = default;
    ~CRTCRenderCallback() override = default;
};

// Frame-road log lines are written for the first frame after SetUserId and
// every 500th after it.
inline bool FrameCountIsLogged(int countBefore) { return countBefore % 500 == 0; }
