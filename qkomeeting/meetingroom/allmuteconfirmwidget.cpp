/*
 * Shows a modeless confirmation box and reports the answer by signal. The constructor builds the
 * widgets at fixed places; ShowConfirm fills in the texts, remembers the message type and shows
 * the box, and showEvent then centres the parts and the box itself. The confirm, cancel and close
 * buttons meet in End, which sends the answer together with the remembered type. The check box
 * choice is kept apart from that, for the listener to read through AllowSelfUnmute().
 */
#include "allmuteconfirmwidget.h"

#include "panelresources.h"

#include "common/utility.h"
#include "meetingcontroller.h"
#include "qglobalfunc.h"

#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

AllMuteConfirmWidget* AllMuteConfirmWidget::s_pInstance = nullptr;

// The parent counts only for the call that creates the dialog; later calls return the existing one
// whatever they pass. If that parent is destroyed and takes the dialog along, the destructor
// clears the pointer and the next call builds a new one.
AllMuteConfirmWidget* AllMuteConfirmWidget::GetInstance(QWidget* parent)
{
    if (!s_pInstance)
        s_pInstance = new AllMuteConfirmWidget(parent);
    return s_pInstance;
}

AllMuteConfirmWidget::AllMuteConfirmWidget(QWidget* parent)
    : QDialog(parent)
{
    InitPanelResources();
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    // Lets the margin around the frame show what lies behind the window instead of a solid border.
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("AllMuteConfirmWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 210);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    grid->addWidget(m_frame, 0, 0);

    auto place = [](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, width, height);
    };
    m_labelTitle = new QLabel(tr("提示"), m_frame);
    place(m_labelTitle, "labelTitle", 16, 16, 32, 22);
    m_pushButtonClose = new QPushButton(m_frame);
    place(m_pushButtonClose, "pushButtonClose", 364, 16, 20, 20);
    m_labelIcon = new QLabel(m_frame);
    place(m_labelIcon, "labelIcon", 20, 80, 18, 18);
    m_labelIcon->setPixmap(QPixmap(QStringLiteral(":/Image/video/tishi_2x.png")));
    m_labelMsg = new QLabel(tr("所有参会者将被静音，请确认是否要执行此操作？"), m_frame);
    place(m_labelMsg, "labelMsg", 46, 79, 331, 20);
    m_labelMsg->setAlignment(Qt::AlignCenter);
    m_labelCheckbox = new QLabel(tr("允许参会者自主解除静音"), m_frame);
    place(m_labelCheckbox, "labelCheckbox", 122, 118, 181, 20);
    m_toolButtonCheckbox = new QToolButton(m_frame);
    place(m_toolButtonCheckbox, "toolButtonCheckbox", 102, 120, 16, 16);
    m_toolButtonCancel = new QToolButton(m_frame);
    place(m_toolButtonCancel, "toolButtonCancel", 190, 160, 80, 34);
    m_toolButtonCancel->setText(tr("取消"));
    m_toolButtonAllMute = new QToolButton(m_frame);
    place(m_toolButtonAllMute, "toolButtonAllMute", 290, 160, 80, 34);
    m_toolButtonAllMute->setText(tr("全体静音"));

    m_toolButtonCheckbox->setChecked(true);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/allmuteconfirmwidget.qss"));
    m_labelIcon->hide();
    // The starting choice is read once, when the dialog is built; after that the check box alone
    // changes it, so it carries over from one confirmation to the next.
    m_bAllowSelfUnmute = CKoSignalHelper::GetInstance().IsRemoveAudioMute();
    UpdateCheckPicture();
    // The shadow frame grows the dialog around the form.
    QGlobalFunc::AddShadowFrame(this, nullptr, 8, IsNewSkin(), false);
    const int margin = QGlobalFunc::ScaleFor4K(16);
    grid->setContentsMargins(margin, margin, margin, margin);
    // Puts the form on top of its siblings in the dialog, so that none of them covers the buttons.
    m_frame->raise();

    // The slot names follow Qt's on_<object>_<signal> pattern, but the connections are made by
    // hand. Adding connectSlotsByName here would connect them a second time, and one click on the
    // check box would flip the choice twice.
    connect(m_toolButtonCheckbox, &QToolButton::clicked, this, &AllMuteConfirmWidget::on_toolButtonCheckbox_clicked);
    connect(m_toolButtonAllMute, &QToolButton::clicked, this, &AllMuteConfirmWidget::on_toolButtonAllMute_clicked);
    connect(m_toolButtonCancel, &QToolButton::clicked, this, &AllMuteConfirmWidget::on_toolButtonCancel_clicked);
    connect(m_pushButtonClose, &QPushButton::clicked, this, &AllMuteConfirmWidget::on_pushButtonClose_clicked);
}

