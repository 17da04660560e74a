// The forced and optional upgrade dialogs.
#include "mainui_forocedupgradedlg.h"
#include "mainui_nonforcedupgradedlg.h"

#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "qglobalfunc.h"
#include "upgradeaccount.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>

namespace {

// The file and key below are used by both GetSkipVersion and on_clickIgnore; changing them for
// only one of the two would store the skipped version where the reader doesn't look.
const char kVersionFile[] = "/user_data/sys_ver.ini";
const char kSkipKey[] = "update/skip_version";

QLabel* Icon(QWidget* parent, const QRect& geometry)
{
    QLabel* icon = settingui::Label(parent, "label_icon", QString(), geometry);
    icon->setFixedSize(geometry.size());
    icon->setPixmap(QPixmap(QStringLiteral(":/Image/login/dangqianbanben_2x.png")));
    icon->setScaledContents(true);
    return icon;
}

// The size is in pixels, not points. Zero or less leaves the size unset, which Qt's setPixelSize
// would reject anyway; callers pass 0 where the size comes from elsewhere, as with the upgrade
// button's 16px style sheet.
QFont YaHei(int px)
{
    QFont f(QStringLiteral("Microsoft YaHei"));
    if (px > 0)
        f.setPixelSize(px);
    return f;
}

// Runs while the dialog is still hidden. setWindowFlags replaces the whole set of flags and hides
// a visible widget, so calling this on a dialog already on screen would make it vanish. The
// frameless flag goes together with the translucent background: Qt needs it on Windows for the
// transparent parts to show through.
void CommonWindow(QDialog* dialog, const QString& styleSheet)
{
    dialog->setWindowTitle(CGlobal::Instance().GetAppName());
    dialog->setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    SetThemeStyleSheet(dialog, styleSheet);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

// Sizes the scrolled contents by hand, because both scroll areas are set not to resize their
// widget. The label wraps, so adjustSize turns its text into a height, and the contents become 16
// px taller than that. A label 200 px high gives contents of 216 px, which scroll in an area 140
// px high. The label starts at y 12, so 4 px remain below it. The width is left as it was.
void FillContent(QLabel* label, QWidget* contents, const QString& text)
{
    label->setText(text);
    label->adjustSize();
    contents->resize(contents->width(), label->height() + 16);
}

} // namespace

// Builds the text shown by both dialogs, "current -> new" followed by the description. `latest` is
// optional and receives the bare new version. The account is used without a null check, so callers
// replace a null one first. The flag and the from-setting value are fetched only because the call
// fills them in.
QString mainui_ForocedUpgradeDlg::VersionText(UpgradeAccount* account, QString* latest)
{
    std::string version, description;
    int flag = 0;
    bool fromSetting = false;
    account->GetUpdateInfomation(version, description, flag, fromSetting);
    if (latest)
        *latest = QString::fromStdString(version);
    const QString line = QStringLiteral("%1 -> %2").arg(CGlobal::Instance().GetKoMeetingVer(), QString::fromStdString(version));
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside the version line would be taken for a marker and filled with
    // the description.
    return tr("版本号：%1\n更新内容：\n%2").arg(line, QString::fromStdString(description));
}

// ---- forced -----------------------------------------------------------------

mainui_ForocedUpgradeDlg::mainui_ForocedUpgradeDlg(QWidget* parent, UpgradeAccount* account) : QDialog(parent)
{
    InitSettingResources();
    // A null account means the shared real one. This has to come before the VersionText call that
    // ends the constructor, which uses the pointer directly.
    if (!account)
        account = UpgradeAccount::Real();
    setObjectName(QStringLiteral("mainui_ForocedUpgradeDlg"));
    resize(460, 400);
    setMinimumSize(460, 400);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 460, 400);
    frame->setMinimumSize(460, 400);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    closeButton = settingui::Button(frame, "closeButton", QString(), QRect(420, 25, 20, 20));
    Icon(frame, QRect(200, 70, 60, 60));
    QLabel* title = settingui::Label(frame, "label", tr("检测到有新版本"), QRect(102, 136, 261, 20));
    title->setFont(YaHei(10));
    title->setAlignment(Qt::AlignCenter);
    QLabel* note = settingui::Label(frame, "label2", tr("（重要版本，必须升级后才能正常使用本应用）"), QRect(0, 160, 461, 20));
    note->setFont(YaHei(9));
    note->setAlignment(Qt::AlignCenter);
    auto* scroll = new QScrollArea(frame);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setGeometry(40, 186, 380, 140);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents keep the size they are given, so the height that FillContent sets decides
    // whether there is anything to scroll.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 370, 500);
    contents->setFixedWidth(370);
    labelContent = settingui::Label(contents, "labelContent", QString(), QRect(12, 12, 361, 100));
    labelContent->setFixedWidth(361);
    labelContent->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelContent->setWordWrap(true);
    // Without this, QLabel guesses the format, and a description that looks like HTML would be
    // rendered as markup rather than shown as written.
    labelContent->setTextFormat(Qt::PlainText);
    // The scroll area takes ownership of the contents here, which is why they were created without
    // a parent.
    scroll->setWidget(contents);
    pushButton = settingui::Button(frame, "pushButton", tr("升级版本"), QRect(150, 339, 161, 41));
    pushButton->setFont(YaHei(0));
    pushButton->setStyleSheet(QStringLiteral("font-size: 16px;"));
    QPushButton* mac = settingui::Button(frame, "closeButton_mac", QString(), QRect(30, 25, 16, 16));
    mac->setFocusPolicy(Qt::ClickFocus);

