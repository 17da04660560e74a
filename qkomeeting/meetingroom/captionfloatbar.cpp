/*
 * Shows the newest meeting captions, or the opening tip, in a bubble at the bottom of the video
 * and decides when each strip is visible. One subscribing bar takes the incoming messages, writes
 * the text to the caption store and the id to the process-wide list g_shown, then sends
 * sigSubtitleHadUpdate so that visible strips repaint. Painting joins the shown ids with the
 * store, wraps the text and sizes the bubble from it. Hovering adds a header with buttons, whose
 * clicks go out as signals of the QGlobalData hub. Visibility is chosen by DecideStripAction from
 * a snapshot of screens, sharing and settings.
 */
#include "captionfloatbar.h"

#include "captiontext.h"
#include "common/utility.h"
#include "extendscreenmanager.h"
#include "meetingroomdialog.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toolbarwidget.h"
#include "velmoraappmanager.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QTimerEvent>

// Q_INIT_RESOURCE must not be used inside a namespace, so this wrapper stands at global scope.
// LoadButtonImages calls it once, before reading the first image.
static void InitCaptionBarResources()
{
    Q_INIT_RESOURCE(captionbar);
}

namespace {

// Process-wide state of the bars.
CaptionShowList g_shown;
QImage g_btnImages[3]; // close, settings, side window
// Timer id of the bar that does the audio check, 0 when none does. The newest bar overwrites it;
// timers of older bars still fire but fail IsAudioCheckBar.
int g_audioTimerId = 0;

const char* const kNotice = "砚川译识别仅供参考";

// The meeting room window, when one exists. Looked for among the windows
// rather than asked of the controller, which asking would make.
MeetingRoomDialog* CurrentRoom()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* room = qobject_cast<MeetingRoomDialog*>(w))
            return room;
    return nullptr;
}

bool RoomFullOrMax()
{
    MeetingRoomDialog* room = CurrentRoom();
    return room && (room->IsFullScreenState() || room->IsMaximizedState() || room->isMaximized());
}

// Two screens in a display mode other than extend count as one here, which sends DecideStripAction
// into its single-screen rules.
bool DualScreen()
{
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    return screens && screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
}

bool Sharing()
{
    return QGlobalData::Instance()->IsMySelfShare() || ShareManager::GetInstance().IsShareWhiteboard();
}

bool InMeeting()
{
    VelmoraAppManager* app = QGlobalData::Instance()->m_pAppManager;
    return app && app->IsInMeeting();
}

// Lines a text of one language is broken into (Chinese by character,
// English by word), at the width the bar gives that language.
QString WrapText(const QString& text, bool chinese, int lineWidth, const QFontMetrics& fm)
{
    // Each language gives up some width as slack at the line's end, two full characters or three
    // letters. With 20 px characters, a 668 px line wraps Chinese at 628 px.
    const captiontext::Measure measure = captiontext::FontMeasure(fm);
    if (chinese)
        return captiontext::WrapByChar(text, lineWidth - fm.horizontalAdvance(QStringLiteral("中中")), measure);
    return captiontext::WrapByWord(text, lineWidth - fm.horizontalAdvance(QStringLiteral("ABC")), measure);
}

QString Cell(const char* color, int fontPx, const QString& text)
{
    // The text is escaped since the result is parsed as HTML, and white-space: pre keeps the line
    // breaks made by WrapText. The text must stay the last arg(): filled in earlier, a caption
    // containing %2 would have that marker replaced.
    return QStringLiteral("<td><span style=\"white-space: pre; color: %1; font-size: %2px;\">%3</span></td>")
        .arg(QLatin1String(color))
        .arg(fontPx)
        .arg(captiontext::Escaped(text));
}

} // namespace

