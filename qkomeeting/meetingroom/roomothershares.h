#pragma once
// Other participants' shares as the room sees them: a screen, window or
// whiteboard share opened or ended by its sharer or by the host, the share
// stream's availability, the local end of another's share by a manager, and
// the whiteboard (or its annotation layer) brought up for a share.
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;
class RoomShare;
struct CCustomerInfo;
struct stMsgContent;

// The tip of another's new share: a plain start (0), a start that replaced
// another's share (1) or this client's own (2).
QString OtherShareOpenedText(const QString& sharer, qint64 switchShare);

// What another's share needs of the room around it.
class RoomOtherSharesHost {
public:
    virtual ~RoomOtherSharesHost() = default;
    // The room's passing tip.
    virtual void Tip(const QString& text) = 0;
    // The notice of a share's end over the room, clear of the chat.
    virtual void EndNotice(const QString& text) = 0;
    // Names and roles of the room's participants, the local user included.
    virtual QString DisplayName(const std::string& userId) const = 0;
    virtual int RoleOf(const std::string& userId) const = 0;
    // A share started or its stream came: the watermark follows.
    virtual void WatermarkChanged() = 0;
    // The whiteboard host program.
    virtual void EndBoard() = 0;
    virtual void DelayBoardShow(int ms, std::function<void()> show) = 0;
    // The room out of the way of a board.
    virtual void MinimizeForBoard() = 0;
    // The video area another's annotation layer lies over.
    virtual QWidget* VideoArea() const = 0;
    virtual void ToolBarSharing(bool sharing) = 0;
};

class RoomOtherShares : public QObject {
    Q_OBJECT
public:
    enum class Kind { Screen, Window };
    // The own share is ended through `share` when another's replaces it.
    RoomOtherShares(QObject* parent, RoomShare& share, std::unique_ptr<RoomOtherSharesHost> host);

    // 2113, 2115: another's screen or window share began; `switchShare` as
    // for OtherShareOpenedText.
    void Opened(Kind kind, const stMsgContent* record, qint64 switchShare);
    // Another's screen share ended (no tip when `noTip`).
    void ScreenClosed(const stMsgContent* record, uintptr_t noTip);
    void WindowClosed(const stMsgContent* record, qint64 noTip);
    // The host or an administrator ended another's screen or window share.
    void ClosedByAdmin(const stMsgContent* record);
    // 2117, 2118: a whiteboard share began (`sharer`) or ended (a notice when `remind` is 0).
    void BoardOpened(const CCustomerInfo& sharer);
    void BoardClosed(const stMsgContent* record, uintptr_t remind);
    // The board, or with `annotate` the annotation layer, of a share.
    void ShowBoard(const QString& userId, const QString& name, bool ownShare, bool annotate);
    // The share stream of `userId` came or went.
    void StreamAvailable(const std::string& userId, bool available);
    // A manager ends the share shown; anyone forgets it.
    void EndLocally();
    // Who ended a share: the ender's role.
    int EnderRole(const stMsgContent* record) const;

private:
    RoomShare& m_share;
    std::unique_ptr<RoomOtherSharesHost> m_host;
};
