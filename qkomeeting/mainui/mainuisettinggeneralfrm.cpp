/*
 * Builds a page of on/off switches whose state lives in the CGlobal singleton, not in the widgets.
 * updateUI copies the settings into the switches, and a user's click runs the matching slot, which
 * writes the new value back and, for some switches, also saves it, updates the log-on entry or
 * calls the RTC helper. The constructor creates and connects the widgets; LayoutRows places them
 * from m_rows when the page is shown. Device messages run updateUI again while the page is
 * visible, and hover tips go through eventFilter.
 */
#include "mainuisettinggeneralfrm.h"

#include "ckosignallistener.h"
#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <platform/autostart.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

const char kStyle[] = ":/qss/mainuisettinggeneral.qss";
// Setting and removing use this same name, so that switching auto-start off finds the entry that
// switching it on wrote.
const wchar_t kLogonEntry[] = L"KoMeeting";

// LayoutRows subtracts the box's width to right-align it, so the minimum size also keeps the
// column straight. With Qt::NoFocus neither Tab nor a click gives the switch the keyboard focus.
QCheckBox* MakeSwitch(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumSize(48, 24);
    box->resize(48, 24);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QFrame* MakeLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedSize(374, 1);
    line->setStyleSheet(QStringLiteral(" background:#F0F0F0; \n\tcolor:#F0F0F0"));
    return line;
}

bool HasSpeaker()
{
    return !CKoRTCHelper::GetInstance().m_vecSpeakerDevices.empty();
}

} // namespace