namespace captionbar {

// Picks what one strip does from plain values, without touching a window. Screen type 1 means
// captions on the extended screen only, 2 means both screens. For example, dual screen with type 1
// and position 0 gives ShowNormal for the extended strip and Hide for the main one.
StripAction DecideStripAction(const StripSituation& s)
{
    if (!s.show)
        return StripAction::Hide;
    const bool sidePosition = s.position == 1;
    // The same rules serve a single screen, type 0 and unknown types, so type 5 on two screens
    // behaves like type 0. The extended strip stays hidden under them.
    if (!s.dualScreen || s.showScreenType == 0 || (s.showScreenType != 1 && s.showScreenType != 2)) {
        if (s.extendStrip)
            return StripAction::Hide;
        // In the side position the captions go to the side window unless the room is full-screen
        // or maximised. The share-mode window is the exception: while a share runs it shows them
        // itself.
        if (sidePosition && !s.roomFullOrMax)
            return s.ownWindow && s.sharing ? StripAction::Show : StripAction::AskSideWnd;
        return StripAction::Show;
    }
    if (s.showScreenType == 2) {
        if (s.extendStrip)
            return StripAction::ShowNormal;
        return sidePosition && !s.roomFullOrMax ? StripAction::AskSideWnd : StripAction::Show;
    }
    // Captions on the extended screen only.
    if (s.extendStrip)
        return sidePosition ? StripAction::Hide : StripAction::ShowNormal;
    return sidePosition ? StripAction::AskSideWnd : StripAction::Hide;
}

// Builds one HTML table per sentence and, in parallel, a plain text with the same line breaks.
// PaintCaptions sizes the bubble from the plain text and draws the HTML, so the two must change
// together. Sentences missing from the store or without source text add nothing to either.
CaptionContent BuildCaptions(const QVector<tagSubtitleShowItem>& shown,
                             const QMap<QString, tagSubtitleV2Item>& store, int width, const QFont& font,
                             int srcLanguage, bool dualLanguage, int fontPx)
{
    CaptionContent out;
    const QFontMetrics fm(font);
    const bool several = shown.size() >= 2;
    // Starts at -1 and gains one per table row, with one added back at the end: two sentences in
    // two languages go from -1 to 3 and give rows = 4.
    int rowCounter = -1;
    for (const tagSubtitleShowItem& entry : shown) {
        const auto it = store.constFind(entry.strWordID);
        if (it == store.constEnd())
            continue;
        const tagSubtitleV2Item& item = it.value();
        const bool english = srcLanguage == 1;
        const QString source = english ? item.qstrMsgEn : item.qstrMsgCh;
        const QString translation = english ? item.qstrMsgCh : item.qstrMsgEn;
        if (source.isEmpty())
            continue;
        const QString name = DlgV2Subtitle::ShortenName(item.qstrName) + QStringLiteral(":");
        // 272 is 240 px of bubble margins plus 32 px of padding. A 1000 px bar with a 60 px name
        // leaves 1000 - 60 - 272 = 668 px.
        const int lineWidth = width - fm.horizontalAdvance(name) - 272;
        const QString sourceLines = WrapText(source, !english, lineWidth, fm);

        if (!dualLanguage) {
            const QString kept = captiontext::KeepLastLines(sourceLines, 2);
            out.html += QStringLiteral("<table><tr>") + Cell("#3994FF", fontPx, name) + Cell("#FFFFFF", fontPx, kept) +
                        QStringLiteral("</tr></table>");
            out.measure += name + kept;
            rowCounter += 1;
        } else {
            // A single sentence may fill two lines per language, four in all. Two sentences get
            // one line per language each, which is four again, so the bubble keeps about the same
            // height.
            const int keep = several ? 1 : 2;
            const QString kept = captiontext::KeepLastLines(sourceLines, keep);
            const QString keptTranslation =
                captiontext::KeepLastLines(WrapText(translation, english, lineWidth, fm), keep);
            out.html += QStringLiteral("<table><tr>") + Cell("#3994FF", fontPx, name) + Cell("#FFFFFF", fontPx, kept) +
                        QStringLiteral("</tr><tr>") + Cell("#3994FF", fontPx, name) +
                        Cell("#FFBE32", fontPx, keptTranslation) + QStringLiteral("</tr></table>");
            out.measure += name + kept + QLatin1Char('\n') + name + keptTranslation;
            rowCounter += 2;
        }
        out.measure += QLatin1Char('\n');
    }
    // A trailing line break would be measured as an extra empty line and make the bubble too tall.
    if (out.measure.endsWith(QLatin1Char('\n')))
        out.measure.chop(1);
    out.rows = rowCounter + 1;
    return out;
}

// The bottom edge is fixed, so more content makes the bubble grow upwards. 24 is the padding above
// and below together. A 1000 × 600 bar with 40 px of content and a reserve of 32 gives h = 64 and
// the rectangle (120, 504, 760, 64).
QRect BubbleRect(int width, int height, int contentHeight, int reserve)
{
    const int h = contentHeight + 24;
    return QRect(120, height - reserve - h, width - 240, h);
}

} // namespace captionbar

