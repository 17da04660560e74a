/*
 * Builds the enterprise login form in code and runs login attempts from it. The login button or
 * the Enter key checks the form, locks the page under a spinner and hands the account to
 * CKoAccountHelper. The page is unlocked later, by OnLoginFinished, which is called from outside
 * this class, or by OnLoginRefused, which an SDKSignal triggers. Join and share flags set
 * beforehand travel with the request as its purpose and are cleared once QGlobalData reports a
 * successful login. Back, close and minimize are sent out as messages through
 * QGlobalData::sigAppUIMsg.
 */
#include "appenterprisedlg.h"

#include "apploginwgt.h"
#include "commonresources.h"
#include "common/utility.h"
#include "keyreceiver.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>

namespace {
const char kLineStyle[] = "  border: 1px solid #E0E0E0;\n  border-radius: 4px;\n";
} // namespace

AppEnterpriseDlg::AppEnterpriseDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppEnterpriseDlg"));
    resize(340, 520);
    labelOALogin = LoginPage::Label(this, "labelOALogin", tr("企业账号登录"), QRect(12, 60, 321, 33));
    labelOALogin->setAlignment(Qt::AlignCenter);
    labelOALogin->setStyleSheet(QStringLiteral("\nfont-size: 24px;\ncolor: #2B2F37;"));
    pushButtonBack = LoginPage::Button(this, "pushButtonBack", QString(), QRect(40, 70, 10, 16));
    labelBack = LoginPage::Label(this, "labelBack", tr("返回"), QRect(70, 70, 28, 20));
    minimizeButton = LoginPage::Button(this, "minimizeButton", QString(), QRect(288, 12, 16, 16));
    minimizeButton->setFocusPolicy(Qt::NoFocus);
    closeButton = LoginPage::Button(this, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::NoFocus);
    LoginPage::Label(this, "labelEnterpaise", tr("所属企业"), QRect(20, 140, 121, 33));
    LoginPage::Label(this, "labelCompany", tr("Velmora集团"), QRect(200, 140, 121, 33));
    accountEdit = new QLineEdit(this);
    accountEdit->setObjectName(QStringLiteral("accountEdit"));
    accountEdit->setGeometry(40, 210, 261, 22);
    accountEdit->setPlaceholderText(tr("请输入Velmora邮箱前缀"));
    // This button lies on top of the edit, which spans x 40 to 301 while the button takes 257 to
    // 271. Siblings stack in creation order, so it must be created after accountEdit to stay
    // visible and clickable.
    QPushButton* accountCancel = LoginPage::Button(this, "accountCancelButton", QString(), QRect(257, 214, 14, 14));
    accountCancel->setFocusPolicy(Qt::NoFocus);
    QFrame* lineAfterAccount = LoginPage::Line(this, "lineAfterAccount", QRect(40, 236, 260, 1), kLineStyle);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(40, 261, 230, 22);
    passwordEdit->setPlaceholderText(tr("请输入Velmora邮箱密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFocusPolicy(Qt::StrongFocus);
    passwordShowButton = LoginPage::Button(this, "passwordShowButton", QString(), QRect(276, 259, 24, 24));
    passwordShowButton->setCheckable(true);
    // Without a focus policy a click leaves the caret where it is, so typing can go on after the
    // password is shown or hidden.
    passwordShowButton->setFocusPolicy(Qt::NoFocus);
    QFrame* lineAfterPassword = LoginPage::Line(this, "lineAfterPassword", QRect(40, 290, 260, 1), kLineStyle);
    loginButton = LoginPage::Button(this, "loginButton", tr("登录"), QRect(40, 320, 260, 44));
    loginButton->setFocusPolicy(Qt::NoFocus);
    checkBoxAgree = new QCheckBox(this);
    checkBoxAgree->setObjectName(QStringLiteral("checkBoxAgree"));
    checkBoxAgree->setGeometry(40, 374, 20, 20);
    checkBoxAgree->setFocusPolicy(Qt::NoFocus);

    // 1.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_pLoading = new LoadingWgt(this);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/apploginwgt.qss"));
    // 2.
    LoginPage::AddSetupButton(this, closeButton, minimizeButton);
    // 3.
    const QRegExp noBlank(QStringLiteral("[^\\s]*"), Qt::CaseSensitive);
    accountEdit->setMaxLength(60);
    // The pattern must match the whole text, so a paste such as "ab c" is refused entirely instead
    // of just losing its blank. The edit is the validator's parent and frees it.
    accountEdit->setValidator(new QRegExpValidator(noBlank, accountEdit));
    accountEdit->setContextMenuPolicy(Qt::NoContextMenu);
    passwordEdit->setMaxLength(40);
    passwordEdit->setValidator(new QRegExpValidator(noBlank, passwordEdit));
    passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);
    connect(passwordEdit, &QLineEdit::textChanged, this, &AppEnterpriseDlg::slotNameFilter);
    connect(QGlobalData::Instance(), &QGlobalData::sigLoginSuccess, this, &AppEnterpriseDlg::slotLoginSuccess);
    m_pKeyReceiver = new KeyReceiver;
    installEventFilter(m_pKeyReceiver);
    connect(m_pKeyReceiver, &KeyReceiver::enterKey, this, &AppEnterpriseDlg::on_loginButton_clicked);
    // The slot names follow the pattern of Qt's connectSlotsByName, but the connections are made
    // by hand. Calling that function as well could run a slot twice per click.
    connect(loginButton, &QPushButton::clicked, this, &AppEnterpriseDlg::on_loginButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &AppEnterpriseDlg::on_closeButton_clicked);
    connect(minimizeButton, &QPushButton::clicked, this, &AppEnterpriseDlg::on_minimizeButton_clicked);
    connect(passwordShowButton, &QPushButton::clicked, this, &AppEnterpriseDlg::on_passwordShowButton_clicked);
    connect(accountCancel, &QPushButton::clicked, this, &AppEnterpriseDlg::on_accountCancelButton_clicked);
    // A refusal for too many attempts posts no result: the page frees itself.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigLoginErrorToAuth, this, &AppEnterpriseDlg::OnLoginRefused);
    // 4.
    auto* consent = new WidgetTexItem(this);
    consent->setGeometry(0, 0, 250, 20);
    // Sits 2 px right of the check box and is centred on its height: x = 40 + 20 + 2 = 62, y = 374
    // + (20 - 20) / 2 = 374.
    consent->move(checkBoxAgree->x() + checkBoxAgree->width() + 2,
                  checkBoxAgree->y() + (checkBoxAgree->height() - consent->height()) / 2);
    LoginPage::ConnectPrivacyLinks(consent, this);
    // 5.
    auto* bottom = new AppBottomBtn(1, this);
    bottom->move(0, height() - bottom->height());
    bottom->show();
    // 6.
    LoginPage::PlaceTitleAndBack(this, labelOALogin, pushButtonBack, labelBack);
    labelBack->installEventFilter(this);
    connect(pushButtonBack, &QPushButton::clicked, this, &AppEnterpriseDlg::on_backButton_clicked);
    // 7.
    lineAfterAccount->move(lineAfterAccount->x(), accountEdit->y() + accountEdit->height() + 7);
    lineAfterPassword->move(lineAfterPassword->x(), passwordEdit->y() + passwordEdit->height() + 7);

    setTabOrder(accountEdit, passwordEdit);
    setTabOrder(passwordEdit, loginButton);
    setTabOrder(loginButton, minimizeButton);
    setTabOrder(minimizeButton, closeButton);
}