    CommonWindow(this, QStringLiteral(":/qss/mainui_forocedupgradedlg.qss"));
    mac->hide();
    scroll->setStyleSheet(QStringLiteral("background: #F7F7FA;border-radius: 4px;"));
    connect(pushButton, &QPushButton::clicked, this, &mainui_ForocedUpgradeDlg::on_clickUpdate);
    connect(closeButton, &QPushButton::clicked, this, &mainui_ForocedUpgradeDlg::on_closeButton_clicked);
    connect(mac, &QPushButton::clicked, this, &mainui_ForocedUpgradeDlg::on_closeButton_mac_clicked);
    QGlobalFunc::AddShadowFrame(this, frame, 8, true, false);
    FillContent(labelContent, contents, VersionText(account));
}

mainui_ForocedUpgradeDlg::~mainui_ForocedUpgradeDlg() = default;

// Ends the dialog with QDialog::Accepted (1) and does nothing else; starting the upgrade is left
// to whoever opened the dialog.
void mainui_ForocedUpgradeDlg::on_clickUpdate()
{
    accept();
}

// Closing a visible QDialog rejects it, so exec() returns 0 here against 1 for the upgrade button.
// That result is how a caller learns that the user declined.
void mainui_ForocedUpgradeDlg::on_closeButton_clicked()
{
    close();
}

void mainui_ForocedUpgradeDlg::on_closeButton_mac_clicked()
{
    close();
}

// Only button type 0 closes the dialog; other types are ignored.
void mainui_ForocedUpgradeDlg::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        close();
}

// ---- optional ---------------------------------------------------------------

