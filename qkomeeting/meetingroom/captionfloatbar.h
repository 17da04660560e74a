// The floating caption bar: the newest assistant captions in a translucent
// bubble at the bottom of the video. `DlgV2SubtitleArea` is the frameless
// scroll area that decides when the bar shows; `DlgV2Subtitle` inside it
// keeps the shown sentences (process-wide), ages them and paints them.
#pragma once

#include "captionshowlist.h"

#include <komeetingdll/globalsubtitledata.h>

#include <QFont>
#include <QImage>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QScrollArea>
#include <QVector>
#include <QWidget>

#include <functional>

class MeetingRoomDialog;

namespace captionbar {

// What a strip does when asked to show or hide.
enum class StripAction { Hide, Show, ShowNormal, AskSideWnd };

struct StripSituation {
    bool show = false;
    bool extendStrip = false;   // the strip of the extended-screen window
    bool ownWindow = false;     // the share-mode window of its own
    bool dualScreen = false;    // dual mode with the extended topology
    bool roomFullOrMax = false; // the room is full-screen or maximised
    bool sharing = false;       // the user or a whiteboard shares
    int showScreenType = 0;
    int position = 0;
};

StripAction DecideStripAction(const StripSituation& s);

// The rich text and the plain measuring text of the shown sentences.
struct CaptionContent {
    QString html;
    QString measure;
    int rows = 0; // table rows
};

// Builds the bubble's text from the shown list and the caption store;
// `width` is the bar's width, `font` the caption font.
CaptionContent BuildCaptions(const QVector<tagSubtitleShowItem>& shown,
                             const QMap<QString, tagSubtitleV2Item>& store, int width, const QFont& font,
                             int srcLanguage, bool dualLanguage, int fontPx);

// The bubble of a bar W × H with `contentHeight` (text + header) above
// `reserve` px at the bottom.
QRect BubbleRect(int width, int height, int contentHeight, int reserve);

} // namespace captionbar

class DlgV2Subtitle : public QWidget {
    Q_OBJECT
public:
    explicit DlgV2Subtitle(QWidget* parent);
    ~DlgV2Subtitle() override;

    void AddMessage(QString strWordID, QString strUserID, qint64 i64TS, QString strName, QString strMsgCh,
                    QString strMsgEn);

    void SetExtendScreen(bool extend) { m_bExtendScreen = extend; }
    void SetOwnWindow(bool own) { m_bOwnWindow = own; }
    bool IsOwnWindow() const { return m_bOwnWindow; }

    // Hover from the host's pointer, in this bar's coordinates.
    void UpdateHover(const QPoint& point);
    // 0 close, 1 settings, 2 side window, -1 none (this bar's coordinates).
    int ButtonAt(const QPoint& point) const;

    int GetBottomReserve() const;

    // One tick of the age timer and of the audio check (the timers call them).
    void AgeTick();
    void AudioCheckTick();

    int HoverIndex() const { return m_iHoverIndex; }
    const QVector<QRect>& BubbleRects() const { return m_vecBubbleRects; }
    QRect CloseRect() const { return m_rcClose; }
    QRect SettingRect() const { return m_rcSetting; }
    QRect SideWndRect() const { return m_rcSideWnd; }
    bool OwnsSubscription() const;
    bool IsAudioCheckBar() const;

    static CaptionShowList& ShownItems();
    // Milliseconds since the epoch.
    static qint64 NowMs();
    static QString ShortenName(const QString& name) { return ShortenNameTo(name, 6); }
    static QString ShortenNameTo(const QString& name, int maxChars);

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void PaintOpenTip(QPainter& painter);
    void PaintCaptions(QPainter& painter);
    void PaintBubble(QPainter& painter, const QRect& bubble);
    static void LoadButtonImages();

    QVector<QRect> m_vecBubbleRects;
    int m_iHoverIndex = -1;
    bool m_bExtendScreen = false;
    QRect m_rcClose;
    QRect m_rcSetting;
    QRect m_rcSideWnd;
    bool m_bOwnWindow = false;
    int m_iAgeTimer = 0;
    int m_iAudioTimer = 0;

    // The bar that takes the caption messages for the whole process (a plain
    // address: compared only, never used, so a bar being destroyed is never
    // cast to a bar; its destructor clears it) and its ageing timer.
    static const DlgV2Subtitle* s_subscriptionOwner;
    static int s_ageTimerId;
    // Empty: the real clock.
    static std::function<qint64()> s_clock;
    friend struct DlgV2SubtitleTestAccess;
};

class DlgV2SubtitleArea : public QScrollArea {
    Q_OBJECT
public:
    DlgV2SubtitleArea(QWidget* parent, bool bTopWindow);

    void Init(bool bTopWindow);
    void ShowSubtitle(bool show);
    void SetExtendScreen(bool extend);
    void OnHostMouseMove(const QPoint& point);
    bool HitTest(const QPoint& point);
    static void ClearCachedItems();

    // The handler of the hub's switch; the room calls it for a strip it
    // makes while the switch is being sent.
    void OnOpenV2Subtitle(bool bOpen, bool bTip);

    DlgV2Subtitle* Subtitle() const { return m_pSubtitle; }
    bool IsExtendScreen() const { return m_bExtendScreen; }

private:
    void ShowNormalRaised();

    DlgV2Subtitle* m_pSubtitle = nullptr;
    bool m_bExtendScreen = false;
};
