/*
 * Builds a row, the empty view and a day's title for the list of past meetings from children at
 * fixed positions. A row is filled first and finished later: SetMeetingInfo stores the entry,
 * SetTheme writes the theme, and the time line is put together only when the row is shown. A press
 * and release on the same spot then send the stored entry out through historyWgtClicked. The empty
 * view and the date title just show the state or texts their owner sets.
 */
#include "mainuimeetinghistorywgt.h"

#include "commonresources.h"
#include "common/utility.h"
#include "mainuiformparts.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVariant>

// ---- MainUiMeetingHistoryWgt ------------------------------------------------

MainUiMeetingHistoryWgt::MainUiMeetingHistoryWgt(QWidget* parent, int id) : QWidget(parent), m_iId(id)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiMeetingHistoryWgt"));
    setWindowTitle(QStringLiteral("Form"));
    resize(606, 80);
    setFixedWidth(606);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(widget);
    auto* inner = new QHBoxLayout(widget);
    // The fixed width of 606 less 16 on each side leaves 574; the two boxes take 450 and 118 of
    // it, which leaves 6 for the gap between them.
    inner->setContentsMargins(16, 6, 16, 6);
    infoWidget = new QWidget(widget);
    infoWidget->setObjectName(QStringLiteral("infoWidget"));
    infoWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    infoWidget->setMinimumSize(450, 50);
    infoWidget->setMaximumSize(450, 87);
    middleWidget = new QWidget(widget);
    middleWidget->setObjectName(QStringLiteral("middleWidget"));
    middleWidget->setMinimumSize(118, 50);
    middleWidget->setMaximumSize(118, 87);
    inner->addWidget(infoWidget);
    inner->addWidget(middleWidget);
    dateTimeLabel = MakeFormChild<QLabel>(infoWidget, "dateTimeLabel", QRect(0, 4, 160, 16));
    dateTimeLabel->setText(tr("日期"));
    dateTimeLabel->setStyleSheet(QStringLiteral(
        "font-family: \"微软雅黑\";\nfont-size: 14px;\ncolor: #83878F;\nline-height: 14px;\nfont-weight: 400;"));
    titleLabel = MakeFormChild<QLabel>(infoWidget, "titleLabel", QRect(0, 32, 450, 21));
    // With plain text, a theme that contains markup is shown as typed. The fixed width set next is
    // the limit that SetTheme shortens to.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFixedWidth(450);
    titleLabel->setText(tr("主题"));
    infoWidget->installEventFilter(this);
    middleWidget->installEventFilter(this);
    // Overrides the height of 80 from the resize above: 62 less the margins of 6 above and below
    // gives both boxes exactly their minimum height of 50.
    setFixedHeight(62);
    titleLabel->setStyleSheet(QStringLiteral(
        "#titleLabel{color:#2C3037;font-family:Microsoft YaHei;font-size:16px;font-weight:400;line-height:16px;}"));
}

// Leaves the labels alone: showEvent builds the time line from m_info, so the entry has to be set
// before the row is shown.
void MainUiMeetingHistoryWgt::SetMeetingInfo(MeetingDetailInfo& meetingInfo)
{
    m_info.SetAttendeeList({});
    m_info = meetingInfo;
}

// The label gets a version cut with "…" to its 450 px, while the full text stays in m_qstrTheme,
// so Theme() returns the uncut theme.
void MainUiMeetingHistoryWgt::SetTheme(QString theme)
{
    m_qstrTheme = theme;
    titleLabel->setText(titleLabel->fontMetrics().elidedText(theme, Qt::ElideRight, titleLabel->width()));
}

void MainUiMeetingHistoryWgt::showEvent(QShowEvent* event)
{
    // A meeting from 09:00 to 10:30 with number 123456 reads "09:00-10:30  123456". All three
    // values go into one arg call, so a "%" inside a value is not taken for a placeholder.
    dateTimeLabel->setText(QStringLiteral("%1-%2  %3")
                               .arg(m_info.GetStartTime().toString(QStringLiteral("hh:mm")),
                                    m_info.GetEndTime().toString(QStringLiteral("hh:mm")),
                                    QString::fromStdString(m_info.GetMeetingNumber())));
    // The label must get its new size before the title is placed, because the title's position is
    // worked out from its height: at 16 px high the title lands at y = 2 + 16 + 4 = 22.
    dateTimeLabel->adjustSize();
    dateTimeLabel->move(dateTimeLabel->x(), 2);
    titleLabel->move(titleLabel->x(), 2 + dateTimeLabel->height() + 4);
    QWidget::showEvent(event);
}

// Runs for every event of infoWidget and middleWidget and leaves it to ApplyRowHover to act on the
// type. The base call returns false, so the boxes still receive their events.
bool MainUiMeetingHistoryWgt::eventFilter(QObject* watched, QEvent* event)
{
    ApplyRowHover(this, event->type());
    return QWidget::eventFilter(watched, event);
}

