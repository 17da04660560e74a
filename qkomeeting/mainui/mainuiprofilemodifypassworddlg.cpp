/*
 * Builds a frameless dialog in code, checks an SMS code and a twice-typed new password locally,
 * and passes them to CKoAccountHelper. The outcome comes back as messages from CKoSignalListener,
 * which close the dialog or start the countdown on the code button. The countdown timer is shared
 * by the message handler, which has it started, and the timeout slot, which ticks it. The phone
 * number is read from the account on each show and again when the user info arrives, and the
 * submit uses that stored copy.
 */
#include "mainuiprofilemodifypassworddlg.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "toast.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

MainUiProfileModifyPasswordDlg::MainUiProfileModifyPasswordDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiProfileModifyPasswordDlg"));
    resize(400, 320);
    // Created first so that it lies at the bottom of the sibling stack; widgets made later with
    // the same parent draw over it.
    auto* face = new QFrame(this);
    face->setObjectName(QStringLiteral("passwordCentralFrame"));
    face->setGeometry(0, 0, 400, 320);
    LoginPage::Label(this, "mainLabel", tr("修改密码"), QRect(20, 20, 331, 22));
    QPushButton* close = LoginPage::Button(this, "closeButton", QString(), QRect(360, 20, 20, 20));
    phoneNumberLabel = LoginPage::Label(this, "phoneNumberLabel", QString(), QRect(20, 58, 381, 20));
    authcodeEdit = LoginPage::Edit(this, "authcodeEdit", tr("请输入验证码"), QRect(20, 90, 228, 32), "\\d{6}");
    authCodeButton = LoginPage::Button(this, "authCodeButton", tr("获取验证码"), QRect(260, 90, 118, 32));
    newPasswordEdit = LoginPage::Edit(this, "newPasswordEdit", tr("请输入新密码"), QRect(20, 136, 358, 32), "[!-~]{15}");
    newPasswordEdit->setEchoMode(QLineEdit::Password);
    reenterPasswordEdit = LoginPage::Edit(this, "reenterPasswordEdit", tr("再次输入新密码"), QRect(20, 182, 358, 32),
        "[!-~]{15}");
    reenterPasswordEdit->setEchoMode(QLineEdit::Password);
    QLabel* rule = LoginPage::Label(this, "pleaseinputcode",
                         tr("请设置6-15位密码，至少包含字母、数字和字符三个类型中的任意两种组合"),
                         QRect(20, 224, 361, 31));
    rule->setWordWrap(true);
    QPushButton* cancel = LoginPage::Button(this, "cancelButton", tr("取消"), QRect(208, 266, 80, 34));
    QPushButton* ok = LoginPage::Button(this, "acceptButton", tr("确定"), QRect(300, 266, 80, 34));

    // A sheet set on the widget itself wins over a conflicting rule inherited from the dialog, so
    // the theme sheet cannot change this background.
    for (QLineEdit* e : {authcodeEdit, newPasswordEdit, reenterPasswordEdit})
        e->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    // The window paints no background of its own, which leaves the face frame as the visible body.
    // On Windows this attribute takes effect only together with the frameless flag set next.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofilemodifypassworddlg.qss"));
    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &MainUiProfileModifyPasswordDlg::on_timeout);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUiProfileModifyPasswordDlg::on_middleLayerPostMsg);
    // Passing the dialog as context makes Qt drop the connection when the dialog dies, so the
    // lambda cannot run on a dead this.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigSignalAccGetUserInfoSuccess, this, [this] {
        qInfo() << "sigSignalAccGetUserInfoSuccess";
        SetPhoneNumber(CKoAccountHelper::GetInstance().GetPhone());
    });
    // The slot names fit Qt's on_object_signal scheme, but the wiring is done by hand. Adding
    // connectSlotsByName would run a slot twice per click wherever the object name matches.
    connect(close, &QPushButton::clicked, this, &MainUiProfileModifyPasswordDlg::on_closeButton_clicked);
    connect(authCodeButton, &QPushButton::clicked, this, &MainUiProfileModifyPasswordDlg::on_authCodeButton_clicked);
    connect(cancel, &QPushButton::clicked, this, &MainUiProfileModifyPasswordDlg::on_cancelButton_clicked);
    connect(ok, &QPushButton::clicked, this, &MainUiProfileModifyPasswordDlg::on_acceptButton_clicked);
}

