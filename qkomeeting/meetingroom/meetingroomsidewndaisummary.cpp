/*
 * Paints the shared summary text and runs the waiting animation. Hub signals write the text into
 * CGlobalSubtitleData, and a 100 ms timer turns the icon and repaints. The text itself is the
 * page's state: empty means still waiting, one of the two notices gives a centred line, and other
 * text is wrapped and drawn. StopLoading also reports to the hub for the summary buttons, so
 * ending a wait goes through it.
 */
#include "meetingroomsidewndaisummary.h"
#include "meetingroomsidewndsubtitle.h"

#include "commonresources.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/sdksignal.h>

#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

// Kept at global scope because Q_INIT_RESOURCE does not work inside a namespace.
static void InitSideWndOnce()
{
    Q_INIT_RESOURCE(sidewnd);
}

namespace {

void InitSideWndResources()
{
    // The lambda runs on the first call alone; later pages find the static already set.
    static const bool done = [] {
        InitCommonResources();
        InitSideWndOnce();
        return true;
    }();
    (void)done;
}

bool InMeeting()
{
    VelmoraAppManager* app = QGlobalData::Instance()->m_pAppManager;
    return app && app->IsInMeeting();
}

QFont PageFont()
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    f.setPixelSize(14);
    return f;
}

} // namespace

namespace aisummary {

// Both notices double as markers: timerEvent and paintEvent compare the shared text with them to
// choose a branch, so a new notice has to join those comparisons too.
QString TooLittleText() { return QObject::tr("请您多说一些会议内容，再使用AI总结"); }
QString FailureText() { return QObject::tr("获取总结失败，请重新操作"); }

QString JoinedPieces()
{
    // Held for the whole walk, so the pieces cannot change under it through code that takes the
    // same lock. The map yields its values in ascending key order.
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    QString text;
    for (auto it = CGlobalSubtitleData::mapAISummaryInfo.cbegin(); it != CGlobalSubtitleData::mapAISummaryInfo.cend();
         ++it)
        text += it.value();
    return text;
}

QString Text()
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    return CGlobalSubtitleData::qstrAISummary;
}

void SetText(const QString& text)
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    CGlobalSubtitleData::qstrAISummary = text;
}

TextArea SummaryArea(int pageWidth, bool panelStyle, bool scrollBarShown)
{
    // A page 300 wide gives 300 - 32 + 4 = 272 with neither panel style nor scroll bar, and 300 -
    // 40 = 260 with both.
    const int margin = panelStyle ? 20 : 16;
    const int correction = scrollBarShown ? 0 : (panelStyle ? 6 : 4);
    return {margin, pageWidth - 2 * margin + correction};
}

} // namespace aisummary

MeetingRoomSideWndAISummary::MeetingRoomSideWndAISummary(QWidget* parent) : QWidget(parent)
{
    InitSideWndResources();
    setAttribute(Qt::WA_TranslucentBackground);
    InitLoadingFrames();
    SetSummaryText(QString());
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigShowAISummary, this, &MeetingRoomSideWndAISummary::OnShowAISummary);
    connect(hub, &QGlobalData::sigAISummaryAgain, this, &MeetingRoomSideWndAISummary::StartLoading);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigGetAISummaryError, this, [this](int type) {
        if (type == 0)
            return;
        aisummary::SetText(aisummary::TooLittleText());
        StopLoading();
    });
}

void MeetingRoomSideWndAISummary::InitLoadingFrames()
{
    const QPixmap image = QPixmap(QStringLiteral(":/Image/MeetingRoom/loading_2x.png"))
                              .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_frames.clear();
    for (int i = 0; i < 16; ++i) {
        QPixmap frame(32, 32);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the frame's middle before the turn and back by half the picture
        // after it, so the mark spins about its own centre. Sixteen steps of 22 degrees run from 0
        // to 330.
        p.translate(16, 16);
        p.rotate(i * 22);
        p.translate(-image.width() / 2, -image.height() / 2);
        p.drawPixmap(0, 0, image);
        m_frames.append(frame);
    }
}

void MeetingRoomSideWndAISummary::SetSummaryText(const QString& text)
{
    if (!InMeeting())
        return;
    aisummary::SetText(text);
    if (text.isEmpty()) {
        DlgTORMsgBox::ShowSingleMsgBox(tr("提示"), aisummary::TooLittleText(), {}, true, tr("知道了"), QString());
        aisummary::SetText(aisummary::TooLittleText());
    }
    if (m_timerId != 0)
        StopLoading();
}