AppEnterpriseDlg::~AppEnterpriseDlg()
{
    // Created without a parent, so Qt's child cleanup would not free it. Its destruction also
    // removes it as event filter and ends the enterKey connection.
    delete m_pKeyReceiver;
}

// Each show replaces a half-typed account with the remembered one and drops the password. Clearing
// fires textChanged with an empty text, which slotNameFilter ignores.
void AppEnterpriseDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    accountEdit->setFocus();
    accountEdit->setText(LoadLastPrivateAccount());
    passwordEdit->clear();
}

void AppEnterpriseDlg::on_loginButton_clicked()
{
    const QString account = accountEdit->text();
    const QString password = passwordEdit->text();
    // One call judges account, password and consent together; its text is both the verdict and the
    // tip shown to the user.
    const QString problem = LoginPage::AccountLoginProblem(account, password, checkBoxAgree->isChecked());
    if (!problem.isEmpty()) {
        LoginPage::Tip(this, problem);
        return;
    }
    // Join wins if both flags are set: join and share give 1, share alone gives 2, neither gives
    // 0.
    const int purpose = m_bJoinAfterLogin ? 1 : (m_bShareAfterLogin ? 2 : 0);
    ShowLoading(true);
    // Written after the form check and before the request, so a rejected form leaves this global
    // untouched and the login starts with it already in place.
    CGlobal::Instance().m_iNetType = 2;
    CKoAccountHelper::GetInstance().LoginV2(account.toStdString(), password.toStdString(), purpose);
}

