// Participant controls, the frame road into the real screen module, the
// video helper's rules and the video area that hosts the module.
#include "attendeevideolayout.h"
#include "captionfloatbar.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <KOScreenMod2/koscreentypes.h>

#include <testsupport/temphome.h>

#include <QMutexLocker>
#include <QSignalSpy>
#include <QWidget>

#include "i420picture.h"
#include "qtvideohelperaccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CountingListener final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame*) override { ++frames; }
    std::atomic<int> frames{0};
};

// The engine's camera test may still hold a listener after a test: it lives
// for the process, counting from zero for each test.
CountingListener& Listener()
{
    static auto* listener = new CountingListener;
    listener->frames = 0;
    return *listener;
}

class FrameRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        host = std::make_unique<QWidget>();
        host->resize(640, 360);
        layout = new AttendeeVideoLayout(host.get());
        layout->resize(640, 360);
        host->show();
        // The caption strip comes only with the meeting's translation right.
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        m_translationRight = signal.m_cur_meeting_info.translation_right;
        signal.m_cur_meeting_info.translation_right = 0;
        layout->InitGL();
        ASSERT_NE(CGlobal::Instance().m_hScreenMod, nullptr);
    }
    void TearDown() override
    {
        CKoSignalHelper::GetInstance().m_cur_meeting_info.translation_right = m_translationRight;
        QtVideoHelper::ExitMeeting();
        hub->DeleteAllVideoCtrls();
        host.reset();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->m_bJoinListApplied = true;
    }
    // A remote participant with a tile.
    CVideoCtrl* AddRemote(const std::string& id, bool cameraOn)
    {
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(id);
        ctrl->SetOpenCamera(cameraOn);
        hub->InsertVideoCtrl(id, ctrl);
        EXPECT_TRUE(QtVideoHelper::AddOnePerson(id, "", QString::fromStdString(id), 0, 0, ctrl, 1));
        return ctrl;
    }
    void Render(const char* userId, int type, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            CRTCRenderCallback::GetInstance()->OnRenderVideoFrame(userId, static_cast<TagKoCloudRTCStreamType>(type),
                                                                  &picture.frame);
    }

    km::test::TempHome home;
    ClientFixture client;
    QGlobalData* hub = nullptr;
    std::unique_ptr<QWidget> host;
    AttendeeVideoLayout* layout = nullptr;
    int m_translationRight = 0;
    I420Picture picture;
};

TEST_F(FrameRoadTest, AnEmptyIdIsTheLocalUser)
{
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    me->SetUserId("me-1");
    me->SetOpenCamera(true);
    ASSERT_TRUE(QtVideoHelper::AddOnePerson("me-1", "", QStringLiteral("Me"), 0, 0, me, 1));
    Render("", 0, 3);
    EXPECT_EQ(me->FrameCount(), 3);
    EXPECT_EQ(me->FramesShown(), 3);
}

TEST_F(FrameRoadTest, ShareFramesGoToTheSharersShareControlOnly)
{
    CVideoCtrl* camera = AddRemote("u1", true);
    Render("u1", 1, 2);
    EXPECT_EQ(camera->FrameCount(), 0) << "no share control: dropped, not given to the camera";
    CVideoCtrl* share = AddRemote("sharescreen_u1", true);
    Render("u1", 1, 2);
    Render("u1", 0, 1);
    // Routed to the share control (the module draws shares only in its share layout).
    EXPECT_EQ(share->FrameCount(), 2);
    EXPECT_EQ(camera->FrameCount(), 1);
    EXPECT_EQ(camera->FramesShown(), 1);
    Render("nobody", 0, 1);
    EXPECT_EQ(camera->FramesShown(), 1);
}

TEST_F(FrameRoadTest, ClosedCameraFeedsTheListenerButNotTheTile)
{
    CVideoCtrl* ctrl = AddRemote("u2", false);
    CountingListener& listener = Listener();
    ctrl->SetVideoCallback(&listener);
    Render("u2", 0, 4);
    EXPECT_EQ(listener.frames, 4);
    EXPECT_EQ(ctrl->FramesShown(), 0);
    // Share-stream frames skip the camera test.
    CVideoCtrl::DeliverFrame(ctrl->FrameTarget(), "u2", KoStream_Sub, &picture.frame);
    EXPECT_EQ(ctrl->FramesShown(), 1);
    EXPECT_EQ(listener.frames, 4) << "the listener takes camera frames only";
    ctrl->SetOpenCamera(true);
    Render("u2", 0, 2);
    EXPECT_EQ(listener.frames, 6);
    EXPECT_EQ(ctrl->FramesShown(), 3);
    ctrl->SetVideoCallback(nullptr);
    Render("u2", 0, 1);
    EXPECT_EQ(listener.frames, 6) << "a cleared listener gets nothing more";
}

