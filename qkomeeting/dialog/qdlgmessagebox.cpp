#include "qdlgmessagebox.h"

#include "common/utility.h"
#include "toolbarbutton.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "velmoraappmanager.h"

#include <QDebug>
#include <QScreen>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

namespace {

QWidget* RoomOrMainWindow()
{
    if (QWidget* room = CurrentMeetingRoomWidget())
        return room;
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    return manager ? manager->GetMainWindow() : nullptr;
}

} // namespace

QDlgMessageBox* QDlgMessageBox::Shared()
{
    // Never destroyed: windows connect to its answers for the whole run.
    static QDlgMessageBox* box = new QDlgMessageBox(nullptr);
    return box;
}

QDlgMessageBox* QDlgMessageBox::GetInstance(QWidget* parent, bool bSkinStyle)
{
    return Rebind(Shared(), parent, bSkinStyle);
}

QDlgMessageBox* QDlgMessageBox::Rebind(QDlgMessageBox* box, QWidget* parent, bool bSkinStyle)
{
    box->m_pParentWidget = parent;
    box->InitStyle(bSkinStyle);
    return box;
}

QDlgMessageBox* QDlgMessageBox::GetCaptureMsgBox(QWidget* parent)
{
    static QDlgMessageBox* box = new QDlgMessageBox(nullptr);
    return Rebind(box, parent, true);
}

QDlgMessageBox* QDlgMessageBox::GetGlobalMsgBox(QWidget* parent)
{
    static QDlgMessageBox* box = new QDlgMessageBox(nullptr);
    return Rebind(box, parent, true);
}

QDlgMessageBox::QDlgMessageBox(QWidget* parent)
    : QDialog(parent)
{
    BuildForm();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/qdlgmessagebox.qss"));
    m_cancel->hide();
    m_icon->hide();
    QGlobalFunc::AddShadowFrame(this, m_frame, 8, false, false);
    QMetaObject::connectSlotsByName(this);
}

QDlgMessageBox::~QDlgMessageBox() = default;

