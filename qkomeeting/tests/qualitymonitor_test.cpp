/*
 * Checks the quality monitor by writing figures into the shared hub, calling updateQosInfo and
 * comparing the label texts. The fixture makes a local user and a fresh monitor for each test, and
 * afterwards resets the hub fields it used, because the hub outlives the tests. Without a picked
 * participant, the monitor combines the remote entries; after Pick it shows one person's figures.
 * The CPU text parser is tested without a window, and the last test follows its result from the
 * query into the hub.
 */
#include "quality/dlgqosmonitor.h"
#include "quality/dlgqosusersearch.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QThread>
#include <QLineEdit>

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The entry starts zeroed and strncpy copies at most one byte less than the array, so userId
// always ends in a zero. The audio bitrate is fixed, which is why the expected texts below say
// 32kbps.
KoCloudRTCRemoteStatistics Remote(const char* id, unsigned level, int w, int h, int fps, int kbps)
{
    KoCloudRTCRemoteStatistics e{};
    std::strncpy(e.userId, id, sizeof e.userId - 1);
    e.audioLevel = level;
    e.audioBitrate = 32;
    e.width = w;
    e.height = h;
    e.frameRate = fps;
    e.videoBitrate = kbps;
    return e;
}

// The hub stores plain pointers to participants, while the fixture owns them through me and
// m_ctrls. Every pointer placed in the hub must therefore be taken out again in TearDown, before
// the fixture's members are destroyed.
class QosMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        m_savedSys = hub->m_stSysInfo;
        m_savedMine = hub->m_pMyVideoCtrl;
        me.m_strUserId = "me";
        me.m_qstrName = QStringLiteral("Me");
        // Both devices start open, as a closed one turns its upstream figures into dashes.
        me.m_bMicOpen = me.m_bCameraOpen = true;
        hub->m_pMyVideoCtrl = &me;
        // Created last, so that the monitor already finds the local user in the hub.
        monitor = std::make_unique<DlgQosMonitor>();
    }
    void TearDown() override
    {
        // The monitor goes first, while the hub still points to the participants it may show.
        monitor.reset();
        hub->m_stSysInfo = m_savedSys;
        hub->m_pMyVideoCtrl = m_savedMine;
        hub->m_stNetStats = stNetStats{};
        std::memset(hub->m_stLocalStats, 0, sizeof hub->m_stLocalStats);
        hub->m_stRemoteShareStats = KoCloudRTCRemoteStatistics{};
        hub->m_mapRemoteStats.clear();
        for (const auto& c : m_ctrls)
            hub->m_UserVideoMap.erase(c->m_strUserId);
        hub->m_vecAttendee.clear();
        hub->SetMySelfShare(false);
        CGlobal::Instance().SetOtherShareScreen(false);
    }
    // Adds a participant to both the hub's map and its attendee list, and keeps ownership in
    // m_ctrls. Identity 0 stands for a viewer in the tests below. The returned pointer stays valid
    // when m_ctrls grows, since only the unique_ptr moves.
    CVideoCtrl* Attendee(const char* id, const char* name, int identity = 1)
    {
        auto c = std::make_unique<CVideoCtrl>();
        c->m_strUserId = id;
        c->m_qstrName = QString::fromUtf8(name);
        c->m_iIdentity = identity;
        c->m_bMicOpen = c->m_bCameraOpen = true;
        hub->m_UserVideoMap[id] = c.get();
        hub->m_vecAttendee.append(c.get());
        m_ctrls.push_back(std::move(c));
        return m_ctrls.back().get();
    }
    // Picks the attendee whose name is `name` as the user would.
    void Pick(const char* name)
    {
        // Refreshing first brings newly added attendees into the picker. The search text narrows
        // the list so that the first entry is the wanted one, and clearing it afterwards keeps the
        // filter from affecting the next pick.
        monitor->RefreshView();
        monitor->Picker()->lineEditSearch->setText(QString::fromUtf8(name));
        monitor->Picker()->SelectFirst();
        monitor->Picker()->lineEditSearch->clear();
    }
    QString Text(const char* label) const { return monitor->Label(label)->text(); }
    QStringList Texts(std::initializer_list<const char*> labels) const
    {
        QStringList texts;
        for (const char* l : labels)
            texts << Text(l);
        return texts;
    }

    km::test::TempHome home;
    ClientFixture client;
    QGlobalData* hub = nullptr;
    CVideoCtrl me;
    std::unique_ptr<DlgQosMonitor> monitor;
    std::vector<std::unique_ptr<CVideoCtrl>> m_ctrls;
    QGlobalData::SysInfo m_savedSys;
    CVideoCtrl* m_savedMine = nullptr;
};

