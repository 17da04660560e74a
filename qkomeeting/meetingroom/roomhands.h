#pragma once
// Raised hands in the room: the participants' hand marks from the middle
// layer, the bubble over the tool bar's attendee button while any hand is
// up, and the hand-up notice that announces a request to the host.
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <utility>
#include <vector>

class CVideoCtrl;
class MeetingroomRaiseHandWgt;
class QPushButton;
class QWidget;
struct CCustomerInfo;

// What the hands need of the room around them.
class RoomHandsHost {
public:
    virtual ~RoomHandsHost() = default;
    // A participant's marks changed (the room's kinds: 3 hand, 6 lists).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    virtual void Notice(const QString& text) = 0;
    virtual bool AttendeePanelOpen() const = 0;
    // Opens the attendee panel, on the request page when asked.
    virtual void OpenAttendeePanel(bool requestPage) = 0;
    // The top left of the tool bar's attendee button in the room.
    virtual QPoint AttendeeButtonAnchor() const = 0;
    virtual bool ToolBarShown() const = 0;
    virtual void ShowToolBar() = 0;
    // Where the hand-up notice goes: its centre's x and its top.
    virtual QPoint HandUpNoticeAnchor() const = 0;
};

class RoomHands : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandUpNoticeMs = 3000;
    static constexpr int kRaiseHandTipMs = 30000;
    struct Timing {
        int noticeMs = kHandUpNoticeMs;
        int tipMs = kRaiseHandTipMs;
    };

    // The hands, their notice and their bubble are children of `room`.
    RoomHands(QWidget* room, RoomHandsHost& host, Timing timing);
    RoomHands(QWidget* room, RoomHandsHost& host) : RoomHands(room, host, Timing{}) {}

    // The middle-layer ids the hands answer for.
    using Row = std::pair<int, void (*)(RoomHands&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    void OnPutUpHandsSelf();
    void OnPutDownHandsSelf();
    // The host lowered a hand: the local one with a notice, another's quietly.
    void OnPutDownHandsBroadcast(const CCustomerInfo& target);
    void OnHandsDownBroadcast(const CCustomerInfo& applying);
    void OnHandsUpBroadcast(const CCustomerInfo& applying);
    bool IsAnyHandRaised() const;

    void ShowRaiseHandTip();
    void HideRaiseHandTip();
    // The tool bar moved: a shown bubble stays over its attendee button.
    void FollowToolBar(const QPoint& attendeeButtonAnchor);
    // The bars hide in full screen, and a running bubble with them.
    void HideTipWithBars();
    MeetingroomRaiseHandWgt* RaiseHandTip() const { return m_pRaiseHandWgt; }

    // A request came: the notice shows over the tool bar for a while.
    void ShowHandUpNotice();
    void PlaceHandUpNotice();
    QPushButton* HandUpNoticeButton() const { return m_pBtnHandUp; }

public slots:
    void OnRaiseHandTipClicked();
    void OnRaiseHandTipTimeout();
    // The notice leads to the request page of the attendee panel.
    void OnHandUpNoticeClicked();
    void HideHandUpNotice();

private:
    void MarkOwnHand(bool up);

    QWidget* m_room;
    RoomHandsHost& m_host;
    Timing m_timing;
    QPushButton* m_pBtnHandUp = nullptr;
    QTimer m_timerHandUp{this};
    MeetingroomRaiseHandWgt* m_pRaiseHandWgt = nullptr;
    QTimer m_tipTimer{this};
};
