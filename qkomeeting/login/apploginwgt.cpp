/*
 * Builds the account login form, checks the input and starts the login through CKoAccountHelper.
 * The account field is a line edit laid over an editable combo box of saved accounts; two change
 * slots keep them in step, and m_bAccountTyped tells which side a change came from. Saved accounts
 * arrive as JSON, are reduced to recent ones and bring their password with them. The form is
 * locked during a login, and account and password are written back after a success. LoginPurpose
 * is handed to the login and reset to 0 on success or on going back.
 */
#include "apploginwgt.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "dlgtormsgbox.h"
#include "keyreceiver.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QTimer>
#include <komeetingdll/outsidejson.h>

namespace {
// Three days: 3 x 86400 seconds.
constexpr qint64 kHistorySecs = 259200;
// Slots are numbered from 0, so the keys read are account0 to account14 and their password and
// logintime partners.
constexpr int kSavedSlots = 15;
const char kLineStyle[] =
    "min-width: 260px;max-width: 260px; min-height: 1px;max-height: 1px;background-color: #E0E0E0;border:none;";
} // namespace

// The first character must be a letter or digit; up to 41 more may also be _, @, - or a dot.
// "a.b-c" passes, while "_abc" and an empty text fail.
bool AppLoginWgt::IsValidAccount(const QString& account)
{
    static const QRegularExpression re(
        QStringLiteral("^([a-z]|[A-Z]|[0-9])[0-9a-zA-Z_@\\-\\.]{0,40}[0-9a-zA-Z_@\\-\\.]?$"));
    return re.match(account).hasMatch();
}

// Returns the saved account and password pairs, newest login first. Text that yields no JSON
// object gives an empty list, and a slot lacking one of its three keys is skipped, so gaps between
// slots do no harm.
QList<QPair<QString, QString>> AppLoginWgt::HistoryFromSaved(const QString& json, qint64 nowSecs)
{
    QList<QPair<QString, QString>> list;
    QJsonDocument doc;
    OutsideJson::Parse(json.toUtf8(), doc);
    if (!doc.isObject())
        return list;
    const QJsonObject object = doc.object();
    QMap<quint64, QPair<QString, QString>> byTime;
    for (int i = 0; i < kSavedSlots; ++i) {
        const QString a = QStringLiteral("account%1").arg(i);
        const QString p = QStringLiteral("password%1").arg(i);
        const QString t = QStringLiteral("logintime%1").arg(i);
        if (!object.contains(a) || !object.contains(p) || !object.contains(t))
            continue;
        const QString time = object.value(t).toString();
        // An entry exactly three days old is still kept. With nowSecs at 1000000, time 740800
        // stays (difference 259200) and 740799 is dropped. An empty time skips the test and is
        // filed under key 0, as the oldest; text that is no number also converts to 0 but is
        // dropped as too old.
        if (!time.isEmpty() && nowSecs - time.toLongLong() > kHistorySecs)
            continue;
        // The map sorts by time. Slots with the same time share one key, so the higher slot number
        // wins.
        byTime[time.toULongLong()] = qMakePair(object.value(a).toString(), object.value(p).toString());
    }
    // The map runs from old to new, so it is walked backwards: times 100, 300, 200 come out as
    // 300, 200, 100. The step back comes before the read because constEnd() points past the last
    // entry.
    for (auto it = byTime.constEnd(); it != byTime.constBegin();) {
        --it;
        list << it.value();
    }
    return list;
}

