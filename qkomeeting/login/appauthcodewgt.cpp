/*
 * Builds the SMS-code login form and runs its two requests, one for a code and one for the login,
 * each behind its own input checks. Both go to CKoAccountHelper, and their results come later
 * through CKoSignalListener: WM_AUTHCODE_SUCCESS starts the count-down here, while a successful
 * login is handled by AppDlgBase. ResetForm puts the form back to its starting state, whereas
 * showEvent clears the code but keeps the number. Minimise, close and the switch to the QR code
 * leave as signals; going back is sent through the hub.
 */
#include "appauthcodewgt.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "keyreceiver.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {
// Set on each separator itself, so it wins over the theme sheet set on the whole form.
const char kLineStyle[] = "border: 1px solid #E0E0E0;border-radius: 4px;";
}

AppAuthCodeWgt::AppAuthCodeWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppAuthCodeWgt"));
    resize(340, 520);
    closeButton = LoginPage::Button(this, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::ClickFocus);
    minimizeButton = LoginPage::Button(this, "minimizeButton", QString(), QRect(284, 12, 16, 16));
    switchLoginButton = LoginPage::Button(this, "switchLoginButton", QString(), QRect(0, 0, 64, 64));
    switchLoginButton_mac = LoginPage::Button(this, "switchLoginButton_mac", QString(), QRect(277, 0, 64, 64));
    authCodeLabel = LoginPage::Label(this, "authCodeLabel", tr("验证码登录"), QRect(94, 72, 151, 33));
    authCodeLabel->setAlignment(Qt::AlignCenter);
    pushButtonBack = LoginPage::Button(this, "pushButtonBack", QString(), QRect(40, 80, 10, 16));
    labelBack = LoginPage::Label(this, "labelBack", tr("返回"), QRect(54, 78, 28, 20));
    labelAddTag = LoginPage::Label(this, "labelAddTag", QStringLiteral("+"), QRect(40, 144, 16, 22));
    labelAddTag->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    labelAddTag->setStyleSheet(QStringLiteral("#labelAddTag{\ncolor: #2C3037;\nfont-family: \"Microsoft "
                                              "YaHei\";\nfont-size: 14px;\nfont-weight: 400;\n}\n"));
    lineEditCountryCode = LoginPage::Edit(this, "lineEditCountryCode", QString(), QRect(50, 145, 30, 22));
    // Display only: showEvent writes 86 here, and neither request reads it.
    lineEditCountryCode->setEnabled(false);
    lineEditCountryCode->setStyleSheet(
        QStringLiteral("#lineEditCountryCode{\ncolor: #2C3037;\nfont-size: 14px;\nbackground-color: "
                       "#FFFFFF;\nborder:none;\nfont-weight: 400;\n}\n"));
    lineAfterCountryCode = LoginPage::Line(this, "lineAfterCountryCode", QRect(81, 145, 1, 24));
    phoneNumberEdit = LoginPage::Edit(this, "phoneNumberEdit", QString(), QRect(88, 145, 205, 22));
    phoneNumberEdit->setPlaceholderText(tr("请输入手机号"));
    phoneNumberEdit->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    lineAfterPhone = LoginPage::Line(this, "lineAfterPhone", QRect(40, 174, 260, 1));
    authCodeEdit = LoginPage::Edit(this, "authCodeEdit", QString(), QRect(40, 190, 151, 22));
    authCodeEdit->setPlaceholderText(tr("请输入验证码"));
    authCodeEdit->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    authCodeButton = LoginPage::Button(this, "authCodeButton", tr("获取验证码"), QRect(211, 187, 88, 28));
    lineAfterAuthCode = LoginPage::Line(this, "lineAfterAuthCode", QRect(40, 219, 260, 1));
    loginButton = LoginPage::Button(this, "loginButton", tr("登录"), QRect(40, 274, 260, 44));
    checkBoxAgree = new QCheckBox(this);
    checkBoxAgree->setObjectName(QStringLiteral("checkBoxAgree"));
    checkBoxAgree->setGeometry(40, 328, 20, 20);
    lineAfterRegist = LoginPage::Line(this, "lineAfterRegist", QRect(170, 489, 1, 20));
    keepLoginCheck = new QCheckBox(tr("自动登录"), this);
    keepLoginCheck->setObjectName(QStringLiteral("keepLoginCheck"));

    // 1.
    phoneNumberEdit->setContextMenuPolicy(Qt::NoContextMenu);
    authCodeEdit->setContextMenuPolicy(Qt::NoContextMenu);
    authCodeEdit->installEventFilter(this);
    lineEditCountryCode->setAttribute(Qt::WA_MacShowFocusRect, false);
    lineEditCountryCode->setMaxLength(4);
    lineEditCountryCode->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{4}"), Qt::CaseSensitive), lineEditCountryCode));
    // 2.
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appauthcodewgt.qss"));
    switchLoginButton_mac->hide();
    // 3.
    LoginPage::AddSetupButton(this, closeButton, minimizeButton);
    // 4.
    for (QFrame* f : {lineAfterCountryCode, lineAfterPhone, lineAfterAuthCode, lineAfterRegist})
        f->setStyleSheet(QString::fromLatin1(kLineStyle));
    // The validator stops wrong characters and a twelfth digit while typing, but a number that is
    // only begun, such as 138, is still returned by text(). on_authCodeButton_clicked therefore
    // checks the whole number again.
    phoneNumberEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("1[0-9]{10}"), Qt::CaseSensitive), phoneNumberEdit));
    authCodeEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("\\d{6}"), Qt::CaseSensitive), authCodeEdit));
    // 5.
    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &AppAuthCodeWgt::on_timeout);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &AppAuthCodeWgt::on_middleLayerPostMsg);
    // Has no parent, so the destructor deletes it. As an event filter on the form it leads Enter
    // to the same slot as the login button.
    m_pKeyReceiver = new KeyReceiver;
    installEventFilter(m_pKeyReceiver);
    connect(m_pKeyReceiver, &KeyReceiver::enterKey, this, &AppAuthCodeWgt::on_loginButton_clicked);
    connect(loginButton, &QPushButton::clicked, this, &AppAuthCodeWgt::on_loginButton_clicked);
    connect(authCodeButton, &QPushButton::clicked, this, &AppAuthCodeWgt::on_authCodeButton_clicked);
    connect(minimizeButton, &QPushButton::clicked, this, &AppAuthCodeWgt::on_minimizeButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &AppAuthCodeWgt::on_closeButton_clicked);
    connect(switchLoginButton, &QPushButton::clicked, this, &AppAuthCodeWgt::on_switchLoginButton_clicked);
    // 6.
    keepLoginCheck->hide();
    keepLoginCheck->setChecked(true);
    // Needs the fields, the code button and m_pTimer, so it can run only after they are made.
    ResetForm();
    // 7.
    m_pWidgetTexItem = new WidgetTexItem(this);
    m_pWidgetTexItem->resize(250, 20);
    // Puts the consent text 2 pixels right of the check box and centres it on the box's height:
    // with the sizes above, x is 40 + 20 + 2 = 62 and y is 328 + (20 - 20) / 2 = 328.
    m_pWidgetTexItem->move(checkBoxAgree->x() + checkBoxAgree->width() + 2,
                           checkBoxAgree->y() + (checkBoxAgree->height() - m_pWidgetTexItem->height()) / 2);
    LoginPage::ConnectPrivacyLinks(m_pWidgetTexItem, this);
    m_pBottom = new AppBottomBtn(4, this);
    m_pBottom->move(0, height() - m_pBottom->height());
    m_pBottom->show();
    LoginPage::PlaceTitleAndBack(this, authCodeLabel, pushButtonBack, labelBack);
    // A label has no clicked signal; eventFilter turns a press on it into the back action.
    labelBack->installEventFilter(this);
    connect(pushButtonBack, &QPushButton::clicked, this, &AppAuthCodeWgt::on_backButton_clicked);
    // Keeps 7 pixels between a field and its line: with the geometry above, 145 + 22 + 7 = 174 and
    // 190 + 22 + 7 = 219.
    lineAfterPhone->move(lineAfterPhone->x(), phoneNumberEdit->y() + phoneNumberEdit->height() + 7);
    lineAfterAuthCode->move(lineAfterAuthCode->x(), authCodeEdit->y() + authCodeEdit->height() + 7);

    setTabOrder(phoneNumberEdit, authCodeEdit);
    setTabOrder(authCodeEdit, keepLoginCheck);
    setTabOrder(keepLoginCheck, loginButton);
}

