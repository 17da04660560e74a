/*
 * Connects the audio settings page to CGlobal, which holds the user's choices, and to
 * CKoRTCHelper, which puts them into effect. Showing the page re-reads devices and options, and
 * hiding it ends both device tests. The speaker and microphone tests exclude each other, and their
 * levels return as posted messages that light two bars of segments. JSON rules held in CGlobal
 * decide whether the noise reduction and enhancement rows appear, and PlaceRows then closes the
 * gaps. Boxes are mostly changed from code under a signal blocker, so that a refresh is not
 * mistaken for a user's choice.
 */
#include "mainui_setting_audiowgt.h"

#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "common/utility.h"
#include "mainuisettingresources.h"
#include "settingwidgets.h"
#include "mainuisettingwgt.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>

#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <komeetingdll/outsidejson.h>

namespace {

// RefreshDevices compares the stored device name with this text and then takes the first entry of
// the list. Changing the text would stop settings already saved under it from being recognised.
const char kDefaultDevice[] = "系统默认";
// LitSegments recognises a lit segment by comparing its whole style sheet with this text, so
// ShowLevelGrade has to set it without additions.
const char kLit[] = "background: #5998FF;";
const char kUnlit[] = "background: #E0E0E0;";
// Left edges of the segments, shared by both bars. The count of nine is repeated in the loops that
// build, light and count them, so these have to change together.
const int kSegmentX[9] = {150, 187, 222, 259, 295, 330, 367, 402, 439};
const char kTestTipIcon[] = ":/Image/video/tishi_2x.png";

ComboBoxListForMainUi* Combo(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* box = new ComboBoxListForMainUi(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

QPushButton* TestButton(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // A checkable button passes its new state with the click, and the test slots use that to
    // choose between start and stop.
    button->setCheckable(true);
    return button;
}

// The list pop-up's look shared by the device and rule boxes.
void StylePopup(ComboBoxListForMainUi* box)
{
    // The new view has to be set first, because the pop-up window styled below is found through
    // it.
    box->setView(new QListView());
    QWidget* popup = box->view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    box->setAttribute(Qt::WA_NoMousePropagation);
    // The frames are looked up by type, and each is styled only if found, so a missing one leaves
    // the box working with its default look.
    if (auto* outer = box->findChild<QFrame*>()) {
        outer->setStyleSheet(QStringLiteral("background:#00FFFFFF;;border-radius:4px;"));
        if (auto* inner = outer->findChild<QFrame*>())
            inner->setStyleSheet(QStringLiteral("background:#FFFFFF;border-radius:4px;border:1px solid #E0E0E0;"));
    }
}

// The order of the entries is a rule: index 0 means off and 1 means on. The change slots and the
// update methods use the index itself as the value.
void FillOnOff(ComboBoxListForMainUi* box)
{
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QObject::tr("关闭"), 0);
    box->addItem(QObject::tr("开启"), 1);
    box->setCurrentIndex(1);
}

// A rule entry is for this client: type 8 on a TV build, 3 otherwise.
bool TypeApplies(int type)
{
    // Callers pass -1 for a type they could not read, which matches neither build, so such a rule
    // is skipped.
    return type == (CGlobal::Instance().IsTVVersion() ? 8 : 3);
}

void TestTip(QWidget* page, const QString& text)
{
    Toast::showTipNew(page, text, Toast::E_POS(5), -140, -240, QLatin1String(kTestTipIcon), 3000);
}

} // namespace

MainUi_Setting_AudioWgt::MainUi_Setting_AudioWgt(MainUISettingWgt* parent) : QWidget(parent)
{
    InitSettingResources();
    setObjectName(QStringLiteral("MainUi_Setting_AudioWgt"));
    setWindowTitle(QStringLiteral("Form"));
    resize(672, 600);
    setMinimumSize(672, 600);
    // Filled with the settings window's white, as its other pages are; the
    // palette's own window colour is a grey.
    setAutoFillBackground(true);
    QPalette fill = palette();
    fill.setColor(QPalette::Window, Qt::white);
    setPalette(fill);
    settingui::Label(this, QStringLiteral("labelMainUiSettingAudio"), tr("音频"), QRect(40, 22, 181, 22));
    settingui::Label(this, QStringLiteral("label_2"), tr("音频输出"), QRect(40, 75, 111, 20));
    comboBox_speaker = Combo(this, "comboBox_speaker", QRect(150, 68, 320, 32));
    // This entry stands until the first RefreshDevices call, which clears the box before it adds
    // the real devices.
    comboBox_speaker->addItem(tr("（内置扬声器）"));
    settingui::Label(this, QStringLiteral("label_3"), tr("输出级别"), QRect(40, 129, 81, 20));
    label_audioInput = settingui::Label(this, QStringLiteral("label_audioInput"), tr("音频输入"), QRect(40, 185, 111, 20));
    comboBox_mic = Combo(this, "comboBox_mic", QRect(150, 178, 320, 32));
    comboBox_mic->addItem(tr("（内置麦克风）"));
    label_inputLevel = settingui::Label(this, QStringLiteral("label_inputLevel"), tr("输入级别"), QRect(40, 239, 81, 20));
    for (int bar = 0; bar < 2; ++bar) {
        for (int i = 0; i < 9; ++i) {
            // The name is the key by which segments are found again: bar 0 is the speaker and bar
            // 1 the microphone, so label_grade_13 is the fourth segment of the microphone bar.
            QLabel* segment = settingui::Label(this, QStringLiteral("label_grade_%1%2").arg(bar).arg(i), QString(),
                                    QRect(kSegmentX[i], bar == 0 ? 130 : 240, 31, 18));
            segment->setStyleSheet(QLatin1String(kUnlit));
        }
    }
    chkSpeakerPushButton = TestButton(this, "chkSpeakerPushButton", tr("检测扬声器"), QRect(532, 122, 100, 34));
    chkMicrophonePushButton = TestButton(this, "chkMicrophonePushButton", tr("检测麦克风"), QRect(532, 232, 100, 34));
    label_ai = settingui::Label(this, QStringLiteral("label_ai"), tr("AI降噪"), QRect(40, 302, 109, 20));
    comboBox_ai = Combo(this, "comboBox_ai", QRect(150, 302, 320, 32));
    label_ae = settingui::Label(this, QStringLiteral("label_ae"), tr("音频输出增强"), QRect(40, 361, 109, 20));
    comboBox_ae = Combo(this, "comboBox_ae", QRect(150, 361, 320, 32));
    label_speakMode = settingui::Label(this, QStringLiteral("label_speakMode"), tr("发言模式"), QRect(40, 420, 109, 20));
    comboBox_speakMode = Combo(this, "comboBox_speakMode", QRect(150, 420, 320, 32));
    comboBox_speakMode->addItem(tr("单人模式"));
    comboBox_speakMode->addItem(tr("多人模式"));

    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainui_setting_audiowgt.qss"));
    m_pTipWidget = new MessageTip(tr("默认提示"), nullptr, 0);
    m_pTipWidget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_pTipWidget->hide();
    StylePopup(comboBox_speaker);
    StylePopup(comboBox_mic);
    StylePopup(comboBox_ai);
    comboBox_speaker->setPlaceholderText(tr("未检测到设备"));
    comboBox_mic->setPlaceholderText(tr("未检测到设备"));
    FillOnOff(comboBox_ai);
    UpdateAINSItem();
    StylePopup(comboBox_ae);
    FillOnOff(comboBox_ae);
    ParseAudioEnhance();
    m_bMicInputDetected = false;
    chkSpeakerPushButton->setChecked(false);
    chkMicrophonePushButton->setChecked(false);

    // The boxes are connected after their first filling, so the starting values set above do not
    // run the change slots and overwrite stored choices.
    connect(comboBox_speaker, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_AudioWgt::on_comboBox_speaker_currentIndexChanged);
    connect(comboBox_mic, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_AudioWgt::on_comboBox_mic_currentIndexChanged);
    connect(comboBox_ai, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_AudioWgt::on_comboBox_ai_currentIndexChanged);
    connect(comboBox_ae, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_AudioWgt::on_comboBox_ae_currentIndexChanged);
    connect(comboBox_speakMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainUi_Setting_AudioWgt::on_comboBox_speakMode_currentIndexChanged);
    // The clicked signal fires for the user's clicks but not for setChecked. Code that ends a test
    // therefore unchecks the button and calls the slot itself.
    connect(chkSpeakerPushButton, &QPushButton::clicked, this, &MainUi_Setting_AudioWgt::on_chkSpeakerPushButton_clicked);
    connect(chkMicrophonePushButton, &QPushButton::clicked, this,
            &MainUi_Setting_AudioWgt::on_chkMicrophonePushButton_clicked);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this, &MainUi_Setting_AudioWgt::OnMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshMicDevices, this,
            &MainUi_Setting_AudioWgt::slotHadRefreshMicDevices);
    connect(QGlobalData::Instance(), &QGlobalData::sigHadRefreshSpeakDevices, this,
            &MainUi_Setting_AudioWgt::slotHadRefreshSpeakDevices);
    connect(&CGlobal::Instance(), &CGlobal::sigUpdateSysAudioConfig, this,
            &MainUi_Setting_AudioWgt::slotUpdateSysAudioConfig);
    // Passing the page as the context object makes Qt drop this connection when the page is
    // destroyed, so the lambda can't run on a dead page.
    connect(QGlobalData::Instance(), &QGlobalData::sigRtcErrAudio, this, [this] {
        CKoRTCHelper::GetInstance().StopMicDeviceTest();
        chkMicrophonePushButton->setChecked(false);
        chkMicrophonePushButton->setText(tr("检测麦克风"));
        ShowLevelGrade(1, -1);
    });
    // Brings the stored mode to the audio helper at start. The box would not do it, since its slot
    // returns early while the mode is unchanged.
    ApplySpeakMode();
}

