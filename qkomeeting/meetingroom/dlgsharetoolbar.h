#pragma once
// The painted tool bar floating over the local share: microphone, speaker
// and camera with their device-list arrows, attendees, more, annotation with
// its options arrow, and end share with its options arrow. Clicks become
// signals that the room's tool bar and the room carry out as their own.
// Works as a pair with the share tip bar; one bar per process.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>

class DlgShareToolAnnotateMenu;

class DlgShareToolBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 606;
    static constexpr int kHeight = 76;
    // Hit areas, numbered as the hover index (0 is none).
    enum Area {
        AreaNone = 0,
        AreaMic,
        AreaMicArrow,
        AreaSpeaker,
        AreaSpeakerArrow,
        AreaCamera,
        AreaCameraArrow,
        AreaAttendee,
        AreaMore,
        AreaAnnotate,
        AreaAnnotateArrow,
        AreaEndShare,
        AreaShareArrow,
        AreaCount = AreaShareArrow
    };
    using Areas = std::array<QRect, AreaCount>;

    // The areas inside the bar; without the annotation-options arrow its
    // rectangle is null and hits nothing.
    static Areas LayoutAreas(bool annotateArrow);
    // The first area holding pos (edges included), or AreaNone.
    static int HitArea(const Areas& areas, const QPoint& pos);
    // A drag target kept inside the bounds of all screens and the origin.
    static QPoint ClampDrag(const QPoint& target, const QList<QRect>& screens);

    static DlgShareToolBar* GetInstance(QWidget* parent = nullptr);
    ~DlgShareToolBar() override;

    void SetShareAudio(bool on);
    bool IsNoPopupShown();
    void SetPopupMenuShown(QWidget* menu, bool shown);
    void SetShowMoreMenu(bool shown) { m_bShowMoreMenu = shown; }
    int GetMoreBtnCenterX() const;
    void SetMicListShown(bool shown);
    void SetSpeakerListShown(bool shown);
    void SetCameraListShown(bool shown);

    DlgShareToolAnnotateMenu* AnnotateMenu() const { return m_pAnnotateMenu; }
    DlgShareToolAnnotateMenu* ShareMenu() const { return m_pShareMennu; }
    int HoverIndex() const { return m_iHoverBtn; }
    bool IsMoreMenuOn() const { return m_bShowMoreMenu; }
    bool IsAnnotateMenuOn() const { return m_bShowAnnonateMenu; }
    bool IsShareMenuOn() const { return m_bShowShareMenu; }
    bool IsMicListShown() const { return m_bMicListShown; }
    int MicStatus() const { return m_iMicStatus; }
    QRect AreaRect(int index) const;
    // What the end-share area shows now: "结束共享" or "共享屏幕".
    QString EndShareCaption() const;
    bool IsAttendeeLockIcon() const { return m_bLockIcon; }

signals:
    void sigShowToolBar(bool bShow = true);
    void sigShowPopupMenu(bool bShowAnnonateMenu, bool bShowShareMenu);
    void sigShareToolHadShow(bool bHadShow);
    void sigShareTipMove();
    void sigShareToolMove();
    void sigShareToolEndShare();
    void sigShareToolClickMic(bool bForRTCError = false);
    void sigToolMicMoreClicked(int ixPos, bool bShow);
    void sigShareToolClickCamera(bool bForRTCError = false);
    void sigToolCameraMoreClicked(int ixPos, bool bShow);
    void sigShareToolClickSpeaker();
    void sigToolSpeakerMoreClicked(int ixPos, bool bShow);
    void sigShareToolClickAttendee();
    void sigShareToolClickAnnonate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit DlgShareToolBar(QWidget* parent);
    void InitSlogMap();
    void LoadIcons();
    void UpdateAreas();
    void OnShowToolBar(bool bShow);
    void OnShareTipMove();
    void OnShowPopupMenu(bool bShowAnnonateMenu, bool bShowShareMenu);
    void OnShareMenuChecked(bool sound, bool smooth);
    void OnAnnotateMenuChecked(bool allowed, bool names);
    void TestPressBtn(const QPoint& pos);
    void OnClickAnnotate();
    void RepaintArea(int index);
    QRect& AreaRef(int index) { return m_areas[size_t(index - 1)]; }
    bool IsUpper() const;

    QImage m_imgMicOn, m_imgMicOff, m_imgMicNone;
    QImage m_imgSpeakerOn, m_imgSpeakerOff, m_imgSpeakerNone;
    QImage m_imgCameraOn, m_imgCameraOff, m_imgCameraNone;
    QImage m_imgAttendeeCur, m_imgAttendee, m_imgAttendeeLock;
    QImage m_imgMore, m_imgAnnotate, m_imgEndShare, m_imgOpenShare;
    QImage m_imgArrowUp, m_imgArrowDown, m_imgRedDot;
    Areas m_areas{};
    int m_iHoverBtn = 0;
    QRect m_rcHoverBtn;
    int m_iMicStatus = 0;
    int m_iCameraStatus = 0;
    int m_iSpeakerStatus = 0;
    DlgShareToolAnnotateMenu* m_pAnnotateMenu = nullptr;
    DlgShareToolAnnotateMenu* m_pShareMennu = nullptr;
    bool m_bShowAnnonateMenu = false;
    bool m_bShowShareMenu = false;
    bool m_bShowMoreMenu = false;
    bool m_bPressed = false;
    QPoint m_ptPressPos;
    QPoint m_ptPressGlobalPos;
    bool m_bMicListShown = false;
    bool m_bSpeakerListShown = false;
    bool m_bCameraListShown = false;
    bool m_bLockIcon = false;
};