AppAuthCodeWgt::~AppAuthCodeWgt()
{
    // Qt takes a deleted filter off the widget by itself, so no removeEventFilter call is needed.
    delete m_pKeyReceiver;
}

// Also ends a running count-down: the timer is stopped, and the button's text and enabled state
// are set by hand because no further tick comes. The number from the history is filled in after
// the clearing; without one the field stays empty.
void AppAuthCodeWgt::ResetForm()
{
    phoneNumberEdit->clear();
    phoneNumberEdit->setFocus();
    authCodeEdit->clear();
    m_pTimer->stop();
    authCodeButton->setText(tr("获取验证码"));
    authCodeButton->setEnabled(true);
    keepLoginCheck->setChecked(true);
    const QString last = LoadAccountHistory();
    if (!last.isEmpty())
        phoneNumberEdit->setText(last);
}

void AppAuthCodeWgt::SetPhoneNumber(const QString& phone)
{
    phoneNumberEdit->setText(phone);
}

QString AppAuthCodeWgt::GetPhoneNumber() const
{
    return phoneNumberEdit->text();
}

// Checks the consent, then for an empty number, then the number's form, and stops with a tip at
// the first that fails. The count-down is not started here: it waits for the report that the code
// was sent, so a failed request does not lock the button.
void AppAuthCodeWgt::on_authCodeButton_clicked()
{
    qInfo() << "[APP]AppAuthCodeWgt::on_authCodeButton_clicked";
    update();
    if (!checkBoxAgree->isChecked()) {
        LoginPage::Tip(this, tr("请先阅读并同意《服务协议》和《隐私政策》"));
        return;
    }
    const QString phone = phoneNumberEdit->text();
    if (phone.isEmpty()) {
        LoginPage::Tip(this, tr("请输入手机号"));
        return;
    }
    qInfo().noquote() << "[APP]phoneNumber:" + LoginPage::MaskPhone(phone) + ",bChinaPhone:1";
    if (!IsMobilePhoneNumber(phone)) {
        LoginPage::Tip(this, tr("手机号码错误"));
        return;
    }
    authCodeEdit->setFocus();
    CKoAccountHelper::GetInstance().GetAuthCodeV2(phone.toStdString(), true, false);
}