TEST_F(FrameRoadTest, NoTileNoPicture)
{
    auto* ctrl = new CVideoCtrl();
    ctrl->SetUserId("u3");
    ctrl->SetOpenCamera(true);
    hub->InsertVideoCtrl("u3", ctrl);
    Render("u3", 0, 2);
    EXPECT_EQ(ctrl->FrameCount(), 2);
    EXPECT_EQ(ctrl->FramesShown(), 0);
}

TEST(FrameRoadLogTest, FirstAndEveryFiveHundredthFrameIsLogged)
{
    const struct {
        int before;
        bool logged;
    } cases[] = {{0, true}, {1, false}, {499, false}, {500, true}, {501, false}, {1000, true}};
    for (const auto& c : cases)
        EXPECT_EQ(FrameCountIsLogged(c.before), c.logged) << c.before;
}

TEST_F(FrameRoadTest, SettingTheUserIdRestartsTheCount)
{
    CVideoCtrl* ctrl = AddRemote("u4", true);
    Render("u4", 0, 3);
    EXPECT_EQ(ctrl->FrameCount(), 3);
    ctrl->SetUserId("u4");
    EXPECT_EQ(ctrl->FrameCount(), 0);
}

TEST_F(FrameRoadTest, IdentityChangesTilesOnlyOutsideAJoin)
{
    auto* ctrl = new CVideoCtrl();
    ctrl->SetUserId("u5");
    ctrl->SetOpenCamera(true);
    hub->InsertVideoCtrl("u5", ctrl);
    hub->m_bJoinListApplied = false;
    ctrl->SetIdentity(1);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("u5")) << "the join adds its own tiles";
    EXPECT_TRUE(ctrl->m_bVideoSubscribed);
    hub->m_bJoinListApplied = true;
    ctrl->SetIdentity(1);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile("u5"));
    ctrl->SetIdentity(0);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("u5"));
    EXPECT_FALSE(ctrl->m_bVideoSubscribed);
    ctrl->SetIdentity(1);
    EXPECT_TRUE(ctrl->m_bVideoSubscribed) << "a guest again is subscribed again";
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile("u5"));

    // The local control never touches tiles.
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    me->SetUserId("me-5");
    me->SetIdentity(1);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("me-5"));
}

TEST_F(FrameRoadTest, SettersReportRealChangesOnly)
{
    CVideoCtrl* ctrl = AddRemote("u6", true);
    EXPECT_FALSE(ctrl->SetNetWeak(6, false)) << "the stored level and flag";
    EXPECT_TRUE(ctrl->SetNetWeak(2, true));
    EXPECT_FALSE(ctrl->SetNetWeak(2, true));
    ctrl->SetRole(3);
    ctrl->SetRole(0);
    EXPECT_EQ(ctrl->GetRole(), 0);
    EXPECT_TRUE(ctrl->IsManager());
    ctrl->SetName(QStringLiteral("  Zoe  "));
    EXPECT_EQ(ctrl->GetShortName(), QGlobalData::GetShortName(QStringLiteral("Zoe")));
    EXPECT_TRUE(ctrl->SetHasMic(false));
    EXPECT_FALSE(ctrl->IsHasMic());
    ctrl->SetOpenCamera(false);
    EXPECT_FALSE(ctrl->IsCameraShown());
    ctrl->SetOpenCamera(true);
    EXPECT_TRUE(ctrl->IsCameraShown());
}