// ---- DlgV2Subtitle ------------------------------------------------------------

DlgV2Subtitle::DlgV2Subtitle(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    m_vecBubbleRects.resize(CGlobalSubtitleData::iShowItemNum);
    LoadButtonImages();

    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigUpdateV2Subtitle, this, [hub] { emit hub->sigSubtitleHadUpdate(); });
    // A bar takes the messages and the ageing only when no other bar holds them; otherwise one
    // message would be stored and pushed once per bar. The rest still paint everything, since list
    // and store are shared.
    if (!s_subscriptionOwner) {
        s_subscriptionOwner = this;
        m_iAgeTimer = startTimer(1000, Qt::CoarseTimer);
        s_ageTimerId = m_iAgeTimer;
        connect(hub, &QGlobalData::sigShowSubtitleMsg, this, &DlgV2Subtitle::AddMessage);
    }
    if (parent)
        setMinimumHeight(parent->height());
    m_iAudioTimer = startTimer(5000, Qt::CoarseTimer);
    g_audioTimerId = m_iAudioTimer;
}

DlgV2Subtitle::~DlgV2Subtitle()
{
    if (s_subscriptionOwner == this) {
        s_subscriptionOwner = nullptr;
        s_ageTimerId = 0;
    }
    // The audio check stops with any bar until another one is made.
    if (g_audioTimerId == m_iAudioTimer && m_iAudioTimer)
        killTimer(m_iAudioTimer);
    g_audioTimerId = 0;
}

const DlgV2Subtitle* DlgV2Subtitle::s_subscriptionOwner = nullptr;
int DlgV2Subtitle::s_ageTimerId = 0;
std::function<qint64()> DlgV2Subtitle::s_clock;

bool DlgV2Subtitle::OwnsSubscription() const { return s_subscriptionOwner == this; }

bool DlgV2Subtitle::IsAudioCheckBar() const { return m_iAudioTimer && g_audioTimerId == m_iAudioTimer; }

CaptionShowList& DlgV2Subtitle::ShownItems() { return g_shown; }

qint64 DlgV2Subtitle::NowMs() { return s_clock ? s_clock() : QDateTime::currentMSecsSinceEpoch(); }

QString DlgV2Subtitle::ShortenNameTo(const QString& name, int maxChars)
{
    return captiontext::ShortenName(name, maxChars);
}

void DlgV2Subtitle::LoadButtonImages()
{
    static const char* const files[3] = {"VideoSvg/btn_zimu_close.svg", "VideoSvg/btn_zimu_set.svg",
                                         "VideoSvg/btn_zimu_side_win.svg"};
    static const bool resources = (InitCaptionBarResources(), true);
    Q_UNUSED(resources);
    for (int i = 0; i < 3; ++i)
        if (g_btnImages[i].isNull())
            QGlobalFunc::GetSvgImage(GetSkinImagePath() + QLatin1String(files[i]), 40, 40, g_btnImages[i], false);
}