// The base class is not called, so the press stays accepted and does not travel on to the parent
// widget.
void MainUiMeetingHistoryWgt::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->globalPos();
}

// Global positions are compared, so a pointer that moved by even one pixel between press and
// release does not count as a click.
void MainUiMeetingHistoryWgt::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->globalPos() == m_pressPos)
        emit historyWgtClicked(m_info);
}

// ---- MainUIMeetingHistoryBlankWgt -------------------------------------------

MainUIMeetingHistoryBlankWgt::MainUIMeetingHistoryBlankWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIMeetingHistoryBlankWgt"));
    setWindowTitle(QStringLiteral("MainUIMeetingHistoryBlankWgt"));
    resize(672, 600);
    frmFrame = MakeFormChild<QFrame>(this, "frmFrame", QRect(0, 0, 672, 600));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setFrameShadow(QFrame::Raised);
    // The image and the text below share one centre line: 231 + 160 / 2 and 241 + 140 / 2 both
    // give x = 311.
    lblImage = MakeFormChild<QLabel>(frmFrame, "lblImage", QRect(231, 116, 160, 160));
    lblImage->setMinimumSize(100, 100);
    lblImage->setMaximumSize(300, 300);
    lblImage->setScaledContents(true);
    lblNoHistoryMetting = MakeFormChild<QLabel>(frmFrame, "lblNoHistoryMetting", QRect(241, 286, 140, 20));
    lblNoHistoryMetting->setText(tr("没有历史会议"));
    lblNoHistoryMetting->setAlignment(Qt::AlignCenter);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetinghistoryblankwgt.qss"));
}

// Tells an empty history (true) from a failed load (false), in both the picture and the text.
void MainUIMeetingHistoryBlankWgt::SetBlankState(bool bEmpty)
{
    lblImage->setProperty("css", bEmpty ? QStringLiteral("black") : QStringLiteral("intel-error"));
    // Style sheet rules that select on a property are not evaluated again when it changes; taking
    // the style off and putting it back makes the new "css" value count.
    lblImage->style()->unpolish(lblImage);
    lblImage->style()->polish(lblImage);
    lblNoHistoryMetting->setText(bEmpty ? tr("没有历史会议") : tr("数据加载失败"));
}

QString MainUIMeetingHistoryBlankWgt::Text() const
{
    return lblNoHistoryMetting->text();
}

// ---- MeetingListDateTitle -----------------------------------------------------

MeetingListDateTitle::MeetingListDateTitle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeetingListDateTitleClass"));
    setWindowTitle(QStringLiteral("MeetingListDateTitle"));
    resize(629, 62);
    setMinimumHeight(62);
    setMaximumHeight(80);
    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    body->setMinimumHeight(48);
    outer->addWidget(body);
    dateTimeLabel = MakeFormChild<QLabel>(body, "dateTimeLabel", QRect(18, 34, 41, 16));
    dateTimeLabel->setText(tr("今天"));
    dateTimeLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dateTimeLabel->setStyleSheet(QStringLiteral(
        "font-family: \"微软雅黑\";\nfont-size: 14px;\ncolor: #838487;\nline-height: 14px;\nfont-weight: 500;"));
    lbDate = MakeFormChild<QLabel>(body, "lbDate", QRect(58, 34, 81, 16));
    lbDate->setText(QStringLiteral("| 6月12日"));
    lbDate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lbDate->setStyleSheet(QStringLiteral(
        "font-family: \"微软雅黑\";\nfont-size: 14px;\ncolor: #5A5F6A;\nfont-weight: 400;\nline-height: 14px;"));
    line = MakeFormChild<QFrame>(body, "line", QRect(20, 14, 592, 1));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setStyleSheet(QStringLiteral("background: #F5F5F5;"));
}

// No layout manages this label, so it has to be resized to its text here. It starts at x 18 and
// lbDate at x 58, which leaves 40 px; two characters at 14 px need about 28.
void MeetingListDateTitle::setDateTimeText(const QString& text)
{
    dateTimeLabel->setText(text);
    dateTimeLabel->adjustSize();
}

void MeetingListDateTitle::setDateText(const QString& text)
{
    lbDate->setText(text);
    lbDate->adjustSize();
}

// For the title at the top of the list: without the separator the labels move up by 20 (34 to 14)
// and the height shrinks by the same 20 (62 to 42). No method here reverses this.
void MeetingListDateTitle::setFirstTitleStyle()
{
    line->hide();
    setFixedHeight(42);
    dateTimeLabel->move(18, 14);
    lbDate->move(58, 14);
}

QString MeetingListDateTitle::DayText() const
{
    return dateTimeLabel->text();
}
