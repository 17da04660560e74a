/*
 * Draws a small label that stays on top and shows the time left in a timed meeting, or the time it
 * has overrun. Length, start tick and running flag live in QGlobalData, whose start and stop
 * signals show and hide the label. While it runs, a 100 ms timer switches to the overtime look
 * when the time is used up and asks for a repaint; painting then gets the text from FaceAt and
 * draws it piece by piece.
 */
#include "meetingroomscreentimetag.h"

#include "common/utility.h"
#include "qglobaldata.h"

#include <platform/time.h>

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

namespace {

const QString kFixedOvertime = QStringLiteral("已超时: 99时59分59秒");

// Remaining ms of the countdown (negative in overtime). 64-bit ticks: the
// 32-bit count wraps after 49.7 days of uptime.
int64_t RemainingMs(uint64_t nowMs)
{
    const QGlobalData* hub = QGlobalData::Instance();
    // With a countdown of 60000 and a start tick of 1000, tick 51000 gives 10000 ms left and tick
    // 63000 gives -2000. The casts to signed come first so that the result can go below zero.
    return int64_t(hub->m_iCountdown) - (int64_t(nowMs) - int64_t(hub->m_i64TimingStartTick));
}

} // namespace

MeetingRoomScreenTimeTag::MeetingRoomScreenTimeTag(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 183, 32);
    hide();
    connect(QGlobalData::Instance(), &QGlobalData::sigMeetingTimeStart, this,
            &MeetingRoomScreenTimeTag::OnMeetingTimeStart);
    connect(QGlobalData::Instance(), &QGlobalData::sigMeetingTimeStop, this,
            &MeetingRoomScreenTimeTag::OnMeetingTimeStop);
}

bool MeetingRoomScreenTimeTag::IsCountdownRunning() const
{
    return QGlobalData::Instance()->m_bTimingStarted;
}

void MeetingRoomScreenTimeTag::SetOvertime(bool overtime)
{
    m_bOvertime = overtime;
    // The overtime caption is one character shorter, so the label is narrower.
    const int w = overtime ? 169 : 183;
    // The timer calls this on each tick in overtime; stopping here keeps the signal to real
    // changes of width.
    if (w == width())
        return;
    resize(w, 32);
    emit sigScreenTimeTagWidthChange();
}

void MeetingRoomScreenTimeTag::OnMeetingTimeStart()
{
    qDebug() << "[APP]sigMeetingTimeStart";
    showNormal();
    raise();
    SetOvertime(false);
    // SetOvertime is silent when the width was already 183, yet listeners need to hear that the
    // label is back. After an overtime run they get the signal twice.
    emit sigScreenTimeTagWidthChange();
    m_iBlinkRef = 0;
    // A restart right after a stop can find the old timer still alive; it is reused, so two never
    // run together.
    if (m_iTimerId == 0) {
        qDebug() << "[APP]sigMeetingTimeStart startTimer";
        m_iTimerId = startTimer(100);
    }
}

void MeetingRoomScreenTimeTag::OnMeetingTimeStop()
{
    qDebug() << "[APP]sigMeetingTimeStop";
    // The timer is left alone here; its next tick sees the running flag down and ends it.
    hide();
    m_iBlinkRef = 0;
    emit sigScreenTimeTagWidthChange();
}

void MeetingRoomScreenTimeTag::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_iTimerId)
        return;
    // Goes one way only: the start signal is what brings the normal look back.
    if (RemainingMs(GetTickCount64()) < 0)
        SetOvertime(true);
    update();
    if (!IsCountdownRunning()) {
        qDebug() << "[APP]timerEvent killTimer, m_iTimeCount:" << QGlobalData::Instance()->m_iCountdown;
        killTimer(m_iTimerId);
        // Zero means no timer, which lets the next start create one.
        m_iTimerId = 0;
    }
}

