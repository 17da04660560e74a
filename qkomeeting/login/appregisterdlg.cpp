#include "appregisterdlg.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "qglobaldata.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {
const char kConsent[] = "请先阅读并同意《服务协议》和《隐私政策》";
} // namespace

AppRegisterDlg::AppRegisterDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppRegisterDlg"));
    resize(340, 520);
    auto* backFrame = new QFrame(this);
    backFrame->setObjectName(QStringLiteral("backFrame"));
    backFrame->setGeometry(0, 0, 341, 501);
    auto* loginFrame = new QFrame(this);
    loginFrame->setObjectName(QStringLiteral("loginFrame"));
    loginFrame->setGeometry(0, 0, 340, 520);
    QPushButton* closeButton = LoginPage::Button(loginFrame, "closeButton", QString(), QRect(312, 12, 16, 16));
    QPushButton* minimizeButton = LoginPage::Button(loginFrame, "minimizeButton", QString(), QRect(284, 12, 16, 16));
    QLabel* title = LoginPage::Label(loginFrame, "labelTitle", tr("注册"), QRect(9, 73, 321, 31));
    title->setAlignment(Qt::AlignCenter);
    QPushButton* back = LoginPage::Button(loginFrame, "pushButtonBack", QString(), QRect(40, 80, 10, 16));
    labelBack = LoginPage::Label(loginFrame, "labelBack", tr("返回"), QRect(54, 78, 28, 20));
    auto* framePhone = new QFrame(loginFrame);
    framePhone->setObjectName(QStringLiteral("framePhone"));
    framePhone->setGeometry(40, 136, 260, 39);
    QLabel* code86 = LoginPage::Label(framePhone, "labelPhoneCode", QStringLiteral("+ 86"), QRect(-5, 10, 51, 22));
    code86->setStyleSheet(QStringLiteral("color:#2C3037;\n\nfont-size: 14px;\n"));
    // The label starts 5 px left of its frame, which cuts off what is drawn
    // there: the text starts at the frame's edge, as on the code login page.
    code86->setIndent(5);
    auto* countryBox = new QComboBox(framePhone);
    countryBox->setObjectName(QStringLiteral("comboBoxPhoneCode"));
    countryBox->setGeometry(0, 10, 74, 22);
    countryBox->addItem(QStringLiteral("+ 86"));
    countryBox->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    lineEditPhone = new QLineEdit(framePhone);
    lineEditPhone->setObjectName(QStringLiteral("lineEditPhone"));
    lineEditPhone->setGeometry(54, 10, 180, 22);
    lineEditPhone->setPlaceholderText(tr("请输入手机号"));
    lineEditPhone->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    lineEditPhone->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("1[0-9]{10}"), Qt::CaseSensitive), lineEditPhone));
    auto* frameCode = new QFrame(loginFrame);
    frameCode->setObjectName(QStringLiteral("frameVerificationCode"));
    frameCode->setGeometry(40, 185, 260, 40);
    lineEditVerificationCode = new QLineEdit(frameCode);
    lineEditVerificationCode->setObjectName(QStringLiteral("lineEditVerificationCode"));
    lineEditVerificationCode->setGeometry(0, 11, 200, 22);
    lineEditVerificationCode->setPlaceholderText(tr("请输入验证码"));
    lineEditVerificationCode->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    lineEditVerificationCode->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("\\d{6}"), Qt::CaseSensitive), lineEditVerificationCode));
    pushButtonVerificationCode =
        LoginPage::Button(frameCode, "pushButtonVerificationCode", tr("获取验证码"), QRect(171, 2, 88, 28));
    QPushButton* registerButton = LoginPage::Button(loginFrame, "pushButtonRegister", tr("注册"), QRect(40, 274,
        260, 44));
    checkBoxAgree = new QCheckBox(loginFrame);
    checkBoxAgree->setObjectName(QStringLiteral("checkBoxAgree"));
    checkBoxAgree->setGeometry(40, registerButton->y() + registerButton->height() + 10, 20, 20);

    // 1.
    lineEditPhone->setContextMenuPolicy(Qt::NoContextMenu);
    lineEditVerificationCode->setContextMenuPolicy(Qt::NoContextMenu);
    // 2.
    countryBox->setView(new QListView(countryBox));
    if (QWidget* popup = countryBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    countryBox->setAttribute(Qt::WA_NoMousePropagation);
    countryBox->hide();
    // 3.
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appregisterdlg.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    // 4.
    auto* bottom = new AppBottomBtn(2, this);
    bottom->move(0, height() - bottom->height());
    bottom->show();
    LoginPage::PlaceTitleAndBack(loginFrame, title, back, labelBack);
    labelBack->installEventFilter(this);
    connect(back, &QPushButton::clicked, this, &AppRegisterDlg::on_pushButtonReturn_clicked);
    // 5.
    checkBoxAgree->setChecked(true);
    auto* consent = new WidgetTexItem(loginFrame);
    consent->resize(250, 20);
    consent->move(checkBoxAgree->x() + checkBoxAgree->width() + 2,
                  checkBoxAgree->y() + (checkBoxAgree->height() - consent->height()) / 2);
    // 6.
    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("countDownTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &AppRegisterDlg::on_timeout);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &AppRegisterDlg::on_middleLayerPostMsg);
    LoginPage::ConnectPrivacyLinks(consent, this);
    connect(checkBoxAgree, &QCheckBox::stateChanged, this, &AppRegisterDlg::on_checkBoxAgree_stateChanged);
    // 7.
    connect(minimizeButton, &QPushButton::clicked, this, [this] { emit appRegisterDlgManageSignal(APP_MSG_MINIMIZE); });
    connect(closeButton, &QPushButton::clicked, this, [this] { emit appRegisterDlgManageSignal(APP_MSG_APP_CLOSE); });
    connect(pushButtonVerificationCode, &QPushButton::clicked, this, &AppRegisterDlg::RequestCode);
    connect(registerButton, &QPushButton::clicked, this, &AppRegisterDlg::Register);
    // 8.
    LoginPage::AddSetupButton(loginFrame, closeButton, minimizeButton);

    setTabOrder(lineEditPhone, lineEditVerificationCode);
    setTabOrder(lineEditVerificationCode, checkBoxAgree);
    setTabOrder(checkBoxAgree, registerButton);
    setTabOrder(registerButton, pushButtonVerificationCode);
    setTabOrder(pushButtonVerificationCode, countryBox);
}

void AppRegisterDlg::ResetInput()
{
    findChild<QComboBox*>(QStringLiteral("comboBoxPhoneCode"))->setCurrentText(QStringLiteral("+ 86"));
    lineEditPhone->clear();
    lineEditPhone->setFocus();
    lineEditVerificationCode->clear();
    m_pTimer->stop();
    pushButtonVerificationCode->setText(tr("获取验证码"));
    pushButtonVerificationCode->setEnabled(true);
    checkBoxAgree->setChecked(false);
}

void AppRegisterDlg::RequestCode()
{
    const QString phone = lineEditPhone->text();
    if (phone.trimmed().isEmpty()) {
        LoginPage::Tip(this, tr("请输入手机号"));
        return;
    }
    if (!IsMobilePhoneNumber(phone)) {
        LoginPage::Tip(this, tr("手机号码错误"), -35);
        return;
    }
    if (!checkBoxAgree->isChecked()) {
        LoginPage::Tip(this, tr(kConsent));
        return;
    }
    CKoAccountHelper::GetInstance().GetAuthCodeV2(phone.toUtf8().toStdString(), true, false);
}

void AppRegisterDlg::Register()
{
    const QString phone = lineEditPhone->text();
    const QString code = lineEditVerificationCode->text();
    if (phone.isEmpty()) {
        LoginPage::Tip(this, tr("手机号不能为空"), -35);
        return;
    }
    if (code.isEmpty()) {
        LoginPage::Tip(this, tr("验证码为空"), -35);
        return;
    }
    if (!checkBoxAgree->isChecked()) {
        LoginPage::Tip(this, tr(kConsent), -35);
        return;
    }
    CKoAccountHelper::GetInstance().LoginWithPhoneV2(phone.toUtf8().toStdString(), code.toUtf8().toStdString(),
                                                     LoginPurpose::Get());
}

void AppRegisterDlg::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    if (isVisible() && payload.msg() == WM_AUTHCODE_SUCCESS)
        LoginPage::StartCountDown(pushButtonVerificationCode, m_pTimer);
}

void AppRegisterDlg::on_timeout()
{
    LoginPage::CountDownTick(pushButtonVerificationCode, m_pTimer);
}

void AppRegisterDlg::on_checkBoxAgree_stateChanged(int) {}

void AppRegisterDlg::on_pushButtonReturn_clicked()
{
    emit QGlobalData::Instance()->sigAppUIMsg(APP_MSG_BACK_FROM_REGISTER, nullptr);
    LoginPurpose::Set(0);
}

bool AppRegisterDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        on_pushButtonReturn_clicked();
    return QDialog::eventFilter(watched, event);
}

void AppRegisterDlg::closeEvent(QCloseEvent* event)
{
    emit appRegisterDlgManageSignal(APP_MSG_APP_CLOSE);
    event->ignore();
}

void AppRegisterDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        emit appRegisterDlgManageSignal(APP_MSG_APP_CLOSE);
    else if (iBtnType == 1)
        emit appRegisterDlgManageSignal(APP_MSG_MINIMIZE);
}
