#pragma once
// The room's passing notices of its own: the notice of a lost media
// connection (one per loss, "网络连接成功" when it comes back, the meeting
// left when the notice runs out first) and the blue tip the tool bar asks for.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;
class Toast;
class MyBlueToolTip;

// What the notices need of the room around them.
class RoomToastsHost {
public:
    virtual ~RoomToastsHost() = default;
    // The room's word on a lost connection: false while it is on its way out.
    virtual bool ShowsConnectionLoss() = 0;
    // Seconds the signalling keeps trying to reconnect.
    virtual int ReconnectTimeoutSeconds() const = 0;
    // The notice ran out and the connection never came back.
    virtual void ReconnectTimedOut() = 0;
};

class RoomToasts : public QObject {
    Q_OBJECT
public:
    // Notices and the tip are shown over `room`, which owns the concern.
    RoomToasts(QWidget* room, std::unique_ptr<RoomToastsHost> host);
    ~RoomToasts() override;

    // How long the connection-lost notice stays, in ms.
    static int LostNoticeMs(int reconnectTimeoutSeconds);

    // restored false when the connection was lost.
    void OnRtcConnectionLost(bool restored);
    // Any notice that went; the loss notice's end may end the meeting.
    void OnToastDeleted(Toast* toast);
    bool IsConnectionLost() const { return m_bRtcConnectionLost; }
    QWidget* LostNotice() const { return m_pToastRTCConnectionLost; }
    // A fresh join or the RTC room's exit: no loss stands any more.
    void ForgetLoss() { m_bRtcConnectionLost = false; }
    // The room leaves: the notice goes with it and tells nothing more.
    void RemoveLostNotice();

    void ShowToolTip(const QString& tip, int x);
    MyBlueToolTip* ToolTip() const { return m_pToolTip; }

private:
    QWidget* m_room;
    std::unique_ptr<RoomToastsHost> m_host;
    bool m_bRtcConnectionLost = false;
    // The notice is opened a moment after the loss: losses meanwhile add none.
    bool m_noticePending = false;
    QPointer<QWidget> m_pToastRTCConnectionLost; // the Toast
    MyBlueToolTip* m_pToolTip = nullptr;
};