MainUISettingGeneralFrm::MainUISettingGeneralFrm(QWidget* parent) : QFrame(parent)
{
    // kStyle is a resource path, so the resources are registered before SetThemeStyleSheet gets
    // it.
    InitSettingResources();
    setObjectName(QStringLiteral("MainUISettingGeneral2"));
    setWindowTitle(QStringLiteral("MainUISettingGeneral2"));
    resize(677, 572);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(1);
    policy.setVerticalStretch(1);
    setSizePolicy(policy);
    setStyleSheet(QStringLiteral("background-color: rgba(255, 25, 51, 0);"));
    frameGeneral = new QFrame(this);
    frameGeneral->setObjectName(QStringLiteral("frameGeneral"));
    frameGeneral->setGeometry(0, 0, 672, 580);
    frameGeneral->setMinimumSize(672, 580);
    frameGeneral->setFrameShape(QFrame::StyledPanel);
    frameGeneral->setFrameShadow(QFrame::Raised);
    frameGeneral->setStyleSheet(
        QStringLiteral("#frameGeneral{\n\tborder:0px solid rgb(0,0,0);\n\tbackground-color: rgba(255, 99, 42, 0);\n}"));
    QWidget* f = frameGeneral;
    settingui::Label(f, "labelTitle", tr("通用"), QRect(40, 22, 441, 22));

    // Builds one settings row and appends it to m_rows; the order of the calls is the order on the
    // page, top to bottom. The positions given here are provisional, as LayoutRows sets them on
    // show. A null tipName makes a row without a hover icon, and null is then stored and returned
    // for it.
    auto row = [&](const char* labelName, const QString& text, QCheckBox* box, const char* tipName, const char* lineName) {
        QLabel* label = settingui::Label(f, labelName, text, QRect(147, 0, 300, 20));
        label->setStyleSheet(QStringLiteral("color:#54565A;\nfont-size:14px;"));
        QLabel* tip = nullptr;
        if (tipName) {
            tip = settingui::Label(f, tipName, QString(), QRect(0, 0, 16, 16));
            tip->setFixedSize(16, 16);
            tip->installEventFilter(this);
        }
        m_rows.append({label, box, tip, MakeLine(f, lineName)});
        return tip;
    };
    checkBoxVoiceActive = MakeSwitch(f, "checkBoxVoiceActive");
    checkBoxAutoStart = MakeSwitch(f, "checkBoxAutoStart");
    checkBoxHDMeeting = MakeSwitch(f, "checkBoxHDMeeting");
    checkBoxPicInPicHide = MakeSwitch(f, "checkBoxPicInPicHide");
    checkBoxDoubleScreen = MakeSwitch(f, "checkBoxDoubleScreen");
    checkBoxFeedBack = MakeSwitch(f, "checkBoxFeedBack");
    checkBoxMiniOrExit = MakeSwitch(f, "checkBoxMiniOrExit");
    chkAutoDownload = MakeSwitch(f, "chkAutoDownload");
    lbActivateTip = row("labelVoiceActive", tr("语音激励"), checkBoxVoiceActive, "lbActivateTip", "lineVoiceActive");
    m_rows.first().label->setTextFormat(Qt::PlainText);
    m_rows.first().label->setLineWidth(0);
    row("labelAutoStart", tr("开机自动启动"), checkBoxAutoStart, nullptr, "lineAutoStart");
    lbHPMeetingTip = row("labelHPMeeting", tr("开启高清视频会议"), checkBoxHDMeeting, "lbHPMeetingTip", "lineHDMeeting");
    row("labelPicInPicHide", tr("画中画模式自动隐藏小窗口"), checkBoxPicInPicHide, nullptr, "linePicInPic");
    lbDualModeTip = row("labelDualMode", tr("双屏模式"), checkBoxDoubleScreen, "lbDualModeTip", "lineDualMode");
    row("labelEndQuestion", tr("每次会议结束后询问使用体验"), checkBoxFeedBack, nullptr, "lineEndQuestion");
    row("labelMiniOrExit", tr("关闭程序时将Kolo会议隐藏在任务栏"), checkBoxMiniOrExit, nullptr, "lineMiniOrExit");
    row("lbAutoDownloadUpgrade", tr("有更新时自动下载安装包"), chkAutoDownload, nullptr, "lineAutoDownload");
    labelNetCheck = settingui::Label(f, "labelNetCheck", tr("网络检测"), QRect(147, 0, 300, 20));
    labelNetCheck->setStyleSheet(QStringLiteral("color:#54565A;\nfont-size:14px;"));
    pushButtonNetCheck = new QPushButton(f);
    pushButtonNetCheck->setObjectName(QStringLiteral("pushButtonNetCheck"));
    pushButtonNetCheck->resize(16, 16);

    // clicked is sent for user input and not by setChecked, so updateUI can fill the switches
    // without running these slots and writing the settings back.
    connect(checkBoxVoiceActive, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxVoiceActive_clicked);
    connect(checkBoxAutoStart, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxAutoStart_clicked);
    connect(checkBoxHDMeeting, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxHDMeeting_clicked);
    connect(checkBoxPicInPicHide, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxPicInPicHide_clicked);
    connect(checkBoxDoubleScreen, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxDoubleScreen_clicked);
    connect(checkBoxFeedBack, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxFeedBack_clicked);
    connect(checkBoxMiniOrExit, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_checkBoxMiniOrExit_clicked);
    connect(chkAutoDownload, &QCheckBox::clicked, this, &MainUISettingGeneralFrm::on_chkAutoDownload_clicked);

    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUISettingGeneralFrm::on_middleLayerPostMsg);
    // Brings the switches and the log-on entry in line with the settings even if the page is not
    // shown. With the page as context object, the call is dropped if the page is destroyed within
    // the second.
    QTimer::singleShot(1000, this, [this] { updateUI(); });
    SetThemeStyleSheet(this, QLatin1String(kStyle));
    connect(pushButtonNetCheck, &QPushButton::clicked, this,
            [this] { emit QGlobalData::Instance()->sigNetCheck(this, QCursor::pos()); });
    m_tip = new MessageTip(tr("默认提示"), frameGeneral, 0);
    m_tip->hide();
    // A QLabel has no clicked signal, so a press on it is caught in eventFilter, which emits the
    // same signal as the button.
    labelNetCheck->installEventFilter(this);
}

MainUISettingGeneralFrm::~MainUISettingGeneralFrm() = default;

QStringList MainUISettingGeneralFrm::AutoStartArguments()
{
    return {QStringLiteral("AutoStart")};
}

// Writes or removes the entry to match the flag. A failure is only logged and the stored setting
// stays, so the next updateUI tries again.
void MainUISettingGeneralFrm::setAutoStart(bool on)
{
    // The Run value's Linux form: the session's autostart entry.
    if (on) {
        // Taken from the running program each time, so a program moved to another folder gets its
        // new path into the entry the next time this runs.
        const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
        std::vector<std::wstring> args;
        for (const QString& a : AutoStartArguments())
            args.push_back(a.toStdWString());
        if (!platform::SetLogonEntry(kLogonEntry, program.toStdWString(), args))
            qWarning() << "[APP]log-on entry not written";
    } else if (!platform::RemoveLogonEntry(kLogonEntry)) {
        qWarning() << "[APP]log-on entry not removed";
    }
}

