/*
 * A popup of three buttons at fixed positions whose clicks send a meeting-wide request through
 * CKoSignalHelper and then close the menu. The two camera requests also report their outcome in a
 * toast. The buttons are not hidden one by one: the height from MenuHeight decides whether the
 * third lies inside the frame.
 */
#include "moremenuattendee.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"
#include "common/utility.h"

#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace {
constexpr int kToastMs = 3000;

// The object name is needed as well as the place: connectSlotsByName finds the click slots by it.
QToolButton* MakeButton(QFrame* frame, const char* name, int y, const QString& text)
{
    auto* button = new QToolButton(frame);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(0, y, 151, 31);
    button->setIconSize(QSize(0, 0));
    button->setText(text);
    return button;
}

void AllCameraRequest(bool open)
{
    // Result 0 means the request went out, and the toast says just that; it does not tell whether
    // the cameras have changed.
    const int result = CKoSignalHelper::GetInstance().OpenAllCamera(open);
    QString text;
    if (open)
        text = result == 0 ? QStringLiteral("已发送全员开启摄像头请求") : QStringLiteral("发送全员开启摄像头请求失败");
    else
        text = result == 0 ? QStringLiteral("已发送全员关闭摄像头请求") : QStringLiteral("发送全员关闭摄像头请求失败");
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), kToastMs, true);
}
} // namespace

int MoreMenuAttendee::MenuHeight(bool createdBySameAccount, int myRole)
{
    // The layout keeps 5 px on each side, so a height of 100 leaves a frame of 90 and the third
    // button, at y 90, is cut off. At 145 the frame is 135 and holds that button, which ends at
    // 121.
    return createdBySameAccount && myRole != 1 ? 145 : 100;
}

MoreMenuAttendee::MoreMenuAttendee(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MoreMenuAttendee"));
    resize(161, 142);
    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(5, 5, 5, 5);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    horizontalLayout->addWidget(frame);
    toolButtonAllOpenCamera = MakeButton(frame, "toolButtonAllOpenCamera", 10, QStringLiteral("全部开启摄像头"));
    toolButtonAllOpenCamera->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolButtonAllCloseCamera = MakeButton(frame, "toolButtonAllCloseCamera", 50, QStringLiteral("全部关闭摄像头"));
    toolButtonRetrieveHost = MakeButton(frame, "toolButtonRetrieveHost", 90, QStringLiteral("收回主持人"));
    // Comes after the buttons are built and named, since it searches the existing children.
    QMetaObject::connectSlotsByName(this);

    // Lets the painted shadow margin and rounded corners blend with what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    // No system shadow on Linux to remove: the window asks for none.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Popup | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);

    if (IsNewSkin())
        frame->setStyleSheet(QStringLiteral("border:0px solid #E0E0E0;border-radius:4px;background:#FFFFFF;"));
    // The colour with eight digits begins with its alpha, so the new skin's hover is a light tint
    // over the background.
    const QString hover = IsNewSkin() ? QStringLiteral("#30BFBFBF") : QStringLiteral("#4B4F58");
    const QString style = QStringLiteral("QToolButton{font-family:%1;font-size:14px;color:%2;background:transparent;"
                                         "border:0px;border-radius:0px;}QToolButton:hover{background:%3;border-"
                                         "radius:0px;}")
                              .arg(GetDefaultFontFamily(), GetLightFontColor(), hover);
    for (QToolButton* button : {toolButtonAllOpenCamera, toolButtonAllCloseCamera, toolButtonRetrieveHost})
        button->setStyleSheet(style);
}

void MoreMenuAttendee::on_toolButtonAllOpenCamera_clicked()
{
    AllCameraRequest(true);
    hide();
}

void MoreMenuAttendee::on_toolButtonAllCloseCamera_clicked()
{
    AllCameraRequest(false);
    hide();
}

void MoreMenuAttendee::on_toolButtonRetrieveHost_clicked()
{
    qDebug() << "[APP]on_toolButtonRetrieveHost_clicked";
    // Stays value-initialised when there is no own video control; the request is sent in either
    // case.
    CCustomerInfo self{};
    if (CVideoCtrl* mine = QGlobalData::Instance()->GetMyVideoCtrl())
        self = mine->m_stCustomerInfo;
    CKoSignalHelper::GetInstance().RetrieveHost(self);
    hide();
}

void MoreMenuAttendee::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QGlobalFunc::PaintShadowBorder(this, &painter, 5, 4, false, QColor(61, 69, 64));
    painter.setPen(Qt::transparent);
    // The body is drawn over the shadow and inset by its 5 px. A menu of 161 by 145 gets a body of
    // 151 by 135, as wide as the buttons.
    painter.setBrush(QColor(GetPopDlgBkColor()));
    painter.drawRoundedRect(QRect(5, 5, width() - 10, height() - 10), 4, 4);
}
