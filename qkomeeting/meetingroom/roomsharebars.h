#pragma once
// The floating bars of a share: the tip bar of this client's own share
// (shown while it shares, its request and chat marks), the share tool bar's
// more menu carried by the room's more panel, and the tip bar over another
// participant's share.
#include <QObject>
#include <QPointer>

#include <memory>

class ChatWidget;
class DlgShareOtherTipBar;
class QWidget;
class ToolBarMoreWidget;

// What the share bars need of the room around them.
class RoomShareBarsHost {
public:
    virtual ~RoomShareBarsHost() = default;
    // The own share's tip bar was clicked on its request mark.
    virtual void OpenRequests() = 0;
    // The room's more panel, made (hidden) on first need.
    virtual ToolBarMoreWidget* MorePanel() = 0;
    // The title bar the other share's tip bar stands under.
    virtual QWidget* TitleBar() const = 0;
};

class RoomShareBars : public QObject {
    Q_OBJECT
public:
    // The other share's tip bar is a child of `room`; the host goes with the bars.
    RoomShareBars(QWidget* room, std::unique_ptr<RoomShareBarsHost> host);

    // The process-wide own-share bars follow this room: the tip bar shows
    // with the local share flag, carries the chat's marks (`chat` may be
    // null) and hides when the room goes.
    void FollowOwnShare(ChatWidget* chat);
    // The share more menu's entries reach the more panel the room has now.
    void ConnectMorePanel();
    // Made on first use.
    DlgShareOtherTipBar* OtherTipBar();
    // The tip bar over another's share keeps to the title bar, when there is one.
    void PlaceOtherTipBar();

private:
    QWidget* m_room;
    std::unique_ptr<RoomShareBarsHost> m_host;
    QPointer<QObject> m_morePanel;
    DlgShareOtherTipBar* m_pDlgShareOtherTipBar = nullptr;
};