// Not a pure function: in the last ten seconds it moves m_iBlinkRef, so the result depends on
// earlier calls as well as on the time given.
MeetingRoomScreenTimeTag::Face MeetingRoomScreenTimeTag::FaceAt(uint64_t nowMs)
{
    Face face;
    const int64_t remaining = RemainingMs(nowMs);
    int64_t amount = remaining;
    bool lastTen = false;
    if (remaining < 0) {
        amount = -remaining;
    } else if (remaining <= 10000) {
        lastTen = true;
        // Zero means that no blink has begun. The first call within the last ten seconds sets the
        // mark the blink is measured from.
        if (m_iBlinkRef == 0)
            m_iBlinkRef = int(remaining);
    }
    const int64_t seconds = amount / 1000;
    const int64_t hours = seconds / 3600;
    if (hours >= 99) {
        face.fixedText = true;
        face.caption = kFixedOvertime;
        return face;
    }
    face.caption = m_bOvertime ? QStringLiteral("已超时: ") : QStringLiteral("剩余时间: ");
    if (lastTen) {
        // Numbers are hidden for half a second, then shown for half. With the mark at 9950 they
        // are missing down to 9451 ms and back from 9450; at 8949 the mark moves there and the
        // next cycle starts.
        if (m_iBlinkRef - remaining < 500)
            return face;
        if (m_iBlinkRef - remaining > 1000)
            m_iBlinkRef = int(remaining);
    }
    // 3725 seconds become 01时02分05秒. Painting relies on this shape of two digits and one unit,
    // three times over.
    face.numbers = QString::asprintf("%02lld时%02lld分%02lld秒", static_cast<long long>(hours),
                                     static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return face;
}

void MeetingRoomScreenTimeTag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = GetYaHeiFont(14);
    painter.setFont(font);
    const QFontMetrics fm(font);
    painter.fillRect(rect(), Qt::transparent);
    QColor bk = m_bOvertime ? QColor(QStringLiteral("#CCFF6464"))
                            : QColor(IsNewSkin() ? QStringLiteral("#801C1D20") : QStringLiteral("#CC1C1D20"));
    QPainterPath path;
    path.addRoundedRect(rect(), 4, 4);
    painter.fillPath(path, bk);

    const Face face = FaceAt(GetTickCount64());
    painter.setPen(m_colorLabel);
    if (face.fixedText) {
        painter.drawText(rect(), Qt::AlignCenter, face.caption);
        return;
    }
    const QString sample = m_bOvertime ? QStringLiteral("已超时: 99时99分99秒") : QStringLiteral("剩余时间: 99时99分99秒");
    // Centres by a fixed sample and not by the current text, so the label doesn't shift sideways
    // as the digits change.
    int x = (width() - fm.horizontalAdvance(sample)) / 2;
    const int captionW = fm.horizontalAdvance(face.caption) + 1;
    painter.drawText(QRect(x, 0, captionW, height()), Qt::AlignCenter, face.caption);
    x += captionW + 10;
    // The hidden half of the blink: the caption stays in place and only the numbers vanish.
    if (face.numbers.isEmpty())
        return;
    const int numberW = fm.horizontalAdvance(QStringLiteral("99"));
    for (int i = 0; i < 3; ++i) {
        // Cuts one group out: for 01时02分05秒, i = 1 takes 02 from position 3 and 分 from position 5.
        const QString number = face.numbers.mid(i * 3, 2);
        const QString unit = face.numbers.mid(i * 3 + 2, 1);
        painter.setPen(m_bOvertime ? m_colorLabel : m_colorNumber);
        painter.drawText(QRect(x, 0, numberW, height()), Qt::AlignCenter, number);
        x += numberW;
        const int unitW = fm.horizontalAdvance(unit);
        painter.setPen(m_colorLabel);
        painter.drawText(QRect(x, 0, unitW, height()), Qt::AlignCenter, unit);
        x += unitW;
    }
}