void AppAuthCodeWgt::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    // The listener's messages reach every connected object. The visibility test keeps a hidden
    // form from counting down for a code that was requested elsewhere.
    if (!isVisible() || payload.msg() != WM_AUTHCODE_SUCCESS)
        return;
    LoginPage::StartCountDown(authCodeButton, m_pTimer);
}

void AppAuthCodeWgt::on_timeout()
{
    LoginPage::CountDownTick(authCodeButton, m_pTimer);
}

// Number, code and consent are tested in that order, and only the first one missing gives a tip.
void AppAuthCodeWgt::on_loginButton_clicked()
{
    loginButton->setEnabled(false);
    // The button comes back after one second whatever the outcome, also when a check below returns
    // early. With this as context, the timer does nothing once the form is gone.
    QTimer::singleShot(1000, this, [this] { loginButton->setEnabled(true); });
    const QString phone = phoneNumberEdit->text();
    const QString code = authCodeEdit->text();
    if (phone.isEmpty()) {
        LoginPage::Tip(this, tr("请输入手机号"));
        return;
    }
    if (code.isEmpty()) {
        LoginPage::Tip(this, tr("验证码为空！"));
        return;
    }
    if (!checkBoxAgree->isChecked()) {
        LoginPage::Tip(this, tr("请先阅读并同意《服务协议》和《隐私政策》"));
        return;
    }
    CGlobal::Instance().m_iNetType = 1;
    // The purpose was stored before the form was used: AppDlgBase sets it to 1 on some routes to
    // the login, and on_backButton_clicked sets it back to 0.
    CKoAccountHelper::GetInstance().LoginWithPhoneV2(phone.toStdString(), code.toStdString(), LoginPurpose::Get());
}

// Runs each time the page comes back, so a code typed earlier is gone while the number stays.
void AppAuthCodeWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    phoneNumberEdit->setFocus();
    authCodeEdit->clear();
    lineEditCountryCode->setText(QStringLiteral("86"));
}

// Both cases only react to the event; the base class returns false, so it still reaches its
// widget.
bool AppAuthCodeWgt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        on_backButton_clicked();
    if (watched == authCodeEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void AppAuthCodeWgt::on_backButton_clicked()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_BACK_STARTUP, nullptr);
    // Drops the purpose of the abandoned login, or it would carry over to the next one.
    LoginPurpose::Set(0);
}

void AppAuthCodeWgt::on_minimizeButton_clicked()
{
    emit authCodeWgtSignalMinimize();
}

void AppAuthCodeWgt::on_closeButton_clicked()
{
    emit authCodeWgtSignalClose(0);
}

void AppAuthCodeWgt::on_switchLoginButton_clicked()
{
    emit authCodeWgtSignalSwitchToQrCode();
}

// 0 closes, 1 minimises, and other values do nothing.
void AppAuthCodeWgt::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_closeButton_clicked();
    else if (iBtnType == 1)
        on_minimizeButton_clicked();
}