void AppEnterpriseDlg::slotNameFilter(const QString& qstrText)
{
    if (qstrText.isEmpty())
        return;
    // The whole text, so that a pasted character in the middle is caught too.
    if (AppLoginWgt::IsAllowedPasswordText(qstrText)) {
        m_lastAcceptedPassword = qstrText;
        return;
    }
    // setText fires textChanged again and re-enters this slot, but with text that was accepted
    // before, so the recursion ends there. After "ab" was accepted, a refused third character
    // brings back "ab".
    passwordEdit->setText(m_lastAcceptedPassword);
}

// Disabling the dialog disables its child widgets too, so no second login can be started while one
// is waiting. Every ShowLoading(true) therefore needs a matching ShowLoading(false), or the page
// stays locked.
void AppEnterpriseDlg::ShowLoading(bool show)
{
    if (show) {
        LoginPage::ShowSpinnerOn(m_pLoading, loginButton);
        setEnabled(false);
    } else {
        m_pLoading->hide();
        setEnabled(true);
    }
}

void AppEnterpriseDlg::OnLoginRefused()
{
    // The signal comes from a shared object and is not addressed to this page. The visible spinner
    // tells that a login started here is waiting.
    if (m_pLoading->isVisible())
        ShowLoading(false);
}

void AppEnterpriseDlg::OnLoginFinished()
{
    ShowLoading(false);
    // The page was locked since the click, so the user cannot have changed the account text
    // between the request and this point. An empty string goes in the password's place.
    SavePrivateAccount(accountEdit->text(), QString());
    SaveLastPrivateAccount(accountEdit->text(), QString());
}

// Ends the purpose of the finished login, so the next one is sent with 0 unless a flag is set
// again. A refused attempt does not pass through here, and a retry keeps its purpose.
void AppEnterpriseDlg::slotLoginSuccess()
{
    m_bJoinAfterLogin = false;
    m_bShareAfterLogin = false;
}

void AppEnterpriseDlg::on_backButton_clicked()
{
    qInfo() << "[APP]AppEnterpriseDlg::on_backButton_clicked";
    int msg = APP_MSG_BACK_FROM_ENTERPRISE;
    // The flag counts for one return: it is cleared as it is used, and the next Back leads to the
    // ordinary target unless SetFromAuthCodeLogin is called again.
    if (m_bBackToAuthCode) {
        m_bBackToAuthCode = false;
        msg = APP_MSG_BACK_TO_AUTHCODE_LOGIN;
    }
    emit QGlobalData::Instance()->sigAppUIMsg(msg, nullptr);
}

void AppEnterpriseDlg::on_closeButton_clicked()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_APP_CLOSE, nullptr);
}

void AppEnterpriseDlg::on_minimizeButton_clicked()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_MINIMIZE, nullptr);
}

// Code 0 closes and 1 minimizes; other codes do nothing, and the button pointer is not used.
void AppEnterpriseDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_closeButton_clicked();
    else if (iBtnType == 1)
        on_minimizeButton_clicked();
}

void AppEnterpriseDlg::on_passwordShowButton_clicked(bool bCheck)
{
    passwordEdit->setEchoMode(bCheck ? QLineEdit::Normal : QLineEdit::Password);
}

void AppEnterpriseDlg::on_accountCancelButton_clicked()
{
    accountEdit->clear();
}

bool AppEnterpriseDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A QLabel has no clicked signal, so the press is caught here. The event is still passed on to
    // the base class rather than consumed.
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        on_backButton_clicked();
    return QDialog::eventFilter(watched, event);
}
