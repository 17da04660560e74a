#pragma once
// The room and the displays: the room moved onto another screen takes that
// screen's size once the user lets go of it, and a change of the primary
// display's scale moves the room (two displays) or fits it again, with a
// notice that a restart adapts better.
#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>

class QWidget;

// What the moves need of the room around them.
class RoomDisplayMovesHost {
public:
    virtual ~RoomDisplayMovesHost() = default;
    // The room takes the minimum size of its screen.
    virtual void FitRoomToScreen() = 0;
    // The room's own normal state (margins and all).
    virtual void ShowRoomNormal() = 0;
};

class RoomDisplayMoves : public QObject {
    Q_OBJECT
public:
    static constexpr int kFitAfterMoveMs = 200;
    static constexpr int kDisplayMoveMs = 1000;
    static constexpr int kDisplayNoticeMs = 1800;
    // After a display change: before the room moves, before the notice.
    struct Timing {
        int moveMs = kDisplayMoveMs;
        int noticeMs = kDisplayNoticeMs;
    };

    // `room` owns the concern.
    RoomDisplayMoves(QWidget* room, RoomDisplayMovesHost& host, Timing timing);
    RoomDisplayMoves(QWidget* room, RoomDisplayMovesHost& host)
        : RoomDisplayMoves(room, host, Timing{})
    {
    }
    ~RoomDisplayMoves() override;

    // The centre of a display's area for a window of `size` (the fraction cut).
    static QPoint CentredOnDisplay(const QRect& display, const QSize& size);
    // The room's screen number was seen to change since the flag was last
    // taken; taking it clears it.
    static bool TakeScreenChangedFlag();
    // A room closing takes its screen record along: the next meeting's room
    // starts from its own screen.
    static void ForgetRoomScreen();

    // From the move event and the window's screen change: a new screen
    // number is remembered and the room fits the new screen a moment later.
    void FollowRoomScreen();
    // The display set changed.
    void OnDisplaysChanged();

private:
    // The fit follows once the user has let go of the room; moves meanwhile
    // add no second fit.
    void FitToScreenAfterMove();

    QWidget* m_room;
    RoomDisplayMovesHost* m_host;
    QMetaObject::Connection m_screenWatch;
    bool m_fitPending = false;
    Timing m_timing;
};
