/*
 * Shows live quality figures of a meeting: machine load, network, and the audio, video and share
 * streams. The figures are read from the shared QGlobalData hub, and a one-second timer copies
 * them into labels found by object name. The picker decides whose streams appear: the default
 * entry shows the own upload beside the loudest and the largest incoming stream, any other entry
 * shows that attendee. The update methods also write back to the hub, zeroing figures of closed
 * devices and removing some entries, so they are more than readers. The processor details are
 * fetched once, on a separate thread.
 */
#include "dlgqosmonitor.h"

#include "dlgqosusersearch.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "meetingroom/roomcontrolsresources.h"
#include "meetingroom/roomformhelpers.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

#include <thread>

namespace {

QPoint g_dragPoint; // one remembered point for every monitor

const QString kDash = QStringLiteral("-");

// A geometry without width means "fit the text": only its top left corner counts and the label
// sizes itself. A label given a width keeps it however long its text grows.
QLabel* MakeLabel(QWidget* parent, const char* name, const QRect& geometry, const QString& text,
                  Qt::Alignment align = Qt::AlignLeft)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setText(text);
    label->setAlignment(align | Qt::AlignVCenter);
    if (geometry.width() > 0)
        label->setGeometry(geometry);
    else {
        label->move(geometry.topLeft());
        label->adjustSize();
    }
    return label;
}

QPushButton* MakeFlatButton(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setGeometry(geometry);
    return button;
}

QWidget* MakePanel(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(geometry);
    return w;
}

// A title bar with a horizontal layout: caption left, value right.
void MakeTitle(QWidget* parent, const char* name, const QRect& geometry, const char* caption, const QString& text,
               const char* value = nullptr, const QString& valueText = QString())
{
    QWidget* bar = MakePanel(parent, name, geometry);
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(6);
    layout->setContentsMargins(16, 0, 16, 0);
    // The empty rectangle takes the fit-the-text path in MakeLabel; the layout then decides the
    // final place.
    layout->addWidget(MakeLabel(bar, caption, QRect(), text));
    if (value)
        layout->addWidget(MakeLabel(bar, value, QRect(), valueText, Qt::AlignRight));
}

// One row of the three-column plan: caption, up arrow and value, down
// arrow and value per group; a null name leaves that part out.
struct Group {
    // A group with a null up still gets its upValue label, without an arrow, as the microphone and
    // speaker groups do. A null down drops both the arrow and its value.
    const char* caption;
    const char* captionText;
    const char* up;
    const char* upValue;
    const char* down;
    const char* downValue;
};

// Builds one row of three groups at fixed columns, so the audio, video and share rows line up. The
// sample text fills the value labels until the first update replaces it.
void MakeRow(QWidget* row, const Group (&groups)[3], const char* line1, const char* line2, const QString& sample)
{
    const int captionX[] = {16, 281, 516};
    const int upX[] = {70, 330, 570};
    const int upValueX[] = {88, 348, 590};
    const int downX[] = {165, 407, 670};
    const int downValueX[] = {185, 425, 688};
    for (int i = 0; i < 3; ++i) {
        const Group& g = groups[i];
        MakeLabel(row, g.caption, QRect(captionX[i], 10, 0, 0), QString::fromUtf8(g.captionText));
        if (g.up) {
            MakeFlatButton(row, g.up, QRect(upX[i], 13, 16, 16));
            MakeLabel(row, g.upValue, QRect(upValueX[i], 10, 75, 21), sample);
        } else {
            MakeLabel(row, g.upValue, QRect(upValueX[i], 10, 41, 21), sample);
        }
        if (g.down) {
            MakeFlatButton(row, g.down, QRect(downX[i], 13, 16, 16));
            MakeLabel(row, g.downValue, QRect(downValueX[i], 10, 72, 21), sample);
        }
    }
    // The two dividers stand at 264 and 500, just left of the second and third captions at 281 and
    // 516.
    for (const auto& [name, x] : {std::pair<const char*, int>{line1, 264}, {line2, 500}}) {
        auto* line = new QFrame(row);
        line->setObjectName(QLatin1String(name));
        line->setGeometry(x, 10, 1, 20);
        line->setStyleSheet(QStringLiteral("background-color:#5A5F6A;"));
    }
}

