/*
 * Holds the plain about page together with the functions that both about pages use for the
 * agreement links and for starting a version check. A click on the check button sets a shared mark
 * and asks the account helper; a "no update" result comes back later as QGlobalData's sigNoUpdate.
 * slotNoUpdate then uses the mark to tell a check the user asked for from another one, and opens a
 * dialog only for the former. The mark is static, so a check started from either page counts here.
 */
#include "mainuisettingaboutfrm.h"

#include "common/utility.h"
#include "mainui_nonforcedupgradedlg.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QDebug>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// Works on its own copy of the font and changes the pixel size alone, so family and weight stay
// those of the widget it came from.
QFont Px14(QFont f)
{
    f.setPixelSize(14);
    return f;
}

} // namespace

// The address passes through tr, so a translation can supply a different page for its language. It
// is looked up at each call and follows the translator installed at that moment.
QUrl ServiceAgreementUrl()
{
    return QUrl(QObject::tr("https://help.kolo-meeting.example/agreement/service.html"));
}

QUrl PrivacyPolicyUrl()
{
    return QUrl(QObject::tr("https://help.kolo-meeting.example/agreement/privacy.html"));
}

// True means only that the check was started; its outcome arrives later by signal. Device types 30
// and 50 return before any flag is touched, so no mark of a manual check is left behind for a
// check that never ran.
bool StartManualUpgradeCheck()
{
    CGlobal& g = CGlobal::Instance();
    const int type = g.GetDeviceType();
    if (type == 30 || type == 50) {
        qDebug() << "KOCHAT version don't check upgrade.";
        return false;
    }
    const QString code = g.GetKoMeetingVerCode();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // The flags are set before the check starts, because slotNoUpdate reads the manual mark when
    // the result comes in. Set afterwards, a quick answer could be handled as if nobody had asked
    // for it.
    account.SetShowNoUpdateFlag(false);
    VelmoraAppManager::s_bUpgradeCheckByHand = true;
    account.SetCheckUpdateByManual(true);
    account.CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, code.toStdString());
    return true;
}

// ---- plain page ------------------------------------------------------------------