MainUi_Setting_AudioWgt::~MainUi_Setting_AudioWgt()
{
    // The tip is a window of its own, held by a bare pointer and deleted here by hand. The help
    // icons are children of the page, and Qt frees them.
    delete m_pTipWidget;
}

void MainUi_Setting_AudioWgt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RefreshSpeakerDevicesInfo();
    RefreshMicDevicesInfo();
    UpdateAINSItem();
    UpdateAudioEnhanceItem();
    UpdateSpeakModeItem();
    // Has to come last: the icons take their places from labels that the calls above may have
    // moved, shown or hidden.
    UpdateTipIcons();
}

void MainUi_Setting_AudioWgt::hideEvent(QHideEvent* event)
{
    // Both tests are reset directly and not through their click slots, which would pop up the tip
    // about missing sound input while the page is going away. The stop calls are made even when no
    // test is running.
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StopMicDeviceTest();
    chkMicrophonePushButton->setChecked(false);
    chkMicrophonePushButton->setText(tr("检测麦克风"));
    ShowLevelGrade(1, -1);
    rtc.StopSpeakerDeviceTest();
    chkSpeakerPushButton->setChecked(false);
    chkSpeakerPushButton->setText(tr("检测扬声器"));
    ShowLevelGrade(0, -1);
    // A test ended here leaves its device free to change again.
    comboBox_mic->setEnabled(true);
    comboBox_speaker->setEnabled(true);
    m_pTipWidget->hide();
    QWidget::hideEvent(event);
}

