#pragma once
// What a host or administrator does to this client's own devices: the
// camera closed with a word, the question before a camera or microphone is
// opened on their request, their invitation to speak, and the answers to
// this client's own requests to another participant.
#include <KoMTGSignalV103/IMTGSignal.h>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>
#include <string>

class CKoSignalHelper;
class CVideoCtrl;
class QWidget;
struct stMsgContent;

// What the host actions need of the room around them.
class RoomHostActionsHost {
public:
    virtual ~RoomHostActionsHost() = default;
    virtual void Notice(const QString& text) = 0;
    virtual void HideToolTip() = 0;
    // The local camera closed on the host's word (not the user's).
    virtual void CloseCameraForHost() = 0;
    // The user agreed: the device opens as if the user had clicked it.
    virtual void OpenCamera() = 0;
    virtual void OpenMic() = 0;
    virtual QString DisplayName(const std::string& userId) const = 0;
    // The tool bar, the lists and the tile follow a participant (the room's
    // kinds: 2 video, 6 lists).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    // The local microphone's switch as the tool bar uses it, and the local
    // camera itself (no question asked on the way).
    virtual void SwitchMicrophone(bool open, bool needRequest) = 0;
    virtual void SetLocalCamera(bool open) = 0;
};

class RoomHostActions : public QObject {
    Q_OBJECT
public:
    // Boxes and tips show over `room`, which owns the concern.
    RoomHostActions(QWidget* room, std::unique_ptr<RoomHostActionsHost> host);
    ~RoomHostActions() override;

    void OnHostCloseCamera();
    // Each takes the listener record: only a host's or administrator's
    // request about this client counts.
    void OnHostOpenCamera(const stMsgContent* record);
    void OnHostOpenMic(const stMsgContent* record);
    // The request without a record (the room's own message).
    void OnHostRequestOpenCamera();
    // The answering participant's word on this client's invitation to speak
    // or request to open a device: 0 agreed, 1 refused, else nothing said.
    void OnInviteSpeakApply(const CCustomerInfo& applying, int applyType);
    void OnOpenMicApply(const CCustomerInfo& applying, int applyType);
    void OnOpenOtherCameraApply(const CCustomerInfo& applying, int applyType);
    // A host's or administrator's invitation to speak addressed to this
    // client (2136): one box, a second invitation refilling it.
    void OnInviteSpeak(const CCustomerInfo& applying, const CCustomerInfo& target, const std::string& requestId);
    // The box's answer: agreeing opens the microphone; the inviter hears
    // either answer while the invitation stands.
    void AnswerInviteSpeak(bool accepted);
    // A host's request through the middle layer to open a local device: its
    // own box; an acceptance runs `open` before the agreement goes out, any
    // other answer (or the room gone) sends the refusal.
    using Answer = int (CKoSignalHelper::*)(CCustomerInfo);
    // `camera`: the device asked for (else the microphone); once it is open
    // the request is agreed to, whichever way it opened.
    void AskForDevice(const QString& text, const char* logLine, const CCustomerInfo& applying, bool camera,
                      std::function<void()> open, Answer agree, Answer refuse);
    // A host's or administrator's word on this client's microphone (camera):
    // closed with a tip, or the question before it opens. About another
    // participant, the microphone's marks of that one follow.
    void OnMicBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open);
    void OnCameraBroadcast(const CCustomerInfo& applying, const CCustomerInfo& target, bool open);
    // Everybody muted: later joins start muted; an attendee's microphone closes.
    void OnAllMicsClosed(const CCustomerInfo& applying);
    // The mute of all lifted: a closed microphone is asked to open.
    void OnAllMicsOpened(const CCustomerInfo& applying);

    // The word for the manager behind a room-wide action: "主持人" for a
    // host (role 0 too when muting all), "管理员" for an administrator,
    // empty otherwise. Also the word for who renamed this client.
    static QString ManagerWord(const CVideoCtrl* ctrl, bool muteAll);

private:
    // A question before a device of this client opens; "同意" opens it.
    void AskToOpenDevice(const QString& question, bool camera);
    // While `box` asks to open a local device, it is tied to that device:
    // once the device is open (the user opened it another way) the box goes,
    // a message box by `close` (its own answer left to it), the shared
    // question box hidden while it still shows the question `msgId`.
    void WatchAsk(QWidget* box, bool camera, int msgId = -1);
    void CheckAsks();
    static bool DeviceOpen(bool camera);
    void ShowApplyAnswer(const CCustomerInfo& applying, int applyType, const char* agreed, const char* refused);

    QWidget* m_room;
    std::unique_ptr<RoomHostActionsHost> m_host;
    // Who invited this client to speak; the box holds it while unanswered.
    CCustomerInfo m_inviter;
    struct Ask {
        QPointer<QWidget> box;
        bool camera;
        int msgId;
    };
    std::vector<Ask> m_asks;
    QTimer* m_askWatch = nullptr;
};