AllMuteConfirmWidget::~AllMuteConfirmWidget()
{
    if (s_pInstance == this)
        s_pInstance = nullptr;
}

// The choice lives in m_bAllowSelfUnmute and the button merely pictures it, so this has to follow
// a change of the flag.
void AllMuteConfirmWidget::UpdateCheckPicture()
{
    m_toolButtonCheckbox->setIcon(QIcon(m_bAllowSelfUnmute ? QStringLiteral(":/Image/video/chkbox_selected.svg")
                                                           : QStringLiteral(":/Image/video/chkbox_unselected.svg")));
}

// Returns at once without waiting for an answer, which comes later through sigEndMsg. Hiding the
// check box leaves its last value in place, so AllowSelfUnmute() still returns it.
void AllMuteConfirmWidget::ShowConfirm(int msgType, QString msg, bool showCheckBox, QString confirm, QString cancel)
{
    m_iMsgType = msgType;
    m_toolButtonCancel->setText(cancel);
    m_toolButtonAllMute->setText(confirm);
    m_labelMsg->setText(msg);
    m_labelCheckbox->setVisible(showCheckBox);
    m_toolButtonCheckbox->setVisible(showCheckBox);
    showNormal();
    raise();
}

void AllMuteConfirmWidget::on_toolButtonCheckbox_clicked()
{
    m_bAllowSelfUnmute = !m_bAllowSelfUnmute;
    UpdateCheckPicture();
}

void AllMuteConfirmWidget::End(int endType)
{
    // The signal goes out before the hide, so a directly connected slot runs while the box is
    // still on screen.
    emit sigEndMsg(endType, m_iMsgType);
    hide();
}

void AllMuteConfirmWidget::on_toolButtonAllMute_clicked()
{
    qInfo() << "all mute";
    End(EndConfirmed);
}

void AllMuteConfirmWidget::on_toolButtonCancel_clicked()
{
    qInfo() << "[APP]AllMuteConfirmWidget::on_toolButtonCancel_clicked";
    End(EndCancelled);
}

void AllMuteConfirmWidget::on_pushButtonClose_clicked()
{
    qInfo() << "[APP]AllMuteConfirmWidget::on_pushButtonClose_clicked";
    End(EndClosed);
}

void AllMuteConfirmWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int fw = m_frame->width(), fh = m_frame->height();
    m_labelTitle->move((fw - m_labelTitle->width()) / 2, m_labelTitle->y());
    m_labelMsg->move((fw - m_labelMsg->width()) / 2, m_labelMsg->y());
    const int y = fh - m_toolButtonAllMute->height() - 20;
    // isVisibleTo() asks whether the button itself was hidden, for instance through its accessor.
    // In a 400 by 210 frame with both buttons 80 wide, the pair takes 172, so cancel goes to x =
    // 114 and confirm to 206, both at y = 156.
    if (m_toolButtonCancel->isVisibleTo(this)) {
        const int both = m_toolButtonCancel->width() + 12 + m_toolButtonAllMute->width();
        const int x = (fw - both) / 2;
        m_toolButtonCancel->move(x, y);
        m_toolButtonAllMute->move(x + m_toolButtonCancel->width() + 12, y);
    } else {
        m_toolButtonAllMute->move((fw - m_toolButtonAllMute->width()) / 2, y);
    }
    MeetingController* controller = MeetingController::GetInstance();
    QWidget* room = controller ? controller->GetMeetingRoomWidget() : nullptr;
    // Each show centres the box over the meeting room again, dropping a position the user dragged
    // it to. A room at (100, 50) of 1000 by 700 puts a 400 by 210 box at (400, 295).
    if (parentWidget() && room) {
        const QRect r = room->geometry();
        move(r.x() + (r.width() - width()) / 2, r.y() + (r.height() - height()) / 2);
    }
}

void AllMuteConfirmWidget::mousePressEvent(QMouseEvent* event)
{
    m_bDrag = true;
    // Global coordinates are needed because the window moves under the pointer, which would
    // distort positions relative to it.
    m_ptLast = event->globalPos();
}

void AllMuteConfirmWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDrag)
        return;
    move(pos() + event->globalPos() - m_ptLast);
    m_ptLast = event->globalPos();
}

void AllMuteConfirmWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_bDrag = false;
}
