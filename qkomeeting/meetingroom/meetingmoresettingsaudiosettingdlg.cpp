/*
 * Lets the user choose and test the sound devices and keeps the boxes, the stored choice and the
 * RTC engine in step. A refresh rebuilds a box from the engine's list, finds the stored entry and
 * hands it to RestartDevice, which switches the engine and saves the entry. Level messages reach
 * OnMsg and light the meter of a running test. The device and noise boxes are filled with signals
 * blocked, because their slots, bound by name, would otherwise store and apply passing states.
 * Hiding the window stops both tests; showing it refreshes lists and options.
 */
#include "meetingmoresettingsaudiosettingdlg.h"

#include "ckosignallistener.h"
#include "common/utility.h"
#include "meetingroomcombox.h"
#include "meetingsettingsresources.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "roomformhelpers.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <platform/time.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Compared with the stored device name: a match means the choice follows the system's default
// device.
const char kDefaultDevice[] = "系统默认";
// Left edges of the meter segments, shared by both rows. Each segment is 29 wide, so the last ends
// at 355 + 29 = 384, level with the right edge of the boxes, which start at 84 and are 300 wide.
const int kGradeX[9] = {84, 118, 152, 186, 220, 254, 288, 322, 355};
// A refresh this soon after the previous one does not judge a change.
constexpr uint64_t kChangeWindowMs = 1000;

// Process-wide: the last list refresh of each kind and the drag point.
uint64_t g_lastMicRefreshMs = 0;
uint64_t g_lastSpeakerRefreshMs = 0;
bool g_refreshClocksSet = false;
QPoint g_dragPoint;

// Starts both clocks at the first refresh of either kind. Left at zero, they would make that first
// refresh look long overdue, and it would be judged as a device change.
void InitRefreshClocks()
{
    if (g_refreshClocksSet)
        return;
    g_refreshClocksSet = true;
    g_lastMicRefreshMs = g_lastSpeakerRefreshMs = GetTickCount64();
}

void RoomToast(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

// The drop-down look every box of the room's settings windows shares.
void StylePopup(MeetingRoomCombox* box)
{
    GiveSettingsPopupView(box);
    // An unnamed findChild returns the first QFrame below the box, so this relies on the popup's
    // nesting: the outer frame is made transparent and the one inside it gets the grey background.
    // A frame that is not found is skipped.
    if (auto* outer = box->findChild<QFrame*>()) {
        outer->setStyleSheet(QStringLiteral("background:#00FFFFFF;;border-radius:4px;"));
        if (auto* inner = outer->findChild<QFrame*>())
            inner->setStyleSheet(QStringLiteral("background:#4B4F58;border-radius:4px;border:none;"));
    }
}

QLabel* RowLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* label = MakeNamedChild<QLabel>(parent, name, geometry);
    label->setText(text);
    return label;
}

} // namespace

// Returns the entry's iIndex, not its position in the vector. The callers use it both as box row
// and as list position, so the three must agree. With (id A, name X, 0) and (id A, name Y, 1), a
// stored A and Y first takes 0 and then 1, while a stored A and Z stays at 0.
int StoredDeviceIndex(const std::vector<RTCDeviceRecord>& devices, const QString& storedId, const QString& storedName)
{
    int chosen = 0;
    bool matched = false;
    for (const RTCDeviceRecord& d : devices) {
        if (QString::fromStdString(d.strId) != storedId)
            continue;
        if (!matched || QString::fromStdString(d.strName) == storedName) {
            chosen = d.iIndex;
            matched = true;
        }
    }
    return chosen;
}