// ---- devices ------------------------------------------------------------------

void MainUi_Setting_AudioWgt::RefreshDevices(bool mic)
{
    CGlobal& g = CGlobal::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const QString storedId = mic ? g.GetAudioRealInputID() : g.GetAudioRealOutputID();
    const QString storedName = mic ? g.GetAudioInput() : g.GetAudioOutput();
    const bool storedDefault = storedName == QString::fromUtf8(kDefaultDevice);
    ComboBoxListForMainUi* box = mic ? comboBox_mic : comboBox_speaker;
    QPushButton* button = mic ? chkMicrophonePushButton : chkSpeakerPushButton;
    // A copy, so the filling of the box and the search for the stored id work on the same list
    // even if the helper's own list changes meanwhile.
    const std::vector<RTCDeviceRecord> devices = mic ? rtc.m_vecMicDevices : rtc.m_vecSpeakerDevices;
    {
        // Adding the first entry to an empty box makes it current. Unblocked, that would run the
        // change slot and store the first device over the saved one.
        const QSignalBlocker block(box);
        box->clear();
        for (const RTCDeviceRecord& d : devices)
            box->addItem(QString::fromStdString(d.strName), d.iIndex);
    }
    // The same rule as the meeting room's audio settings.
    const int chosen = StoredDeviceIndex(devices, storedId, storedName);
    const bool matched = std::any_of(devices.begin(), devices.end(),
                                     [&](const RTCDeviceRecord& d) { return QString::fromStdString(d.strId) == storedId; });
    qDebug() << "[APP]device matched:" << matched << ",index:" << chosen;
    // A running test is stopped only when the user follows the system default and that device
    // seems to have changed: the stored id is gone from the list, or the rule above picks another
    // entry than the first. A test of a device chosen by name goes on.
    if (storedDefault && (chosen != 0 || !matched) && button->isChecked()) {
        Toast::showTipMeetingRoom(tr("默认设备已改变，检测已停止"), nullptr, nullptr, QString(), 3000, true);
        if (mic)
            on_chkMicrophonePushButton_clicked(false);
        else
            on_chkSpeakerPushButton_clicked(false);
        button->setChecked(false);
    }
    // For the system default the first entry is taken, whatever the stored id says.
    const int index = storedDefault ? 0 : chosen;
    const QSignalBlocker block(box);
    if (mic)
        SelectMicDevice(index);
    else
        SelectSpeakerDevice(index);
    // The device was already selected by the explicit call above, so the box is moved with its
    // signals blocked. Otherwise the slot would select the same device a second time.
    box->setCurrentIndex(index);
}