// Allows the printable ASCII characters from ! to ~, which leaves out the blank. An empty text
// passes, so clearing the password field is accepted.
bool AppLoginWgt::IsAllowedPasswordText(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

AppLoginWgt::AppLoginWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppLoginWgt"));
    resize(340, 520);
    loginLabel = LoginPage::Label(this, "loginLabel", tr("账号登录"), QRect(94, 72, 151, 33));
    loginLabel->setAlignment(Qt::AlignCenter);
    pushButtonBack = LoginPage::Button(this, "pushButtonBack", QString(), QRect(40, 80, 10, 16));
    labelBack = LoginPage::Label(this, "labelBack", tr("返回"), QRect(54, 78, 28, 20));
    switchLoginButton = LoginPage::Button(this, "switchLoginButton", QString(), QRect(0, 0, 64, 64));
    switchLoginButton->setFocusPolicy(Qt::NoFocus);
    switchLoginButton_mac = LoginPage::Button(this, "switchLoginButton_mac", QString(), QRect(277, 0, 64, 64));
    closeButton = LoginPage::Button(this, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::ClickFocus);
    minimizeButton = LoginPage::Button(this, "minimizeButton", QString(), QRect(284, 12, 16, 16));
    minimizeButton->setFocusPolicy(Qt::ClickFocus);

    accountComboBox = new QComboBox(this);
    accountComboBox->setObjectName(QStringLiteral("accountComboBox"));
    // Editable so that its text can also hold an account that is not in the list;
    // on_accountText_changed relies on this.
    accountComboBox->setEditable(true);
    accountComboBox->setGeometry(40, 145, 257, 22);
    accountComboBox->setFocusPolicy(Qt::NoFocus);
    accountComboBox->setView(new QListView(accountComboBox));
    // Lies over the combo box at the same position and, being created later, above it. It is 242
    // wide against 257, which leaves 15 pixels of the combo box free at the right for opening the
    // list. The combo box takes no focus, so typing goes to this edit.
    accountEdit = new QLineEdit(this);
    accountEdit->setObjectName(QStringLiteral("accountEdit"));
    accountEdit->setGeometry(40, 145, 242, 22);
    accountEdit->setPlaceholderText(tr("请输入账号"));
    accountEdit->setAccessibleName(accountEdit->placeholderText());
    accountCancelButton = LoginPage::Button(this, "accountCancelButton", QString(), QRect(257, 144, 14, 14));
    accountCancelButton->setFocusPolicy(Qt::NoFocus);
    lineAfterAccount = new QFrame(this);
    lineAfterAccount->setObjectName(QStringLiteral("lineAfterAccount"));
    lineAfterAccount->setGeometry(40, 174, 260, 1);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setGeometry(40, 196, 260, 22);
    passwordEdit->setPlaceholderText(tr("请输入密码"));
    passwordEdit->setAccessibleName(passwordEdit->placeholderText());
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordShowButton = LoginPage::Button(this, "passwordShowButton", QString(), QRect(276, 195, 24, 24));
    passwordShowButton->setCheckable(true);
    passwordShowButton->setFocusPolicy(Qt::NoFocus);
    lineAfterPassword = new QFrame(this);
    lineAfterPassword->setObjectName(QStringLiteral("lineAfterPassword"));
    lineAfterPassword->setGeometry(40, 225, 260, 1);
    keepLoginCheck = new QCheckBox(tr("记住密码"), this);
    keepLoginCheck->setObjectName(QStringLiteral("keepLoginCheck"));
    keepLoginCheck->setGeometry(40, 235, 111, 20);
    forgetPasswordButton = LoginPage::Button(this, "forgetPasswordButton", tr("忘记密码？"), QRect(229, 235, 70, 20));
    loginButton = LoginPage::Button(this, "loginButton", tr("登录"), QRect(40, 306, 260, 44));
    checkBoxAgree = new QCheckBox(this);
    checkBoxAgree->setObjectName(QStringLiteral("checkBoxAgree"));
    checkBoxAgree->setGeometry(40, 360, 20, 20);
    checkBoxAgree->setAccessibleName(tr("我已阅读并同意服务协议和隐私政策"));

    // 1.
    accountEdit->setContextMenuPolicy(Qt::NoContextMenu);
    passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // 2.
    SetThemeStyleSheet(this, QStringLiteral(":/qss/apploginwgt.qss"));
    switchLoginButton_mac->hide();
    // 3.
    LoginPage::AddSetupButton(this, closeButton, minimizeButton);
    // 4.
    lineAfterAccount->setStyleSheet(QString::fromLatin1(kLineStyle));
    lineAfterPassword->setStyleSheet(QString::fromLatin1(kLineStyle));
    if (QWidget* popup = accountComboBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    accountComboBox->setMaxVisibleItems(5);
    accountCancelButton->hide();
    // 5.
    const QRegExp noBlank(QStringLiteral("[^\\s]*"), Qt::CaseSensitive);
    accountEdit->setValidator(new QRegExpValidator(noBlank, accountEdit));
    passwordEdit->setValidator(new QRegExpValidator(noBlank, passwordEdit));
    // setMaxLength also cuts text set by code, so a saved account or password beyond these limits
    // would be shortened when filled in.
    accountEdit->setMaxLength(40);
    passwordEdit->setMaxLength(15);
    // Keeps the narrow width of 242, since resetDefault widens the edit when there is no history
    // and needs this value to go back. It must be set before the first resetDefault call below.
    m_iAccountEditWidth = accountEdit->width();
    // 6.
    connect(accountEdit, &QLineEdit::textChanged, this, &AppLoginWgt::on_accountText_changed);
    connect(accountComboBox, &QComboBox::currentTextChanged, this, &AppLoginWgt::on_historyAccount_selected);
    connect(passwordShowButton, &QPushButton::clicked, this, &AppLoginWgt::on_showPassword_clicked);
    connect(passwordEdit, &QLineEdit::textChanged, this, &AppLoginWgt::slotNameFilter);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this, &AppLoginWgt::on_middleLayerPostMsg);
    // Created without a parent, so no widget deletes it; the destructor does.
    m_pKeyReceiver = new KeyReceiver;
    installEventFilter(m_pKeyReceiver);
    connect(m_pKeyReceiver, &KeyReceiver::enterKey, this, &AppLoginWgt::on_loginButton_clicked);
    connect(minimizeButton, &QPushButton::clicked, this, &AppLoginWgt::on_minimizeButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &AppLoginWgt::on_closeButton_clicked);
    connect(loginButton, &QPushButton::clicked, this, &AppLoginWgt::on_loginButton_clicked);
    connect(switchLoginButton, &QPushButton::clicked, this, &AppLoginWgt::on_switchLoginButton_clicked);
    connect(forgetPasswordButton, &QPushButton::clicked, this, &AppLoginWgt::on_forgetPasswordButton_clicked);
    connect(keepLoginCheck, &QCheckBox::clicked, this, &AppLoginWgt::on_keepLoginCheck_clicked);
    // 7.
    resetDefault();
    // 8.
    m_pLoadingWgt = new LoadingWgt(this);
    connect(QGlobalData::Instance(), &QGlobalData::sigLoginSuccess, this, &AppLoginWgt::slotLoginSuccess);
    connect(SDKSignal::GetInstance(), &SDKSignal::sigLoginErrorToAuth, this, &AppLoginWgt::OnTooManyAttempts);
    // 9.
    m_pWidgetTexItem = new WidgetTexItem(this);
    m_pWidgetTexItem->resize(250, 20);
    // The check box has no text of its own, so the agreement text stands beside it: x is 40 + 20 +
    // 2 = 62, and as both are 20 high, y stays at 360.
    m_pWidgetTexItem->move(checkBoxAgree->x() + checkBoxAgree->width() + 2,
                           checkBoxAgree->y() + (checkBoxAgree->height() - m_pWidgetTexItem->height()) / 2);
    LoginPage::ConnectPrivacyLinks(m_pWidgetTexItem, this);
    // 10.
    m_pBottom = new AppBottomBtn(0, this);
    m_pBottom->move(0, height() - m_pBottom->height());
    m_pBottom->show();
    LoginPage::PlaceTitleAndBack(this, loginLabel, pushButtonBack, labelBack);
    labelBack->installEventFilter(this);
    connect(pushButtonBack, &QPushButton::clicked, this, &AppLoginWgt::on_backButton_clicked);

    setTabOrder(accountEdit, passwordEdit);
    setTabOrder(passwordEdit, keepLoginCheck);
    setTabOrder(keepLoginCheck, forgetPasswordButton);
    setTabOrder(forgetPasswordButton, loginButton);
    setTabOrder(loginButton, minimizeButton);
    setTabOrder(minimizeButton, closeButton);
    setTabOrder(closeButton, switchLoginButton);
}