void QDlgMessageBox::BuildForm()
{
    setObjectName(QStringLiteral("QDlgMessageBox"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(400, 210);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("frame"));
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setGeometry(0, 0, 400, 210);

    m_title = new QLabel(QStringLiteral("提示"), m_frame);
    m_title->setObjectName(QStringLiteral("label"));
    m_title->setGeometry(50, 20, 291, 22);
    m_title->setAlignment(Qt::AlignCenter);
    m_close = new QPushButton(m_frame);
    m_close->setObjectName(QStringLiteral("pushButtonClose"));
    m_close->setGeometry(364, 16, 20, 20);
    m_close->setIcon(QIcon(QStringLiteral(":/Image/close_20x20.svg")));
    m_close->setIconSize(QSize(20, 20));
    m_close->setStyleSheet(QStringLiteral("#pushButtonClose{background:rgba(0,0,0,0);}"));
    m_icon = new QLabel(m_frame);
    m_icon->setObjectName(QStringLiteral("labelIcon"));
    m_icon->setGeometry(20, 89, 18, 18);
    m_message = new QLabel(m_frame);
    m_message->setObjectName(QStringLiteral("labelMsg"));
    m_message->setGeometry(46, 48, 334, 100);
    m_message->setMinimumSize(334, 20);
    m_message->setMaximumSize(334, 100);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Messages may carry names typed by others.
    m_title->setTextFormat(Qt::PlainText);
    m_message->setTextFormat(Qt::PlainText);
    m_ok = new QPushButton(QStringLiteral("确定"), m_frame);
    m_ok->setObjectName(QStringLiteral("pushButtonOK"));
    m_ok->setGeometry(210, 156, 100, 34);
    m_cancel = new QPushButton(QStringLiteral("取消"), m_frame);
    m_cancel->setObjectName(QStringLiteral("pushButtonCancel"));
    m_cancel->setGeometry(100, 156, 100, 34);
}

void QDlgMessageBox::SetMessage(QString message, int msgId, QString okText, QString cancelText, QString title)
{
    m_iMsgType = msgId;
    m_message->setText(message);
    m_ok->setText(okText);
    m_cancel->setText(cancelText);
    m_title->setText(title);
    m_cancel->setVisible(!cancelText.isEmpty());
    m_ok->setVisible(!okText.isEmpty());
    showNormal();
    raise();
    LayoutButtons();
}

void QDlgMessageBox::ShowMessage(QString message, QString okText, QString cancelText, int msgId, QString title)
{
    SetMessage(message, msgId, okText, cancelText, title);
    activateWindow();
    MoveToScreenCentre();
    // Again once the window system placed the box.
    QTimer::singleShot(50, this, [this] { MoveToScreenCentre(); });
}

void QDlgMessageBox::MoveToScreenCentre()
{
    const QScreen* holder = screen();
    if (!holder)
        return;
    const QRect area = holder->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

void QDlgMessageBox::ShowMessageOverParent(QString message, QString okText, QString cancelText, int msgId,
                                           QString title)
{
    ShowMessage(message, okText, cancelText, msgId, title);
    CenterOnParent();
}

void QDlgMessageBox::ShowTip(QString message, int msgId, QString okText)
{
    SetMessage(message, msgId, okText, QString(), QStringLiteral("提示"));
    CenterOnParent();
}

void QDlgMessageBox::ShowSingleButtonMessage(QString message, QString okText, int msgId, QString title)
{
    ShowMessage(message, okText, QString(), msgId, title);
    m_ok->move((m_frame->width() - m_ok->width()) / 2, m_ok->y());
}

void QDlgMessageBox::MoveOverParent()
{
    if (m_pParentWidget) {
        move(m_pParentWidget->x() + (m_pParentWidget->width() - width()) / 2,
             m_pParentWidget->y() + (m_pParentWidget->height() - height()) / 2);
    } else {
        QGlobalData::Instance()->MoveToDesktopCenter(this, 0, 0);
    }
}

void QDlgMessageBox::CenterOnParent()
{
    MoveOverParent();
    showNormal();
    raise();
    QTimer::singleShot(50, this, [this] { MoveOverParent(); });
}

void QDlgMessageBox::showNormal()
{
    QDialog::showNormal();
    if (QWidget* over = RoomOrMainWindow())
        move(over->x() + (over->width() - width()) / 2, over->y() + (over->height() - height()) / 2);
    m_message->move((m_frame->width() - m_message->width()) / 2, m_message->y());
}

void QDlgMessageBox::LayoutButtons()
{
    const int w = m_frame->width();
    const int y = m_frame->height() - m_cancel->height() - 20;
    const bool cancel = !m_cancel->isHidden();
    const bool ok = !m_ok->isHidden();
    if (cancel && ok) {
        const int x = (w - m_cancel->width() - m_ok->width() - 12) / 2;
        m_cancel->move(x, y);
        m_ok->move(x + m_cancel->width() + 12, y);
    } else if (cancel) {
        m_cancel->move((w - m_cancel->width()) / 2, y);
    } else if (ok) {
        m_ok->move((w - m_ok->width()) / 2, y);
    }
    m_title->adjustSize();
    m_title->setAlignment(Qt::AlignCenter);
    m_title->move((w - m_title->width()) / 2, 16);
}

void QDlgMessageBox::InitStyle(bool bSkinStyle)
{
    const QString cancelTemplate = QStringLiteral(
        "#pushButtonCancel{background:%1;border-radius: 4px; font-family:%2; font-size: 14px;color:%3;border: 1px "
        "solid %4;}#pushButtonCancel:hover{background:%5;}#pushButtonCancel:pressed {background:%6;}");
    if (bSkinStyle) {
        m_frame->setStyleSheet(QStringLiteral("#frame{background:") + GetPopDlgBkColor() +
                               QStringLiteral(";border-radius:4px;}"));
        m_message->setStyleSheet(QStringLiteral("#labelMsg{font-family:Microsoft YaHei;font-size: 14px;color: ") +
                                 GetLightFontColor() + QStringLiteral(";}"));
        m_title->setStyleSheet(QStringLiteral("#label{font-family: Microsoft YaHei;font-size: 16px;color: ") +
                               GetFontColor(false) + QStringLiteral(";}"));
        m_ok->setStyleSheet(QStringLiteral("#pushButtonOK{background:%1;border-radius:4px;font-family:%2;font-size:"
                                           "14px;color:#FFFFFF;}#pushButtonOK:hover{background:%3;}#pushButtonOK:"
                                           "pressed {background:%4;}")
                                .arg(GetBtnOkColor(), GetDefaultFontFamily(), GetHoverBtnOkColor(),
                                     GetPressedBtnOkColor()));
        m_cancel->setStyleSheet(cancelTemplate.arg(GetBtnCancelNormalColor(false), GetDefaultFontFamily(),
                                                   GetFontColor(false), GetBtnCancelBorderColor(false),
                                                   GetBtnCancelHoverColor(), GetBtnCancelPressedColor()));
        return;
    }
    m_frame->setStyleSheet(QStringLiteral("#frame{background:#FFFFFF;border-radius:4px;}"));
    m_message->setStyleSheet(QStringLiteral("#labelMsg{font-family:Microsoft YaHei;font-size: 14px;color: #3F434A;}"));
    m_title->setStyleSheet(QStringLiteral("#label{font-family: Microsoft YaHei;font-size: 16px;color: #3F434A;}"));
    m_cancel->setStyleSheet(cancelTemplate.arg(GetBtnCancelNormalColor(true), GetDefaultFontFamily(),
                                               GetFontColor(true), GetBtnCancelBorderColor(true),
                                               GetBtnCancelNormalColor(true), GetBtnCancelNormalColor(true)));
}

void QDlgMessageBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InitStyle(CurrentMeetingRoomWidget() != nullptr);
    LayoutButtons();
    emit QGlobalData::Instance()->sigWBDialogShow(this, true);
}

void QDlgMessageBox::End(int endType)
{
    emit QGlobalData::Instance()->sigEndDlgMessage(endType, m_iMsgType);
    disconnect();
    hide();
}

void QDlgMessageBox::on_pushButtonOK_clicked()
{
    qDebug() << "[APP]QDlgMessageBox::on_pushButtonOK_clicked";
    End(MsgBoxEnd_Accept);
}

void QDlgMessageBox::on_pushButtonCancel_clicked()
{
    qDebug() << "[APP]QDlgMessageBox::on_pushButtonCancel_clicked";
    End(MsgBoxEnd_Cancel);
}

void QDlgMessageBox::on_pushButtonClose_clicked()
{
    // These questions' cancel button is an action of its own.
    const bool ownCancel = m_iMsgType == MsgDlgBox_JoinNotice || m_iMsgType == MsgDlgBox_JoinOutsideNotice ||
                           m_iMsgType == MsgDlgBox_JoinNotice2 || m_iMsgType == MsgDlgBox_JoinOutsideNotice2;
    End(ownCancel ? MsgBoxEnd_Close : MsgBoxEnd_Cancel);
}

void QDlgMessageBox::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_pushButtonClose_clicked();
}

void QDlgMessageBox::mousePressEvent(QMouseEvent* event)
{
    m_ptPress = event->globalPos();
    QDialog::mousePressEvent(event);
}

void QDlgMessageBox::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        move(pos() + event->globalPos() - m_ptPress);
        m_ptPress = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}