void MainUi_Setting_AudioWgt::RefreshMicDevicesInfo()
{
    RefreshDevices(true);
}

void MainUi_Setting_AudioWgt::RefreshSpeakerDevicesInfo()
{
    RefreshDevices(false);
}

void MainUi_Setting_AudioWgt::SelectMicDevice(int index)
{
    // A negative index means the box's current row. Rows are used directly as positions in the
    // helper's list, so RefreshDevices must add the devices in list order. With an empty list, or
    // a row past its end, nothing is restarted or stored.
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (index < 0)
        index = comboBox_mic->currentIndex();
    if (index < 0 || size_t(index) >= rtc.m_vecMicDevices.size())
        return;
    // Copied before the restart call, so the name and id stored below belong to the chosen device
    // even if the list is refilled during that call.
    const RTCDeviceRecord entry = rtc.m_vecMicDevices[size_t(index)];
    rtc.RTCReStartMicIfNeeded(index, true);
    CGlobal& g = CGlobal::Instance();
    g.SetAudioInput(QString::fromStdString(entry.strName));
    g.SetAudioRealInputID(QString::fromStdString(entry.strId));
    g.SaveLocalAudioInput();
}

void MainUi_Setting_AudioWgt::SelectSpeakerDevice(int index)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (index < 0)
        index = comboBox_speaker->currentIndex();
    // Guards against an empty box, whose current index is -1, and against a row that the helper's
    // list no longer has.
    if (index < 0 || size_t(index) >= rtc.m_vecSpeakerDevices.size())
        return;
    const RTCDeviceRecord entry = rtc.m_vecSpeakerDevices[size_t(index)];
    rtc.ReStartSpeakerIfNeeded(index, true);
    CGlobal& g = CGlobal::Instance();
    g.SetAudioOutput(QString::fromStdString(entry.strName));
    g.SetAudioRealOutputID(QString::fromStdString(entry.strId));
    g.SaveLocalAudioOutput();
}

void MainUi_Setting_AudioWgt::on_comboBox_speaker_currentIndexChanged(int index)
{
    qDebug() << "[APP]on_comboBox_speaker_currentIndexChanged index:" << index;
    // The box has already moved when this runs, so -1 leads to the row just chosen.
    SelectSpeakerDevice(-1);
}

void MainUi_Setting_AudioWgt::on_comboBox_mic_currentIndexChanged(int index)
{
    qDebug() << "[APP]on_comboBox_mic_currentIndexChanged index:" << index;
    SelectMicDevice(-1);
}

void MainUi_Setting_AudioWgt::slotHadRefreshMicDevices()
{
    // A hidden page can skip the refresh, because showEvent reads both device lists again.
    if (isVisible())
        RefreshMicDevicesInfo();
}

void MainUi_Setting_AudioWgt::slotHadRefreshSpeakDevices()
{
    if (isVisible())
        RefreshSpeakerDevicesInfo();
}

// ---- tests ----------------------------------------------------------------------

void MainUi_Setting_AudioWgt::on_chkSpeakerPushButton_clicked(bool checked)
{
    qDebug() << "[APP]on_chkSpeakerPushButton_clicked checked:" << checked;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (checked) {
        // The other test is ended first. Its slot is called with false, a branch that starts
        // nothing, so the two slots can't call each other in a circle.
        if (chkMicrophonePushButton->isChecked()) {
            chkMicrophonePushButton->setChecked(false);
            on_chkMicrophonePushButton_clicked(false);
        }
        chkSpeakerPushButton->setText(tr("停止测试"));
        rtc.StartSpeakerDeviceTest(CGlobal::Instance().GetTestSpeakerAudioFile());
        TestTip(this, tr("如果您无法听到声音，请切换扬声器"));
    } else {
        chkSpeakerPushButton->setText(tr("检测扬声器"));
        ShowLevelGrade(0, -1);
        rtc.StopSpeakerDeviceTest();
    }
    // The box is locked during the test, so the device under test can't be changed from this page
    // until the test ends.
    comboBox_speaker->setEnabled(!checked);
}

