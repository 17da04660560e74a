/*
 * Builds a page with an update text, an upgrade button and two agreement links at coded positions.
 * The update text arrives through QGlobalData's sigUpdateInfo, and slotUpdateInfo turns it into a
 * version line and a description. The upgrade button works the other way: it starts a check
 * through the function it shares with the plain about page, then asks the account helper how far
 * the automatic download has come. Centring is done at each show, from the sizes the widgets have
 * by then.
 */
#include "mainuisettingaboutfrm.h"

#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QDebug>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The constructor puts this in the text box, where it stays until the first slotUpdateInfo call
// replaces the whole text. It is decoded with fromUtf8, so the literal has to reach the program as
// UTF-8.
const char kSampleLog[] = "1.01.02.01->1.01.02.03\n"
                          "更新内容：\n"
                          "1. 会议体验优化\n"
                          "2. 共享画面更清晰\n"
                          "3. 字幕更准确\n"
                          "4. 修复已知问题\n"
                          "5. 稳定性提升";

} // namespace

MainUISettingAbout2Wgt::MainUISettingAbout2Wgt(QWidget* parent) : QDialog(parent), m_parent(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingAbout2Wgt"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(672, 600);
    frmFrame = new QFrame(this);
    frmFrame->setObjectName(QStringLiteral("frmFrame"));
    frmFrame->setGeometry(0, 0, 672, 600);
    frmFrame->setStyleSheet(QStringLiteral("#frmFrame{border:0px solid rgb(0,0,0);}"));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setFrameShadow(QFrame::Raised);
    settingui::Label(frmFrame, "lblTitle", tr("关于"), QRect(24, 22, 32, 22));
    lblImage = settingui::Label(frmFrame, "lblImage", QString(), QRect(306, 100, 60, 60));
    lblImage->setScaledContents(true);
    lblProduct = settingui::Label(frmFrame, "lblProduct", QString(), QRect(317, 172, 56, 20));
    lblNewVersion = settingui::Label(frmFrame, "lblNewVersion", tr("检测到有新版本"), QRect(292, 204, 98, 20));
    textEditUpdateInfo = new QTextEdit(frmFrame);
    textEditUpdateInfo->setObjectName(QStringLiteral("textEditUpdateInfo"));
    textEditUpdateInfo->setGeometry(166, 233, 340, 149);
    textEditUpdateInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textEditUpdateInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textEditUpdateInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                                Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    pbUpgrade = settingui::Button(frmFrame, "pbUpgrade", tr("升级版本"), QRect(296, 406, 80, 34));
    pbServiceAgreement = settingui::Button(frmFrame, "pbServiceAgreement", tr("服务协议"), QRect(265, 534, 64, 22));
    pbServiceAgreement->setFlat(true);
    settingui::Label(frmFrame, "lblAnd", tr("和"), QRect(329, 535, 14, 20));
    pbPrivatePolicy = settingui::Button(frmFrame, "pbPrivatePolicy", tr("隐私政策"), QRect(344, 534, 64, 22));
    pbPrivatePolicy->setFlat(true);

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuisettingabout2wgt.qss"));
    // The server's description is shown as plain text.
    textEditUpdateInfo->setPlainText(QString::fromUtf8(kSampleLog));
    textEditUpdateInfo->setReadOnly(true);
    // The cursor is set on the viewport because that inner widget, not the text edit itself, lies
    // under the mouse over the text.
    textEditUpdateInfo->viewport()->setCursor(Qt::BlankCursor);
    lblProduct->setText(CGlobal::Instance().GetAppName());
    connect(pbUpgrade, &QPushButton::clicked, this, &MainUISettingAbout2Wgt::on_pbUpgrade_clicked);
    connect(pbServiceAgreement, &QPushButton::clicked, this, &MainUISettingAbout2Wgt::on_pbServiceAgreement_clicked);
    connect(pbPrivatePolicy, &QPushButton::clicked, this, &MainUISettingAbout2Wgt::on_pbPrivatePolicy_clicked);
    // slotUpdateInfo has no visibility test, so a description that arrives while the dialog is
    // hidden is already in place at the next show.
    connect(QGlobalData::Instance(), &QGlobalData::sigUpdateInfo, this, &MainUISettingAbout2Wgt::slotUpdateInfo);
}

MainUISettingAbout2Wgt::~MainUISettingAbout2Wgt() = default;

// The tip needs three things: a variant that checks for upgrades, automatic download switched on,
// and a download that is not finished. In the other cases the click shows nothing from here.
void MainUISettingAbout2Wgt::on_pbUpgrade_clicked()
{
    qDebug() << "Upgrade!";
    if (!StartManualUpgradeCheck())
        return;
    if (!CGlobal::Instance().IsOpenAutoDownloadUpgrade())
        return;
    unsigned position = 0, size = 0;
    int error = 0;
    bool failed = false, finished = false;
    // Fills all five variables by reference; finished alone decides whether the tip appears.
    CKoAccountHelper::GetInstance().GetUpdateDownloadInfo(position, size, error, failed, finished);
    if (!finished)
        Toast::showTip(tr("已开启自动下载，请下载完成后按提示升级"), nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
}

void MainUISettingAbout2Wgt::on_pbServiceAgreement_clicked()
{
    qDebug() << "Service Agreement.";
    QDesktopServices::openUrl(ServiceAgreementUrl());
}

void MainUISettingAbout2Wgt::on_pbPrivatePolicy_clicked()
{
    qDebug() << "Private Polisy.";
    QDesktopServices::openUrl(PrivacyPolicyUrl());
}

// The three values go into one arg call, which replaces the markers in a single pass. A
// description that itself contains "%1" is therefore shown as it is, which chained arg calls would
// not ensure.
void MainUISettingAbout2Wgt::slotUpdateInfo(QString qstrLastVer, QString qstrVerDesc)
{
    textEditUpdateInfo->setPlainText(
        tr("版本号：%1 -> %2\n更新内容：\n%3").arg(CGlobal::Instance().GetKoMeetingVer(), qstrLastVer, qstrVerDesc));
}

// The frame is fitted to the dialog first, since the centring below reads its width. With a frame
// 672 wide, an image 60 wide goes to x = (672 - 60) / 2 = 306; the y positions stay as built.
void MainUISettingAbout2Wgt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    frmFrame->setGeometry(0, 0, width(), height());
    for (QWidget* w : {static_cast<QWidget*>(lblImage), static_cast<QWidget*>(lblProduct),
                       static_cast<QWidget*>(lblNewVersion)})
        w->move(frmFrame->x() + (frmFrame->width() - w->width()) / 2, w->y());
}