// A render thread's picture reaches its tile while the UI thread holds the
// screen lock (as it does across the module's slower calls): the road takes
// no lock of the client across the hand-over.
TEST_F(FrameRoadTest, APictureIsTakenWhileTheScreenLockIsHeld)
{
    CVideoCtrl* ctrl = AddRemote("u11", true);
    std::atomic<bool> handed{false};
    std::thread render;
    bool shown = false;
    {
        QMutexLocker held(&CGlobal::Instance().m_mutexScreenMod);
        render = std::thread([&] {
            I420Picture own;
            CRTCRenderCallback::GetInstance()->OnRenderVideoFrame("u11", KoStream_Main, &own.frame);
            handed = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!handed.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        shown = handed.load() && ctrl->FramesShown() == 1;
    }
    render.join();
    EXPECT_TRUE(shown) << "the picture waited for the screen lock";
    EXPECT_EQ(ctrl->FramesShown(), 1);
}

TEST_F(FrameRoadTest, AParticipantDeletedWhileItsFramesFlow)
{
    AddRemote("u7", true);
    CountingListener& listener = Listener();
    std::atomic<bool> stop{false};
    std::atomic<long> delivered{0};
    std::thread render([&] {
        I420Picture own;
        while (!stop) {
            CRTCRenderCallback::GetInstance()->OnRenderVideoFrame("u7", KoStream_Main, &own.frame);
            ++delivered;
        }
    });
    // Churn only while frames really flow (a loaded machine starts the
    // render thread late).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (delivered.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    const long before = delivered.load();
    for (int round = 0; round < 40 || (delivered.load() < before + 100 && std::chrono::steady_clock::now() < until);
         ++round) {
        if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID("u7")) {
            ctrl->SetVideoCallback(&listener);
            std::this_thread::yield();
            // An owner clears its listener before the control goes.
            ctrl->SetVideoCallback(nullptr);
        }
        QtVideoHelper::DelOnePerson("u7");
        hub->DeleteVideoCtrlByUserID("u7");
        AddRemote("u7", true);
    }
    // Once the listener is cleared nothing reaches it any more.
    const int seen = listener.frames;
    stop = true;
    render.join();
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(listener.frames, seen);
}

// ---- the video helper --------------------------------------------------------

TEST_F(FrameRoadTest, AMuteWaitsForItsTileAndIsAppliedOnce)
{
    EXPECT_FALSE(QtVideoHelper::SetPersonMute("u8", true));
    EXPECT_TRUE(QtVideoHelper::HasPendingMute("u8"));
    AddRemote("u8", false);
    EXPECT_FALSE(QtVideoHelper::HasPendingMute("u8"));
    EXPECT_FALSE(QtVideoHelper::TestReHandleMute("u8")) << "applied with the tile already";
    EXPECT_TRUE(QtVideoHelper::SetPersonMute("u8", false));
}

TEST_F(FrameRoadTest, InviteesHaveTilesOnlyInChatAppMeetings)
{
    auto* ctrl = new CVideoCtrl();
    EXPECT_FALSE(QtVideoHelper::AddOnePerson("unjoined_o1", "o1", QStringLiteral("Ann"), -1, 1, ctrl, 10));
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("unjoined_o1"));
    delete ctrl;
}

TEST_F(FrameRoadTest, ASecondAddKeepsTheOneTile)
{
    CVideoCtrl* ctrl = AddRemote("u9", true);
    const size_t tiles = QtVideoHelper::TileCount();
    void* handle = QtVideoHelper::FindPersonHandleByUserID("u9");
    EXPECT_TRUE(QtVideoHelper::AddOnePerson("u9", "", QStringLiteral("u9"), 0, 0, ctrl, 1));
    EXPECT_EQ(QtVideoHelper::TileCount(), tiles);
    EXPECT_EQ(QtVideoHelper::FindPersonHandleByUserID("u9"), handle);
    EXPECT_TRUE(QtVideoHelper::DelOnePerson("u9"));
    EXPECT_EQ(QtVideoHelper::TileCount(), tiles - 1);
}

// The person map's mutex is taken again by look-ups inside a change (and by
// the notify callback inside the module's add): it must not lock itself out.
TEST_F(FrameRoadTest, ChangesUnderTheHeldMapLockDoNotDeadlock)
{
    QMutexLocker lock(&CGlobal::Instance().m_mutexScreenMod);
    CVideoCtrl* ctrl = AddRemote("u10", true);
    EXPECT_TRUE(QtVideoHelper::SetPersonInfo("u10", false, 3, QStringLiteral("Ten")));
    EXPECT_TRUE(QtVideoHelper::DelOnePerson("u10"));
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("u10"));
    EXPECT_NE(ctrl, nullptr);
}

