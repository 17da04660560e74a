#include "appqrcodewgt.h"

#include <komeetingdll/userfiles.h>

#include "ckosignallistener.h"
#include "commonresources.h"
#include "loginwidgets.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/qrcodehelper.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTransform>

namespace {
const char kSpinner[] = ":/Image/login/weitubeifen_3.png";
}

AppQRCodeWgt::AppQRCodeWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppQRCodeWgt"));
    resize(340, 520);
    closeButton = LoginPage::Button(this, "closeButton", QString(), QRect(312, 12, 16, 16));
    closeButton->setFocusPolicy(Qt::ClickFocus);
    minimizeButton = LoginPage::Button(this, "minimizeButton", QString(), QRect(284, 12, 16, 16));
    switchLoginButton = LoginPage::Button(this, "switchLoginButton", QString(), QRect(0, 0, 94, 94));
    switchLoginButton_mac = LoginPage::Button(this, "switchLoginButton_mac", QString(), QRect(246, 0, 94, 94));
    qrCodeLoginLabel = LoginPage::Label(this, "qrCodeLoginLabel", tr("微信扫码登录"), QRect(7, 70, 321, 33));
    qrCodeLoginLabel->setAlignment(Qt::AlignCenter);
    qrCodeImage = LoginPage::Label(this, "qrCodeImage", QString(), QRect(60, 123, 220, 220));
    qrCodeImageBackground = LoginPage::Label(this, "qrCodeImageBackground", QString(), QRect(69, 132, 204, 204));
    qrCodeImageBackground->setScaledContents(true);
    refreshLabel = LoginPage::Label(this, "refreshLabel", QString(), QRect(148, 211, 44, 44));
    refreshButton = LoginPage::Button(this, "refreshButton", QString(), QRect(148, 211, 44, 44));
    qrCodeLabel = LoginPage::Label(this, "qrCodeLabel", tr("扫描二维码登录更便捷"), QRect(10, 355, 321, 20));
    qrCodeLabel->setAlignment(Qt::AlignCenter);

    switchLoginButton_mac->hide();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appqrcodewgt.qss"));
    LoginPage::AddSetupButton(this, closeButton, minimizeButton);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &AppQRCodeWgt::on_middleLayerPostMsg);
    connect(minimizeButton, &QPushButton::clicked, this, &AppQRCodeWgt::on_minimizeButton_clicked);
    connect(closeButton, &QPushButton::clicked, this, &AppQRCodeWgt::on_closeButton_clicked);
    connect(switchLoginButton, &QPushButton::clicked, this, &AppQRCodeWgt::on_switchLoginButton_clicked);
    connect(switchLoginButton_mac, &QPushButton::clicked, this, &AppQRCodeWgt::on_switchLoginButton_mac_clicked);
    connect(refreshButton, &QPushButton::clicked, this, &AppQRCodeWgt::on_refreshButton_clicked);
    m_bPolling = false;
    refreshButton->hide();
    refreshLabel->setPixmap(QPixmap(QString::fromLatin1(kSpinner)));
    refreshLabel->setAlignment(Qt::AlignCenter);
    refreshLabel->hide();
    m_pSpinnerTimer = new QTimer(this);
    m_pSpinnerTimer->setObjectName(QStringLiteral("spinnerTimer"));
    connect(m_pSpinnerTimer, &QTimer::timeout, this, &AppQRCodeWgt::TurnSpinner);
}

AppQRCodeWgt::~AppQRCodeWgt()
{
    if (m_bPolling)
        CKoAccountHelper::GetInstance().StopPoolQrCodeV2();
}

QString AppQRCodeWgt::QrCodeFilePath()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/qrcode/qrcode.bmp");
}

void AppQRCodeWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RequestCode();
}

void AppQRCodeWgt::hideEvent(QHideEvent* event)
{
    if (m_bPolling) {
        CKoAccountHelper::GetInstance().StopPoolQrCodeV2();
        m_bPolling = false;
    }
    QWidget::hideEvent(event);
}

void AppQRCodeWgt::on_refreshButton_clicked()
{
    RequestCode();
}

void AppQRCodeWgt::RequestCode()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const std::string url = account.GetQRSinginQRURLV2();
    m_requestedUrl = QString::fromStdString(url);
    account.QueryShortUrlV2(url);
    qrCodeImage->clear();
    qrCodeImageBackground->clear();
    refreshLabel->setPixmap(QPixmap(QString::fromLatin1(kSpinner)));
    refreshLabel->show();
    refreshButton->hide();
    m_iSpinnerStep = 0;
    m_pSpinnerTimer->start(100);
}

void AppQRCodeWgt::TurnSpinner()
{
    ++m_iSpinnerStep;
    const QPixmap picture(QString::fromLatin1(kSpinner));
    refreshLabel->setPixmap(picture.transformed(QTransform().rotate(36.0 * m_iSpinnerStep), Qt::SmoothTransformation));
}

void AppQRCodeWgt::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    // The payload stays the listener's: it is only read here.
    if (!isVisible())
        return;
    if (payload.msg() == WM_ACCOUNT_SHORT_URL) {
        m_pSpinnerTimer->stop();
        m_iSpinnerStep = 0;
        const auto* url = reinterpret_cast<const std::string*>(payload.wParam());
        if (url && !url->empty()) {
            DrawCode(*url);
        } else {
            ShowRefresh();
        }
    } else if (payload.msg() == WM_ACCOUNT_SHORT_URL_FAILED) {
        m_pSpinnerTimer->stop();
        // The long address of the request under way, whatever an older
        // request handed back.
        DrawCode(m_requestedUrl.toStdString());
    }
}

void AppQRCodeWgt::DrawCode(const std::string& url)
{
    const QString path = QrCodeFilePath();
    userfiles::MakePrivateFolder(QFileInfo(path).absolutePath());
    QString target = path;
    QPixmap picture;
    if (url.empty() || !CQRCodeHelper::GenerateQR(url.c_str(), target) || !picture.load(target)) {
        qWarning() << "[APP]AppQRCodeWgt: the QR code could not be made";
        ShowRefresh();
        return;
    }
    qrCodeImageBackground->setPixmap(picture);
    refreshLabel->hide();
    refreshButton->hide();
    CKoAccountHelper::GetInstance().StartPollQrCodeV2();
    m_bPolling = true;
}

void AppQRCodeWgt::ShowRefresh()
{
    m_pSpinnerTimer->stop();
    qrCodeImageBackground->clear();
    refreshLabel->hide();
    refreshButton->show();
}

void AppQRCodeWgt::OnLoginFinished()
{
    if (isVisible())
        CGlobal::Instance().m_iNetType = 1;
}

void AppQRCodeWgt::on_minimizeButton_clicked()
{
    emit qrCodeWgtSignalMinimize();
}

void AppQRCodeWgt::on_closeButton_clicked()
{
    emit qrCodeWgtSignalClose(3);
}

void AppQRCodeWgt::on_switchLoginButton_clicked()
{
    emit qrCodeWgtSignalSwitchToLogin();
}

void AppQRCodeWgt::on_minimizeButton_mac_clicked()
{
    on_minimizeButton_clicked();
}

void AppQRCodeWgt::on_closeButton_mac_clicked()
{
    on_closeButton_clicked();
}

void AppQRCodeWgt::on_switchLoginButton_mac_clicked()
{
    on_switchLoginButton_clicked();
}

void AppQRCodeWgt::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        on_closeButton_clicked();
    else if (iBtnType == 1)
        on_minimizeButton_clicked();
}