void MainUi_Setting_AudioWgt::StartMicTest()
{
    if (chkSpeakerPushButton->isChecked()) {
        chkSpeakerPushButton->setChecked(false);
        on_chkSpeakerPushButton_clicked(false);
    }
    chkMicrophonePushButton->setText(tr("停止测试"));
    // Must be cleared before the test starts. A true left from an earlier run would suppress both
    // the tip that sound was detected and the one that none was.
    m_bMicInputDetected = false;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StartMicDeviceTest();
    IKoCloudRTCDeviceCollection* mics = rtc.GetMicDevicesList();
    // The button is checked again because the audio error handler from the constructor may have
    // ended the test during the start. No prompt to speak is given then, nor when there is no
    // microphone.
    if (mics && mics->GetCount() > 0 && chkMicrophonePushButton->isChecked())
        TestTip(this, tr("请对着麦克风说话"));
}

void MainUi_Setting_AudioWgt::on_chkMicrophonePushButton_clicked(bool checked)
{
    qDebug() << "[APP]on_chkMicrophonePushButton_clicked checked:" << checked;
    if (checked) {
        StartMicTest();
    } else {
        chkMicrophonePushButton->setText(tr("检测麦克风"));
        CKoRTCHelper::GetInstance().StopMicDeviceTest();
        ShowLevelGrade(1, -1);
        // The flag is set by the first level above 1, so this tip appears after a test that stayed
        // silent.
        if (!m_bMicInputDetected)
            TestTip(this, tr("未检测到声音输入"));
    }
    comboBox_mic->setEnabled(!checked);
}

void MainUi_Setting_AudioWgt::OnMsg(KoMsgPayload payload)
{
    if (!isVisible())
        return;
    if (payload.msg() == WM_RTC_TEST_MIC_VOLUME)
        OnMicTestLevel(payload.wParam());
    else if (payload.msg() == WM_RTC_TEST_SPEAKER_VOLUME)
        OnSpeakerTestLevel(payload.wParam());
}

void MainUi_Setting_AudioWgt::OnMicTestLevel(uintptr_t value)
{
    // Just the low 32 bits count, read as a signed number, so a value of 0xFFFFFFFF arrives as -1.
    const int level = int(int32_t(value));
    if (level > 1 && !m_bMicInputDetected) {
        m_bMicInputDetected = true;
        TestTip(this, tr("已检测到声音输入"));
    }
    // Late levels can still come in after a stop; the check keeps them from lighting the bar
    // again. A level of 45 gives grade 4, while levels below 10 give grade 0.
    if (chkMicrophonePushButton->isChecked())
        ShowLevelGrade(1, level / 10);
}

void MainUi_Setting_AudioWgt::OnSpeakerTestLevel(uintptr_t value)
{
    int level = int(int32_t(value));
    // Integer division turns the -1 into grade 0 below, and ShowLevelGrade shows that as an empty
    // bar.
    if (level <= 0)
        level = -1;
    if (chkSpeakerPushButton->isChecked())
        ShowLevelGrade(0, level / 10);
}

void MainUi_Setting_AudioWgt::ShowLevelGrade(int bar, int grade)
{
    // Grades count from zero, so grade 4 lights five segments and grade 8 or more lights the full
    // bar. Grade 0 is excluded and lights none, just like the -1 used for a reset; the smallest
    // lit bar has two segments.
    for (int i = 0; i < 9; ++i) {
        auto* segment = findChild<QLabel*>(QStringLiteral("label_grade_%1%2").arg(bar).arg(i));
        if (segment)
            segment->setStyleSheet(QLatin1String(i <= grade && grade != 0 ? kLit : kUnlit));
    }
}

int MainUi_Setting_AudioWgt::LitSegments(int bar) const
{
    int lit = 0;
    for (int i = 0; i < 9; ++i) {
        auto* segment = findChild<QLabel*>(QStringLiteral("label_grade_%1%2").arg(bar).arg(i));
        if (segment && segment->styleSheet() == QLatin1String(kLit))
            ++lit;
    }
    return lit;
}

// ---- server rules -------------------------------------------------------------------