// Messages outside a meeting are dropped. The store is filled before the id is pushed and the
// signal sent, because painting skips ids it cannot find in the store. A caption also ends the
// opening tip.
void DlgV2Subtitle::AddMessage(QString strWordID, QString strUserID, qint64 i64TS, QString strName,
                               QString strMsgCh, QString strMsgEn)
{
    if (!InMeeting())
        return;
    CGlobalSubtitleData::bShowSubtitleTip = false;
    tagSubtitleV2Item item;
    item.qstrMsgCh = strMsgCh;
    item.qstrMsgEn = strMsgEn;
    item.qstrWordID = strWordID;
    item.i64TS = i64TS;
    item.qstrUserID = strUserID;
    item.qstrName = strName;
    CGlobalSubtitleData::UpdateSubtitleItem(item);
    g_shown.Push(strWordID, i64TS, strUserID, CGlobalSubtitleData::iShowItemNum);
    emit QGlobalData::Instance()->sigSubtitleHadUpdate();
}

void DlgV2Subtitle::AgeTick()
{
    if (s_subscriptionOwner != this)
        return;
    // The tip flag goes through a local that the list may change and is then written back. The
    // signal is sent only on a change, so an idle second costs no repaint.
    bool tip = CGlobalSubtitleData::bShowSubtitleTip;
    const bool changed =
        g_shown.AgeTick(NowMs(), CGlobalSubtitleData::i64DisplayStayMS, tip, CGlobalSubtitleData::i64ShowTipMS);
    CGlobalSubtitleData::bShowSubtitleTip = tip;
    if (changed)
        emit QGlobalData::Instance()->sigSubtitleHadUpdate();
}

void DlgV2Subtitle::AudioCheckTick()
{
    if (!IsAudioCheckBar())
        return;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    MeetingRoomDialog* room = CurrentRoom();
    if (me && me->IsOpenMic() && room && !room->IsRtcConnectionLost() && InMeeting())
        CKoAssistantHelper::GetInstance().CheckAudioConnect();
}

void DlgV2Subtitle::timerEvent(QTimerEvent* event)
{
    // m_iAgeTimer stays 0 in a bar without the subscription, and no running Qt timer has id 0, so
    // this branch cannot match there.
    if (event->timerId() == m_iAgeTimer)
        AgeTick();
    else if (event->timerId() == m_iAudioTimer)
        AudioCheckTick();
    else
        QWidget::timerEvent(event);
}

// Space kept free below the bubble: 32 px plus the visible toolbar. A docked toolbar adds its
// height, a floating one the distance from its top edge to the room's bottom: in an 800 px room
// with the toolbar's top at 700, 32 + 100 = 132.
int DlgV2Subtitle::GetBottomReserve() const
{
    int reserve = 32;
    MeetingRoomDialog* room = CurrentRoom();
    if (!room || m_bExtendScreen)
        return reserve;
    ToolBarWidget* bar = room->GetToolBar();
    if (!bar || bar->isHidden())
        return reserve;
    if (bar->IsFloatStyle())
        reserve += room->height() - bar->mapTo(room, QPoint(0, 0)).y();
    else
        reserve += bar->height();
    return reserve;
}

void DlgV2Subtitle::PaintBubble(QPainter& painter, const QRect& bubble)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(bubble), 8, 8);
    painter.fillPath(path, QColor(0, 0, 0, 0xB3));
    painter.setPen(QColor(255, 255, 255, 0x1A));
    painter.drawPath(path);
}