TEST_F(FrameRoadTest, ModeNotificationsAreAnnouncedByTheirNumbers)
{
    QSignalSpy modes(hub, &QGlobalData::ScreenMod_NotifyCurMode);
    const struct {
        uint64_t wParam;
        int announced; // 0: nothing
    } cases[] = {{6, 6}, {5, 5}, {7, 9}, {4, 0}};
    for (const auto& c : cases) {
        modes.clear();
        EXPECT_EQ(video_layout_gl_callback(SCREEN_NOTIFY_MODE_CHANGED, c.wParam, 0), 1);
        if (c.announced == 0) {
            EXPECT_TRUE(modes.isEmpty()) << c.wParam;
        } else {
            ASSERT_EQ(modes.size(), 1) << c.wParam;
            EXPECT_EQ(modes.at(0).at(0).toInt(), c.announced);
        }
    }
    QSignalSpy forbidden(hub, &QGlobalData::sigForbiddenScrShot);
    EXPECT_EQ(video_layout_gl_callback(SCREEN_NOTIFY_PICINPIC_SHOWN, 0, 0), 1);
    EXPECT_EQ(forbidden.size(), 1);
}

TEST_F(FrameRoadTest, StreamNotificationsLeaveDeletedControlsAlone)
{
    CVideoCtrl* ctrl = AddRemote("u11", true);
    ctrl->m_bVideoSubscribed = false;
    video_layout_gl_callback(SCREEN_NOTIFY_REMOTE_PLAY, 0, reinterpret_cast<uintptr_t>(ctrl));
    EXPECT_TRUE(ctrl->m_bVideoSubscribed);
    QtVideoHelper::DelOnePerson("u11");
    hub->DeleteVideoCtrlByUserID("u11");
    // The module may still name the deleted control: nothing is touched.
    EXPECT_EQ(video_layout_gl_callback(SCREEN_NOTIFY_REMOTE_STOP, 0, reinterpret_cast<uintptr_t>(ctrl)), 1);
    EXPECT_EQ(video_layout_gl_callback(SCREEN_NOTIFY_STREAM_TYPE1, 0, reinterpret_cast<uintptr_t>(ctrl)), 1);
}