QString Kbps(int value) { return QString::number(value) + QStringLiteral("kbps"); }
QString Fps(int value) { return QString::number(value) + QStringLiteral("fps"); }
QString Db(unsigned value) { return QString::number(value) + QStringLiteral(" dB"); }
// The exact form matters: UpdateRemoteInfo compares the result with "0*0" to recognise a stream
// without a picture.
QString Resolution(int w, int h) { return QString::number(uint32_t(w)) + QStringLiteral("*") + QString::number(uint32_t(h)); }

} // namespace

DlgQosMonitor::DlgQosMonitor(QWidget* parent)
    : QDialog(parent)
{
    InitRoomControlsResources();
    // Has to come first among the steps that use the form: the shadow, the tip and the event
    // filters below need the widgets it creates.
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/dlgQosMonitor.qss"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    QGlobalFunc::AddShadowFrame(this, frame, 8, false, false);

    m_pTip = new MessageTip(QStringLiteral("默认展示音量最大和视频分辨率最大的用户数据"), frame, 5);
    m_pTip->hide();
    labelTips->installEventFilter(this);
    wgtAttendeeSelector->installEventFilter(this);
    lbAttendeeName->installEventFilter(this);
    btnAudio->hide();
    btnVideo->hide();

    m_pPicker = new DlgQosUserSearch(this);
    // A new choice is shown at once instead of at the next timer tick. The name and icons are
    // refreshed before the figures.
    connect(m_pPicker, &DlgQosUserSearch::sigAttendeeItemSelected, this, [this] {
        RefreshView();
        updateQosInfo();
    });
    // Runs from construction on, whether or not the dialog is visible; timerEvent decides what is
    // worth doing while hidden.
    startTimer(1000, Qt::CoarseTimer);
    // The query runs without a dialog object, so the detached thread may outlive this window.
    std::thread(&DlgQosMonitor::QueryCpuInfo).detach();
}