void DlgV2Subtitle::PaintOpenTip(QPainter& painter)
{
    const QFont font = GetYaHeiFont(CGlobalSubtitleData::iFontSizeType);
    const QString text = CGlobalSubtitleData::qstrOpenSubtitleTip;
    // Measured at the width the text is drawn in, which is the bubble's width() - 240 less 16 px
    // on each side. A different width could wrap into more lines than the bubble holds.
    const int textHeight =
        QFontMetrics(font).boundingRect(QRect(0, 0, width() - 272, 100000), Qt::TextWordWrap, text).height();
    const QRect bubble = captionbar::BubbleRect(width(), height(), textHeight, GetBottomReserve());
    PaintBubble(painter, bubble);
    painter.setFont(font);
    painter.setPen(QColor(0xFF, 0xFF, 0xFF));
    painter.drawText(bubble.adjusted(16, 12, -16, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void DlgV2Subtitle::PaintCaptions(QPainter& painter)
{
    const QFont font = GetYaHeiFont(CGlobalSubtitleData::iFontSizeType);
    captionbar::CaptionContent content;
    {
        // Only the shown ids are read; the store stays the store's.
        QMap<QString, tagSubtitleV2Item> picked;
        // The lock covers just the copying. Wrapping and measuring work on the copy after
        // unlock(), so the mutex is not held through them.
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        const QMap<QString, tagSubtitleV2Item>* store = CGlobalSubtitleData::GetSubtitleMapPtr();
        for (const tagSubtitleShowItem& entry : g_shown.Items()) {
            const auto it = store->constFind(entry.strWordID);
            if (it != store->constEnd())
                picked.insert(it.key(), it.value());
        }
        lock.unlock();
        content = captionbar::BuildCaptions(g_shown.Items(), picked, width(), font,
                                            CGlobalSubtitleData::iSrcLanguageType,
                                            CGlobalSubtitleData::bOpenDulLanguage, CGlobalSubtitleData::iFontSizeType);
    }
    if (content.measure.isEmpty())
        return;
    const int textHeight =
        QFontMetrics(font).boundingRect(QRect(0, 0, width() - 272, 100000), Qt::TextWordWrap, content.measure).height() +
        4 * content.rows;
    // The header exists only while the pointer is over the bubble. Its 32 px push the top edge up,
    // and the captions below stay where they were.
    const int header = m_iHoverIndex >= 0 ? 32 : 0;
    const QRect bubble = captionbar::BubbleRect(width(), height(), textHeight + header, GetBottomReserve());
    PaintBubble(painter, bubble);
    if (!m_vecBubbleRects.isEmpty())
        m_vecBubbleRects[0] = bubble;

    if (header) {
        painter.setFont(GetYaHeiFont(14));
        painter.setPen(QColor(0xBC, 0xBD, 0xBF));
        painter.drawText(QRect(bubble.left() + 21, bubble.top() + 12, 200, 20), Qt::TextWordWrap,
                         QString::fromUtf8(kNotice));
        const int right = bubble.left() + bubble.width();
        const int top = bubble.top() + 12;
        m_rcClose = QRect(right - 36, top, 20, 20);
        m_rcSetting = QRect(right - 68, top, 20, 20);
        painter.drawImage(m_rcClose, g_btnImages[0]);
        painter.drawImage(m_rcSetting, g_btnImages[1]);
        if (RoomFullOrMax() || m_bOwnWindow) {
            // A null rectangle contains no point, so ButtonAt cannot report a button that is not
            // drawn.
            m_rcSideWnd = QRect();
        } else {
            m_rcSideWnd = QRect(right - 100, top, 20, 20);
            painter.drawImage(m_rcSideWnd, g_btnImages[2]);
        }
    }

    const QRect contentRect = bubble.adjusted(16, header + 8, -8, -12);
    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    doc.setHtml(content.html);
    doc.setTextWidth(contentRect.width());
    painter.save();
    painter.translate(contentRect.topLeft());
    doc.drawContents(&painter, QRectF(0, 0, contentRect.width(), contentRect.height()));
    painter.restore();
}

void DlgV2Subtitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (CGlobalSubtitleData::bShowSubtitleTip)
        PaintOpenTip(painter);
    else
        PaintCaptions(painter);
}

void DlgV2Subtitle::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit QGlobalData::Instance()->sigSubtitleHadUpdate();
}

void DlgV2Subtitle::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_iHoverIndex = -1;
    update();
}