bool MainUi_Setting_AudioWgt::ParseAINS()
{
    CGlobal& g = CGlobal::Instance();
    if (g.m_strAINS.isEmpty()) {
        qDebug() << "ParseAINS: m_strAINS is null";
        return false;
    }
    // Hidden is the starting point, so unreadable text or a list without a matching rule leaves
    // the row hidden. The empty text above returns earlier and keeps the former state.
    g.SetIsShowAINS(false);
    QJsonDocument doc;
    OutsideJson::Parse(g.m_strAINS.toUtf8(), doc);
    if (!doc.isArray()) {
        qDebug() << "ParseAINS: Parse json fail!";
        return false;
    }
    const QString version = g.GetKoMeetingVerCode();
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject rule = v.toObject();
        // An element that is not an object becomes an empty one and ends the parse here too. A
        // permission granted by an earlier rule stays in force.
        if (!rule.contains(QLatin1String("type"))) {
            qDebug() << "ParseAINS: Parse json has no 'type'!";
            return false;
        }
        if (!TypeApplies(rule.value(QLatin1String("type")).toInt(-1)))
            continue;
        // The version code is itself a key of the rule. A rule of type 3 whose object under this
        // version has AINS equal to 1 shows the row on a build that isn't for TV.
        const QJsonObject entry = rule.value(version).toObject();
        if (entry.contains(QLatin1String("AINS")) && entry.value(QLatin1String("AINS")).toInt() == 1)
            g.SetIsShowAINS(true);
    }
    return true;
}

bool MainUi_Setting_AudioWgt::ParseAudioEnhance()
{
    CGlobal& g = CGlobal::Instance();
    const QByteArray text = QByteArray::fromStdString(g.GetSignalSysCfgAudioEnhancementJson());
    if (text.isEmpty()) {
        qDebug() << "ParseAudioEnhance: m_strAudioEnhanceJs is null for no sys_config is update";
        return false;
    }
    // The opposite start to ParseAINS: once there is text the row counts as shown, even if the
    // text can't be read, until a match in hideList hides it.
    g.SetIsShowAudioEnhance(true);
    QJsonDocument doc;
    OutsideJson::Parse(text, doc);
    if (!doc.isObject()) {
        qDebug() << "ParseAudioEnhance: Parse json fail!";
        return false;
    }
    const QJsonObject root = doc.object();
    for (const char* key : {"default", "hideList", "special"}) {
        if (!root.contains(QLatin1String(key))) {
            qDebug().noquote() << QStringLiteral("ParseAudioEnhance: Parse json has no '%1'!").arg(QLatin1String(key));
            return false;
        }
    }
    int value = root.value(QLatin1String("default")).toInt();
    const QString version = g.GetKoMeetingVerCode();
    // Declared outside the walk, so an entry without a type takes the last one seen, even across
    // from hideList into special. The version list is likewise carried from entry to entry, but
    // starts empty for each list.
    int type = -1;
    auto walk = [&](const QJsonArray& list, const std::function<void()>& onMatch) {
        QJsonArray versions;
        for (const QJsonValue& v : list) {
            const QJsonObject entry = v.toObject();
            if (entry.contains(QLatin1String("type")))
                type = entry.value(QLatin1String("type")).toInt(-1);
            if (entry.contains(QLatin1String("versioncode")))
                versions = entry.value(QLatin1String("versioncode")).toArray();
            if (!TypeApplies(type))
                continue;
            for (const QJsonValue& code : versions) {
                // Codes are compared as strings; a code written as a JSON number yields an empty
                // string and so can't match a real version.
                if (code.toString() == version)
                    onMatch();
            }
        }
    };
    walk(root.value(QLatin1String("hideList")).toArray(), [&] { g.SetIsShowAudioEnhance(false); });
    // A match flips the default instead of setting a value: 1 becomes 0 and 0 becomes 1. Two
    // matches cancel each other, and other values stay as they are.
    walk(root.value(QLatin1String("special")).toArray(), [&] {
        if (value == 0)
            value = 1;
        else if (value == 1)
            value = 0;
    });
    if (!CGlobal::IsShowAudioEnhance())
        return true;
    // The user's stored choice wins over the server's value. With a default of 1 flipped to 0, the
    // effect is off for a user who never chose and on for one who stored 1. The result is not
    // saved here, so it isn't taken for a user's choice later.
    const bool on = (g.m_bAudioEnhanceStored ? g.m_iOpenAudioEnhance : value) != 0;
    g.SetIsOpenAudioEnhance(on);
    CKoRTCHelper::GetInstance().EnableSysAudioEnhance(on);
    return true;
}

