/*
 * Lets a user set a new password with a phone number and a code sent to it. The page makes two
 * requests through CKoAccountHelper, one for the code and one for the reset, and neither call's
 * outcome is read on the spot. The answers arrive as messages from CKoSignalListener and either
 * start the countdown on the code button or ask for the start page. Page changes, close and
 * minimize leave as appFetchPasswordDlgManageSignal, so whoever listens to it decides what happens
 * to the window.
 */
#include "appfetchpassworddlg.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "keyreceiver.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "toast.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {
const char kLineStyle[] = "border: 1px solid #E0E0E0;border-radius: 4px;";
}

AppFetchPasswordDlg::AppFetchPasswordDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppFetchPasswordDlg"));
    setFixedSize(340, 520);
    // The controls are children of this frame, which fills the dialog from (0, 0), so their
    // coordinates are also dialog coordinates. The dialog's own background is translucent.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("centralFrame"));
    frame->setGeometry(0, 0, 340, 520);
    QPushButton* closeButton = LoginPage::Button(frame, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::ClickFocus);
    QPushButton* minimizeButton = LoginPage::Button(frame, "minimizeButton", QString(), QRect(288, 12, 16, 16));
    minimizeButton->setFocusPolicy(Qt::ClickFocus);
    QLabel* title = LoginPage::Label(frame, "mainTitleLabel", tr("找回密码"), QRect(92, 60, 151, 33));
    title->setAlignment(Qt::AlignCenter);
    QPushButton* back = LoginPage::Button(frame, "pushButtonBack", QString(), QRect(30, 80, 10, 16));
    labelBack = LoginPage::Label(frame, "labelBack", tr("返回"), QRect(60, 80, 28, 20));
    // The plus sign is a label of its own, which leaves plain digits in the country code field.
    QLabel* plus = LoginPage::Label(frame, "labelAddTag", QStringLiteral("+"), QRect(40, 151, 16, 22));
    plus->setStyleSheet(QStringLiteral("#labelAddTag{\ncolor: #2C3037;\nfont-family: \"Microsoft YaHei\";\nfont-size: "
                                       "14px;\nfont-weight: 400;\n}\n"));
    lineEditCountryCode = LoginPage::Edit(frame, "lineEditCountryCode", QString(), QRect(50, 151, 30, 22), "[0-9]{4}");
    lineEditCountryCode->setMaxLength(4);
    // The country code is for display: showEvent fills it in, the user cannot edit it, and neither
    // request reads it.
    lineEditCountryCode->setEnabled(false);
    LoginPage::Line(frame, "lineAfterCountryCode", QRect(81, 151, 1, 24), kLineStyle);
    phoneNumberEdit = LoginPage::Edit(frame, "phoneNumberEdit", tr("请输入手机号"), QRect(88, 151, 212, 22), "1[0-9]{10}");
    LoginPage::Line(frame, "lineAfterPhone", QRect(40, 177, 260, 1), kLineStyle);
    authCodeEdit = LoginPage::Edit(frame, "authCodeEdit", tr("请输入验证码"), QRect(40, 202, 170, 22), "\\d{6}");
    authCodeButton = LoginPage::Button(frame, "authCodeButton", tr("获取验证码"), QRect(211, 194, 88, 28));
    authCodeButton->setFocusPolicy(Qt::NoFocus);
    LoginPage::Line(frame, "lineAfterAuthCode", QRect(40, 228, 260, 1), kLineStyle);
    newPasswordEdit = LoginPage::Edit(frame, "newPasswordEdit", tr("请输入新密码"), QRect(40, 253, 260, 22), "[^\\s]*");
    newPasswordEdit->setEchoMode(QLineEdit::Password);
    // Matches the upper limit tested in on_submitButton_clicked and named in the hint; change them
    // together.
    newPasswordEdit->setMaxLength(15);
    LoginPage::Line(frame, "lineAfterPassword", QRect(40, 279, 260, 1), kLineStyle);
    newPasswordEdit_2 = LoginPage::Edit(frame, "newPasswordEdit_2", tr("再次输入密码"), QRect(40, 304, 260, 22), "[^\\s]*");
    newPasswordEdit_2->setEchoMode(QLineEdit::Password);
    newPasswordEdit_2->setMaxLength(15);
    LoginPage::Line(frame, "lineAfterPassword_2", QRect(40, 330, 260, 1), kLineStyle);
    QLabel* hint = LoginPage::Label(frame, "pleaseinputcode", tr("请设置6-15位密码，至少包含字母、数字和字符三个类型中的任意两种组合"),
                         QRect(40, 343, 260, 40));
    hint->setWordWrap(true);
    QPushButton* submit = LoginPage::Button(frame, "submitButton", tr("提交"), QRect(40, 410, 260, 44));

    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appfetchpassworddlg.qss"));
    LoginPage::AddSetupButton(frame, closeButton, minimizeButton);
    LoginPage::PlaceTitleAndBack(frame, title, back, labelBack);
    labelBack->installEventFilter(this);

    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &AppFetchPasswordDlg::on_timeout);
    // The listener is shared and can post while this page is hidden, so the slot checks visibility
    // itself.
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &AppFetchPasswordDlg::on_middleLayerPostMsg);
    m_pKeyReceiver = new KeyReceiver;
    installEventFilter(m_pKeyReceiver);
    connect(m_pKeyReceiver, &KeyReceiver::enterKey, this, &AppFetchPasswordDlg::on_submitButton_clicked);
    connect(back, &QPushButton::clicked, this, &AppFetchPasswordDlg::on_backButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &AppFetchPasswordDlg::on_closeButton_clicked);
    connect(minimizeButton, &QPushButton::clicked, this, &AppFetchPasswordDlg::on_minimizeButton_clicked);
    connect(authCodeButton, &QPushButton::clicked, this, &AppFetchPasswordDlg::on_authCodeButton_clicked);
    connect(submit, &QPushButton::clicked, this, &AppFetchPasswordDlg::on_submitButton_clicked);
}