MeetingMoreSettingsAudioSettingDlg::MeetingMoreSettingsAudioSettingDlg(QWidget* parent) : QDialog(parent)
{
    InitMeetingSettingsResources();
    BuildForm();
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingmoresettingsaudiosettingdlg.qss"));

    m_bSpeakerTesting = m_bMicTesting = m_bSoundDetected = false;
    pbCheckSpeaker->setChecked(false);
    pbCheckMicrophone->setChecked(false);
    // Passing this as context ends the connection when the dialog is destroyed, so the lambda
    // cannot outlive it.
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            [this](KoMsgPayload p) { OnMsg(p.msg(), p.wParam(), p.lParam()); });

    for (MeetingRoomCombox* box : {cbxAudioOutput, cbxAudioInput, comboBox_ai, combox_speakMode}) {
        StylePopup(box);
        box->SetPopupParent(this);
    }
    cbxAudioOutput->SetPlaceholderText(tr("未检测到设备"));
    cbxAudioInput->SetPlaceholderText(tr("未检测到设备"));
    {
        // BuildForm has already bound the slots by name. Unblocked, filling the box and selecting
        // row 1 could store noise suppression as on before RefreshAINSOption reads the stored
        // value.
        const QSignalBlocker block(comboBox_ai);
        comboBox_ai->ClearItems();
        comboBox_ai->AddItem(tr("关闭"), 0);
        comboBox_ai->AddItem(tr("开启"), 1);
        comboBox_ai->setCurrentIndex(1);
        RefreshAINSOption();
    }

    QGlobalFunc::AddShadowFrame(this, frmFrame, 4, false, false);
    lblAudioSetting->move((width() - lblAudioSetting->width()) / 2 - 20, 16);
    lblAudioSetting->setAlignment(Qt::AlignCenter);

    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigHadRefreshMicDevices, this,
            &MeetingMoreSettingsAudioSettingDlg::slotHadRefreshMicDevices);
    connect(hub, &QGlobalData::sigHadRefreshSpeakDevices, this,
            &MeetingMoreSettingsAudioSettingDlg::slotHadRefreshSpeakDevices);
    connect(hub, &QGlobalData::sigShowMainWidget, this, &QWidget::close);
    connect(hub, &QGlobalData::sigRtcErrAudio, this, &MeetingMoreSettingsAudioSettingDlg::StopMicTestOnDeviceError);
    // Hands the stored speak mode to the engine at construction, without waiting for the dialog to
    // be shown.
    ApplyPersonalAudioOption();
}

MeetingMoreSettingsAudioSettingDlg::~MeetingMoreSettingsAudioSettingDlg() = default;