// Creates the whole form with fixed coordinates. The object names are a contract: SetText finds
// its labels by them, and the automatic slot connection finds its buttons the same way.
void DlgQosMonitor::BuildForm()
{
    setObjectName(QStringLiteral("dlgQosMonitorClass"));
    resize(800, 602);
    frame = MakePanel(this, "frame", QRect(0, 0, 800, 602));
    MakeLabel(frame, "lbTitle", QRect(365, 20, 71, 20), QStringLiteral("会议质量"));
    MakeFlatButton(frame, "pushButtonClose", QRect(759, 19, 21, 21));
    MakeLabel(frame, "lbGlobalInfo", QRect(20, 56, 81, 31), QStringLiteral("总体情况"));

    MakeTitle(frame, "title_cpu", QRect(20, 92, 251, 40), "lbCPU", QStringLiteral("CPU"), "lbCPU_val",
              QStringLiteral("2.4GHZ 8-core"));
    QWidget* cpu = MakePanel(frame, "widget_cpu", QRect(20, 132, 251, 88));
    MakeLabel(cpu, "label_5", QRect(16, 16, 0, 0), QStringLiteral("Kolo会议"));
    MakeLabel(cpu, "lbProcessCpu", QRect(170, 20, 61, 16), QStringLiteral("10%"), Qt::AlignRight);
    MakeLabel(cpu, "label_8", QRect(16, 52, 0, 0), QStringLiteral("其他"));
    MakeLabel(cpu, "lbOtherCpu", QRect(170, 52, 61, 20), QStringLiteral("10%"), Qt::AlignRight);

    QWidget* memTitle = MakePanel(frame, "title_mem", QRect(284, 92, 224, 40));
    MakeLabel(memTitle, "lbMemory", QRect(16, 9, 0, 0), QStringLiteral("内存"));
    MakeLabel(memTitle, "lbMemory_val", QRect(140, 9, 71, 21), QStringLiteral("16GB"), Qt::AlignRight);
    QWidget* mem = MakePanel(frame, "widget_mem", QRect(284, 132, 224, 88));
    MakeLabel(mem, "label_11", QRect(16, 16, 0, 0), QStringLiteral("Kolo会议"));
    MakeLabel(mem, "lbProcessMem", QRect(140, 20, 71, 16), QStringLiteral("500M"), Qt::AlignRight);
    MakeLabel(mem, "label_14", QRect(16, 52, 0, 0), QStringLiteral("其他"));
    MakeLabel(mem, "lbOtherMem", QRect(140, 52, 71, 20), QStringLiteral("12GB"), Qt::AlignRight);

    MakeTitle(frame, "title_net", QRect(520, 92, 260, 40), "lbNetwork", QStringLiteral("网络（Wi-Fi）"),
              "lbNetwork_val", QStringLiteral("延迟 50ms"));
    QWidget* net = MakePanel(frame, "widget_net", QRect(520, 132, 260, 88));
    MakeLabel(net, "label_17", QRect(16, 16, 0, 0), QStringLiteral("带宽"));
    MakeFlatButton(net, "btnUp", QRect(70, 20, 16, 16));
    MakeLabel(net, "lbPortUp", QRect(90, 20, 71, 16), QStringLiteral("2000kbps"));
    MakeFlatButton(net, "btnDown", QRect(170, 20, 16, 16));
    MakeLabel(net, "lbPortDown", QRect(188, 20, 70, 16), QStringLiteral("2000kbps"));
    MakeLabel(net, "label_20", QRect(16, 52, 0, 0), QStringLiteral("丢包率"));
    MakeFlatButton(net, "btnUp_2", QRect(70, 56, 16, 16));
    MakeLabel(net, "lbLossUp", QRect(90, 52, 51, 21), QStringLiteral("10%"));
    MakeFlatButton(net, "btnDown_2", QRect(170, 56, 16, 16));
    MakeLabel(net, "lbLossDown", QRect(188, 52, 51, 21), QStringLiteral("10%"));

    MakeLabel(frame, "lbRTCInfo", QRect(20, 250, 51, 41), QStringLiteral("音视频"));
    // Has no text; the constructor's event filter shows the explanatory tip while the pointer is
    // over it.
    labelTips = MakeLabel(frame, "labelTips", QRect(345, 262, 16, 16), QString());
    wgtAttendeeSelector = MakePanel(frame, "wgtAttendeeSelector", QRect(74, 252, 260, 34));
    wgtAttendeeSelector->setStyleSheet(QStringLiteral("background: #2B2F37;\nborder-radius: 4px;"));
    lbAttendeeName = MakeLabel(wgtAttendeeSelector, "lbAttendeeName", QRect(12, 7, 120, 20), QStringLiteral("默认"));
    btnAudio = MakeFlatButton(wgtAttendeeSelector, "btnAudio", QRect(156, 7, 20, 20));
    btnVideo = MakeFlatButton(wgtAttendeeSelector, "btnVideo", QRect(184, 7, 20, 20));
    MakeFlatButton(wgtAttendeeSelector, "btnArrowDown", QRect(234, 12, 12, 12));

    MakeTitle(frame, "title_audio", QRect(20, 296, 760, 40), "lbAudio", QStringLiteral("音频"));
    // Microphone and speaker are single levels without a direction, so their groups have no arrows
    // and no second value.
    const Group audio[3] = {{"label_24", "码率：", "btnUp_3", "lbAudioCodeUp", "btnDown_3", "lbAudioCodeDown"},
                            {"label_27", "麦克风：", nullptr, "lbMicDB", nullptr, nullptr},
                            {"label_29", "扬声器：", nullptr, "lbSpeakerDB", nullptr, nullptr}};
    MakeRow(MakePanel(frame, "widget_audio", QRect(20, 336, 760, 40)), audio, "line", "line_2",
            QStringLiteral("20kbps"));
    MakeTitle(frame, "title_video", QRect(20, 388, 760, 40), "lbVideo", QStringLiteral("视频"));
    const Group video[3] = {{"label_30", "分辨率：", "btnUp_4", "lbResUp", "btnDown_4", "lbResDown"},
                            {"label_33", "帧率：", "btnUp_5", "lbFrameUp", "btnDown_5", "lbFrameDown"},
                            {"label_35", "码率:", "btnUp_6", "lbVideoCodeUp", "btnDown_6", "lbVideoCodeDown"}};
    MakeRow(MakePanel(frame, "widget_video", QRect(20, 428, 760, 40)), video, "line_3", "line_4",
            QStringLiteral("1920*1080"));
    MakeLabel(frame, "lbShareInfo", QRect(20, 492, 61, 31), QStringLiteral("共享"));
    const Group share[3] = {{"label_47", "分辨率：", "btnUp_7", "lbShareResUp", "btnDown_7", "lbShareResDown"},
                            {"label_44", "帧率：", "btnUp_8", "lbShareFrameUp", "btnDown_8", "lbShareFrameDown"},
                            {"label_38", "码率:", "btnUp_9", "lbShareCodeUp", "btnDown_9", "lbShareCodeDown"}};
    MakeRow(MakePanel(frame, "widget_share", QRect(20, 530, 760, 40)), share, "line_5", "line_6",
            QStringLiteral("20fps"));
    // Connects on_pushButtonClose_clicked and on_btnArrowDown_clicked by object name. It must run
    // after the children exist and are named, since it looks only at those present at the time.
    QMetaObject::connectSlotsByName(this);
}

