#include "appstartupdlg.h"

#include "commonresources.h"
#include "common/utility.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "mainui_close.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

AppStartupDlg::AppStartupDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppStartupDlg"));
    resize(340, 520);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("centralFrame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setGeometry(0, 0, 340, 520);
    velmoraLogoLabel = new QLabel(this);
    velmoraLogoLabel->setObjectName(QStringLiteral("velmoraLogoLabel"));
    velmoraLogoLabel->setGeometry(140, 103, 60, 60);
    velmoraLogoLabel->setAlignment(Qt::AlignCenter);
    velmoraTextLabel = new QLabel(this);
    velmoraTextLabel->setObjectName(QStringLiteral("velmoraTextLabel"));
    velmoraTextLabel->setTextFormat(Qt::PlainText);
    velmoraTextLabel->setGeometry(10, 175, 320, 28);
    velmoraTextLabel->setAlignment(Qt::AlignCenter);
    joinMeetingButton = LoginPage::Button(this, "joinMeetingButton", tr("加入会议"), QRect(40, 278, 260, 44));
    loginButton = LoginPage::Button(this, "loginButton", tr("登录/注册"), QRect(40, 342, 258, 42));
    QPushButton* closeButton = LoginPage::Button(this, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::ClickFocus);
    QPushButton* minimizeButton = LoginPage::Button(this, "minimizeButton", QString(), QRect(288, 12, 16, 16));
    minimizeButton->setFocusPolicy(Qt::ClickFocus);
    setTabOrder(joinMeetingButton, loginButton);

    // 1.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // 2.
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appstartupdlg.qss"));
    // 3, 4.
    LoginPage::AddSetupButton(this, closeButton, minimizeButton);
    // 5.
    const QString name = CGlobal::Instance().GetAppName();
    setWindowTitle(name);
    velmoraTextLabel->setText(name);
    // 6.
    m_pCloseDlg = new mainui_close(this);
    m_pCloseDlg->hide();

    connect(closeButton, &QPushButton::clicked, this, &AppStartupDlg::on_closeButton_clicked);
    connect(minimizeButton, &QPushButton::clicked, this, &AppStartupDlg::on_minimizeButton_clicked);
    connect(loginButton, &QPushButton::clicked, this, &AppStartupDlg::on_loginButton_clicked);
    connect(joinMeetingButton, &QPushButton::clicked, this, &AppStartupDlg::on_joinMeetingButton_clicked);
}

void AppStartupDlg::on_closeButton_clicked()
{
    qInfo() << "[APP]AppStartupDlg::on_closeButton_clicked";
    CGlobal& g = CGlobal::Instance();
    if (g.JudgeFirstCloseApp()) {
        m_pCloseDlg->show();
        return;
    }
    if (g.m_bMiniOrExit)
        QGlobalData::AppHandleExit();
    else
        emit QGlobalData::Instance()->sigHideAppDlgBase();
}

void AppStartupDlg::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    on_closeButton_clicked();
    event->ignore();
}

void AppStartupDlg::on_minimizeButton_clicked()
{
    emit appStartupDlgManageSignal(APP_MSG_MINIMIZE, 0);
}

void AppStartupDlg::on_loginButton_clicked()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_AUTHCODE_LOGIN, nullptr);
}

void AppStartupDlg::on_joinMeetingButton_clicked()
{
    qInfo() << "[APP]AppStartupDlg::on_joinMeetingButton_clicked";
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    if (!account.IsUserLogon() && !account.IsLoginWithoutUser() && !account.IsAnonyousLogining()) {
        qInfo() << "[APP]on_joinMeetingButton_clicked anonymous login";
        account.LoginAnonymous(nullptr);
    }
    emit appStartupDlgManageSignal(APP_MSG_SHOW_JOIN, 0);
}

void AppStartupDlg::HideLoginEntries()
{
    joinMeetingButton->hide();
    loginButton->hide();
    velmoraLogoLabel->move(140, 163);
    velmoraTextLabel->move(10, 235);
}

void AppStartupDlg::ShowLoginEntries()
{
    joinMeetingButton->show();
    loginButton->show();
    velmoraLogoLabel->move(140, 103);
    velmoraTextLabel->move(10, 175);
}

void AppStartupDlg::hideEvent(QHideEvent* event)
{
    ShowLoginEntries();
    QDialog::hideEvent(event);
}