void DlgV2Subtitle::mouseMoveEvent(QMouseEvent* event)
{
    UpdateHover(event->pos());
    QWidget::mouseMoveEvent(event);
}

// The index is 0 over a bubble and -1 elsewhere. Entering repaints at once, which also sets the
// button rectangles for a following click. Leaving waits 100 ms, so a pointer that returns in time
// does not make the header flicker.
void DlgV2Subtitle::UpdateHover(const QPoint& point)
{
    int index = -1;
    for (const QRect& rc : m_vecBubbleRects)
        if (rc.contains(point)) {
            index = 0;
            break;
        }
    if (index == m_iHoverIndex)
        return;
    m_iHoverIndex = index;
    if (index == 0) {
        repaint();
        return;
    }
    // Leaving removes the header only once the pointer stays away.
    QTimer::singleShot(100, this, [this] {
        if (m_iHoverIndex == -1)
            update();
    });
}

int DlgV2Subtitle::ButtonAt(const QPoint& point) const
{
    if (m_rcClose.contains(point))
        return 0;
    if (m_rcSetting.contains(point))
        return 1;
    if (m_rcSideWnd.contains(point))
        return 2;
    return -1;
}

void DlgV2Subtitle::mousePressEvent(QMouseEvent* event)
{
    // Embedded strips get their clicks from the room (HitTest).
    if (m_bOwnWindow) {
        const int button = ButtonAt(event->pos());
        if (button == 0 || button == 1) {
            emit QGlobalData::Instance()->sigClickSubtitleItemBtn(button);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

// ---- DlgV2SubtitleArea --------------------------------------------------------

DlgV2SubtitleArea::DlgV2SubtitleArea(QWidget* parent, bool bTopWindow) : QScrollArea(parent)
{
    if (bTopWindow) {
        // A window of its own even with a parent: the share tip bar owns it.
        setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(CGlobal::Instance().GetAppName());
        setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    } else {
        // An embedded strip lets the mouse through to what lies below, so hover and clicks have to
        // come in through OnHostMouseMove and HitTest.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    Init(bTopWindow);
}

void DlgV2SubtitleArea::Init(bool bTopWindow)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border-style:none;}"));
    viewport()->setAutoFillBackground(false);
    hide();
    m_pSubtitle = new DlgV2Subtitle(this);
    m_pSubtitle->SetOwnWindow(bTopWindow);
    setWidget(m_pSubtitle);

    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigOpenV2Subtitle, this, &DlgV2SubtitleArea::OnOpenV2Subtitle);
    connect(hub, &QGlobalData::sigSubtitleHadUpdate, this, [this] {
        if (!isVisible())
            return;
        // The bubble sits at the bottom of the bar, so the area scrolls to its end to keep it in
        // view. Hidden strips skip all this and catch up in showEvent.
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        if (parentWidget())
            parentWidget()->update();
        update();
        viewport()->update();
        m_pSubtitle->update();
    });
    connect(hub, &QGlobalData::sigLocalShare, this, [this](bool bShow) {
        // With captions on the extended screen only, the embedded main strip is normally hidden. A
        // local share shows it while the share lasts, unless captions are in the side position.
        if (!DualScreen() || CGlobalSubtitleData::iPosition == 1 || CGlobalSubtitleData::iShowScreenType != 1 ||
            m_bExtendScreen || m_pSubtitle->IsOwnWindow())
            return;
        if (bShow)
            ShowNormalRaised();
        else
            hide();
    });
    connect(hub, &QGlobalData::sigShowSwitchScreenChange, this, [this] { ShowSubtitle(true); });
    // Screen and whiteboard changes are connected two seconds after construction, and then
    // re-evaluate the strip only while captions are switched on.
    QTimer::singleShot(2000, this, [this, hub] {
        auto reshow = [this] {
            if (CGlobalSubtitleData::bOpenV2Subtitle)
                ShowSubtitle(true);
        };
        if (ExtendScreenManager* screens = ExtendScreenManager::GetInstance())
            connect(screens, &ExtendScreenManager::sgScreenChanged, this, reshow);
        connect(hub, &QGlobalData::sigWBDulScreenChange, this, reshow);
    });
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, [this](int type) {
        if (type != 2)
            return;
        // The main-screen strip stays while a share keeps the room small.
        if (!m_bExtendScreen && Sharing() && !DualScreen())
            return;
        hide();
    });
    connect(hub, &QGlobalData::sigSubtitlePositionChange, this, [this] {
        if (CGlobalSubtitleData::iPosition == 1 && m_bExtendScreen)
            hide();
    });
    connect(hub, &QGlobalData::sigReJoinMeetingFinish, this, [this] {
        if (CKoSignalHelper::GetInstance().IsInGroupDiscussion() && isVisible())
            hide();
    });
}