// Runs one second after construction, on each show and on speaker changes, so the stored
// auto-start setting wins over an entry changed elsewhere.
void MainUISettingGeneralFrm::updateUI()
{
    CGlobal& g = CGlobal::Instance();
    setAutoStart(g.m_bAutoStartup);
    // Without a speaker the switch shows off, but the stored value is kept and appears again when
    // a later call finds a speaker.
    if (HasSpeaker()) {
        checkBoxVoiceActive->setChecked(g.IsOpenVoiceActivate());
    } else {
        checkBoxVoiceActive->setChecked(false);
        qDebug() << "There is no speaker device,auto close voice activation!";
    }
    checkBoxAutoStart->setChecked(g.m_bAutoStartup);
    checkBoxHDMeeting->setChecked(g.m_bEnable1080);
    checkBoxPicInPicHide->setChecked(g.m_bPicInPicHide);
    checkBoxDoubleScreen->setChecked(g.m_bDoubleScreenMode);
    checkBoxFeedBack->setChecked(g.m_bFeedBack);
    // The setting has the opposite sense of the switch: false is shown as ticked, and
    // on_checkBoxMiniOrExit_clicked inverts it the same way when storing.
    checkBoxMiniOrExit->setChecked(!g.m_bMiniOrExit);
    chkAutoDownload->setChecked(g.IsOpenAutoDownloadUpgrade());
}

void MainUISettingGeneralFrm::on_checkBoxVoiceActive_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxVoiceActive_clicked bChecked:" << checked;
    // The box has already changed when clicked arrives, so a refused click must be undone by hand.
    // Returning here leaves the stored value as it was.
    if (!HasSpeaker()) {
        Toast::showTipNew(this, tr("打开失败，请接入扬声器后重试"), Toast::POS_CENTER, 0, 0, QString(), 3000);
        checkBoxVoiceActive->setChecked(false);
        return;
    }
    CGlobal::Instance().SetOpenVoiceActivate(checked);
    CGlobal::Instance().SaveLocalGeneralVoiceActivate();
}

void MainUISettingGeneralFrm::on_checkBoxAutoStart_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxAutoStart_clicked checked:" << checked;
    CGlobal::Instance().SetAutoStartup(checked);
    CGlobal::Instance().SaveLocalGeneralAutoStartup();
    setAutoStart(checked);
}

void MainUISettingGeneralFrm::on_checkBoxHDMeeting_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxHDMeeting_clicked checked:" << checked;
    CGlobal::Instance().SetEnable1080(checked);
    CKoRTCHelper::GetInstance().SetLocalRes();
}

void MainUISettingGeneralFrm::on_checkBoxPicInPicHide_clicked(bool checked)
{
    CGlobal::Instance().SetPicInPicHide(checked);
}

// Only switching on needs a second screen; switching off passes with any number. With one screen
// the tick is taken back and the mode is neither set nor saved.
void MainUISettingGeneralFrm::on_checkBoxDoubleScreen_clicked(bool checked)
{
    qDebug() << "[APP]checked:" << checked;
    // A second display in use: more than one screen in the session.
    if (checked && QGuiApplication::screens().size() <= 1) {
        Toast::showTipNew(this, tr("未检测到扩展屏设备"), Toast::POS_CENTER, 0, 0, QString(), 3000);
        checkBoxDoubleScreen->setChecked(false);
        return;
    }
    CGlobal::Instance().SetDoubleScreenMode(checked);
    CGlobal::Instance().SaveLocalDoubleScreenMode();
}

void MainUISettingGeneralFrm::on_checkBoxFeedBack_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxFeedBack_clicked checked:" << checked;
    CGlobal::Instance().SetFeedBackEnable(checked);
}

void MainUISettingGeneralFrm::on_checkBoxMiniOrExit_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxMiniOrExit_clicked checked:" << checked;
    // A ticked switch hides the window on close.
    CGlobal::Instance().SetMiniOrExit(!checked);
}

void MainUISettingGeneralFrm::on_chkAutoDownload_clicked(bool checked)
{
    qDebug() << "[APP]on_chkAutoDownload_clicked bChecked:" << checked;
    CGlobal::Instance().SetOpenAutoDownloadUpgrade(checked);
    CGlobal::Instance().SaveLocalGeneralAutoDownloadUpgrade();
}

void MainUISettingGeneralFrm::on_checkBoxAudioNoiseCancel_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxAudioNoiseCancel_clicked checked:" << checked;
    CGlobal::Instance().SetEchoCancel(checked);
    CGlobal::Instance().SaveLocalGeneralEchoCancel();
}

void MainUISettingGeneralFrm::on_checkBoxAudioInc_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxAudioInc_clicked checked:" << checked;
    CGlobal::Instance().SetVoiceEnhance(checked);
    CGlobal::Instance().SaveLocalGeneralVoiceEnhance();
}

void MainUISettingGeneralFrm::on_checkBoxAudioNoiseDetection_clicked(bool checked)
{
    qDebug() << "[APP]MainUISettingGeneralFrm::on_checkBoxAudioNoiseDetection_clicked checked:" << checked;
    CGlobal::Instance().SetNoiseDetection(checked);
    CGlobal::Instance().SaveLocalGeneralNoiseDetection();
}