void MeetingMoreSettingsAudioSettingDlg::BuildForm()
{
    setObjectName(QStringLiteral("MeetingMoreSettingsAudioSettingDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(520, 402);
    frmFrame = MakeNamedChild<QFrame>(this, "frmFrame", QRect(0, 0, 520, 402));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setAutoFillBackground(true);
    lblAudioSetting = RowLabel(frmFrame, "lblAudioSetting", tr("音频设置"), QRect(20, 20, 181, 22));
    pbClose = MakeNamedChild<QPushButton>(frmFrame, "pbClose", QRect(480, 20, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/close_20x20.svg")));
    pbClose->setIconSize(QSize(20, 20));
    RowLabel(frmFrame, "lblAudioOutput", tr("音频输出"), QRect(20, 81, 56, 20));
    cbxAudioOutput = MakeNamedChild<MeetingRoomCombox>(frmFrame, "cbxAudioOutput", QRect(84, 74, 300, 34));
    pbCheckSpeaker = MakeNamedChild<QPushButton>(frmFrame, "pbCheckSpeaker", QRect(400, 120, 100, 34));
    pbCheckSpeaker->setText(tr("检测扬声器"));
    pbCheckSpeaker->setCheckable(true);
    RowLabel(frmFrame, "lblOutputLevel", tr("输出级别"), QRect(20, 127, 56, 20));
    RowLabel(frmFrame, "lblAudioOutput2", tr("音频输入"), QRect(20, 181, 56, 20));
    cbxAudioInput = MakeNamedChild<MeetingRoomCombox>(frmFrame, "cbxAudioInput", QRect(84, 174, 300, 34));
    pbCheckMicrophone = MakeNamedChild<QPushButton>(frmFrame, "pbCheckMicrophone", QRect(400, 220, 100, 34));
    pbCheckMicrophone->setText(tr("检测麦克风"));
    pbCheckMicrophone->setCheckable(true);
    RowLabel(frmFrame, "lblOutputLevel2", tr("输出级别"), QRect(20, 227, 56, 20));
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 9; ++i) {
            // Names run from label_grade_00 to label_grade_18, row first and then segment.
            // UpdateLevelGrades and LitSegments look the labels up by this pattern, so it must
            // stay the same in all three places.
            const QByteArray name = QStringLiteral("label_grade_%1%2").arg(row).arg(i).toLatin1();
            QLabel* grade = MakeNamedChild<QLabel>(frmFrame, name.constData(), QRect(kGradeX[i], row ? 231 : 131, 29, 12));
            grade->setFixedSize(29, 12);
        }
    }
    label_ai = RowLabel(frmFrame, "label_ai", tr("AI降噪"), QRect(20, 286, 50, 21));
    label_ai->setMinimumSize(50, 20);
    label_ai->setMaximumWidth(109);
    comboBox_ai = MakeNamedChild<MeetingRoomCombox>(frmFrame, "comboBox_ai", QRect(84, 280, 300, 34));
    comboBox_ai->setMinimumSize(300, 32);
    comboBox_ai->setIconSize(QSize(12, 6));
    label_speakMode = RowLabel(frmFrame, "label_speakMode", tr("发言模式"), QRect(20, 346, 56, 21));
    combox_speakMode = MakeNamedChild<MeetingRoomCombox>(frmFrame, "combox_speakMode", QRect(84, 340, 300, 34));
    // These rows are added before the slots are bound, so filling this box needs no signal
    // blocker.
    combox_speakMode->AddItem(tr("单人模式"));
    combox_speakMode->AddItem(tr("多人模式"));
    // Binds each on_<object name>_<signal> slot to the child of that name. It must come after the
    // widgets are made, and renaming a widget without its slot silently loses the connection.
    QMetaObject::connectSlotsByName(this);
}

// ---- devices ------------------------------------------------------------------

void MeetingMoreSettingsAudioSettingDlg::RefreshDevices(bool mic)
{
    InitRefreshClocks();
    CGlobal& g = CGlobal::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Read before RestartDevice overwrites the stored values; the old id is needed at the end to
    // judge whether the device changed.
    const QString storedId = mic ? g.GetAudioRealInputID() : g.GetAudioRealOutputID();
    const QString storedName = mic ? g.GetAudioInput() : g.GetAudioOutput();
    const bool followsDefault = storedName == QString::fromUtf8(kDefaultDevice);
    const char* defaultId = mic ? rtc.GetDefaultMicID() : rtc.GetDefaultSpeakerID();
    const QString currentDefault = QString::fromUtf8(defaultId ? defaultId : "");
    MeetingRoomCombox* box = mic ? cbxAudioInput : cbxAudioOutput;

    // Clearing, adding and selecting rows would otherwise run the box's index slot and restart the
    // device on top of the explicit restart below.
    const QSignalBlocker block(box);
    box->ClearItems();
    const std::vector<RTCDeviceRecord> devices = mic ? rtc.m_vecMicDevices : rtc.m_vecSpeakerDevices;
    for (const RTCDeviceRecord& d : devices)
        box->AddItem(QString::fromStdString(d.strName), d.iIndex);
    const int index = StoredDeviceIndex(devices, storedId, storedName);

    const bool testing = mic ? m_bMicTesting : m_bSpeakerTesting;
    // Only a choice that follows the default can be affected here: the engine's default id now
    // differs from the stored one while a test is running. The click slots act on the testing
    // flag, so calling them now stops the test.
    if (followsDefault && currentDefault != storedId && testing) {
        RoomToast(tr("默认设备已改变，检测已停止"));
        if (mic)
            on_pbCheckMicrophone_clicked(false);
        else
            on_pbCheckSpeaker_clicked(false);
    }
    // Entry 0 stands for the default device, so a choice that follows the default takes it
    // whatever StoredDeviceIndex found.
    const int chosen = followsDefault ? 0 : index;
    if (mic)
        ReStartMicIfNeeded(chosen);
    else
        ReStartSpeakerIfNeeded(chosen);
    box->setCurrentIndex(chosen);

    uint64_t& last = mic ? g_lastMicRefreshMs : g_lastSpeakerRefreshMs;
    const uint64_t now = GetTickCount64();
    // Judges a change only when over 1000 ms have passed since the last refresh of this kind. A
    // second refresh 200 ms after one that found a change therefore leaves the flag set instead of
    // clearing it by comparing the new id with itself. The clock restarts either way, so a steady
    // burst is judged just once, at its start.
    if (now - last > kChangeWindowMs) {
        const QString idNow = mic ? g.GetAudioRealInputID() : g.GetAudioRealOutputID();
        (mic ? m_bMicChanged : m_bSpeakerChanged) = idNow != storedId;
    }
    last = now;
}

void MeetingMoreSettingsAudioSettingDlg::RefreshMicDevicesInfo()
{
    RefreshDevices(true);
}

void MeetingMoreSettingsAudioSettingDlg::RefreshSpeakerDevicesInfo()
{
    RefreshDevices(false);
}

void MeetingMoreSettingsAudioSettingDlg::ReStartMicIfNeeded(int index)
{
    RestartDevice(true, index);
}

void MeetingMoreSettingsAudioSettingDlg::ReStartSpeakerIfNeeded(int index)
{
    RestartDevice(false, index);
}

// Shared by the refreshes, which pass a row, and the box slots, which pass -1 for the row now
// selected. The engine is switched first, then name and id are stored together, since
// StoredDeviceIndex needs both to tell entries with the same id apart.
void MeetingMoreSettingsAudioSettingDlg::RestartDevice(bool mic, int index)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const std::vector<RTCDeviceRecord>& list = mic ? rtc.m_vecMicDevices : rtc.m_vecSpeakerDevices;
    if (index < 0)
        index = (mic ? cbxAudioInput : cbxAudioOutput)->currentIndex();
    // Covers an empty list, where the box has no current row, and a row the list no longer has.
    // The engine and the stored choice then stay as they are.
    if (index < 0 || size_t(index) >= list.size())
        return;
    const RTCDeviceRecord entry = list[size_t(index)];
    const QString name = QString::fromStdString(entry.strName);
    const QString id = QString::fromStdString(entry.strId);
    CGlobal& g = CGlobal::Instance();
    if (mic) {
        // The microphone stays muted unless a guest's own microphone is open.
        bool mute = true;
        // Without an own video control, or with identity 0, the device restarts muted.
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl(); me && me->GetIdentity() != 0)
            mute = !me->IsOpenMic();
        rtc.RTCReStartMicIfNeeded(index, mute);
        g.SetAudioInput(name);
        g.SetAudioRealInputID(id);
        g.SaveLocalAudioInput();
    } else {
        rtc.ReStartSpeakerIfNeeded(index, false);
        g.SetAudioOutput(name);
        g.SetAudioRealOutputID(id);
        g.SaveLocalAudioOutput();
    }
}

