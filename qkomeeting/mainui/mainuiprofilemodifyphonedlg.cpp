/*
 * Takes a new phone number with its SMS code and asks CKoAccountHelper to attach that number to
 * the account. Whether the account already has a checked phone is read once at construction, and
 * that flag selects both the title and the mode of the final request. Requests return nothing
 * here: messages from CKoSignalListener start the countdown or accept the dialog. Closing and
 * cancelling both end it as rejected.
 */
#include "mainuiprofilemodifyphonedlg.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "toast.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

mainuiprofilemodifyphonedlg::mainuiprofilemodifyphonedlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("mainuiprofilemodifyphonedlg"));
    resize(400, 210);
    // The frame comes before the controls so that they stack above it; the window itself is
    // translucent and shows only what its children paint.
    auto* face = new QFrame(this);
    face->setObjectName(QStringLiteral("phoneCentralFrame"));
    face->setFrameShape(QFrame::StyledPanel);
    face->setFrameShadow(QFrame::Raised);
    face->setGeometry(0, 0, 400, 210);
    // Left without text here because the wording depends on the flag read at the end of the
    // constructor.
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("mainLabel"));
    title->setGeometry(20, 20, 331, 22);
    QPushButton* close = LoginPage::Button(this, "closeButton", QString(), QRect(360, 20, 20, 20));
    phoneEdit = LoginPage::Edit(this, "phoneEdit", tr("请输入新的手机号"), QRect(20, 58, 358, 32), "[0-9]+$");
    authcodeEdit = LoginPage::Edit(this, "authcodeEdit", tr("请输入验证码"), QRect(20, 104, 228, 32), "\\d{6}");
    authCodeButton = LoginPage::Button(this, "authCodeButton", tr("获取验证码"), QRect(260, 104, 118, 32));
    QPushButton* cancel = LoginPage::Button(this, "cancelButton", tr("取消"), QRect(208, 156, 80, 34));
    QPushButton* ok = LoginPage::Button(this, "acceptButton", tr("确定"), QRect(300, 156, 80, 34));

    for (QLineEdit* e : {phoneEdit, authcodeEdit})
        e->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuiprofilemodifyphonedlg.qss"));
    // Owned by the dialog and destroyed with it, so no tick can arrive after the dialog is gone.
    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &mainuiprofilemodifyphonedlg::on_timeout);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &mainuiprofilemodifyphonedlg::on_middleLayerPostMsg);
    connect(close, &QPushButton::clicked, this, &mainuiprofilemodifyphonedlg::on_closeButton_clicked);
    connect(authCodeButton, &QPushButton::clicked, this, &mainuiprofilemodifyphonedlg::on_authCodeButton_clicked);
    connect(cancel, &QPushButton::clicked, this, &mainuiprofilemodifyphonedlg::on_cancelButton_clicked);
    connect(ok, &QPushButton::clicked, this, &mainuiprofilemodifyphonedlg::on_acceptButton_clicked);

    // Read once, which keeps the title and the request mode paired for the dialog's whole life. A
    // later change in the account's state is not picked up, so a new state needs a new dialog.
    m_bModify = CKoAccountHelper::GetInstance().IsMobilePhoneChecked();
    title->setText(m_bModify ? tr("修改手机号") : tr("绑定手机号"));
}

void mainuiprofilemodifyphonedlg::Tip(const QString& text)
{
    Toast::showTip(text, nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

// The code goes to the number in the field, not to the account's present one, so the text must
// pass IsPhoneNumber before a request is made. A refused number leaves the focus and the button
// untouched.
void mainuiprofilemodifyphonedlg::on_authCodeButton_clicked()
{
    qInfo() << "[APP]mainuiprofilemodifyphonedlg::on_authCodeButton_clicked";
    const std::string phone = phoneEdit->text().toUtf8().toStdString();
    if (!CKoAccountHelper::IsPhoneNumber(phone)) {
        Tip(tr("请输入正确的手机号"));
        return;
    }
    // Moves the cursor on so that the user can type the code as soon as it arrives.
    authcodeEdit->setFocus();
    CKoAccountHelper::GetInstance().GetAuthCodeV2(phone, false, false);
}

// Empty fields are tested before the format, so an empty number gets its own tip instead of the
// wrong-format one. With both fields empty only the phone tip appears.
void mainuiprofilemodifyphonedlg::on_acceptButton_clicked()
{
    const QString phone = phoneEdit->text();
    const QString code = authcodeEdit->text();
    if (phone.isEmpty()) {
        Tip(tr("电话为空"));
        return;
    }
    if (code.isEmpty()) {
        Tip(tr("验证码为空"));
        return;
    }
    if (!CKoAccountHelper::IsPhoneNumber(phone.toUtf8().toStdString())) {
        Tip(tr("手机号码输入格式有误"));
        return;
    }
    // The last argument is true when a first number is bound and false when a checked one is
    // replaced.
    CKoAccountHelper::GetInstance().ModifyPhoneAuthV2(phone.toUtf8().toStdString(), code.toUtf8().toStdString(),
                                                      !m_bModify);
}

// The shared listener also delivers results of requests made elsewhere, so only the dialog on
// screen reacts.
void mainuiprofilemodifyphonedlg::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (!isVisible())
        return;
    if (payload.msg() == WM_ACCOUNT_MODPHONE_RESULT)
        accept();
    else if (payload.msg() == WM_AUTHCODE_SUCCESS)
        LoginPage::StartCountDown(authCodeButton, m_pTimer);
}

void mainuiprofilemodifyphonedlg::on_timeout()
{
    LoginPage::CountDownTick(authCodeButton, m_pTimer);
}

void mainuiprofilemodifyphonedlg::on_closeButton_clicked()
{
    close();
}

void mainuiprofilemodifyphonedlg::on_cancelButton_clicked()
{
    reject();
}

// Button type 0 closes the dialog; other types are ignored, as is the button pointer.
void mainuiprofilemodifyphonedlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        close();
}