TEST(WatermarkTextTest, NamesTheUserByNetworkAndAccount)
{
    using In = QtVideoHelper::WatermarkInput;
    const auto make = [](int net, QString mail, bool logon, int cloud, QString phone) {
        In in;
        in.netType = net;
        in.name = QStringLiteral("张三");
        in.mail = mail;
        in.customerIp = QStringLiteral("10.1.2.3");
        in.time = QStringLiteral("202401050930");
        in.logon = logon;
        in.cloudType = cloud;
        in.nickName = QStringLiteral("Nick");
        in.phone = phone;
        return in;
    };
    const struct {
        In in;
        QString text;
    } cases[] = {
        {make(2, QStringLiteral("zhang@example.com"), true, 2, {}), QStringLiteral("zhang 10.1.2.3 VMKO 202401050930")},
        {make(2, QStringLiteral("zhang.example.com"), true, 2, {}), QStringLiteral("张三 10.1.2.3 VMKO 202401050930")},
        {make(2, QStringLiteral("@example.com"), true, 2, {}), QStringLiteral("张三 10.1.2.3 VMKO 202401050930")},
        {make(1, QStringLiteral("z@e.com"), true, 2, {}), QStringLiteral("张三")},
        {make(3, QStringLiteral("z@e.com"), true, 2, {}), QStringLiteral("Nick-z@e.com")},
        {make(1, {}, true, 1, QStringLiteral("13812345678")), QStringLiteral("张三-138****5678")},
        {make(1, {}, true, 1, QStringLiteral("1381234")), QStringLiteral("张三-1381234")},
        {make(1, {}, true, 1, {}), QStringLiteral("张三")},
        {make(1, {}, false, 1, QStringLiteral("13812345678")), QStringLiteral("张三")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtVideoHelper::WatermarkText(c.in), c.text) << c.text.toStdString();
}

// ---- the video area ------------------------------------------------------------

TEST_F(FrameRoadTest, TheModuleCoversTheAreaAndThenItsInsideAfterEachResize)
{
    QWidget frame;
    auto* area = new AttendeeVideoLayout(&frame);
    EXPECT_EQ(area->objectName(), QStringLiteral("AttendeeVideoLayout"));
    EXPECT_EQ(area->size(), QSize(885, 576));
    EXPECT_EQ(layout->ModuleRect(), QRect(0, 0, 640, 360)) << "the first placement covers it all";
    QSignalSpy resized(layout, &AttendeeVideoLayout::sigVideoLayoutResize);
    layout->resize(800, 450);
    EXPECT_EQ(resized.size(), 1);
    EXPECT_EQ(layout->ModuleRect(), QRect(1, 0, 798, 450));
    // Without the translation right at the start there is no caption strip.
    EXPECT_EQ(layout->SubtitleArea(), nullptr);
    layout->HoverSubtitleArea(layout->mapToGlobal(QPoint(20, 100)));
    EXPECT_FALSE(layout->PressSubtitleArea(layout->mapToGlobal(QPoint(20, 100))));
}

TEST_F(FrameRoadTest, WithTheTranslationRightTheCaptionStripCoversTheVideoBelowItsTop)
{
    CKoSignalHelper::GetInstance().m_cur_meeting_info.translation_right = 1;
    delete layout;
    layout = new AttendeeVideoLayout(host.get());
    layout->resize(640, 360);
    layout->show();
    layout->InitGL();
    DlgV2SubtitleArea* strip = layout->SubtitleArea();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->parentWidget(), layout);
    EXPECT_TRUE(strip->testAttribute(Qt::WA_TransparentForMouseEvents));
    const struct {
        QSize area;
        QRect strip;
    } cases[] = {{{800, 450}, {0, 50, 800, 400}}, {{300, 50}, {0, 50, 300, 0}}, {{300, 40}, {0, 50, 300, 0}}};
    // A widget has no negative height: 50 px or less leaves the strip none.
    for (const auto& c : cases) {
        layout->resize(c.area);
        EXPECT_EQ(strip->geometry(), c.strip) << c.area.width() << "x" << c.area.height();
    }
    // A hidden strip takes no press.
    layout->resize(800, 450);
    ASSERT_FALSE(strip->isVisible());
    EXPECT_FALSE(layout->PressSubtitleArea(strip->mapToGlobal(QPoint(10, 10))));
}

} // namespace

namespace {

TEST_F(FrameRoadTest, TheSecondScreensPersonFollowsTheTilesMarks)
{
    ExtendScreenManager* second = ExtendScreenManager::GetInstance();
    second->Reset();
    CVideoCtrl* host = AddRemote("host-1", true);
    CVideoCtrl* talker = AddRemote("talker-2", true);
    CVideoCtrl* looked = AddRemote("looked-3", true);
    ASSERT_TRUE(QtVideoHelper::SetPersonInfo("host-1", false, 1, QStringLiteral("Host")));
    EXPECT_EQ(second->GetExtendPerson(), host) << "the host when nothing else is marked";

    QtVideoHelper::SetVoiceActivateByUserID("talker-2");
    EXPECT_EQ(second->GetExtendPerson(), talker) << "the voice-activated focus before the host";
    QtVideoHelper::CancelVoiceActivate();
    EXPECT_EQ(second->GetExtendPerson(), host);

    QtVideoHelper::OnAllLookByUserID("looked-3", true);
    EXPECT_EQ(second->GetExtendPerson(), looked) << "all look before the host";
    QtVideoHelper::onFocusLocalByUserID("talker-2", true);
    EXPECT_EQ(second->GetExtendPerson(), looked) << "all look before the local pin";
    QtVideoHelper::OnAllLookByUserID("looked-3", false);
    EXPECT_EQ(second->GetExtendPerson(), talker) << "the local pin before the host";
    QtVideoHelper::onFocusLocalByUserID("talker-2", false);
    EXPECT_EQ(second->GetExtendPerson(), host);

    CVideoCtrl* share = AddRemote("sharescreen_host-1", true);
    EXPECT_EQ(second->GetExtendPerson(), share) << "a share stream comes first";
    QtVideoHelper::DelOnePerson("sharescreen_host-1");
    EXPECT_EQ(second->GetExtendPerson(), host) << "the share's end lets it go";

    QtVideoHelper::DelOnePerson("host-1");
    EXPECT_FALSE(second->IsExtendPerson(host)) << "a participant who left is shown no more";
    second->Reset();
}

} // namespace