void MeetingMoreSettingsAudioSettingDlg::on_cbxAudioOutput_currentIndexChanged(int index)
{
    qDebug() << "[APP]MeetingMoreSettingsAudioSettingDlg speaker index:" << index;
    // The index is only logged; -1 makes RestartDevice read the row from the box itself.
    ReStartSpeakerIfNeeded(-1);
}

void MeetingMoreSettingsAudioSettingDlg::on_cbxAudioInput_currentIndexChanged(int index)
{
    qDebug() << "[APP]MeetingMoreSettingsAudioSettingDlg microphone index:" << index;
    ReStartMicIfNeeded(-1);
}

void MeetingMoreSettingsAudioSettingDlg::slotHadRefreshMicDevices()
{
    RefreshMicDevicesInfo();
}

void MeetingMoreSettingsAudioSettingDlg::slotHadRefreshSpeakDevices()
{
    RefreshSpeakerDevicesInfo();
}

// ---- tests ----------------------------------------------------------------------

void MeetingMoreSettingsAudioSettingDlg::on_pbCheckSpeaker_clicked(bool checked)
{
    qDebug() << "[APP]on_pbCheckSpeaker_clicked checked:" << checked;
    const QSignalBlocker block(pbCheckMicrophone);
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // The testing flag decides between start and stop, not the checked argument, so RefreshDevices
    // can end a test by calling this slot directly.
    if (m_bSpeakerTesting) {
        pbCheckSpeaker->setText(tr("检测扬声器"));
        UpdateLevelGrades(0, -1);
        rtc.StopSpeakerDeviceTest();
        m_bSpeakerTesting = false;
        pbCheckMicrophone->setCheckable(true);
    } else {
        // The other test's button is not checkable while this test runs, and its signals are
        // blocked during the switch.
        pbCheckMicrophone->setCheckable(false);
        pbCheckSpeaker->setText(tr("停止测试"));
        rtc.StartSpeakerDeviceTest(CGlobal::Instance().GetTestSpeakerAudioFile());
        RoomToast(tr("如果您无法听到声音，请切换扬声器"));
        m_bSpeakerTesting = true;
    }
    // The speaker cannot be changed in the middle of a test; the box opens again when the test
    // stops.
    cbxAudioOutput->setEnabled(!m_bSpeakerTesting);
}

