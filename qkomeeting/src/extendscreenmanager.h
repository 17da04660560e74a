#pragma once
// The client's one authority on displays: the primary display and one
// second display (the first other screen Qt lists), their rectangles and
// scales, the desktop topology and the user's dual-screen setting.

#include "dualscreensource.h"

#include <platform/types.h>

#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <atomic>
#include <string>
#include <vector>

class CExtendScreenDlg;
class CVideoCtrl;
class QScreen;
class QWidget;

// One display as the window system reports it: logical geometry, the part
// without panels, and physical pixels per logical pixel.
struct DisplayGeometry {
    QRect geometry;
    QRect available;
    double devicePixelRatio = 1.0;
    bool primary = false;
};

// The two displays the meeting uses, worked out from a display list.
struct ScreenRects {
    QRect primary;     // available geometry
    QRect second;
    QRect primaryFull; // full geometry
    QRect secondFull;
    double primaryScale = 1.0;
    double secondScale = 1.0;
    bool hasSecond = false;
};

// The primary display is the one marked primary (else the first); the second
// is the first other one. Without a second display the primary's
// rectangles stand in for it with their left and top edges moved to 0.
// A chat-app meeting never uses a second display.
ScreenRects ComputeScreenRects(const std::vector<DisplayGeometry>& displays, bool chatAppMeeting);

// True when the larger part of `rc` lies on the primary display; a tie
// counts as primary.
bool RectMostlyOnPrimary(const QRect& rc, const QRect& primary, const QRect& second);

// A display's size in physical pixels: the full rectangle times the scale
// (truncated) when the scale is above 0.01, else the rectangle's own size.
void PhysicalSize(const QRect& full, double scale, int& width, int& height);

// A QRect as a RECT with inclusive right and bottom edges.
RECT ToInclusiveRect(const QRect& rc);

// What the window system's display list means as a topology where the
// session does not tell: one display internal only, two showing the same
// area a clone, otherwise an extended desktop.
int TopologyFromDisplays(const std::vector<DisplayGeometry>& displays);

// Where the room and the second-screen window go for a share situation.
enum class SharePlacement {
    None,                // nothing moves
    NoShareOneScreen,    // the room on its display, the second-screen window hidden
    NoShareTwoScreen,    // the room on one display, the second-screen window on the other
    OtherShareOneScreen, // as NoShareOneScreen
    OtherShareTwoScreen, // as NoShareTwoScreen in its default state
    MeShareOneScreen,    // the room minimised
    RoomToSecond,        // the room on the second display, the second-screen window hidden
    RoomToPrimary,
};

struct ShareSituation {
    bool anyShare = false;      // somebody shares
    bool dual = false;          // the dual-screen layout is active
    bool otherShares = false;   // another participant shares
    bool otherBoard = false;    // ... a whiteboard
    int ownType = 0;            // the own share's type (1 screen, 2 window, 3 board, 4, 5, 7 desktop)
    bool contentOnPrimary = true; // the shared display or window lies on the primary display
};

// The placement for a share situation (nobody sharing: the no-share one).
SharePlacement ChooseSharePlacement(const ShareSituation& s);

// The top-left that centres a widget of `size` in `rc`.
QPoint CentredIn(const QRect& rc, const QSize& size);

// It answers the room's and main window's display questions: it registers
// itself as the current DualScreenSource.
class ExtendScreenManager : public DualScreenSource {
    Q_OBJECT
public:
    enum DisplayMode {
        DisplayMode_Internal = 0,
        DisplayMode_Clone = 1,
        DisplayMode_Extend = 2,
        DisplayMode_External = 3,
        DisplayMode_Unknown = 255,
    };

    static ExtendScreenManager* GetInstance();
    // The manager when it was made already, else null; never makes it (so
    // that no other thread creates its window).
    static ExtendScreenManager* IfExists();

    // Reads the displays again; the full rectangles, the primary first.
    QList<QRect> GetScreenQRects() override;
    static double GetPrimaryDpiScale();
    static double GetSecondDpiScale();

    bool QueryDisplayMode() const;
    int GetDisplayMode();
    bool SetSecondaryDisplayMode(const DisplayMode mode);
    bool IsHasDulScreen() const override;
    bool IsDualScreenMode() const override;
    void SetUserDualMode(bool bUserSetDualMode) override;
    // The scale found by the last read of the displays.
    double PrimaryScaleFactor() const override { return m_rects.primaryScale; }

