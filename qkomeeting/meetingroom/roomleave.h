#pragma once
// The user's way out of the room: the leave box that fits the user (host,
// discussion group member, attendee), its answers, and the return from a
// discussion group to the main meeting. The exit itself is the room's.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ConfirmWidget3;
class QWidget;

// What leaving needs of the room and the meeting around it.
class RoomLeaveHost {
public:
    virtual ~RoomLeaveHost() = default;
    struct Standing {
        bool inGroup = false;
        QString groupAuth; // the discussion rights ("HOST", "VIEWER", ...)
        bool freeReturn = false;
        int role = 3;
        int attendees = 0;
    };
    virtual Standing LeaveStanding() const = 0;
    // Leaves the meeting for `reason` (one of the EXIT_CODE_ values).
    virtual void Exit(int reason) = 0;
    // The host ends the meeting for everybody.
    virtual void RequestEndMeeting() = 0;
    // The room's own questions, answered through its box answers: "leave?"
    // and the host's "end for everybody?".
    virtual void AskToLeave() = 0;
    virtual void AskToEndForAll() = 0;
    // A box is about to show: above a running share.
    virtual void PrepareBox(QWidget* box) = 0;
    // Asks the meeting for the main room; false when it could not be sent.
    virtual bool SendReturnToMain() = 0;
    // The group's call for help and the chat end with the group.
    virtual void ReturnedToMain() = 0;
    // What the room's message boxes' answers lead to: the audio or video
    // settings, a request to speak, a notice, the answers to the host's
    // invitation to speak and to ending another's share, the microphone.
    virtual void OpenAudioSettings() = 0;
    virtual void OpenVideoSettings() = 0;
    virtual void RequestSpeech() = 0;
    virtual void Announce(const QString& text) = 0;
    virtual void AnswerInviteSpeak(bool accepted) = 0;
    virtual void AnswerEndOtherShare(bool accepted) = 0;
    virtual void ClickMic(bool open, bool needRequest) = 0;
};

class RoomLeave : public QObject {
    Q_OBJECT
public:
    // A host with fewer attendees than this ends the meeting without a
    // second question.
    static constexpr int kEndWithoutAskingBelow = 5;
    enum class Box {
        GroupHostReturn, // a group's host: only back to the main meeting
        GroupChoice,     // a member free to return: leave, return or cancel
        Ask,             // "确认离开此次会议？"
        HostChoice,      // the host: end, leave or cancel
    };
    static Box ChooseBox(bool inGroup, const QString& groupAuth, bool freeReturn, int role);

    // The boxes are children of `room`; the concern owns `host`.
    RoomLeave(QWidget* room, std::unique_ptr<RoomLeaveHost> host);
    ~RoomLeave() override;

    // The leave button, the title bar's close, the tray's exit and Esc.
    void AskToLeave();
    bool ReturnToMainMeeting();
    ConfirmWidget3* Confirm() const;
    // The answer `endType` (the box's end kind) of the room's box `msgId`:
    // the leave's own questions and the other boxes the room asks.
    void OnBoxAnswer(int endType, int msgId);

private:
    void ShowConfirm(const QString& text, const QString& main, const QString& middle,
                     const std::function<void(int)>& answer);
    void AnswerHostChoice(int result);

    QWidget* m_room;
    std::unique_ptr<RoomLeaveHost> m_host;
    QPointer<ConfirmWidget3> m_confirm;
};