void MeetingMoreSettingsAudioSettingDlg::on_pbCheckMicrophone_clicked(bool checked)
{
    qDebug() << "[APP]on_pbCheckMicrophone_clicked checked:" << checked;
    const QSignalBlocker block(pbCheckSpeaker);
    if (m_bMicTesting) {
        pbCheckMicrophone->setText(tr("检测麦克风"));
        CKoRTCHelper::GetInstance().StopMicDeviceTest();
        UpdateLevelGrades(1, -1);
        // The flag is cleared at each start and set by OnMsg, so this hint appears only if no
        // level above 1 came in.
        if (!m_bSoundDetected)
            RoomToast(tr("未检测到声音输入"));
        m_bMicTesting = false;
        pbCheckSpeaker->setCheckable(true);
    } else {
        if (!CGlobal::Instance().CanOpenMic()) {
            qDebug() << "[APP]没有打开麦克风权限";
            return;
        }
        StartMicTest();
    }
    // Read from the flag after the start, so the box follows the state the test is really in.
    cbxAudioInput->setEnabled(!m_bMicTesting);
}

void MeetingMoreSettingsAudioSettingDlg::StartMicTest()
{
    pbCheckSpeaker->setCheckable(false);
    pbCheckMicrophone->setText(tr("停止测试"));
    m_bSoundDetected = false;
    // Both flags are set before the engine starts, because OnMsg lights the meter only while
    // m_bMicTesting is true and an early level must count for this test.
    m_bMicTesting = true;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StartMicDeviceTest();
    IKoCloudRTCDeviceCollection* mics = rtc.GetMicDevicesList();
    // The prompt to speak needs at least one microphone and a checked button, so starting the test
    // from code with the button unchecked stays quiet.
    if (mics && mics->GetCount() > 0 && pbCheckMicrophone->isChecked())
        RoomToast(tr("请对着麦克风说话"));
}