    QRect GetSecondScreenRect() override { return m_rects.second; }
    QRect GetPrimaryScreenRect() const { return m_rects.primary; }
    void GetPrimaryScreenSize(int& width, int& height) const;
    void GetSecondScreenSize(int& width, int& height) const;
    bool GetScreenOfRect(const QRect& rc) const;
    bool GetScreenRects(RECT& primary, RECT& second, bool full) const;
    QRect GetShareScreenGeometry() const;
    QRect GetMeetingRoomRect();
    // The second-screen window.
    CExtendScreenDlg* GetExtendScreenDlg() const { return m_pExtendScreenDlg; }
    bool IsExtendWndVisible() const;
    WId GetExtendWndId() const;
    bool IsOnExtendScreen(QWidget* widget) const;

    // The participant the second screen shows: the first set of six slots,
    // in this order of priority.
    enum PersonSlot { Slot_Share, Slot_AllLook, Slot_LockLook, Slot_Focus, Slot_Host, Slot_Default, Slot_Count };
    void SetSharePerson(CVideoCtrl* ctrl) { SetPerson(Slot_Share, ctrl); }
    void SetAllLookPerson(CVideoCtrl* ctrl) { SetPerson(Slot_AllLook, ctrl); }
    void SetLockLookPerson(CVideoCtrl* ctrl) { SetPerson(Slot_LockLook, ctrl); }
    void SetFocusPerson(CVideoCtrl* ctrl);
    void SetHostPerson(CVideoCtrl* ctrl) { SetPerson(Slot_Host, ctrl); }
    void SetDefaultPerson(CVideoCtrl* ctrl) { SetPerson(Slot_Default, ctrl); }
    // A participant removed: every slot but the self slot lets go of it.
    void RemovePerson(CVideoCtrl* ctrl);
    // A meeting joined again: every slot but the self slot is cleared.
    void Reset();
    CVideoCtrl* GetExtendPerson() const;
    bool IsExtendPerson(const CVideoCtrl* ctrl) const;
    void UpdateKOScreenExtendPersonInfo();
    // On the engine's render thread: the frame goes to the second screen
    // while it shows and the control is the one it shows.
    void PlayFrame(CVideoCtrl* ctrl, std::string userId, int streamType, void* frame);
    // Whether the frames of `ctrl` go to the second screen too (dual mode
    // over an extended desktop, `ctrl` its person). Safe on render threads:
    // it never asks the displays.
    bool TakesFramesOf(const CVideoCtrl* ctrl) const;

    // Placement of the room and the second-screen window.
    bool ShareSwitchPrimaryAndExtendScreen(int iShareType, int iSelIdx, bool bDoSwitch);
    void InitShowStatus(bool);
    bool UserSwitchPrimaryAndExtendScreen(bool bIsManualSwitch, bool bDoSwitch);
    void UnShareSwitchPrimaryAndExtendScreen();
    void SetMeetingRoomOnPrimary(bool onPrimary) { m_bMeetingRoomOnPrimary = onPrimary; }
    bool IsMeetingRoomOnPrimary() const { return m_bMeetingRoomOnPrimary; }
    static void Move2Center(QWidget* widget, const QRect& rc);

    // The display list as Qt reports it now.
    static std::vector<DisplayGeometry> CurrentDisplays();
    // Dual mode on an extended desktop: the second screen's window is in use.
    bool IsDualLayoutActive();

signals:
    void sigUpdateNoteBoardPos();

public slots:
    void slotScreenAdded(QScreen* pScreen);
    void slotScreenRemoved(QScreen* pScreen);

private:
    ExtendScreenManager();
    void InitSlogMap();
    void OnScreenListChanged(bool added);
    void SetPerson(PersonSlot slot, CVideoCtrl* ctrl);
    void Apply(SharePlacement placement, QWidget* room);
    void NoShareOneScreenShow(QWidget* room);
    void NoShareTwoScreenShow(QWidget* room, bool bDefaultStat);
    void OtherShareOneScreenShow(QWidget* room);
    void OtherShareTwoScreenShow(QWidget* room);
    void MeShareOneScreenShow(QWidget* room);
    // The room goes to the display the shared content is not on.
    void MeShareTwoScreenShow(QWidget* room, bool contentOnPrimary);
    void MoveMeetingRoomToSecond(QWidget* room);
    void MoveMeetingRoomToPrimary(QWidget* room);
    void MoveMainWnd2Center(QWidget* room, const QRect& rc);
    void UpdateMeetingRoomScreen(QWidget* room);

    // Written on the UI thread, read (pointers compared only) by render threads.
    std::atomic<CVideoCtrl*> m_persons[Slot_Count] = {};

    CExtendScreenDlg* m_pExtendScreenDlg = nullptr;
    ScreenRects m_rects;
    // Read by the render threads' frame gate.
    mutable std::atomic<int> m_iDisplayMode{DisplayMode_Unknown};
    std::atomic<bool> m_bUserSetDualMode{false};
    bool m_bMeetingRoomOnPrimary = true;
};