// Searches the whole child tree and yields null for an unknown name.
QLabel* DlgQosMonitor::Label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

// An unknown name is ignored silently, so after renaming a label in BuildForm the update calls
// must be changed too, or its text stays at the sample value.
void DlgQosMonitor::SetText(const char* name, const QString& text)
{
    if (QLabel* label = Label(name))
        label->setText(text);
}

// Takes the text between "@" and "GHz": "Model X @ 2.40GHz" gives " 2.40", with the leading blank
// kept. If either mark is missing it returns false and leaves clock untouched.
bool DlgQosMonitor::ParseCpuClock(const QString& name, std::string& clock)
{
    const int at = name.indexOf(QLatin1Char('@'));
    if (at < 0)
        return false;
    const QString rest = name.mid(at + 1);
    const int ghz = rest.indexOf(QLatin1String("GHz"));
    if (ghz < 0)
        return false;
    clock = rest.left(ghz).toStdString();
    return true;
}

// Reads "key : value" lines and skips lines without a colon. Results the text does not supply keep
// the values the caller put in.
void DlgQosMonitor::ParseCpuInfo(const QString& cpuinfo, std::string& clock, int& cores)
{
    bool nameSeen = false;
    bool coresSeen = false;
    for (const QString& line : cpuinfo.split(QLatin1Char('\n'))) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1);
        // The file repeats these keys for each logical processor, so only the first occurrence
        // counts. The flag is set even if no clock could be parsed, and later names are not tried.
        if (key == QLatin1String("model name") && !nameSeen) {
            nameSeen = true;
            ParseCpuClock(value, clock);
        } else if (key == QLatin1String("cpu cores") && !coresSeen) {
            coresSeen = true;
            bool ok = false;
            const int n = value.trimmed().toInt(&ok, 10);
            // A value that is not a positive number is ignored, so the caller's -1 survives and
            // triggers its fallback.
            if (ok && n > 0)
                cores = n;
        }
    }
}

// Runs on the worker thread started by the constructor. It works on local variables only and
// leaves the writing of the shared figures to the queued call at the end.
void DlgQosMonitor::QueryCpuInfo()
{
    std::string clock;
    int cores = -1;
    QFile file(QStringLiteral("/proc/cpuinfo"));
    if (file.open(QIODevice::ReadOnly))
        ParseCpuInfo(QString::fromLocal8Bit(file.readAll()), clock, cores);
    // Used when the file cannot be read or has no usable "cpu cores" line. It counts the threads
    // that can run at once, which may exceed the number of cores.
    if (cores <= 0 && QThread::idealThreadCount() > 0)
        cores = QThread::idealThreadCount();
    const bool haveClock = !clock.empty();
    // Handed to the UI thread, which reads the figures every second.
    QMetaObject::invokeMethod(
        QGlobalData::Instance(),
        [haveClock, clock, cores] {
            QGlobalData* hub = QGlobalData::Instance();
            // Only figures that were found are written, so a failed query keeps what the hub
            // already holds.
            if (haveClock)
                hub->m_stSysInfo.strCpuClock = clock;
            if (cores > 0)
                hub->m_stSysInfo.iCpuCores = cores;
        },
        Qt::QueuedConnection);
}

