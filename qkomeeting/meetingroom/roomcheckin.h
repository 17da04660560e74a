#pragma once
// The room's side of the meeting sign-in: the status tag over the video
// area, what a click on it does, and the sign-in's broadcasts that bring
// the tag up.
#include <QObject>
#include <QPointer>

#include <memory>
#include <string>

class MeetingRoomScreenTag;
class QWidget;

// What the sign-in needs of the room and the meeting around it.
class RoomCheckInHost {
public:
    virtual ~RoomCheckInHost() = default;
    struct State {
        bool signedIn = false;
        // Who started the sign-in, a host or an administrator sees its window.
        bool mayOpenWindow = false;
        // The running sign-in's code and the name the user joined with.
        std::string code;
        std::string name;
    };
    virtual State CheckInState() const = 0;
    virtual void SendCheckIn(const std::string& code, const std::string& name) = 0;
    virtual void OpenCheckInWindow() = 0;
    // The tag came up: the room places it beside its other tags.
    virtual void LayOutTags() = 0;
};

class RoomCheckIn : public QObject {
    Q_OBJECT
public:
    // The tag is made hidden in `videoArea`; the concern owns `host`.
    RoomCheckIn(QWidget* videoArea, std::unique_ptr<RoomCheckInHost> host);
    ~RoomCheckIn() override;

    // The tag the room lays out (a stand-in may take its place).
    QWidget* Tag() const { return m_pScreenTag; }
    MeetingRoomScreenTag* SignInTag() const;
    // The tag becomes a child of the video area, over the video.
    void SetTag(QWidget* tag);
    // The signals of a sign-in that starts or changes; made once with the
    // room's other signals.
    void ListenToSignIn();
    // A sign-in started or its state changed: the tag comes up.
    void OnSignInChanged();
    // Not signed in: the reminder whose first button signs in; signed in:
    // the window for those who may see it.
    void OnTagClicked();
    void ShowCheckInWindow();
    // What belonged to the room left goes: the tag of its sign-in.
    void HideTag();

private:
    void AnswerReminder(int result);

    QWidget* m_area;
    std::unique_ptr<RoomCheckInHost> m_host;
    QPointer<QWidget> m_pScreenTag;
    bool m_listening = false;
};