AppLoginWgt::~AppLoginWgt()
{
    delete m_pKeyReceiver;
}

// Reloads the saved accounts and shows the last one used, or empty fields if there is none. It
// relies on the change slots to carry the account and password into the edits, so these must be
// connected before the first call.
void AppLoginWgt::resetDefault()
{
    keepLoginCheck->setChecked(false);
    m_listHistoryAccount.clear();
    {
        // Without the block, clear() would run on_historyAccount_selected while the history is
        // empty and wipe the fields.
        const QSignalBlocker quiet(accountComboBox);
        accountComboBox->clear();
    }
    QMap<quint64, QPair<QString, QString>> unused;
    m_listHistoryAccount = HistoryFromSaved(LoadSavedAccounts(unused), QDateTime::currentSecsSinceEpoch());
    if (!m_listHistoryAccount.isEmpty()) {
        // The first row added to the emptied combo box gets selected, which runs
        // on_historyAccount_selected. By then m_listHistoryAccount is already filled, and the code
        // below sets the final account.
        for (const auto& entry : m_listHistoryAccount)
            accountComboBox->addItem(entry.first);
        accountEdit->resize(m_iAccountEditWidth, accountEdit->height());
        accountComboBox->show();
    } else {
        // With nothing to choose from, the combo box is hidden and the edit takes over its full
        // width of 257.
        accountEdit->resize(accountComboBox->width(), accountEdit->height());
        accountComboBox->hide();
    }
    const QString last = LoadAccountHistory();
    if (last.isEmpty()) {
        accountComboBox->setCurrentText(QString());
        // If the combo box was already empty it sends no signal, so the edits are cleared directly
        // as well.
        accountEdit->clear();
        passwordEdit->clear();
    } else {
        accountComboBox->setCurrentText(last);
        // The same text again changes nothing in the combo box, so fill in
        // what belongs to it here as well.
        on_historyAccount_selected(last);
    }
}

