// The install step's wizard and notice.
#include "mainuisettingupgradepromptdlg.h"
#include "mainuisettingupgradewizarddlg.h"

#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

QFrame* SetUpWindow(QDialog* dialog, const char* name, const QString& styleSheet)
{
    InitSettingResources();
    dialog->setObjectName(QLatin1String(name));
    dialog->resize(400, 180);
    auto* frame = new QFrame(dialog);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 400, 180);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowTitle(CGlobal::Instance().GetAppName());
    dialog->setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(dialog, styleSheet);
    return frame;
}

// The hidden items of both forms.
void HiddenItems(QWidget* frame, const char* macName)
{
    QLabel* image = settingui::Label(frame, "lblImage", QString(), QRect(21, 58, 20, 20));
    image->setScaledContents(true);
    image->setIndent(20);
    image->hide();
    QPushButton* mac = settingui::Button(frame, macName, QString(), QRect(20, 20, 20, 20));
    mac->setFocusPolicy(Qt::ClickFocus);
    mac->hide();
}

} // namespace

// ---- wizard -----------------------------------------------------------------

MainUISettingUpgradeWizardDlg::MainUISettingUpgradeWizardDlg(QWidget* parent) : QDialog(parent)
{
    QFrame* frame = SetUpWindow(this, "MainUISettingUpgradeWizardDlg", QStringLiteral(":/qss/mainuisettingupgradewizarddlg.qss"));
    settingui::Label(frame, "lblWizard", tr("安装向导"), QRect(167, 20, 64, 22));
    settingui::Label(frame, "lblAsk", tr("Kolo会议正在运行，是否关闭应用立即安装？"), QRect(52, 64, 328, 20));
    pbFuture = settingui::Button(frame, "pbFuture", tr("以后再说"), QRect(114, 126, 80, 34));
    pbInstall = settingui::Button(frame, "pbInstall", tr("立即安装"), QRect(206, 126, 80, 34));
    pbClose = settingui::Button(frame, "pbClose", QString(), QRect(360, 20, 20, 20));
    pbClose->setFlat(true);
    HiddenItems(frame, "closeButton_mac");
    connect(pbInstall, &QPushButton::clicked, this, &MainUISettingUpgradeWizardDlg::on_pbInstall_clicked);
    connect(pbFuture, &QPushButton::clicked, this, &MainUISettingUpgradeWizardDlg::on_pbFuture_clicked);
    connect(pbClose, &QPushButton::clicked, this, &MainUISettingUpgradeWizardDlg::on_pbClose_clicked);
    QGlobalFunc::AddShadowFrame(this, frame, 8, false, false);
}

MainUISettingUpgradeWizardDlg::~MainUISettingUpgradeWizardDlg() = default;

void MainUISettingUpgradeWizardDlg::on_pbInstall_clicked()
{
    qDebug() << "Install at once.";
    accept();
}

void MainUISettingUpgradeWizardDlg::on_pbFuture_clicked()
{
    qDebug() << "Install in future.";
    reject();
    close();
}

void MainUISettingUpgradeWizardDlg::on_pbClose_clicked()
{
    qDebug() << "Window closed.";
    reject();
    close();
}

void MainUISettingUpgradeWizardDlg::on_closeButton_mac_clicked()
{
    on_pbClose_clicked();
}

void MainUISettingUpgradeWizardDlg::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        on_pbClose_clicked();
}

// ---- prompt -----------------------------------------------------------------

MainUISettingUpgradePromptDlg::MainUISettingUpgradePromptDlg(QWidget* parent) : QDialog(parent)
{
    QFrame* frame = SetUpWindow(this, "MainUISettingUpgradePromptDlg", QStringLiteral(":/qss/mainuisettingupgradepromptdlg.qss"));
    settingui::Label(frame, "lblPrompt", tr("提示"), QRect(20, 20, 32, 22));
    // The service number is configuration; the install step always sets its own text.
    lblGuide = settingui::Label(frame, "lblGuide", tr("下载出现问题，请稍后重试。"), QRect(52, 58, 328, 40));
    lblGuide->setTextFormat(Qt::PlainText);
    lblGuide->setWordWrap(true);
    pbWell = settingui::Button(frame, "pbWell", tr("好的"), QRect(300, 126, 80, 34));
    pbClose = settingui::Button(frame, "pbClose", QString(), QRect(360, 20, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/login/guanbi copy 2_2x.svg")));
    HiddenItems(frame, "pbClose_mac");
    connect(pbWell, &QPushButton::clicked, this, &MainUISettingUpgradePromptDlg::on_pbWell_clicked);
    connect(pbClose, &QPushButton::clicked, this, &MainUISettingUpgradePromptDlg::on_pbClose_clicked);
}

MainUISettingUpgradePromptDlg::~MainUISettingUpgradePromptDlg() = default;

void MainUISettingUpgradePromptDlg::setGuideText(QString text)
{
    lblGuide->setText(text);
}

QString MainUISettingUpgradePromptDlg::GuideText() const
{
    return lblGuide->text();
}

void MainUISettingUpgradePromptDlg::on_pbWell_clicked()
{
    qDebug() << "All right！";
    close();
}

void MainUISettingUpgradePromptDlg::on_pbClose_clicked()
{
    qDebug() << "Window closed.";
    close();
}

void MainUISettingUpgradePromptDlg::on_pbClose_mac_clicked()
{
    on_pbClose_clicked();
}