// Copies the machine and network figures to the upper panels. These do not depend on the attendee
// chosen in the picker.
void DlgQosMonitor::UpdateOverallInfo()
{
    const QGlobalData* hub = QGlobalData::Instance();
    const QGlobalData::SysInfo& sys = hub->m_stSysInfo;
    SetText("lbCPU_val", QStringLiteral("%1GHz %2-core").arg(QString::fromStdString(sys.strCpuClock)).arg(sys.iCpuCores));
    SetText("lbProcessCpu", QString::number(sys.iCpuApp) + QStringLiteral("%"));
    // The total includes this program, so its share is subtracted: 35 in total with 10 for the
    // program shows 25%.
    SetText("lbOtherCpu", QString::number(sys.iCpuTotal - sys.iCpuApp) + QStringLiteral("%"));
    SetText("lbProcessMem", QString::number(sys.iMemAppMB) + QStringLiteral(" M"));
    SetText("lbOtherMem", QString::number((sys.iMemUsedMB - sys.iMemAppMB) / 1024) + QStringLiteral(" GB"));
    // Divides as a floating-point number and rounds, so 15900 MB shows as 16GB rather than 15GB.
    SetText("lbMemory_val", QString::number(qRound(sys.iMemTotalMB / 1024.0)) + QStringLiteral("GB"));
    // The array is read by position: 0 is the connection kind (0 offline, 1 wired, else Wi-Fi), 1
    // the delay, 2 and 3 the bandwidth up and down, 4 and 5 the loss up and down.
    const int32_t* net = hub->m_stNetStats.values;
    SetText("lbNetwork", net[0] == 0   ? QStringLiteral("网络（未联网）")
                         : net[0] == 1 ? QStringLiteral("网络（有线）")
                                       : QStringLiteral("网络（Wi-Fi）"));
    SetText("lbNetwork_val", QStringLiteral("延迟 ") + QString::number(net[1]) + QStringLiteral("ms"));
    SetText("lbPortUp", Kbps(net[2]));
    SetText("lbPortDown", Kbps(net[3]));
    SetText("lbLossUp", QString::number(net[4]) + QStringLiteral("%"));
    SetText("lbLossDown", QString::number(net[5]) + QStringLiteral("%"));
}

// Fills the upload column with the user's own figures. Without an own control the labels keep
// their last text.
void DlgQosMonitor::UpdateLocalInfo()
{
    QGlobalData* hub = QGlobalData::Instance();
    const CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (!me)
        return;
    // A reference, not a copy: the zeroing below changes the hub's entry, so figures left from
    // before a device was closed do not linger there. Index 0 is the own audio and video;
    // updateQosInfo reads the screen share from index 1.
    KoCloudRTCLocalStatistics& e = hub->m_stLocalStats[0];
    const bool camera = me->m_bCameraOpen;
    const bool mic = me->m_bMicOpen;
    if (!camera || me->m_iIdentity == 0)
        e.width = e.height = e.frameRate = e.videoBitrate = 0;
    if (!mic) {
        e.audioBitrate = 0;
        e.audioLevel = 0;
    }
    SetText("lbAudioCodeUp", mic ? Kbps(e.audioBitrate) : kDash);
    SetText("lbMicDB", mic ? Db(e.audioLevel) : kDash);
    SetText("lbResUp", camera ? Resolution(e.width, e.height) : kDash);
    SetText("lbFrameUp", camera ? Fps(e.frameRate) : kDash);
    SetText("lbVideoCodeUp", camera ? Kbps(e.videoBitrate) : kDash);
    // Replaces the resolution set above by a dash when no frames and no bits flow, because a size
    // alone does not mean that video is being sent.
    if (e.frameRate == 0 && e.videoBitrate == 0)
        SetText("lbResUp", kDash);
}

// Either figure is enough, so a stream with bits but a frame rate of 0 still counts as flowing.
bool DlgQosMonitor::HasVideoFlow(const KoCloudRTCRemoteStatistics& entry)
{
    return entry.frameRate != 0 || entry.videoBitrate != 0;
}