QString AppLoginWgt::GetAccount() const
{
    return accountEdit->text();
}

// Passes typed text on to the combo box, whose signal then runs on_historyAccount_selected. If the
// combo box already holds the text, no signal would come, so the slot is called directly.
// Otherwise m_bAccountTyped would stay true, and the next pick from the list would not reach the
// edit.
void AppLoginWgt::on_accountText_changed(const QString& text)
{
    m_bAccountTyped = true;
    if (accountComboBox->currentText() == text)
        on_historyAccount_selected(text);
    else
        accountComboBox->setCurrentText(text);
}

void AppLoginWgt::on_historyAccount_selected(const QString&)
{
    const QString text = accountComboBox->currentText();
    // With the flag set, the change began in accountEdit, which already shows the text. A pick
    // from the list is copied over with signals blocked, so that it does not come back as typed
    // text.
    if (!m_bAccountTyped && accountEdit->text() != text) {
        const QSignalBlocker quiet(accountEdit);
        accountEdit->setText(text);
    }
    m_bAccountTyped = false;
    for (const auto& entry : m_listHistoryAccount) {
        // The list is newest first, so if an account occurs twice its latest password is used. An
        // empty password means the account was saved with the box unticked, and the box is shown
        // that way again.
        if (entry.first == text) {
            passwordEdit->setText(entry.second);
            keepLoginCheck->setChecked(!entry.second.isEmpty());
            return;
        }
    }
    // An account not in the list gets an empty password field, so the password of the account
    // shown before does not stay under a new name.
    passwordEdit->clear();
    keepLoginCheck->setChecked(false);
}

void AppLoginWgt::on_showPassword_clicked(bool checked)
{
    passwordEdit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

// Puts back the last accepted password when a character outside the allowed range comes in. The
// setText call enters this slot again with accepted text and returns at once.
void AppLoginWgt::slotNameFilter(const QString& s)
{
    if (IsAllowedPasswordText(s)) {
        m_lastAcceptedPassword = s;
        return;
    }
    // Read before setText, which moves the cursor to the end. Typing é after "ab" gives position
    // 3; "ab" is restored and the cursor goes to 2, where it was before the key.
    const int p = passwordEdit->cursorPosition();
    passwordEdit->cursorBackward(true, 1);
    passwordEdit->setText(m_lastAcceptedPassword);
    passwordEdit->setCursorPosition(qMax(0, p - 1));
}

// Runs for the button and for the Enter key alike. An empty result from AccountLoginProblem means
// the input may be sent; otherwise its text is shown and the form stays unlocked.
void AppLoginWgt::on_loginButton_clicked()
{
    loginButton->setEnabled(false);
    // Passing this as context drops the call if the form is destroyed first. If the second ends
    // while ShowLoading has the form disabled, the button stays unusable until the form is enabled
    // again.
    QTimer::singleShot(1000, this, [this] { loginButton->setEnabled(true); });
    const QString account = accountEdit->text();
    const QString password = passwordEdit->text();
    const QString problem = LoginPage::AccountLoginProblem(account, password, checkBoxAgree->isChecked());
    if (!problem.isEmpty()) {
        LoginPage::Tip(this, problem);
        return;
    }
    const int purpose = LoginPurpose::Get();
    // Locked before the call, so that an answer arriving during LoginV2 finds the lock and can
    // lift it.
    ShowLoading(true);
    CGlobal::Instance().m_iNetType = 1;
    CKoAccountHelper::GetInstance().LoginV2(account.toUtf8().toStdString(), password.toUtf8().toStdString(),
                                            purpose);
}

// Has no time limit, unlike the join page: the form stays disabled until a call with false, made
// here on success, on a network error and after too many attempts.
void AppLoginWgt::ShowLoading(bool show)
{
    if (show) {
        LoginPage::ShowSpinnerOn(m_pLoadingWgt, loginButton);
        setEnabled(false);
    } else {
        m_pLoadingWgt->hide();
        setEnabled(true);
    }
}

// The edits still hold what was sent, because the form was disabled during the login. With the box
// unticked an empty password is saved, which keeps the account in the history without its
// password.
void AppLoginWgt::OnLoginSucceeded()
{
    ShowLoading(false);
    const QString account = accountEdit->text();
    const QString password = keepLoginCheck->isChecked() ? passwordEdit->text() : QString();
    SaveAccount(account, password);
    SaveLastAccount(account, password);
}

void AppLoginWgt::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (payload.msg() == WM_LOGIN_NETWORK_ERROR)
        ShowLoading(false);
}

