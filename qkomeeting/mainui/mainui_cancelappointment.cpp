#include "mainui_cancelappointment.h"

#include "commonresources.h"
#include "common/utility.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

mainui_cancelappointment::mainui_cancelappointment(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("mainui_cancelappointment"));
    resize(400, 180);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 400, 180);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    lblPrompt = new QLabel(tr("提示"), frame);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(168, 20, 64, 22);
    lblPrompt->setAlignment(Qt::AlignCenter);
    pbClose = new QPushButton(frame);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setGeometry(360, 20, 20, 20);
    pbClose->setFlat(true);
    pbClose->setAutoDefault(false);
    pbClose->setStyleSheet(QStringLiteral(
        "border:none;min-width:20px;max-width:20px;min-height:20px;max-height:20px;"
        "image:url(\":/Image/login/guanbi copy 2_2x.svg\");"));
    lblImage = new QLabel(frame);
    lblImage->setObjectName(QStringLiteral("lblImage"));
    lblImage->setGeometry(21, 58, 20, 20);
    lblImage->setScaledContents(true);
    lblGuide = new QLabel(tr("确定取消该会议？"), frame);
    lblGuide->setObjectName(QStringLiteral("lblGuide"));
    lblGuide->setGeometry(60, 58, 280, 40);
    lblGuide->setAlignment(Qt::AlignCenter);
    lblGuide->setWordWrap(true);
    pushButtonQuit = new QPushButton(tr("取消"), frame);
    pushButtonQuit->setObjectName(QStringLiteral("pushButtonQuit"));
    pushButtonQuit->resize(80, 34);
    pushButtonQuit->setAutoDefault(false);
    pushButtonBind = new QPushButton(tr("确定"), frame);
    pushButtonBind->setObjectName(QStringLiteral("pushButtonBind"));
    pushButtonBind->setFixedSize(80, 34);
    pushButtonBind->setAutoDefault(false);
    connect(pbClose, &QPushButton::clicked, this, &mainui_cancelappointment::on_pbClose_clicked);
    connect(pushButtonQuit, &QPushButton::clicked, this, &mainui_cancelappointment::on_pushButtonQuit_clicked);
    connect(pushButtonBind, &QPushButton::clicked, this, &mainui_cancelappointment::on_pushButtonBind_clicked);

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_cancelappointment.qss"));
    QGlobalFunc::AddShadowFrame(this, frame, 4, true, false);
    lblImage->hide();
    const int gap = QGlobalFunc::ScaleFor4K(12);
    const int margin = QGlobalFunc::ScaleFor4K(20);
    const int x = (frame->width() - pushButtonQuit->width() - pushButtonBind->width() - gap) / 2;
    const int y = frame->height() - margin - pushButtonQuit->height();
    pushButtonQuit->move(x, y);
    pushButtonBind->move(x + pushButtonQuit->width() + gap, y);
}

void mainui_cancelappointment::setGuideText(const QString& text)
{
    lblGuide->setText(text);
}

void mainui_cancelappointment::on_pbClose_clicked()
{
    reject();
}

void mainui_cancelappointment::on_pushButtonQuit_clicked()
{
    reject();
}

void mainui_cancelappointment::on_pushButtonBind_clicked()
{
    accept();
}

void mainui_cancelappointment::mousePressEvent(QMouseEvent* event)
{
    m_ptPress = event->globalPos();
    QDialog::mousePressEvent(event);
}

void mainui_cancelappointment::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::LeftButton) {
        move(pos() + event->globalPos() - m_ptPress);
        m_ptPress = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}