// Resets the microphone test whether or not one is running, as the audio error signal can arrive
// at other times. Unlike a stop by click it gives no hint about missing sound, since the device
// failed rather than the speaker staying silent.
void MeetingMoreSettingsAudioSettingDlg::StopMicTestOnDeviceError()
{
    {
        const QSignalBlocker block(pbCheckMicrophone);
        pbCheckMicrophone->setChecked(false);
        CKoRTCHelper::GetInstance().StopMicDeviceTest();
        pbCheckMicrophone->setText(tr("检测麦克风"));
        UpdateLevelGrades(1, -1);
    }
    m_bMicTesting = false;
    {
        const QSignalBlocker block(pbCheckSpeaker);
        pbCheckSpeaker->setCheckable(true);
    }
    cbxAudioInput->setEnabled(true);
}

void MeetingMoreSettingsAudioSettingDlg::OnMsg(int msg, uintptr_t wParam, uintptr_t)
{
    // The engine's messages keep coming while the dialog is hidden; they must not raise toasts or
    // light the meters then.
    if (!isVisible())
        return;
    // Keeps the low 32 bits and their sign, so a negative level sent through the unsigned
    // parameter comes out negative again.
    const int level = int(int32_t(wParam));
    if (msg == WM_RTC_TEST_MIC_VOLUME) {
        m_iMicVolume = level;
        if (level > 1 && !m_bSoundDetected) {
            m_bSoundDetected = true;
            RoomToast(tr("已检测到声音输入"));
        }
        // A level of 57 gives 5 and lights six segments. Levels below 10 give -1 and a dark row,
        // though from 2 on they already count as detected sound.
        const int meter = level / 10 > 0 ? level / 10 : -1;
        if (m_bMicTesting)
            UpdateLevelGrades(1, meter);
    } else if (msg == WM_RTC_TEST_SPEAKER_VOLUME) {
        m_iSpeakerVolume = level;
        // Differs from the microphone's rule at the low end: a speaker level of 5 gives 0 and
        // lights the first segment, and only 0 or less leaves the row dark.
        const int meter = level > 0 ? level / 10 : -1;
        if (m_bSpeakerTesting)
            UpdateLevelGrades(0, meter);
    }
}

void MeetingMoreSettingsAudioSettingDlg::UpdateLevelGrades(int row, int level)
{
    for (int i = 0; i < 9; ++i) {
        auto* grade = frmFrame->findChild<QLabel*>(QStringLiteral("label_grade_%1%2").arg(row).arg(i));
        if (!grade)
            continue;
        // With -1 no segment passes this test and the row goes dark; a level of 100 gives 10,
        // which lights all nine.
        if (i <= level)
            SetCssProperty(grade, QStringLiteral("blue"));
        else
            ClearCssProperty(grade);
    }
}

int MeetingMoreSettingsAudioSettingDlg::LitSegments(int row) const
{
    int lit = 0;
    for (int i = 0; i < 9; ++i) {
        auto* grade = frmFrame->findChild<QLabel*>(QStringLiteral("label_grade_%1%2").arg(row).arg(i));
        // The comparison adds 1 for a lit label and 0 for a missing or unlit one, so the result
        // lies between 0 and 9.
        lit += grade && grade->property("css").toString() == QLatin1String("blue");
    }
    return lit;
}

// ---- speak mode and noise suppression ------------------------------------------

void MeetingMoreSettingsAudioSettingDlg::on_combox_speakMode_currentIndexChanged(int index)
{
    const bool personal = index == 0;
    CGlobal& g = CGlobal::Instance();
    // Also ends the echo from RefreshSpeakMode, which selects the stored row without blocking
    // signals: the mode is already the stored one, so nothing is saved or sent again.
    if (personal == g.m_bAudioEnablePersonal)
        return;
    g.SetAudioEnablePersonal(personal);
    ApplyPersonalAudioOption();
}

void MeetingMoreSettingsAudioSettingDlg::RefreshSpeakMode()
{
    combox_speakMode->setCurrentIndex(CGlobal::Instance().m_bAudioEnablePersonal ? 0 : 1);
}