mainui_NonForcedUpgradeDlg::mainui_NonForcedUpgradeDlg(QWidget* parent, bool latest, bool downloaded,
                                                       UpgradeAccount* account)
    : QDialog(parent)
{
    // The widgets for all states are built first, then the `latest` branch near the end shows,
    // hides and moves them. When `latest` is true, `downloaded` has no effect.
    InitSettingResources();
    if (!account)
        account = UpgradeAccount::Real();
    setObjectName(QStringLiteral("mainui_NonForcedUpgradeDlg"));
    resize(401, 400);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("upgradeCentralFrame"));
    frame->setGeometry(0, 0, 400, 400);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    closeButton = settingui::Button(frame, "closeButton", QString(), QRect(360, 20, 20, 20));
    label_icon = Icon(frame, QRect(168, 48, 64, 64));
    lbUpdateTitle = settingui::Label(frame, "lbUpdateTitle", tr("版本更新"), QRect(164, 124, 81, 21));
    label_check = settingui::Label(frame, "label_check", QString(), QRect(100, 152, 198, 20));
    label_check->setFixedSize(198, 20);
    label_check->setFont(YaHei(0));
    label_check->setAlignment(Qt::AlignCenter);
    label_check->setWordWrap(false);
    label_check->setMargin(0);
    label_check->setIndent(0);
    scrollArea = new QScrollArea(frame);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    scrollArea->setGeometry(20, 192, 360, 134);
    scrollArea->setFixedWidth(360);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setWidgetResizable(false);
    scrollAreaWidgetContents = new QWidget;
    scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    scrollAreaWidgetContents->setGeometry(0, 0, 370, 300);
    label_scroll = settingui::Label(scrollAreaWidgetContents, "label_scroll", QString(), QRect(12, 12, 311, 100));
    // This minimum also bounds the contents: even a one-line text gives a label of 100 px and
    // contents of 116 px, which still fit the 134 px scroll area without a scroll bar.
    label_scroll->setMinimumSize(300, 100);
    label_scroll->setMaximumWidth(361);
    label_scroll->setFont(YaHei(8));
    label_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_scroll->setWordWrap(true);
    label_scroll->setTextFormat(Qt::PlainText);
    scrollArea->setWidget(scrollAreaWidgetContents);
    QPushButton* mac = settingui::Button(frame, "closeButton_mac", QString(), QRect(30, 25, 16, 16));
    mac->setFocusPolicy(Qt::ClickFocus);
    upgradingWidget = new QWidget(frame);
    upgradingWidget->setObjectName(QStringLiteral("upgradingWidget"));
    upgradingWidget->setGeometry(0, 346, 460, 34);
    remindButton = settingui::Button(upgradingWidget, "remindButton", tr("下次安装"), QRect(94, 0, 100, 34));
    upgradeButton = settingui::Button(upgradingWidget, "upgradeButton", tr("立即安装"), QRect(206, 0, 100, 34));
    upgradedWidget = new QWidget(frame);
    upgradedWidget->setObjectName(QStringLiteral("upgradedWidget"));
    upgradedWidget->setGeometry(0, 160, 400, 34);
    quitButton = settingui::Button(upgradedWidget, "quitButton", tr("确定"), QRect(150, 0, 100, 34));
    // Each raise puts the widget above its siblings, so the stacking follows this list and not the
    // order of creation, with the title ending on top. It matters where areas meet: upgradedWidget
    // covers y 160 to 194 at first, while the scroll area starts at 192.
    for (QWidget* w : {static_cast<QWidget*>(scrollArea), static_cast<QWidget*>(closeButton), static_cast<QWidget*>(mac),
                       upgradingWidget, static_cast<QWidget*>(label_icon), static_cast<QWidget*>(label_check),
                       upgradedWidget, static_cast<QWidget*>(lbUpdateTitle)})
        w->raise();

    CommonWindow(this, QStringLiteral(":/qss/mainui_nonforcedupgradedlg.qss"));
    mac->hide();
    scrollArea->setStyleSheet(QStringLiteral("background: #F7F7FA;border-radius: 4px;"));
    connect(remindButton, &QPushButton::clicked, this, &mainui_NonForcedUpgradeDlg::on_clickRemindLater);
    connect(upgradeButton, &QPushButton::clicked, this, &mainui_NonForcedUpgradeDlg::on_clickUpdate);
    connect(quitButton, &QPushButton::clicked, this, &mainui_NonForcedUpgradeDlg::on_clickOK);
    connect(closeButton, &QPushButton::clicked, this, &mainui_NonForcedUpgradeDlg::on_closeButton_clicked);
    connect(mac, &QPushButton::clicked, this, &mainui_NonForcedUpgradeDlg::on_closeButton_mac_clicked);
    QGlobalFunc::AddShadowFrame(this, frame, 8, true, false);

    // Up-to-date state: only the icon, the message and the OK button row remain. The moves are
    // relative to the positions set above, so they must run once: the message goes from y 152 to
    // 182, the icon from 48 to 98, and the button row from 200 to 220. No version is fetched, so
    // m_strLatestVersion isn't set here.
    if (latest) {
        upgradingWidget->hide();
        upgradedWidget->show();
        label_check->setText(tr("已是最新版本"));
        upgradedWidget->move(0, 200);
        scrollArea->hide();
        lbUpdateTitle->hide();
        label_check->move(label_check->x(), label_check->y() + 30);
        label_icon->move(label_icon->x(), label_icon->y() + 50);
        upgradedWidget->move(upgradedWidget->x(), upgradedWidget->y() + 20);
    } else {
        QString version;
        const QString text = mainui_ForocedUpgradeDlg::VersionText(account, &version);
        // Kept for on_clickIgnore, which writes this version out as the one to skip.
        m_strLatestVersion = version.toStdString();
        upgradingWidget->show();
        lbUpdateTitle->show();
        upgradedWidget->hide();
        // The flag changes only the wording. Both buttons keep the same slots and result codes, so
        // the caller must remember what it passed to know whether an accepted dialog means
        // installing or upgrading.
        if (downloaded) {
            label_check->setText(version + tr("版本下载完成"));
            remindButton->setText(tr("下次安装"));
            upgradeButton->setText(tr("立即安装"));
        } else {
            label_check->setText(tr("检测到有新版本"));
            remindButton->setText(tr("以后提醒我"));
            upgradeButton->setText(tr("升级版本"));
        }
        FillContent(label_scroll, scrollAreaWidgetContents, text);
    }
    // Centres over the parent, using the dialog's size as it stands after AddShadowFrame. For a
    // parent at (100, 100) of 920 by 600 and a dialog still 401 by 400, the corner is at (359,
    // 200). geometry() is in screen coordinates only for a top-level parent.
    if (parent) {
        const QRect g = parent->geometry();
        move(g.left() + (g.width() - width()) / 2, g.top() + (g.height() - height()) / 2);
    }
}

