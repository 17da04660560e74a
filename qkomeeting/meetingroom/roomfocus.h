#pragma once
// The focus video: all look (one participant shown large to everybody,
// asked of the server and applied when its broadcast returns), lock look
// (one participant large in this view only) and voice activation, which a
// manual focus switch in the video area suspends.
#include <QObject>
#include <QString>

#include <memory>
#include <string>

class CVideoCtrl;
struct CCustomerInfo;

// What the focus needs of the room around it.
class RoomFocusHost {
public:
    virtual ~RoomFocusHost() = default;
    // The caption column depends on the layout a focus changes.
    virtual void FocusLayoutChanged() = 0;
};

class RoomFocus : public QObject {
    Q_OBJECT
public:
    RoomFocus(QObject* parent, RoomFocusHost& host);

    // The more menu's entries for a participant.
    void AllLookAtHim(const std::string& userId);
    void LockLookAtHim(const std::string& userId);
    // Whether this view may pin (`large`) or unpin; told to the user.
    bool SetLockLook(bool large);
    // The server's all-look broadcasts: `applying` asked, `target` is the focus.
    void OnAllLookSet(const CCustomerInfo& applying, const CCustomerInfo& target);
    void OnAllLookClosed(const CCustomerInfo& target);
    // One control's all-look mark, told to the video area when it changes;
    // a focus unpins every control.
    void SetAllLook(CVideoCtrl* ctrl, bool focus);
    bool HasAllLook() const;

    bool IsVoiceActivateUsable() const;
    bool VoiceActivate(const QString& userId);
    // A focus switched by hand in the video area.
    void ManualSwitch() { m_manualSwitch = true; }
    bool IsManualSwitch() const { return m_manualSwitch; }
    // A speaker report at `nowMs`: 3 s after the last voice switch a manual
    // focus ends.
    void SpeakersSeenAt(qint64 nowMs);

private:
    RoomFocusHost* m_host;
    bool m_manualSwitch = false;
    qint64 m_lastVoiceSwitchMs = 0;
};