// Unlocks the form and offers the SMS code login instead. Only result 1 from the box leads on to
// that page.
void AppLoginWgt::OnTooManyAttempts()
{
    ShowLoading(false);
    const QString account = accountEdit->text();
    DlgTORMsgBox::ShowTORMsgBox(
        QString(), tr("密码输入次数过多，请使用短信验证码方式登录"),
        [account](int result, void*) {
            if (result != 1)
                return;
            // Receivers read the text during the call.
            const QByteArray text = account.toUtf8();
            emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_SHOW_AUTHCODE_LOGIN,
                                                      const_cast<char*>(text.constData()));
        },
        nullptr, false, tr("好的"), tr("取消"), false);
}

void AppLoginWgt::slotLoginSuccess()
{
    // The purpose belongs to one login; resetting it keeps it from being handed to the next.
    LoginPurpose::Set(0);
}

void AppLoginWgt::on_backButton_clicked()
{
    const QByteArray text = accountEdit->text().toLatin1();
    // Sent before the reset below, so a receiver called during the emit can still read the
    // purpose. The text is a local array and is gone once this method returns.
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_BACK_FROM_LOGIN, const_cast<char*>(text.constData()));
    LoginPurpose::Set(0);
}

void AppLoginWgt::on_switchLoginButton_clicked()
{
    emit loginWgtSignalSwitchToQrCode();
}

void AppLoginWgt::on_forgetPasswordButton_clicked()
{
    emit loginWgtSignalForgetPassword();
}

void AppLoginWgt::on_minimizeButton_clicked()
{
    emit loginWgtSignalMinimize();
}

void AppLoginWgt::on_closeButton_clicked()
{
    emit loginWgtSignalClose(2);
}

void AppLoginWgt::on_keepLoginCheck_clicked(bool) {}

void AppLoginWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // As wide as its text in the shown font, its right edge where the form puts it.
    const int needed = forgetPasswordButton->fontMetrics().horizontalAdvance(forgetPasswordButton->text()) + 6;
    // Only ever widens the button, so showing the form again changes nothing more. As right() is x
    // + width - 1, a button at 229 and 70 wide has right 298; if 80 are needed, x becomes 298 + 1
    // - 80 = 219 and the right edge stays.
    if (forgetPasswordButton->width() < needed) {
        const int right = forgetPasswordButton->geometry().right();
        forgetPasswordButton->setGeometry(right + 1 - needed, forgetPasswordButton->y(), needed,
                                          forgetPasswordButton->height());
    }
    accountEdit->setFocus();
    lineAfterAccount->move(lineAfterAccount->x(), accountEdit->y() + accountEdit->height() + 7);
    lineAfterPassword->move(lineAfterPassword->x(), passwordEdit->y() + passwordEdit->height() + 7);
}

// Lets the back label act like the back button on a mouse press, since a QLabel has no clicked
// signal; the label still gets the event.
bool AppLoginWgt::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        on_backButton_clicked();
    return QWidget::eventFilter(watched, event);
}