// Closing empties the shown list, so old sentences do not return on the next opening. Opening with
// the tip stamps its start time, which AgeTick passes on to end it.
void DlgV2SubtitleArea::OnOpenV2Subtitle(bool bOpen, bool bTip)
{
    CGlobalSubtitleData::bShowSubtitleTip = bTip;
    if (!bOpen)
        ClearCachedItems();
    else if (bTip)
        CGlobalSubtitleData::i64ShowTipMS = DlgV2Subtitle::NowMs();
    ShowSubtitle(bOpen);
}

void DlgV2SubtitleArea::ShowNormalRaised()
{
    showNormal();
    raise();
}

void DlgV2SubtitleArea::ShowSubtitle(bool show)
{
    captionbar::StripSituation s;
    s.show = show;
    s.extendStrip = m_bExtendScreen;
    s.ownWindow = m_pSubtitle->IsOwnWindow();
    s.dualScreen = DualScreen();
    s.roomFullOrMax = RoomFullOrMax();
    s.sharing = Sharing();
    s.showScreenType = CGlobalSubtitleData::iShowScreenType;
    s.position = CGlobalSubtitleData::iPosition;
    switch (captionbar::DecideStripAction(s)) {
    case captionbar::StripAction::Hide:
        hide();
        break;
    case captionbar::StripAction::Show:
        this->show();
        break;
    case captionbar::StripAction::ShowNormal:
        ShowNormalRaised();
        break;
    case captionbar::StripAction::AskSideWnd:
        // The signal also reaches this strip's own handler, which declines to hide the main strip
        // during a share on one screen. The hide() after it covers that case.
        emit QGlobalData::Instance()->sigClickSubtitleItemBtn(2);
        hide();
        break;
    }
}

void DlgV2SubtitleArea::SetExtendScreen(bool extend)
{
    m_bExtendScreen = extend;
    m_pSubtitle->SetExtendScreen(extend);
}

void DlgV2SubtitleArea::OnHostMouseMove(const QPoint& point)
{
    // The host's point is relative to this area, while the hover test needs the bar's coordinates,
    // which scrolling can shift.
    m_pSubtitle->UpdateHover(m_pSubtitle->mapFrom(this, point));
}

// Returns true when the point is on a button. The side-window button in a full-screen or maximised
// room still counts as hit but sends no signal.
bool DlgV2SubtitleArea::HitTest(const QPoint& point)
{
    if (!rect().contains(point))
        return false;
    QGlobalData* hub = QGlobalData::Instance();
    switch (m_pSubtitle->ButtonAt(m_pSubtitle->mapFrom(this, point))) {
    case 0:
        emit hub->sigClickSubtitleItemBtn(0);
        return true;
    case 1:
        emit hub->sigClickSubtitleItemBtn(1);
        return true;
    case 2:
        if (!RoomFullOrMax())
            emit hub->sigClickSubtitleItemBtn(2);
        return true;
    default:
        return false;
    }
}

// Empties the list of ids for all bars at once, as they share it. The caption store keeps its
// texts.
void DlgV2SubtitleArea::ClearCachedItems() { g_shown.Clear(); }
