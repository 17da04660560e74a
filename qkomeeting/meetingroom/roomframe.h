#pragma once
// The room's frame: its window state (normal, maximised, full screen) with
// the minimum size and the margins that follow it, the minimised room's
// window, the video area's corner overlays (the full-screen button, the
// meeting-time tag and where the sign-in tag stands), and the concerns of
// the layout it owns: the moves between displays, the layout dialogs and
// the two more menus.
#include "roomdisplaymoves.h"
#include "roomgeometry.h"
#include "roomlayoutdialogs.h"
#include "roommoremenus.h"
#include "roompointer.h"
#include "roomwindowstate.h"

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>

class MeetingRoomMinDialog;
class MeetingRoomScreenTimeTag;
class QBoxLayout;
class QLayout;
class QWidget;
class WidgetFullScreenButton;

// Where the video area's corner overlays go: the full-screen button 12 px
// from the area's right edge at `top`, the meeting-time tag 10 px left of
// it, the sign-in tag 10 px left of the time tag (of the button while no
// meeting time is counted); on the primary display (while sharing) the
// tags' right edges stand 11 px from its right, 12 px from its top.
struct ScreenTagPlaces {
    QPoint button;
    QPoint time;
    QPoint sign;
};
ScreenTagPlaces ScreenTagPlacesInArea(int areaWidth, int top, int buttonWidth, int timeWidth, int signWidth,
                                      bool timeCounted);
ScreenTagPlaces ScreenTagPlacesOnDisplay(const QRect& primary, int timeWidth, int signWidth, bool timeCounted);

// What the frame needs of the room around it.
class RoomFrameHost {
public:
    virtual ~RoomFrameHost() = default;
    // The check-in's tag, laid out beside the time tag; null while there is none.
    virtual QWidget* SignInTag() const = 0;
    // The title bar's height while it shows (over the video in full screen), else 0.
    virtual int ShownTitleBarHeight() const = 0;
    // The bar of another's share stands under the full-screen button.
    virtual void PlaceOtherTipBar() = 0;
    // The full-screen button's press: the room enters or leaves full screen.
    virtual void ToggleFullScreen() = 0;
};

// The links the frame and its concerns talk to the room through.
struct RoomFrameLinks {
    std::unique_ptr<RoomFrameHost> frame;
    std::unique_ptr<RoomLayoutDialogsHost> layouts;
    std::unique_ptr<RoomMoreMenusHost> moreMenus;
};

// The frame answers its display moves itself, with its geometry.
class RoomFrame : public QObject, private RoomDisplayMovesHost {
    Q_OBJECT
public:
    // `margins` is the room's outer layout, `column` the video frame's with
    // the tool bar's row, `videoArea` the widget the overlays lie on; the minimised window (no parent) is the frame's.
    RoomFrame(QWidget* room, QLayout* margins, QBoxLayout* column, QWidget* videoArea,
              MeetingRoomMinDialog* minDialog, RoomFrameLinks links, RoomDisplayMoves::Timing displayTiming = {});
    ~RoomFrame() override;

    RoomWindowState& Window() { return m_window; }
    const RoomWindowState& Window() const { return m_window; }
    void SetMinimumSize(int width, int height);
    int MinWidth() const { return m_iMinRoomWidth; }
    int MinHeight() const { return m_iMinRoomHeight; }
    // The room's screen: screen 0 when the room is on none of the screens.
    QRect RoomScreen() const;
    // 8 px around the normal room (none on Windows 7), none otherwise.
    void SetNormalMargins();
    void ClearMargins();
    QMargins Margins() const;
    // The row under the video frame is the bottom bar's (`height`, 0 for a
    // bar floating over the video, which then takes the row too).
    void ReserveToolBarRow(int height);

    MeetingRoomMinDialog* MinDialog() const { return m_pMinDialog; }
    void DeleteMinDialog();

    // ---- the corner overlays ----
    // Made once; the meeting time already counted shows on the new tag, and
    // every resize of the video area lays them out again.
    void CreateScreenTags();
    WidgetFullScreenButton* FullScreenButton() const { return m_pWidgetFullScreenButton; }
    MeetingRoomScreenTimeTag* TimeTag() const { return m_pScreenTimeTag; }
    // The tag counts (and shows itself) while the meeting time runs.
    bool IsMeetingTimeCounted() const;
    // 12 px from the area's top, below the title bar shown over it in full screen.
    int TagTop() const;
    // The button 12 px from the area's right, then the tags.
    void PlaceFullScreenButton();
    void LayOutTags();
    // The tags inside the video area, left of the button.
    void ShowTagsInArea();
    // While this client shares on one display the tags float on the primary
    // display's top right; otherwise they lie in the video area.
    void ShowTagsForLocalShare();
    // The button's press: from the maximised room it first steps down 30 px;
    // it shows the state the room is in afterwards.
    void OnFullScreenButton();

    // The geometry's and the pointer's concerns, made once the room's form
    // and links exist (the frame owns them).
    void CreateGeometry(const RoomGeometryWidgets& widgets, std::unique_ptr<RoomGeometryHost> host);
    void CreatePointer(const RoomPointerWidgets& widgets, std::unique_ptr<RoomPointerHost> host);
    RoomGeometry& Geometry() const { return *m_geometry; }
    RoomPointer& Pointer() const { return *m_pointer; }

    RoomDisplayMoves& DisplayMoves() const { return *m_displayMoves; }
    RoomLayoutDialogs& Layouts() const { return *m_layouts; }
    RoomMoreMenus& MoreMenus() const { return *m_moreMenus; }

    // Whether a restore of the minimised room is allowed now: never while
    // this client shares its screen or a window (the room would cover or
    // join the picture), nor while another's whiteboard is shown.
    static bool RestoreAllowed(int shareStatus, bool needShowMainUi, bool otherShareBoard, bool dualScreen,
                               bool shareCodeJoin);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FitRoomToScreen() override;
    void ShowRoomNormal() override;
    QWidget* m_room;
    QLayout* m_margins;
    QBoxLayout* m_column;
    QWidget* m_videoArea;
    std::unique_ptr<RoomFrameHost> m_host;
    RoomWindowState m_window;
    int m_iMinRoomWidth = 0;
    int m_iMinRoomHeight = 0;
    MeetingRoomMinDialog* m_pMinDialog;
    WidgetFullScreenButton* m_pWidgetFullScreenButton = nullptr;
    MeetingRoomScreenTimeTag* m_pScreenTimeTag = nullptr;
    RoomDisplayMoves* m_displayMoves;
    RoomLayoutDialogs* m_layouts;
    RoomMoreMenus* m_moreMenus;
    RoomGeometry* m_geometry = nullptr;
    RoomPointer* m_pointer = nullptr;
};