// Expected lists in the tests follow this order: audio bitrate, level, resolution, frame rate,
// video bitrate.
const std::initializer_list<const char*> kUp = {"lbAudioCodeUp", "lbMicDB", "lbResUp", "lbFrameUp", "lbVideoCodeUp"};
const std::initializer_list<const char*> kDown = {"lbAudioCodeDown", "lbSpeakerDB", "lbResDown", "lbFrameDown",
                                                  "lbVideoCodeDown"};
const QStringList kDashes{"-", "-", "-", "-", "-"};

} // namespace

TEST(QosCpuInfoTest, ClockAndCoresFromTheSystemText)
{
    struct Case {
        const char* name;
        bool found;
        const char* clock;
    };
    const Case cases[] = {
        {"Intel(R) Core(TM) i7-8565U CPU @ 1.80GHz", true, " 1.80"},
        {"Name @ 1.60GHz", true, " 1.60"},
        {"AMD Ryzen 7 5800X 8-Core Processor", false, "2.40"},
        {"Odd @ 800MHz", false, "2.40"},
        {"a@b@3.2GHz", true, "b@3.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string clock = "2.40";
        EXPECT_EQ(DlgQosMonitor::ParseCpuClock(QString::fromLatin1(c.name), clock), c.found);
        EXPECT_EQ(clock, c.clock);
    }
    struct InfoCase {
        const char* text;
        const char* clock;
        int cores;
    };
    // Only the first processor's entry counts, so 6 cores win over the 12 of the second. A core
    // count that is not a number, like an empty text, leaves the preset 4.
    const InfoCase infos[] = {
        {"processor\t: 0\nmodel name\t: X CPU @ 2.90GHz\ncpu cores\t: 6\n\nprocessor\t: 1\nmodel name\t: Y @ 1.00GHz\n"
         "cpu cores\t: 12\n",
         " 2.90", 6},
        {"processor\t: 0\nmodel name\t: ARMv8 Processor\ncpu cores\t: many\n", "2.40", 4},
        {"", "2.40", 4},
    };
    for (const InfoCase& c : infos) {
        SCOPED_TRACE(c.text);
        std::string clock = "2.40";
        int cores = 4;
        DlgQosMonitor::ParseCpuInfo(QString::fromLatin1(c.text), clock, cores);
        EXPECT_EQ(clock, c.clock);
        EXPECT_EQ(cores, c.cores);
    }
}

TEST_F(QosMonitorTest, OverallFiguresAndTheirTexts)
{
    QGlobalData::SysInfo& sys = hub->m_stSysInfo;
    sys.strCpuClock = " 1.60";
    sys.iCpuCores = 8;
    // The total includes the client's own share, so the other programs get 35 - 12 = 23%. Memory
    // works the same way: 9000 - 500 = 8500 MB is 8.3 GB and shows as 8 GB, while 16259 MB is 15.9
    // GB and shows as 16GB.
    sys.iCpuTotal = 35;
    sys.iCpuApp = 12;
    sys.iMemTotalMB = 16259;
    sys.iMemUsedMB = 9000;
    sys.iMemAppMB = 500;
    // In order: network type, delay, upstream and downstream rate, upstream and downstream loss.
    hub->m_stNetStats = stNetStats{{2, 50, 2000, 3000, 1, 7}};
    monitor->updateQosInfo();
    EXPECT_EQ(Text("lbCPU_val"), QStringLiteral(" 1.60GHz 8-core"));
    EXPECT_EQ(Texts({"lbProcessCpu", "lbOtherCpu"}), (QStringList{"12%", "23%"}));
    EXPECT_EQ(Texts({"lbProcessMem", "lbOtherMem", "lbMemory_val"}), (QStringList{"500 M", "8 GB", "16GB"}));
    EXPECT_EQ(Texts({"lbNetwork", "lbNetwork_val", "lbPortUp", "lbPortDown", "lbLossUp", "lbLossDown"}),
              (QStringList{"网络（Wi-Fi）", "延迟 50ms", "2000kbps", "3000kbps", "1%", "7%"}));
    for (const auto& [type, text] : {std::pair<int, const char*>{0, "网络（未联网）"}, {1, "网络（有线）"},
                                     {7, "网络（Wi-Fi）"}}) {
        hub->m_stNetStats.values[0] = type;
        monitor->updateQosInfo();
        EXPECT_EQ(Text("lbNetwork"), QString::fromUtf8(text));
    }
}

TEST_F(QosMonitorTest, UpstreamFollowsTheLocalDevices)
{
    // Before any report the rates read zero, but the resolution is a dash because a size of 0 is
    // not shown.
    monitor->updateQosInfo();
    EXPECT_EQ(Texts(kUp), (QStringList{"0kbps", "0 dB", "-", "0fps", "0kbps"})) << "no report yet";

    // Element 0 holds the camera and microphone figures; the share test below uses element 1 for
    // the shared screen.
    KoCloudRTCLocalStatistics& local = hub->m_stLocalStats[0];
    local.width = 1280;
    local.height = 720;
    local.frameRate = 15;
    local.videoBitrate = 900;
    local.audioBitrate = 48;
    local.audioLevel = 40;
    monitor->updateQosInfo();
    EXPECT_EQ(Texts(kUp), (QStringList{"48kbps", "40 dB", "1280*720", "15fps", "900kbps"}));
    // Closing the camera affects the three video texts only. The update also writes to the hub,
    // resetting the stored width, so later checks cannot count on the old figures.
    me.m_bCameraOpen = false;
    monitor->updateQosInfo();
    EXPECT_EQ(Texts(kUp), (QStringList{"48kbps", "40 dB", "-", "-", "-"}));
    EXPECT_EQ(local.width, 0) << "a closed camera clears the stored figures";
    me.m_bCameraOpen = true;
    me.m_bMicOpen = false;
    monitor->updateQosInfo();
    EXPECT_EQ(Text("lbAudioCodeUp"), QStringLiteral("-"));
    EXPECT_EQ(Text("lbMicDB"), QStringLiteral("-"));
}

TEST_F(QosMonitorTest, DefaultViewShowsTheLoudestAndTheLargest)
{
    Attendee("a", "A");
    Attendee("b", "B");
    Attendee("c", "C");
    struct Case {
        const char* what;
        std::vector<KoCloudRTCRemoteStatistics> entries;
        QStringList down;
    };
    // Audio and video are chosen separately, so the figures may come from different people. In the
    // first case the level 30 is shared by a and b, while c ties with a at 640*360 and supplies
    // the 700kbps. Size is compared as an area: 10 x 10 = 100 is too small, 101 x 1 is enough.
    // Full HD without frames or bitrate counts as no video.
    const Case cases[] = {
        {"ties go to the later id",
         {Remote("a", 30, 640, 360, 15, 500), Remote("b", 30, 320, 180, 15, 300), Remote("c", 10, 640, 360, 15, 700)},
         {"32kbps", "30 dB", "640*360", "15fps", "700kbps"}},
        {"level 0 and 100 px are not shown", {Remote("a", 0, 10, 10, 15, 100)}, kDashes},
        {"101 px is shown", {Remote("a", 0, 101, 1, 5, 100)}, {"-", "-", "101*1", "5fps", "100kbps"}},
        {"no video flow", {Remote("a", 5, 1920, 1080, 0, 0)}, {"32kbps", "5 dB", "-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hub->m_mapRemoteStats.clear();
        for (const KoCloudRTCRemoteStatistics& e : c.entries)
            hub->m_mapRemoteStats[e.userId] = e;
        monitor->updateQosInfo();
        EXPECT_EQ(Texts(kDown), c.down);
    }
}

TEST_F(QosMonitorTest, ViewersLoseTheirEntriesInTheDefaultView)
{
    // An update in the default view erases the entries of participants with identity 0 from the
    // hub's map, so the loud level and the picture are not shown.
    Attendee("v", "Viewer", 0);
    hub->m_mapRemoteStats["v"] = Remote("v", 50, 640, 360, 15, 500);
    monitor->updateQosInfo();
    EXPECT_EQ(hub->m_mapRemoteStats.count("v"), 0u);
    EXPECT_EQ(Texts(kDown), kDashes);
}

TEST_F(QosMonitorTest, PickedParticipantsShowTheirOwnFigures)
{
    Attendee("a", "Alice");
    CVideoCtrl* guest = Attendee("g", "Gina", 0);
    Attendee("n", "Nobody");
    hub->m_mapRemoteStats["a"] = Remote("a", 20, 640, 360, 15, 500);
    hub->m_mapRemoteStats["g"] = Remote("g", 20, 640, 360, 15, 500);

    Pick("Alice");
    EXPECT_EQ(monitor->Picker()->GetSelectedAttendee().qstrUserId, QStringLiteral("a"));
    EXPECT_EQ(Text("lbAttendeeName"), QStringLiteral("Alice"));
    // The upstream side belongs to the local user and turns to dashes once somebody else is
    // picked.
    EXPECT_EQ(Texts(kUp), kDashes);
    EXPECT_EQ(Texts(kDown), (QStringList{"32kbps", "20 dB", "640*360", "15fps", "500kbps"}));

    Pick("Nobody");
    EXPECT_EQ(Texts(kUp), kDashes) << "no entry yet";
    EXPECT_EQ(Texts(kDown), kDashes);

    guest->m_bCameraOpen = true;
    Pick("Gina");
    // Gina has identity 0: her stored 640 x 360 at 15 fps is not shown, and the rates read zero
    // instead of the dashes used when there is no entry.
    EXPECT_EQ(Texts({"lbResDown", "lbFrameDown", "lbVideoCodeDown"}), (QStringList{"-", "0fps", "0kbps"}));
}

TEST_F(QosMonitorTest, PickingTheLocalUserShowsUpstreamOnly)
{
    // The local user is normally missing from this list, so it is added for the pick and taken out
    // at the end; it belongs to the fixture, not to m_ctrls.
    hub->m_vecAttendee.append(&me);
    hub->m_stLocalStats[0].frameRate = 10;
    hub->m_stLocalStats[0].videoBitrate = 100;
    hub->m_stLocalStats[0].width = 320;
    hub->m_stLocalStats[0].height = 240;
    Pick("Me");
    EXPECT_EQ(Texts({"lbResUp", "lbFrameUp", "lbVideoCodeUp"}), (QStringList{"320*240", "10fps", "100kbps"}));
    EXPECT_EQ(Texts(kDown), kDashes);
    hub->m_vecAttendee.removeAll(&me);
}

TEST_F(QosMonitorTest, ShareFiguresInBothDirections)
{
    monitor->updateQosInfo();
    EXPECT_EQ(Texts({"lbShareResUp", "lbShareResDown"}), (QStringList{"-", "-"}));
    // Figures alone are not enough: the two directions have separate flags, one in the hub for the
    // own share and one in CGlobal for somebody else's.
    hub->m_stLocalStats[1].width = 1920;
    hub->m_stLocalStats[1].height = 1080;
    hub->m_stLocalStats[1].frameRate = 10;
    hub->m_stLocalStats[1].videoBitrate = 1500;
    hub->SetMySelfShare(true);
    hub->m_stRemoteShareStats = Remote("s", 0, 2560, 1440, 8, 2000);
    CGlobal::Instance().SetOtherShareScreen(true);
    monitor->updateQosInfo();
    EXPECT_EQ(Texts({"lbShareResUp", "lbShareFrameUp", "lbShareCodeUp"}),
              (QStringList{"1920*1080", "10fps", "1500kbps"}));
    EXPECT_EQ(Texts({"lbShareResDown", "lbShareFrameDown", "lbShareCodeDown"}),
              (QStringList{"2560*1440", "8fps", "2000kbps"}));
}

TEST_F(QosMonitorTest, TipShowsBesideItsIconWhileThePointerIsOver)
{
    monitor->show();
    QLabel* icon = monitor->Label("labelTips");
    QEvent enter(QEvent::Enter);
    // Enter and Leave are sent straight to the icon, so no real pointer is needed. The tip stands
    // 8 px to the right of the icon.
    QCoreApplication::sendEvent(icon, &enter);
    EXPECT_TRUE(monitor->Tip()->isVisible());
    EXPECT_EQ(monitor->Tip()->x(), icon->x() + icon->width() + 8);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(icon, &leave);
    EXPECT_FALSE(monitor->Tip()->isVisible());
}

TEST_F(QosMonitorTest, TheCpuQueryReachesTheHubOnItsThread)
{
    // What this machine's /proc/cpuinfo says, by the same rules.
    std::string clock = "2.40";
    // -1 shows whether the parser found a count; if not, the expected value is Qt's thread count.
    int cores = -1;
    QFile file(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    DlgQosMonitor::ParseCpuInfo(QString::fromLocal8Bit(file.readAll()), clock, cores);
    if (cores <= 0)
        cores = QThread::idealThreadCount();
    // Values that no query can deliver, so their replacement shows that a result has arrived.
    hub->m_stSysInfo.strCpuClock = "unset";
    hub->m_stSysInfo.iCpuCores = -7;
    DlgQosMonitor second; // starts another query
    // No events have run since the constructor returned, so the sentinel must still be there. Only
    // SpinUntil below lets the queued result through.
    EXPECT_EQ(hub->m_stSysInfo.iCpuCores, -7) << "handed over through the event loop, never written from the thread";
    ASSERT_TRUE(SpinUntil([this] { return hub->m_stSysInfo.iCpuCores != -7; }, 5000));
    EXPECT_EQ(hub->m_stSysInfo.iCpuCores, cores);
    // An unchanged 2.40 means the processor's name gave no clock, and there is then nothing to
    // compare.
    if (clock != "2.40") {
        EXPECT_EQ(hub->m_stSysInfo.strCpuClock, clock);
    }
}
