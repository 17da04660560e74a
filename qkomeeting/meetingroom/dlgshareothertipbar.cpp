/*
 * Paints a bar of two segments, a text and an annotate button, and turns a press on the second
 * into a request to open annotation. SetShareName measures the text, and the resulting m_iTipWidth
 * drives the bar's size, the painting and the hit test alike. Show lets the bar appear just for
 * another participant's share that is not a whiteboard. A press goes through sigClickAnnonate to
 * OnClickAnnotate, which passes it on through QGlobalData.
 */
#include "dlgshareothertipbar.h"

#include "common/toast.h"
#include "koboardhelper.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// A rectangle with radius-4 corners on the chosen side only.
QPainterPath SideRoundedRect(const QRect& r, bool roundLeft)
{
    // The union of a fully rounded rectangle with a plain one over half of it squares that half's
    // corners. For a width of 76 and roundLeft false, the plain part covers the left 38 pixels,
    // leaving the right corners round.
    QPainterPath rounded;
    rounded.addRoundedRect(r, 4, 4);
    QPainterPath square;
    square.addRect(roundLeft ? r.adjusted(r.width() / 2, 0, 0, 0) : r.adjusted(0, 0, -r.width() / 2, 0));
    return rounded.united(square);
}

} // namespace

DlgShareOtherTipBar::DlgShareOtherTipBar(QWidget* parent, int reopenDelayMs)
    : QWidget(parent)
    , m_iReopenDelayMs(reopenDelayMs)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, 160, kHeight);
    m_font.setPixelSize(14);
    // Rendered at 32 by 32 although it is painted at 16 by 16, which leaves detail for scaled
    // displays.
    if (m_imgAnnotate.isNull())
        QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/VideoSvg/sharetip_annotateBtn_16.svg"), 32, 32, m_imgAnnotate,
                                 false);
    hide();
    connect(this, &DlgShareOtherTipBar::sigClickAnnonate, this, &DlgShareOtherTipBar::OnClickAnnotate);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigCommentsStartComents, this,
            &DlgShareOtherTipBar::OnCommentsStarted);
}

void DlgShareOtherTipBar::SetShareName(const QString& name)
{
    m_strTip = QStringLiteral("您正在观看") + name + tr("的共享");
    // A screen reader names the painted bar by its text.
    setAccessibleName(m_strTip);
    const int w = QFontMetrics(m_font).boundingRect(m_strTip).width();
    // The text gets 20 pixels of padding, and the bar adds kAnnotateWidth: w + 20 + 76 = w + 96. A
    // text of 180 pixels gives a tip of 200, a bar of 276 and an annotate segment starting at x =
    // 200.
    m_iTipWidth = w + 20;
    setGeometry(x(), y(), w + 96, kHeight);
    ResetPos();
}

void DlgShareOtherTipBar::Show(bool show)
{
    if (!show) {
        hide();
        return;
    }
    const ShareManager& share = ShareManager::GetInstance();
    qInfo() << "[APP]bOtherShare:" << share.IsOtherShare();
    if (!share.IsOtherShare() || share.IsOtherShareBoard()) {
        hide();
        return;
    }
    // Placed again on each showing, since the title bar may have been set or resized in the
    // meantime.
    ResetPos();
    this->show();
    qInfo() << "[APP]pos:" << pos();
}

void DlgShareOtherTipBar::ResetPos()
{
    // Until the room sets a title widget there is nothing to centre in, and the bar stays where it
    // is.
    if (m_pTitle == nullptr)
        return;
    if (parentWidget() != m_pTitle) {
        // setParent hides a widget, so the visibility is read before it and restored after it.
        const bool visible = isVisible();
        setParent(m_pTitle, Qt::FramelessWindowHint);
        setVisible(visible);
    }
    move((m_pTitle->width() - width()) / 2, (m_pTitle->height() - height()) / 2);
}

void DlgShareOtherTipBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setFont(m_font);
    const QRect tip(0, 0, m_iTipWidth, kHeight);
    p.fillPath(SideRoundedRect(tip, true), QColor(QStringLiteral("#3CBE41")));
    p.setPen(QColor(QStringLiteral("#FFFFFF")));
    p.drawText(tip, Qt::AlignCenter, m_strTip);
    m_rcAnnotateBtn = AnnotateRect();
    p.setPen(Qt::NoPen);
    p.fillPath(SideRoundedRect(m_rcAnnotateBtn, false), QColor(QStringLiteral("#3994FF")));
    const QRect icon(m_rcAnnotateBtn.x() + 12, m_rcAnnotateBtn.y() + (m_rcAnnotateBtn.height() - 16) / 2, 16, 16);
    p.drawImage(icon, m_imgAnnotate);
    p.setPen(QColor(QStringLiteral("#FFFFFF")));
    p.drawText(QRect(icon.right() + 8, m_rcAnnotateBtn.y(), m_rcAnnotateBtn.width() - 16 - 8, m_rcAnnotateBtn.height()),
               Qt::AlignLeft | Qt::AlignVCenter, tr("批注"));
}

void DlgShareOtherTipBar::mousePressEvent(QMouseEvent* event)
{
    qInfo() << "[APP]DlgShareOtherTipBar::mousePressEvent";
    // Before the first paint the segment's place is already known.
    const QRect hit = m_rcAnnotateBtn.isEmpty() ? AnnotateRect() : m_rcAnnotateBtn;
    if (!hit.contains(event->pos()))
        return;
    // Just a screen share of another participant can be annotated; for other shares the user gets
    // a message instead.
    if (MeetingRoomShareManager::Instance()->IsOtherScreenShare())
        emit sigClickAnnonate();
    else
        Toast::showTipMeetingRoom(tr("当前共享不支持批注"), nullptr, nullptr, QString(), 3000, true);
}

void DlgShareOtherTipBar::OnClickAnnotate()
{
    emit QGlobalData::Instance()->sigClickOpenComments2();
    // The state is read straight after the first request, so annotation that opened during that
    // emit prevents the repeat. Passing this as the context cancels the timer if the bar is
    // destroyed first.
    if (!CKoBoardHelper::GetInstance().GetOpenComments())
        QTimer::singleShot(m_iReopenDelayMs, this, [] { emit QGlobalData::Instance()->sigClickOpenComments2(); });
}

void DlgShareOtherTipBar::OnCommentsStarted()
{
    const bool other = ShareManager::GetInstance().IsOtherShare();
    qInfo() << "[APP]sigCommentsStartComents, bIsOtherShare:" << other;
    if (other)
        emit QGlobalData::Instance()->sigWBBtnPressHide(false, nullptr);
}
