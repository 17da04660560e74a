#pragma once
// Who is in the room: members coming (their control made, streams reported
// early replayed) and going (tiles and the share tile removed), the chat
// application's invitees still to join, nickname changes, the publisher
// polling the signalling asks for, and what the room shows of one
// participant after a change.
#include <komeetingdll/kosignalhelper.h>

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class CVideoCtrl;
class QWidget;
class RoomPeopleArea;
class ToolBarWidget;
struct MORE_MENU_CONTACT_INFO;

// The record the more menu shows for one participant.
MORE_MENU_CONTACT_INFO MoreMenuRecordOf(CVideoCtrl* ctrl);

// What the roster needs of the room outside the people area.
class RoomRosterHost {
public:
    virtual ~RoomRosterHost() = default;
    // A join after held messages waits behind them: true when it was held.
    virtual bool HoldJoin(const FullCustomerInfo& joined) = 0;
    // Whether the member was taken away by a re-join that came before its
    // own (the cloud back from a restart): its join is no news.
    virtual bool ReturnsAfterRejoin(const std::string& /*userId*/) { return false; }
    // Streams reported before the member's control existed.
    virtual void UserVideoAvailable(const std::string& userId) = 0;
    virtual void UserAudioAvailable(const std::string& userId) = 0;
    virtual void UserStreamAvailable(const std::string& userId, bool audio, bool video) = 0;
    // A leaver may have held the last raised hand: its tip goes then.
    virtual bool AnyHandRaised() const = 0;
    virtual void HideRaiseHandTip() = 0;
    // The quality monitor: every figure again, or the local view only.
    virtual void RefreshQos() = 0;
    virtual void RefreshQosView() = 0;
    // The settings rows only a host or administrator sees, for `role`.
    virtual void UpdateHostOnlyItems(int role) = 0;
    // Null before the form is built.
    virtual ToolBarWidget* ToolBar() const = 0;
    // The whiteboard host told the own new name; false when none runs.
    virtual bool TellBoardNickname(const QString& nickname) = 0;
    virtual void Tip(const QString& text) = 0;
    // One publisher-polling period is over.
    virtual void PollingPeriodEnded() = 0;
    // The more menu for the record, on the room's own screen.
    virtual void ShowMoreMenu(MORE_MENU_CONTACT_INFO& info) = 0;
};

class RoomRoster : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;
    // Kinds of Refresh: 1 role marks, 2 tile microphone, 4 tool bar
    // microphone, 5 tool bar camera, 6 attendee list, 7 panel layout and title.
    // `room` owns the concern; `area` is the people area that made it.
    RoomRoster(QWidget* room, RoomPeopleArea& area, std::unique_ptr<RoomRosterHost> host);
    ~RoomRoster() override;

    void Refresh(CVideoCtrl* ctrl, int kind);

    void OnJoined(const FullCustomerInfo& joined);
    void OnLeft(const CCustomerInfo& target);
    // A member's tile, share tile, remembered streams and list rows go.
    void Remove(const std::string& userId);
    // The chat application's invitees not in the meeting yet, as tiles.
    void ShowChatInvitees();
    void OnNicknameChanged(const CCustomerInfo& applying, CCustomerInfo target, const QString& nickname,
                           bool bySelf);
    // The signalling asks this client (no guest) to publish for a while.
    void OnSetPublisher(const stMsgContent* record);
    // The more menu of a participant, from its list row or its tile.
    void OpenMoreMenu(CVideoCtrl* ctrl);
    void OpenMoreMenuOfTile(CVideoCtrl* tile, int ixPos);

private:
    QWidget* m_room;
    RoomPeopleArea& m_area;
    std::unique_ptr<RoomRosterHost> m_host;
};