// Refreshes all figures for the current choice in the picker. One pass over the remote entries
// both looks for the chosen attendee and finds the loudest and largest streams; the branches below
// then fill the two columns, and the share row follows independently of the choice.
void DlgQosMonitor::updateQosInfo()
{
    UpdateOverallInfo();
    QGlobalData* hub = QGlobalData::Instance();
    const QString picked = m_pPicker->GetSelectedAttendee().qstrUserId;
    int match = -1;
    int position = 0;
    bool haveLoudest = false, haveLargest = false;
    uint32_t bestLevel = 0;
    double bestArea = 0;
    KoCloudRTCRemoteStatistics loudest{}, largest{};
    std::string loudestId, largestId;
    for (const auto& [userId, entry] : hub->m_mapRemoteStats) {
        if (!picked.isEmpty() && picked.contains(QString::fromStdString(userId)))
            match = position;
        // Equal levels go to the later entry. A level of 0 also passes here, which is why the
        // display below asks for more than 0.
        if (entry.audioLevel >= bestLevel) {
            bestLevel = entry.audioLevel;
            // Copies are kept, so the values and ids remain usable when entries are erased after
            // the loop. Erasing inside it would invalidate the iteration.
            loudest = entry;
            loudestId = userId;
            haveLoudest = true;
        }
        // Multiplying as double avoids overflow of 32-bit values; 1920 by 1080 gives 2073600.
        const double area = double(uint32_t(entry.width)) * double(uint32_t(entry.height));
        // Requiring flow keeps an entry with a large leftover size but no running video from
        // winning.
        if (HasVideoFlow(entry) && area >= bestArea) {
            bestArea = area;
            largest = entry;
            largestId = userId;
            haveLargest = true;
        }
        ++position;
    }
    // Tells whether a user is known with identity 0. A user without a control counts as not a
    // viewer, so such figures are still shown.
    auto viewer = [hub](const std::string& userId) {
        auto it = hub->m_UserVideoMap.find(userId);
        return it != hub->m_UserVideoMap.end() && it->second && it->second->m_iIdentity == 0;
    };
    const char* const upLabels[] = {"lbAudioCodeUp", "lbMicDB", "lbResUp", "lbFrameUp", "lbVideoCodeUp"};
    const char* const downLabels[] = {"lbAudioCodeDown", "lbSpeakerDB", "lbResDown", "lbFrameDown", "lbVideoCodeDown"};

    if (picked.isEmpty()) {
        UpdateLocalInfo();
        // Brings the picker back to its first entry when nobody is selected but the name label
        // still shows somebody else.
        if (!lbAttendeeName->text().contains(QStringLiteral("默认")))
            m_pPicker->SelectFirst();
        bool audioShown = false;
        if (haveLoudest && bestLevel > 0) {
            if (viewer(loudestId)) {
                // The viewer's entry is removed and this pass shows dashes; the next pass can then
                // choose among the remaining entries.
                hub->m_mapRemoteStats.erase(loudestId);
            } else {
                SetText("lbAudioCodeDown", Kbps(loudest.audioBitrate));
                SetText("lbSpeakerDB", Db(loudest.audioLevel));
                qDebug() << "maxAudioUid=" << QString::fromStdString(loudestId);
                audioShown = true;
            }
        }
        if (!audioShown) {
            SetText("lbAudioCodeDown", kDash);
            SetText("lbSpeakerDB", kDash);
        }
        bool videoShown = false;
        // Areas up to 100 are not treated as a picture: 10 by 10 is left out, 160 by 90 with 14400
        // is shown.
        if (haveLargest && bestArea > 100) {
            if (viewer(largestId)) {
                // The audio branch may have erased the same id already; erasing a missing key does
                // nothing.
                hub->m_mapRemoteStats.erase(largestId);
            } else {
                SetText("lbResDown", Resolution(largest.width, largest.height));
                SetText("lbFrameDown", Fps(largest.frameRate));
                SetText("lbVideoCodeDown", Kbps(largest.videoBitrate));
                qDebug() << "maxVideoUid=" << QString::fromStdString(largestId);
                videoShown = true;
            }
        }
        if (!videoShown) {
            for (const char* name : {"lbResDown", "lbFrameDown", "lbVideoCodeDown"})
                SetText(name, kDash);
        }
    } else if (match < 0) {
        // The chosen attendee has no remote entry. That is the normal case for the user's own row,
        // which gets the upload figures; for anyone else both columns show dashes.
        const CVideoCtrl* me = hub->GetMyVideoCtrl();
        if (me && picked.contains(QString::fromStdString(me->m_strUserId))) {
            UpdateLocalInfo();
        } else {
            for (const char* name : upLabels)
                SetText(name, kDash);
        }
        for (const char* name : downLabels)
            SetText(name, kDash);
    } else {
        // Another attendee has only incoming streams here, so the upload column is blanked.
        for (const char* name : upLabels)
            SetText(name, kDash);
        UpdateRemoteInfo(hub->m_mapRemoteStats[picked.toStdString()]);
    }

    // The share figures have two separate conditions, one for the own share and one for somebody
    // else's, so each column falls back to dashes by itself.
    if (hub->IsMySelfShare()) {
        const KoCloudRTCLocalStatistics& s = hub->m_stLocalStats[1];
        SetText("lbShareResUp", Resolution(s.width, s.height));
        SetText("lbShareFrameUp", Fps(s.frameRate));
        SetText("lbShareCodeUp", Kbps(s.videoBitrate));
    } else {
        for (const char* name : {"lbShareResUp", "lbShareFrameUp", "lbShareCodeUp"})
            SetText(name, kDash);
    }
    if (CGlobal::Instance().IsOtherShareScreen()) {
        const KoCloudRTCRemoteStatistics& s = hub->m_stRemoteShareStats;
        SetText("lbShareResDown", Resolution(s.width, s.height));
        SetText("lbShareFrameDown", Fps(s.frameRate));
        SetText("lbShareCodeDown", Kbps(s.videoBitrate));
    } else {
        for (const char* name : {"lbShareResDown", "lbShareFrameDown", "lbShareCodeDown"})
            SetText(name, kDash);
    }
}