MainUISettingAboutFrm::MainUISettingAboutFrm(QWidget* parent) : QFrame(parent), m_parent(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingAbout"));
    setWindowTitle(QStringLiteral("Frame"));
    // Qt holds back the resize event of a hidden widget until it is shown. resizeEvent uses
    // children that are created further down, so it relies on this page not being visible during
    // construction.
    setFixedSize(672, 580);
    setFont(Px14(font()));
    setStyleSheet(QStringLiteral("border:0px solid rgb(0,0,0);\nbackground-color: rgb(255, 255, 255);"));
    QLabel* title = settingui::Label(this, "labelTitle", tr("关于"), QRect(40, 18, 58, 30));
    title->setMargin(6);
    label_icon = settingui::Label(this, "label_icon", QString(), QRect(306, 157, 60, 60));
    label_icon->setFixedSize(60, 60);
    label_icon->setScaledContents(true);
    labelKolo = settingui::Label(this, "labelKolo", QString(), QRect(80, 229, 520, 20));
    labelKolo->setStyleSheet(QStringLiteral("#labelKolo{\nfont-size: 18px;\ncolor: #2B2F37;\n}"));
    labelKolo->setWordWrap(false);
    labelKolo->setMargin(0);
    labelKolo->setIndent(0);
    labelKolo->setMinimumSize(120, 20);
    labelKolo->setMaximumSize(520, 20);
    label_version = settingui::Label(this, "label_version", QString(), QRect(212, 261, 251, 30));
    label_version->setMinimumSize(89, 30);
    label_version->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    updatePushButton = settingui::Button(this, "updatePushButton", tr("版本检测"), QRect(290, 300, 100, 34));
    updatePushButton->setMinimumSize(90, 34);
    updatePushButton->setMaximumSize(10000, 34);
    updatePushButton->setFocusPolicy(Qt::NoFocus);
    FuWuXieYi_pushButton = settingui::Button(this, "FuWuXieYi_pushButton", tr("服务协议"), QRect(264, 535, 70, 20));
    FuWuXieYi_pushButton->setMinimumSize(60, 20);
    QLabel* andLabel = settingui::Label(this, "label_2", tr("和"), QRect(311, 535, 61, 20));
    andLabel->setAlignment(Qt::AlignCenter);
    andLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    YinSiZhegnCe_pushButton = settingui::Button(this, "YinSiZhegnCe_pushButton", tr("隐私政策"), QRect(349, 535, 70, 20));
    YinSiZhegnCe_pushButton->setMinimumSize(60, 20);
    // The agreement line as one centred row, each part as wide as its text.
    auto* agreements = new QWidget(this);
    agreements->setObjectName(QStringLiteral("agreementRow"));
    agreements->setGeometry(0, 535, width(), 20);
    auto* row = new QHBoxLayout(agreements);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // This stretch and the equal one after the loop share the spare width, which keeps the three
    // parts centred however long a translation makes them.
    row->addStretch(1);
    for (QWidget* part : {static_cast<QWidget*>(FuWuXieYi_pushButton), static_cast<QWidget*>(andLabel),
                          static_cast<QWidget*>(YinSiZhegnCe_pushButton)}) {
        // From here the layout places the parts, so the positions given to them above no longer
        // count. The minimum width is lowered to 0 because the 60 set earlier would keep a button
        // wider than a short text needs.
        part->setParent(agreements);
        part->setMinimumSize(0, 20);
        part->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(part);
    }
    row->addStretch(1);
    for (QWidget* w : {static_cast<QWidget*>(label_version), static_cast<QWidget*>(updatePushButton),
                       static_cast<QWidget*>(FuWuXieYi_pushButton), static_cast<QWidget*>(YinSiZhegnCe_pushButton)})
        w->setFont(Px14(w->font()));

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingaboutFrm.qss"));
    labelKolo->setAlignment(Qt::AlignCenter);
    labelKolo->setText(CGlobal::Instance().GetAppName());
    label_version->setText(tr("版本号：") + CGlobal::Instance().GetKoMeetingVer());
    label_icon->setPixmap(QPixmap(QStringLiteral(":/Image/current_Ver2x.png")));
    connect(updatePushButton, &QPushButton::clicked, this, &MainUISettingAboutFrm::on_updatePushButton_clicked);
    connect(FuWuXieYi_pushButton, &QPushButton::clicked, this, &MainUISettingAboutFrm::on_FuWuXieYi_pushButton_clicked);
    connect(YinSiZhegnCe_pushButton, &QPushButton::clicked, this,
            &MainUISettingAboutFrm::on_YinSiZhegnCe_pushButton_clicked);
    connect(QGlobalData::Instance(), &QGlobalData::sigNoUpdate, this, &MainUISettingAboutFrm::slotNoUpdate);
}

MainUISettingAboutFrm::~MainUISettingAboutFrm() = default;

void MainUISettingAboutFrm::on_updatePushButton_clicked()
{
    qDebug() << "[APP]版本检测";
    StartManualUpgradeCheck();
}

void MainUISettingAboutFrm::on_FuWuXieYi_pushButton_clicked()
{
    qDebug().noquote() << tr("服务协议");
    QDesktopServices::openUrl(ServiceAgreementUrl());
}

void MainUISettingAboutFrm::on_YinSiZhegnCe_pushButton_clicked()
{
    qDebug().noquote() << tr("隐私政策");
    QDesktopServices::openUrl(PrivacyPolicyUrl());
}

// The dialog appears only when this page is visible and the check was started by hand; other "no
// update" results pass without a message.
void MainUISettingAboutFrm::slotNoUpdate()
{
    if (isVisible() && VelmoraAppManager::s_bUpgradeCheckByHand) {
        emit showGrayWindow();
        // Without an application manager the dialog simply gets no parent.
        VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
        QWidget* main = manager ? manager->GetMainWindow() : nullptr;
        mainui_NonForcedUpgradeDlg dlg(main, true, false);
        dlg.setWindowModality(Qt::ApplicationModal);
        // exec returns when the dialog is closed, so the gray window stays up between the two
        // signals for exactly that time.
        dlg.exec();
        emit hideGrayWindow();
    }
    // Cleared even when the page was hidden and no dialog was shown. Otherwise the next automatic
    // check would be taken for a manual one.
    VelmoraAppManager::s_bUpgradeCheckByHand = false;
}

// Centres the four upper parts and keeps their heights on the page: at width 672 the 60 wide icon
// goes to x = 306. The agreement row is left out because its own layout centres it.
void MainUISettingAboutFrm::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    for (QWidget* w : {static_cast<QWidget*>(label_icon), static_cast<QWidget*>(labelKolo),
                       static_cast<QWidget*>(label_version), static_cast<QWidget*>(updatePushButton)})
        w->move((width() - w->width()) / 2, w->y());
}