// Keeps the full number for the submit; only the label gets the masked form.
void MainUiProfileModifyPasswordDlg::SetPhoneNumber(const QString& phone)
{
    m_phone = phone;
    phoneNumberLabel->setText(tr("修改密码需要先验证手机号： ") + LoginPage::MaskPhone(phone, 6));
}

// Judges only the mix of character kinds. The length limits live in on_acceptButton_clicked, so a
// caller that needs both rules must apply both.
bool MainUiProfileModifyPasswordDlg::CheckPasswordValid(const QString& password)
{
    return LoginPage::HasTwoCharacterKinds(password);
}

void MainUiProfileModifyPasswordDlg::Tip(const QString& text)
{
    Toast::showTip(text, nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

// Starts no countdown itself: that waits for WM_AUTHCODE_SUCCESS, so without that message the
// button stays as it was.
void MainUiProfileModifyPasswordDlg::on_authCodeButton_clicked()
{
    qInfo() << "[APP]MainUiProfileModifyPasswordDlg::on_authCodeButton_clicked";
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.GetAuthCodeV2(account.GetPhone().toUtf8().toStdString(), false, true);
}

// The first failing check shows its tip and returns, so the order decides what the user reads:
// "abc" against "abd" reports the mismatch, not the short length. When all checks pass the dialog
// stays open until WM_ACCOUNT_RESETPWD_RESULT arrives.
void MainUiProfileModifyPasswordDlg::on_acceptButton_clicked()
{
    const QString p = newPasswordEdit->text();
    const QString r = reenterPasswordEdit->text();
    const QString c = authcodeEdit->text();
    if (p.isEmpty()) {
        Tip(tr("密码不能为空"));
        return;
    }
    if (p != r) {
        Tip(tr("两次输入的密码不一致"));
        return;
    }
    // Latin-1 conversion gives one byte per QChar, so this counts characters: 15 passes and 16 is
    // refused.
    if (p.toLatin1().size() > 15) {
        Tip(tr("密码长度过长，请设置6-15位字符长度的密码"));
        return;
    }
    if (p.toLatin1().size() < 6) {
        Tip(tr("密码长度过短，请设置6-15位字符长度的密码"));
        return;
    }
    if (c.isEmpty()) {
        Tip(tr("验证码不能为空"));
        return;
    }
    if (!CheckPasswordValid(p)) {
        Tip(tr("您设置的密码不符合要求，请修改"));
        return;
    }
    CKoAccountHelper::GetInstance().ModifyPasswordAuthLoginV2(m_phone.toUtf8().toStdString(), c.toUtf8().toStdString(),
                                                              p.toUtf8().toStdString());
}

// The listener is one shared instance and other dialogs act on the same WM_AUTHCODE_SUCCESS, so a
// hidden dialog must ignore what it hears.
void MainUiProfileModifyPasswordDlg::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (!isVisible())
        return;
    if (payload.msg() == WM_ACCOUNT_RESETPWD_RESULT) {
        accept();
    } else if (payload.msg() == WM_AUTHCODE_SUCCESS && !m_pTimer->isActive()) {
        // A code sent while counting down does not start the count again.
        LoginPage::StartCountDown(authCodeButton, m_pTimer);
    }
}

void MainUiProfileModifyPasswordDlg::on_timeout()
{
    LoginPage::CountDownTick(authCodeButton, m_pTimer);
}

// Reading the number on each show keeps a reused dialog in step with the account.
void MainUiProfileModifyPasswordDlg::showEvent(QShowEvent* event)
{
    SetPhoneNumber(CKoAccountHelper::GetInstance().GetPhone());
    QDialog::showEvent(event);
}

// Closing a visible QDialog ends in reject(), so this gives the same result code as cancel.
void MainUiProfileModifyPasswordDlg::on_closeButton_clicked()
{
    close();
}

void MainUiProfileModifyPasswordDlg::on_cancelButton_clicked()
{
    reject();
}

void MainUiProfileModifyPasswordDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        close();
}