// Fills the download column for one chosen attendee. The entry is a reference into the hub's map,
// so the corrections made here persist there.
void DlgQosMonitor::UpdateRemoteInfo(KoCloudRTCRemoteStatistics& entry)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The length is capped at the size of the array, so an id that fills it without a terminating
    // zero is not read past its end.
    const std::string userId(entry.userId, strnlen(entry.userId, sizeof entry.userId));
    auto it = hub->m_UserVideoMap.find(userId);
    // Asked before the control's own fields are read, so a control reported as deleted is never
    // used for its camera and microphone state.
    if (it != hub->m_UserVideoMap.end() && it->second && hub->IsVideoCtrlHadDelete(it->second, false)) {
        // This destroys the object behind the entry parameter, so nothing may touch it afterwards
        // and the method returns. The key is a separate string copied above, so it does not depend
        // on the erased entry.
        hub->m_mapRemoteStats.erase(userId);
        m_pPicker->SelectFirst();
        return;
    }
    if (it == hub->m_UserVideoMap.end() || !it->second)
        return;
    const CVideoCtrl* ctrl = it->second;
    const bool camera = ctrl->m_bCameraOpen;
    const bool mic = ctrl->m_bMicOpen;
    if (!camera)
        entry.width = entry.height = entry.frameRate = entry.videoBitrate = 0;
    if (!mic) {
        entry.audioLevel = 0;
        entry.audioBitrate = 0;
    }
    // For identity 0 all figures are cleared, whatever the camera and microphone flags say.
    if (ctrl->m_iIdentity == 0) {
        entry.width = entry.height = entry.frameRate = entry.videoBitrate = 0;
        entry.audioLevel = 0;
        entry.audioBitrate = 0;
    }
    SetText("lbAudioCodeDown", mic ? Kbps(entry.audioBitrate) : kDash);
    SetText("lbSpeakerDB", mic ? Db(entry.audioLevel) : kDash);
    const QString resolution = camera ? Resolution(entry.width, entry.height) : kDash;
    SetText("lbResDown", resolution);
    // With no picture size, the rate labels show zero instead of the reported values, so the three
    // video labels do not contradict each other.
    if (resolution == QLatin1String("0*0")) {
        SetText("lbFrameDown", QStringLiteral("0fps"));
        SetText("lbVideoCodeDown", QStringLiteral("0kbps"));
    } else {
        SetText("lbFrameDown", camera ? Fps(entry.frameRate) : kDash);
        SetText("lbVideoCodeDown", camera ? Kbps(entry.videoBitrate) : kDash);
    }
    // Runs last so that it overrides the resolution. An open camera with all figures at 0 ends up
    // as a dash, 0fps and 0kbps.
    if (!HasVideoFlow(entry))
        SetText("lbResDown", kDash);
}