mainui_NonForcedUpgradeDlg::~mainui_NonForcedUpgradeDlg() = default;

// Gives back the version stored by on_clickIgnore, or an empty string when there is no such entry.
QString mainui_NonForcedUpgradeDlg::GetSkipVersion()
{
    CGlobal& g = CGlobal::Instance();
    QString file = g.GetUserDataInifilePath(QLatin1String(kVersionFile));
    return g.GetSettingStr(file, QLatin1String(kSkipKey), QString());
}

// The result code tells the caller which way the dialog ended: 1 for upgrade, 0 for closed, 2 for
// skip this version, 3 for remind later and 4 for OK in the up-to-date state. Callers depend on
// these numbers, so they must stay distinct.
void mainui_NonForcedUpgradeDlg::on_clickUpdate()
{
    accept();
}

void mainui_NonForcedUpgradeDlg::on_clickRemindLater()
{
    // Recorded before done(), since done() ends exec() and the caller may go on at once with the
    // time already saved.
    QGlobalFunc::SaveIgnoreInstallTime();
    done(3);
}

void mainui_NonForcedUpgradeDlg::on_clickOK()
{
    done(4);
}

// Stores the version before closing, so GetSkipVersion already returns it when exec() hands back
// 2.
void mainui_NonForcedUpgradeDlg::on_clickIgnore()
{
    CGlobal& g = CGlobal::Instance();
    QString file = g.GetUserDataInifilePath(QLatin1String(kVersionFile));
    g.SaveSetting(file, QLatin1String(kSkipKey), QString::fromStdString(m_strLatestVersion));
    done(2);
}

// Saves the time just as the remind button does, but ends with 0 instead of 3.
void mainui_NonForcedUpgradeDlg::on_closeButton_clicked()
{
    QGlobalFunc::SaveIgnoreInstallTime();
    done(0);
}

void mainui_NonForcedUpgradeDlg::on_closeButton_mac_clicked()
{
    done(0);
}

// Type 0 goes through on_closeButton_clicked, so the time is saved too; other types do nothing.
void mainui_NonForcedUpgradeDlg::onClickMacBtn(int iBtnType, QPushButton* pMacBtn)
{
    Q_UNUSED(pMacBtn);
    if (iBtnType == 0)
        on_closeButton_clicked();
}

void mainui_NonForcedUpgradeDlg::mousePressEvent(QMouseEvent* event)
{
    // Global coordinates are needed because the window itself moves during the drag, which would
    // shift positions measured inside it.
    m_lastPos = event->globalPos();
    QDialog::mousePressEvent(event);
}

void mainui_NonForcedUpgradeDlg::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries the held buttons in buttons(), not button(). The exact comparison means
    // that holding a second button as well stops the drag.
    if (event->buttons() == Qt::LeftButton) {
        // Moves by the step since the last event. From a last position of (500, 300), a cursor at
        // (510, 305) shifts the window by (10, 5), and that point becomes the new base; without
        // the update each step would be added again.
        move(pos() + (event->globalPos() - m_lastPos));
        m_lastPos = event->globalPos();
    }
    QDialog::mouseMoveEvent(event);
}