void MeetingRoomSideWndAISummary::OnShowAISummary(const QString& text, bool isStream, bool isEnd, int result)
{
    if (!isStream) {
        SetSummaryText(text);
        return;
    }
    // For a stream the `text` argument is not used: the summary is rebuilt from the stored pieces.
    // JoinedPieces has released the lock by the time SetText takes it.
    aisummary::SetText(aisummary::JoinedPieces());
    update();
    if (!isEnd)
        return;
    emit QGlobalData::Instance()->sigUpdateAiSummaryBtnsState(false);
    // Result 1 replaces even a partly received summary with the failure notice.
    if (result == 1)
        aisummary::SetText(aisummary::FailureText());
    else if (aisummary::Text().isEmpty())
        aisummary::SetText(aisummary::TooLittleText());
    if (m_timerId != 0)
        StopLoading();
}

void MeetingRoomSideWndAISummary::StartLoading()
{
    // A call while the timer runs keeps that timer, so StopLoading has at most one to kill.
    if (m_timerId == 0)
        m_timerId = startTimer(100, Qt::CoarseTimer);
}

void MeetingRoomSideWndAISummary::StopLoading()
{
    if (m_timerId != 0)
        killTimer(m_timerId);
    m_timerId = 0;
    update();
    emit QGlobalData::Instance()->sigUpdateAiSummaryBtnsState(false);
}

void MeetingRoomSideWndAISummary::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    StartLoading();
}

void MeetingRoomSideWndAISummary::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    StopLoading();
}

void MeetingRoomSideWndAISummary::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timerId) {
        QWidget::timerEvent(event);
        return;
    }
    // The constructor fills m_frames with 16 entries, so the modulo has a divisor; frame 15 is
    // followed by 0.
    m_frameIndex = (m_frameIndex + 1) % m_frames.size();
    update();
    // Real text sends no signal here, so the buttons keep the state they were last given.
    const QString text = aisummary::Text();
    if (text == aisummary::TooLittleText() || text == aisummary::FailureText())
        emit QGlobalData::Instance()->sigUpdateAiSummaryBtnsState(false);
    else if (text.isEmpty())
        emit QGlobalData::Instance()->sigUpdateAiSummaryBtnsState(true);
}

void MeetingRoomSideWndAISummary::PaintPanelBackground(QPainter& p)
{
    captionpage::PaintPageBackground(p, width(), height());
}

void MeetingRoomSideWndAISummary::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(PageFont());
    if (m_bPanelStyle)
        p.fillRect(rect(), QColor(QStringLiteral("#383C44")));
    else
        PaintPanelBackground(p);
    const QString text = aisummary::Text();
    const QFontMetrics fm(p.font());
    if (text.isEmpty()) {
        const QString waiting = tr("正在总结中，请稍候...");
        const int content = 16 + fm.horizontalAdvance(waiting) + 6;
        // Icon, gap and text are centred as one block. With a text 154 wide on a page of 300,
        // content is 176, the icon starts at 62 and the text at 62 + 15 + 6 = 83, as
        // QRect::right() is the last column inside.
        const QRect icon((width() - content) / 2, (height() - 16) / 2, 16, 16);
        if (!m_frames.isEmpty())
            p.drawPixmap(icon, m_frames[m_frameIndex % m_frames.size()]);
        p.setPen(QColor(QStringLiteral("#E6E9ED")));
        p.drawText(QRect(icon.right() + 6, icon.y() - 2, 150, 20), Qt::AlignLeft, waiting);
        setMinimumHeight(100);
        return;
    }
    if (text == aisummary::FailureText() || text == aisummary::TooLittleText()) {
        const int advance = fm.horizontalAdvance(text);
        p.setPen(QColor(QStringLiteral("#E6E9ED")));
        p.drawText(QRect((width() - advance) / 2, (height() - 20) / 2, advance, 20), Qt::AlignLeft, text);
        setMinimumHeight(100);
        return;
    }
    const aisummary::TextArea area = aisummary::SummaryArea(width(), m_bPanelStyle, m_bScrollBarShown);
    // The rectangle has no height because wrapping depends on its width alone; the returned box is
    // as tall as the text needs. A box 200 high is reported as 224.
    const QRect box = fm.boundingRect(QRect(area.x, -2, area.width, 0), Qt::TextWordWrap, text);
    p.setPen(QColor(QStringLiteral("#FFFFFF")));
    p.drawText(box, Qt::TextWordWrap, text);
    emit sigUpdateAISummaryHeight(box.height() + 2 * 12);
}
