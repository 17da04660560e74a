#pragma once
// The small bar floating over everything while the local user shares (or a
// whiteboard share is on): the tip text, and blue counters of unread chat
// messages and pending requests. It works as a pair with the share tool bar:
// the two stay next to each other, and this bar's 200 ms tick brings hover to
// both and hides the tool bar after 5 s without use. One bar per process.

#include "sharetipbarlayout.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class DlgV2SubtitleArea;
class QTimer;

class DlgShareTipBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHoverTickMs = 200;
    // Without the cursor over either bar for longer than this, the tool bar hides.
    static constexpr qint64 kIdleHideMs = 5000;

    static DlgShareTipBar* GetInstance(QWidget* parent = nullptr);
    // The display of the meeting room; the primary screen's work area
    // while no room is known.
    static QRect RoomRect();

    void ResetCount();
    void ResetSize();
    bool IsInUpperHalf();
    bool IsOnRoomScreen();
    void SavePosAndRaise();
    void ReShow();
    bool HasUnreadMessage() const { return m_iMsgNum > 0; }
    bool HasPendingApply() const;
    void UpdateSubtitleArea(bool bShow);

    QString TipText() const { return m_strTip; }
    int MsgNum() const { return m_iMsgNum; }
    int ApplyNum() const { return m_iApplyNum; }
    int BarWidth() const { return m_iBarWidth; }
    QRect ApplyTipRect() const { return m_rcApplyTip; }
    QRect MsgTipRect() const { return m_rcMsgTip; }
    QPoint UserPos() const { return m_ptUserPos; }
    // The caption window of its own while the bar shows with captions on.
    DlgV2SubtitleArea* SubtitleArea() const { return m_pSubtitleArea; }

signals:
    void sigShowShareTipBar(bool bShow);
    void sigClickApplyTip();
    void sigClickMsgTip();
    void sigHadRecvMessage();
    void sigShowChatWidget();
    void sigPrivilegeApply(int iApplyCount);
    void sigShowApplyWidget();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit DlgShareTipBar(QWidget* parent);
    void InitSlogMap();
    void OnShowShareTipBar(bool bShow);
    void OnShareToolMove();
    void OnHoverTick();
    void OnOpenV2Subtitle(bool bOpen, bool bTip);
    void SetBarGeometry(int x, int y);
    void RepaintToolBar();

    int m_iMsgNum = 0;
    int m_iApplyNum = 0;
    QImage m_imgApply;
    QImage m_imgMsg;
    int m_iApplyWidth = 100;
    int m_iMsgWidth = 100;
    QFont m_font;
    QString m_strApply;
    QString m_strMsg;
    QRect m_rcApplyTip;
    QRect m_rcMsgTip;
    QTimer* m_pHoverTimer = nullptr;
    QString m_strTip;
    int m_iTipWidth = 0;
    bool m_bPressed = false;
    QPoint m_ptPressPos;
    QPoint m_ptAnchorPos;
    QPoint m_ptUserPos;
    bool m_bReShowing = false;
    int m_iBarWidth = 130;
    ShareTipSegments m_segments;
    DlgV2SubtitleArea* m_pSubtitleArea = nullptr;

    // The idle hide's clock (ms since the epoch) and last activity: one for
    // the whole process, as there is only one bar.
    static std::function<qint64()> s_clock;
    static qint64 s_lastActivityMs;
    friend struct DlgShareTipBarTestAccess;
};