void MeetingMoreSettingsAudioSettingDlg::ApplyPersonalAudioOption()
{
    char zeros[8] = {};
    CKoRTCHelper::GetInstance().SetAudioOption(KoAudioOption_PersonalAudio, zeros,
                                              CGlobal::Instance().m_bAudioEnablePersonal ? 1 : 0);
}

void MeetingMoreSettingsAudioSettingDlg::on_comboBox_ai_currentIndexChanged(int index)
{
    // A cleared box reports -1, which is no choice. With the option not offered, the stored
    // setting stays untouched.
    if (index < 0 || !CGlobal::IsShowAINS())
        return;
    const bool on = index != 0;
    CGlobal::Instance().SetIsOpenAINS(on);
    CKoRTCHelper::GetInstance().SetEnableAudioAiNs(on);
}

// Updates the form and the engine together, both at construction and at each showing. Without the
// option the engine's suppression is switched off but the stored choice is kept, and the speak
// mode row moves up 60 pixels, from 346 to 286 and from 340 to 280, into the free place.
void MeetingMoreSettingsAudioSettingDlg::RefreshAINSOption()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (CGlobal::IsShowAINS()) {
        label_ai->show();
        comboBox_ai->show();
        label_speakMode->move(20, 346);
        combox_speakMode->move(84, 340);
        const bool on = CGlobal::Instance().m_bOpenAINS;
        {
            // Without the blocker, selecting the stored row would run the box's slot and store and
            // send the same value once more.
            const QSignalBlocker block(comboBox_ai);
            comboBox_ai->setCurrentIndex(on ? 1 : 0);
        }
        rtc.SetEnableAudioAiNs(on);
    } else {
        label_ai->hide();
        comboBox_ai->hide();
        rtc.SetEnableAudioAiNs(false);
        label_speakMode->move(20, 286);
        combox_speakMode->move(84, 280);
    }
}

// ---- window --------------------------------------------------------------------

void MeetingMoreSettingsAudioSettingDlg::on_pbClose_clicked()
{
    // Closing hides the window, and hideEvent then stops the tests.
    close();
}

void MeetingMoreSettingsAudioSettingDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        close();
}

void MeetingMoreSettingsAudioSettingDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each refresh also restarts its device with the stored choice, so opening the dialog touches
    // the engine as well as the boxes.
    RefreshSpeakerDevicesInfo();
    RefreshMicDevicesInfo();
    QGlobalFunc::MoveToAppCenter(this);
    // Hiding the dialog in the middle of a test leaves that test's box disabled, so both are
    // enabled here.
    cbxAudioOutput->setEnabled(true);
    cbxAudioInput->setEnabled(true);
    RefreshSpeakMode();
    RefreshAINSOption();
}

void MeetingMoreSettingsAudioSettingDlg::hideEvent(QHideEvent* event)
{
    // Stops both tests directly instead of through the click slots, which would start a test that
    // is not running and could show the hint about missing sound.
    m_bMicTesting = m_bSpeakerTesting = false;
    {
        // The buttons are unchecked quietly, so nothing listening to them takes this for a user's
        // click.
        const QSignalBlocker blockMic(pbCheckMicrophone);
        const QSignalBlocker blockSpeaker(pbCheckSpeaker);
        pbCheckMicrophone->setChecked(false);
        pbCheckSpeaker->setChecked(false);
    }
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StopMicDeviceTest();
    pbCheckMicrophone->setText(tr("检测麦克风"));
    UpdateLevelGrades(1, -1);
    rtc.StopSpeakerDeviceTest();
    pbCheckSpeaker->setText(tr("检测扬声器"));
    UpdateLevelGrades(0, -1);
    emit QGlobalData::Instance()->sigWBDialogShow(this, false);
    QDialog::hideEvent(event);
}

void MeetingMoreSettingsAudioSettingDlg::DragMove(QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)
        DragWindowByMouse(this, static_cast<QMouseEvent*>(event), g_dragPoint);
}