void MainUISettingGeneralFrm::onSwitchDualMode()
{
    qDebug() << "[APP]MainUISettingGeneralFrm::onSwitchDualMode";
    checkBoxDoubleScreen->setChecked(CGlobal::Instance().m_bDoubleScreenMode);
}

void MainUISettingGeneralFrm::on_middleLayerPostMsg(KoMsgPayload payload)
{
    // The message type is tested before the cast, since wParam is read as a device record only for
    // WM_DEVICE_CHANGE. A hidden page can skip the message, because showEvent calls updateUI
    // anyway.
    if (!isVisible() || payload.msg() != WM_DEVICE_CHANGE)
        return;
    const auto* change = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
    if (!change)
        return;
    // Only a speaker coming or going changes what the page shows.
    if (change->iDeviceType == 1 && (change->iDeviceState == 0 || change->iDeviceState == 1))
        updateUI();
}

// Stacks the rows from top to bottom, each placed from the line above it. The first line is at y
// 86 and the others follow 56 pixels apart, so the second is at 142 and the eighth at 478, which
// puts the network-check label at 496 and its button at 498.
void MainUISettingGeneralFrm::LayoutRows()
{
    int lineY = 0;
    int lineWidth = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        // The label must fit its text first, because the tip icon is placed from its width: left
        // edge 147, plus the width, plus a gap of 4, written as width + 151.
        r.label->adjustSize();
        r.label->resize(r.label->width(), 20);
        if (i == 0) {
            r.label->move(147, 50);
            if (r.tip)
                r.tip->move(r.label->width() + 151, 53);
            r.box->move(147 + r.line->width() - r.box->width(), 48);
            r.line->move(147, 86);
        } else {
            r.line->move(147, lineY + 56);
            r.label->move(147, lineY + 18);
            if (r.tip)
                r.tip->move(r.label->width() + 151, lineY + 21);
            r.box->move(147 + lineWidth - r.box->width(), lineY + 16);
        }
        lineY = r.line->y();
        lineWidth = r.line->width();
    }
    // The network-check row has no switch, so it takes its right edge from the last one. With a
    // 374-wide line and a 48-wide switch, that switch starts at 147 + 374 - 48 = 473 and ends at
    // 521; a 16-wide button then starts at 505 and the label is 358 wide.
    const int right = chkAutoDownload->x() + chkAutoDownload->width();
    const int button = pushButtonNetCheck->width();
    labelNetCheck->setGeometry(147, lineY + 18, right - button - 147, labelNetCheck->height());
    pushButtonNetCheck->move(right - button, lineY + 20);
}

void MainUISettingGeneralFrm::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    LayoutRows();
    onSwitchDualMode();
    updateUI();
}

// Gives an empty string for an object that isn't one of the three tip icons; eventFilter then
// shows no tip.
QString MainUISettingGeneralFrm::TipTextOf(QObject* obj) const
{
    if (obj == lbActivateTip)
        return tr("开启语音激励后，发言方的窗口将优先显示");
    if (obj == lbHPMeetingTip)
        return tr("开启后将支持1080P视频，对设备性能要求较高");
    if (obj == lbDualModeTip)
        return tr("开启后，视频布局和屏幕共享可分别显示在两个屏幕中");
    return QString();
}

// Watches the tip icons and the network-check label without taking anything away: the base class
// result is returned, so the events still reach the widgets.
bool MainUISettingGeneralFrm::eventFilter(QObject* obj, QEvent* event)
{
    const QString text = TipTextOf(obj);
    auto* widget = qobject_cast<QWidget*>(obj);
    // m_tip is tested because the constructor installs the filters on the icons before it creates
    // the tip.
    if (!text.isEmpty() && m_tip && widget) {
        if (event->type() == QEvent::Enter) {
            m_tip->SetMessage(text);
            // The text is set before this, as the position uses the tip's size. An icon 16 wide at
            // x 251 and a tip 100 wide give 251 + 8 - 50 = 209, which centres the tip just above
            // the icon.
            m_tip->move(widget->x() + widget->width() / 2 - m_tip->width() / 2, widget->y() - m_tip->height());
            m_tip->show();
        } else if (event->type() == QEvent::Leave) {
            m_tip->hide();
        }
    }
    if (obj == labelNetCheck && event->type() == QEvent::MouseButtonPress)
        emit QGlobalData::Instance()->sigNetCheck(this, QCursor::pos());
    return QFrame::eventFilter(obj, event);
}