// Updates the picker's list first and only then reads the selection, so the name and device icons
// reflect the current attendee states.
void DlgQosMonitor::RefreshView()
{
    m_pPicker->RefreshAttendeeList();
    const QosAttendeeItem row = m_pPicker->GetSelectedAttendee();
    // A long name is cut with an ellipsis to the label's width. The default row, or one without a
    // user id, shows "默认" instead of a name.
    lbAttendeeName->setText(lbAttendeeName->fontMetrics().elidedText(
        row.bDefault || row.qstrUserId.isEmpty() ? QStringLiteral("默认") : row.qstrName, Qt::ElideRight,
        lbAttendeeName->width()));
    if (row.bDefault || row.qstrUserId.isEmpty()) {
        btnAudio->hide();
        btnVideo->hide();
        return;
    }
    btnAudio->show();
    btnVideo->show();
    const char* audio[] = {"qos_audio_off.svg", "qos_audio_on.svg", "qos_audio_none.svg"};
    const char* video[] = {"qos_camera_off.svg", "qos_camera_on.svg", "qos_camera_none.svg"};
    const QString style = QStringLiteral("border: none; background: transparent; image:url(:/Image/VideoSvg/%1);");
    // The state selects the picture: 0 off, 1 on, 2 none. The bound turns 5 into 2 and -1 into 0,
    // so an unexpected state cannot read outside the array.
    btnAudio->setStyleSheet(style.arg(QLatin1String(audio[qBound(0, row.iMicState, 2)])));
    btnVideo->setStyleSheet(style.arg(QLatin1String(video[qBound(0, row.iCameraState, 2)])));
}

void DlgQosMonitor::on_pushButtonClose_clicked()
{
    close();
}

void DlgQosMonitor::on_btnArrowDown_clicked()
{
    // The picker is placed in screen coordinates, 16 pixels left of the selector and 12 above its
    // lower edge; with the selector's height of 34 that is 22 below its top.
    QPoint at = wgtAttendeeSelector->mapToGlobal(QPoint(0, 0));
    at.rx() -= 16;
    at.ry() += wgtAttendeeSelector->height() - 12;
    m_pPicker->move(at);
    m_pPicker->show();
    m_pPicker->raise();
    m_pPicker->activateWindow();
}

bool DlgQosMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelTips && event->type() == QEvent::Enter) {
        // Sets the tip 8 pixels to the right of the icon, vertically centred. The icon at (345,
        // 262) with size 16 gives x 369 and a middle at y 270.
        m_pTip->move(labelTips->x() + labelTips->width() + 8,
                     labelTips->y() + labelTips->height() / 2 - m_pTip->height() / 2);
        m_pTip->show();
    } else if (watched == labelTips && event->type() == QEvent::Leave) {
        m_pTip->hide();
    } else if ((watched == wgtAttendeeSelector || watched == lbAttendeeName) &&
               event->type() == QEvent::MouseButtonPress) {
        // A press on the panel or the name opens the picker just as the arrow button does, so the
        // selector acts as one control.
        on_btnArrowDown_clicked();
    }
    return QDialog::eventFilter(watched, event);
}

void DlgQosMonitor::timerEvent(QTimerEvent*)
{
    // Done even while hidden, so the selection and name are current when the dialog opens. The
    // figures, which need the scan of all entries, wait until it is visible.
    RefreshView();
    if (isVisible())
        updateQosInfo();
}

void DlgQosMonitor::HandleDragEvent(QEvent* event)
{
    // Events that are not mouse events give null and are ignored. The drag helper keeps its state
    // between calls in the shared point.
    if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
        DragWindowByMouse(this, mouse, g_dragPoint);
}