void MainUi_Setting_AudioWgt::UpdateAINSItem()
{
    CGlobal& g = CGlobal::Instance();
    if (CGlobal::IsShowAINS()) {
        label_ai->show();
        comboBox_ai->show();
        // Gives the row back the height that the other branch sets to zero.
        comboBox_ai->setFixedHeight(comboBox_mic->height());
        label_ai->setFixedHeight(label_audioInput->height());
        {
            const QSignalBlocker block(comboBox_ai);
            comboBox_ai->setCurrentIndex(g.m_bOpenAINS ? 1 : 0);
        }
        CKoRTCHelper::GetInstance().SetEnableAudioAiNs(g.m_bOpenAINS);
        PlaceRows();
    } else {
        label_ai->hide();
        comboBox_ai->hide();
        comboBox_ai->setFixedHeight(0);
        label_ai->setFixedHeight(0);
        // A hidden row also means noise reduction is switched off in the helper, while the user's
        // choice in m_bOpenAINS stays untouched for when the row returns.
        CKoRTCHelper::GetInstance().SetEnableAudioAiNs(false);
    }
    // The enhancement row sits below this one, so its place depends on what was just shown or
    // hidden.
    UpdateAudioEnhanceItem();
}

void MainUi_Setting_AudioWgt::UpdateAudioEnhanceItem()
{
    CGlobal& g = CGlobal::Instance();
    if (CGlobal::IsShowAudioEnhance()) {
        label_ae->show();
        comboBox_ae->show();
        {
            const QSignalBlocker block(comboBox_ae);
            comboBox_ae->setCurrentIndex(g.m_iOpenAudioEnhance == 1 ? 1 : 0);
        }
        CKoRTCHelper::GetInstance().EnableSysAudioEnhance(g.m_iOpenAudioEnhance != 0);
        PlaceRows();
    } else {
        label_ae->hide();
        comboBox_ae->hide();
    }
}

void MainUi_Setting_AudioWgt::on_comboBox_ai_currentIndexChanged(int index)
{
    qDebug() << "[APP]on_comboBox_ai_currentIndexChanged index:" << index;
    // An emptied box reports -1, which is no choice. While the row is hidden the stored setting is
    // left alone as well.
    if (index < 0 || !CGlobal::IsShowAINS())
        return;
    const bool on = index != 0;
    CGlobal::Instance().SetIsOpenAINS(on);
    CKoRTCHelper::GetInstance().SetEnableAudioAiNs(on);
}

void MainUi_Setting_AudioWgt::on_comboBox_ae_currentIndexChanged(int index)
{
    qDebug() << "[APP]on_comboBox_ae_currentIndexChanged index:" << index;
    if (index < 0 || !CGlobal::IsShowAudioEnhance())
        return;
    const bool on = index != 0;
    CGlobal& g = CGlobal::Instance();
    g.SetIsOpenAudioEnhance(on);
    g.SaveIsOpenAudioEnhance();
    // From now on ParseAudioEnhance prefers this choice to the server's default.
    g.m_bAudioEnhanceStored = true;
    CKoRTCHelper::GetInstance().EnableSysAudioEnhance(on);
}

void MainUi_Setting_AudioWgt::slotUpdateSysAudioConfig()
{
    // The rules have to be parsed before the row is updated, because the update reads the flag
    // that the parse sets.
    ParseAINS();
    UpdateAINSItem();
    ParseAudioEnhance();
}

// ---- speak mode and rows ----------------------------------------------------------

void MainUi_Setting_AudioWgt::UpdateSpeakModeItem()
{
    // Needs no signal blocker: for a stored personal mode the index becomes 0, the slot reads that
    // as personal, finds no difference and returns.
    comboBox_speakMode->setCurrentIndex(CGlobal::Instance().m_bAudioEnablePersonal ? 0 : 1);
    PlaceRows();
    label_speakMode->show();
    comboBox_speakMode->show();
}

void MainUi_Setting_AudioWgt::on_comboBox_speakMode_currentIndexChanged(int index)
{
    const bool personal = index == 0;
    CGlobal& g = CGlobal::Instance();
    if (personal == g.m_bAudioEnablePersonal)
        return;
    // Stored first, because ApplySpeakMode takes the mode from CGlobal and not from an argument.
    g.SetAudioEnablePersonal(personal);
    ApplySpeakMode();
}