AppFetchPasswordDlg::~AppFetchPasswordDlg()
{
    // Has no parent and must be freed by hand, while the timer is a child of the dialog and goes
    // with it.
    delete m_pKeyReceiver;
}

// Covers just the mix of character kinds. The length is tested separately in
// on_submitButton_clicked, so a caller needs both checks.
bool AppFetchPasswordDlg::CheckPasswordValid(const QString& password)
{
    // Nothing of the password goes to the log.
    return LoginPage::HasTwoCharacterKinds(password);
}

// Takes the parent from the caller because it may be null: two of the refusals on submit pass
// nullptr, the others pass the page.
void AppFetchPasswordDlg::Tip(const QString& text, QWidget* parent)
{
    Toast::showTip(text, parent, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void AppFetchPasswordDlg::on_authCodeButton_clicked()
{
    qInfo() << "[APP]AppFetchPasswordDlg::on_authCodeButton_clicked";
    const QString phone = phoneNumberEdit->text();
    if (phone.isEmpty()) {
        LoginPage::Tip(this, tr("请输入手机号"));
        return;
    }
    if (!IsMobilePhoneNumber(phone)) {
        Tip(tr("手机号码错误"), this);
        return;
    }
    // The countdown is not started here but when WM_AUTHCODE_SUCCESS arrives, so a request that
    // brings no such message leaves the button ready for another try.
    CKoAccountHelper::GetInstance().GetAuthCodeV2(phone.toStdString(), true, true);
    authCodeEdit->setFocus();
}

// The checks run in order and the first failure shows its tip and stops, so one problem is
// reported at a time. With "abc12" in both password fields the comparison passes and the length
// test then refuses it, because 5 is less than 6.
void AppFetchPasswordDlg::on_submitButton_clicked()
{
    const QString phone = phoneNumberEdit->text();
    const QString password = newPasswordEdit->text();
    const QString code = authCodeEdit->text();
    if (phone.isEmpty()) {
        Tip(tr("手机号不能为空"), this);
        return;
    }
    if (password.isEmpty()) {
        Tip(tr("密码不能为空"), this);
        return;
    }
    if (password != newPasswordEdit_2->text()) {
        Tip(tr("两次输入的密码不一致"), this);
        return;
    }
    // The hint promises 6 to 15 characters: held here as on the profile page.
    if (password.toLatin1().size() > 15) {
        Tip(tr("密码长度过长，请设置6-15位字符长度的密码"), this);
        return;
    }
    if (password.toLatin1().size() < 6) {
        Tip(tr("密码长度过短，请设置6-15位字符长度的密码"), this);
        return;
    }
    if (code.isEmpty()) {
        Tip(tr("验证码不能为空"), this);
        return;
    }
    if (!CheckPasswordValid(password)) {
        Tip(tr("您设置的密码不符合要求，请修改"), nullptr);
        return;
    }
    // The phone is checked again because the form can be submitted without a code having been
    // requested from this page.
    if (!CKoAccountHelper::IsPhoneNumber(phone.toStdString())) {
        Tip(tr("请输入正确的手机号"), nullptr);
        return;
    }
    // The page stays as it is after this call; it is left when on_middleLayerPostMsg sees
    // WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT.
    CKoAccountHelper::GetInstance().ForgetPwd(phone.toStdString(), code.toStdString(), password.toStdString());
}

void AppFetchPasswordDlg::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    // Without this test a hidden page would start its countdown or call up the start page on a
    // message meant for another page.
    if (!isVisible())
        return;
    if (payload.msg() == WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT)
        emit appFetchPasswordDlgManageSignal(APP_MSG_SHOW_STARTUP);
    else if (payload.msg() == WM_AUTHCODE_SUCCESS)
        LoginPage::StartCountDown(authCodeButton, m_pTimer);
}

void AppFetchPasswordDlg::on_timeout()
{
    // Works on the same button and timer that StartCountDown was given; the two calls must keep
    // using the same pair.
    LoginPage::CountDownTick(authCodeButton, m_pTimer);
}

// Brings the form back to its first state, including a countdown that is still running. The phone
// number is cleared as well, so a number to prefill must be set afterwards.
void AppFetchPasswordDlg::ResetInput()
{
    phoneNumberEdit->clear();
    phoneNumberEdit->setFocus();
    authCodeEdit->clear();
    // Stopped before the button is restored, since a later tick could otherwise change the button
    // again.
    m_pTimer->stop();
    authCodeButton->setText(tr("获取验证码"));
    authCodeButton->setEnabled(true);
    newPasswordEdit->clear();
    newPasswordEdit_2->clear();
}

// Call this after ResetInput, which would erase the number.
void AppFetchPasswordDlg::SetPhoneNumber(const QString& phone)
{
    phoneNumberEdit->setText(phone);
}

// Refills the country code and nothing else; typed input survives a hide and show unless
// ResetInput is called.
void AppFetchPasswordDlg::showEvent(QShowEvent* event)
{
    lineEditCountryCode->setText(QStringLiteral("86"));
    QDialog::showEvent(event);
}

// Turns a close of the dialog, for example by Alt+F4, into the same request as the close button.
// Ignoring the event keeps the page open until the receiver of the signal acts.
void AppFetchPasswordDlg::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    on_closeButton_clicked();
    event->ignore();
}

bool AppFetchPasswordDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Makes the text beside the back arrow act like the arrow, on press rather than on release.
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        on_backButton_clicked();
    return QDialog::eventFilter(watched, event);
}

void AppFetchPasswordDlg::on_closeButton_clicked()
{
    emit appFetchPasswordDlgManageSignal(APP_MSG_APP_CLOSE);
}

void AppFetchPasswordDlg::on_minimizeButton_clicked()
{
    emit appFetchPasswordDlgManageSignal(APP_MSG_MINIMIZE);
}

void AppFetchPasswordDlg::on_backButton_clicked()
{
    emit appFetchPasswordDlgManageSignal(APP_MSG_SHOW_LOGIN);
}

// Goes through the slots of the page's own buttons, so both ways send the same requests; codes
// other than 0 and 1 are ignored.
void AppFetchPasswordDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_closeButton_clicked();
    else if (iBtnType == 1)
        on_minimizeButton_clicked();
}