void MainUi_Setting_AudioWgt::ApplySpeakMode()
{
    // The mode goes over as the last argument, 1 for the single-speaker mode and 0 for several
    // speakers; the text buffer is passed zeroed.
    char text[8] = {};
    CKoRTCHelper::GetInstance().SetAudioOption(KoAudioOption_PersonalAudio, text,
                                              CGlobal::Instance().m_bAudioEnablePersonal ? 1 : 0);
}

void MainUi_Setting_AudioWgt::PlaceRows()
{
    // The next row starts 34 pixels below the end of the one above. With the input level label at
    // 239 and 20 high, the first row lands at 293, the next at 347 and the third at 401.
    auto below = [](QWidget* w) { return w->y() + w->height() + 34; };
    auto place = [this](QLabel* label, QWidget* box, int y) {
        // Starting 6 pixels higher centres a box 32 high on a label 20 high.
        label->move(label_inputLevel->x(), y);
        box->move(comboBox_mic->x(), y - 6);
    };
    place(label_ai, comboBox_ai, below(label_inputLevel));
    // Visibility is asked relative to the page, which also works before the page itself is on
    // screen. A hidden row is passed over, so the rows below it move up.
    place(label_ae, comboBox_ae, below(label_ai->isVisibleTo(this) ? label_ai : label_inputLevel));
    QWidget* above = label_ae->isVisibleTo(this) ? label_ae : (label_ai->isVisibleTo(this) ? label_ai : label_inputLevel);
    place(label_speakMode, comboBox_speakMode, below(above));
}

// ---- help icons -----------------------------------------------------------------------

void MainUi_Setting_AudioWgt::UpdateTipIcons()
{
    // The icons are made together at the first show, so testing one pointer is enough for the
    // three.
    if (!m_pAINSTipIcon) {
        for (QLabel** icon : {&m_pAINSTipIcon, &m_pAETipIcon, &m_pSpeakModeTipIcon}) {
            *icon = new QLabel(this);
            (*icon)->setStyleSheet(QStringLiteral("QLabel{image: url(:/Image/mainUiSvg/AppointTips.svg);}"));
            (*icon)->installEventFilter(this);
        }
    }
    const std::pair<QLabel*, QLabel*> rows[] = {
        {m_pAINSTipIcon, label_ai}, {m_pAETipIcon, label_ae}, {m_pSpeakModeTipIcon, label_speakMode}};
    for (const auto& row : rows) {
        // The label is shrunk to its text first, so that its width puts the icon 4 pixels behind
        // the last character.
        row.second->adjustSize();
        row.first->setGeometry(row.second->x() + row.second->width() + 4, row.second->y() + 3, 16, 16);
        if (row.second->isVisibleTo(this)) {
            row.first->show();
            row.first->raise();
        } else {
            row.first->hide();
        }
    }
}

bool MainUi_Setting_AudioWgt::eventFilter(QObject* obj, QEvent* event)
{
    QString text;
    if (obj == m_pAINSTipIcon)
        text = tr("开启后，通过算法降低环境噪音");
    else if (obj == m_pAETipIcon)
        text = tr("开启后，当会场音频较低时会优化输出音频效果");
    else if (obj == m_pSpeakModeTipIcon)
        text = tr("本端一人发言请选单人模式，多人发言选多人模式");
    // The text is set for the three icons alone, so events of other objects skip this part, and
    // the cast below always meets a QLabel made by UpdateTipIcons.
    if (!text.isEmpty()) {
        auto* icon = static_cast<QWidget*>(obj);
        if (event->type() == QEvent::Enter) {
            // The message is set before the position is worked out, since the tip's width and
            // height enter into it.
            m_pTipWidget->SetMessage(text);
            // The icon's position is relative to the page, so the page does the conversion to
            // screen coordinates. For an icon at x 100 and 16 wide the centre is 108; half the
            // tip's width is then taken off, and its lower edge meets the icon's top.
            const QPoint top = mapToGlobal(QPoint(icon->x() + icon->width() / 2, icon->y()));
            m_pTipWidget->move(top.x() - m_pTipWidget->width() / 2, top.y() - m_pTipWidget->height());
            m_pTipWidget->show();
        } else if (event->type() == QEvent::Leave) {
            m_pTipWidget->hide();
        }
    }
    // The base class does not filter events, so the icon still receives its enter and leave events
    // as usual.
    return QWidget::eventFilter(obj, event);
}
