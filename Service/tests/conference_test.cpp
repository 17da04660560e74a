/*
 * Checks the in-memory conference state: members, media status, roles, permissions and change
 * events. That state is shared by the whole process, so the fixture clears it before and after
 * each test. Tests usually make a valid room first, change members through setters and read the
 * result back. Event tests also register a Recorder and call Tick, because changes are only marked
 * when made and reach the callback on a later dispatch.
 */
#include <Service/conference.h>
#include <Service/meetingcenterapi.h>
#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using namespace AuxConference;
// One of two spellings of the local member; the 32-bit 0xFFFFFFFF is accepted as well. Lists show
// that member as 0, yet 0 is not accepted as an id.
constexpr uint64_t kLocal = 0xFFFFFFFFFFFFFFFFULL;

km::test::FakeClock g_clock(50000);
uint64_t FakeTick()
{
    return g_clock.now();
}

// Writes down four kinds of event in the order they arrive. The other overrides are empty, so an
// event of another kind leaves no trace in the list and cannot fail a comparison.
class Recorder final : public ConferenceEvent::CConferenceCallback {
public:
    std::vector<std::string> events;
    void OnRoomEntered() override {}
    void OnRoomLeft() override {}
    void OnRoomError(const int&) override {}
    void OnMemberJoined(const uint64_t&) override {}
    void OnMemberLeft(const uint64_t&) override {}
    void OnMemberIntEvent(const uint64_t&, const int&) override {}
    void OnLocalIntEvent(const int&) override {}
    void OnLocalStreamReady() override {}
    void OnMemberValueChange(const uint64_t&, const int&) override {}
    void OnMemberVolume(const uint64_t&, const int&) override {}
    void OnLocalVolume(const int&) override {}
    void OnMemberObject(const uint64_t&, std::shared_ptr<void>) override {}
    void OnSharedObject(std::shared_ptr<void>) override {}
    void OnMemberObjectEx(const uint64_t&, std::shared_ptr<void>) override {}
    void OnMemberText(const uint64_t&, const wchar_t*) override {}
    void OnMemberDebugLine(const uint64_t&, const wchar_t*) override {}
    void OnRoomMessage(const wchar_t*) override {}
    void OnOverallPropertyChange() override { events.push_back("overall"); }
    void OnMemberListChange() override { events.push_back("list"); }
    void OnMemberAttrChange(const uint64_t& id) override { events.push_back("attr:" + std::to_string(id)); }
    void OnLocalMediaStatusReport() override { events.push_back("localmedia"); }
    void OnMemberCameraFlag(const uint64_t&, const int&) override {}
    void OnMemberMicrophoneFlag(const uint64_t&, const int&) override {}
    void OnMemberSubstreamFlag(const uint64_t&, const int&) override {}
    void OnMediaError(const int&) override {}
    void OnMediaWarning(const int&) override {}
    void OnStatistics(const wchar_t*) override {}
};

// Fills the login texts the tests rely on for a valid room. A host of 0 means no host is set; of
// the modes used here, 0 is speaking mode and 2 is chairman mode.
void MakeValidRoom(int64_t host = 0, int roomMode = 0)
{
    OverallProperty p;
    p.login_text_1 = L"sdkappid";
    p.login_text_2 = L"user";
    p.login_text_3 = L"sig";
    p.login_text_5 = L"room";
    p.host_id = host;
    p.room_mode = roomMode;
    SetOverallProperty(p);
}

class ConferenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Tick::OverrideTickSource(FakeTick);
        Aux::UserCache::ClearUser();
        // Clears members, marks and room state that an earlier test in this process may have left,
        // so join numbers and events start afresh.
        AuxConference::DoExit();
    }
    void TearDown() override
    {
        AuxConference::DoExit();
        Aux::UserCache::ClearUser();
        Util::Tick::OverrideTickSource(nullptr);
    }
    // Logs in user `id` (the current user of the rules).
    void Login(uint32_t id)
    {
        // The id is stored in two places, the path module and the user cache, and both are set so
        // that they agree.
        Util::Path::SetCurrentUIDInt(id);
        Aux::UserCache::SetUserID(std::to_wstring(id).c_str(), 0);
    }
    // One 100 ms tick of the event centre, on this thread's task.
    void Tick()
    {
        // The clock moves before the dispatch, so a timer due within these 100 ms is seen as due
        // in this same pass.
        g_clock.advance(100);
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
    }
};

TEST_F(ConferenceTest, NothingHappensOutsideAValidRoom)
{
    // Without a valid room the setter is dropped silently: the count stays 0, and the cursor index
    // is the all-ones value for a member that is not there.
    MemberAttr::SetName(5, L"x");
    EXPECT_EQ(MemberSummary::GetMemCount(), 0u);
    EXPECT_EQ(MemberSummary::DeleteMember(5), 0);
    EXPECT_EQ(MemberAttr::GetCursorIndex(5), 0xFFFFFFFFFFFFFFFFULL);
    MeetingCenterApi::SetRoomCode(L"r-1"); // room properties work regardless
    EXPECT_EQ(std::wstring(MeetingCenterApi::GetRoomCode().GetString()), L"r-1");
    EXPECT_EQ(IsValidRoom(), 0);
}

TEST_F(ConferenceTest, IdsNormaliseAndMembersListInJoinOrderLocalIncluded)
{
    MakeValidRoom();
    EXPECT_EQ(MemberSummary::GetMemCount(), 1u); // the local member
    EXPECT_EQ(MeetingCenterApi::GetMemList(), (std::list<unsigned int>{0}));
    const struct {
        uint64_t given;
        int exists;
    } ids[] = {{0, 0}, {0xFFFFFFFFULL, 1}, {kLocal, 1}, {9, 0}};
    for (const auto& c : ids)
        EXPECT_EQ(MemberSummary::ExistMember(c.given), c.exists) << c.given;
    MemberAttr::SetName(30, L"c");
    MemberAttr::SetName(10, L"a");
    // 200 characters go in and 128 are kept, as the length check below shows.
    MemberAttr::SetName(20, std::wstring(200, L'名').c_str());
    // Names the local member, which is already there, so the list gets no fifth entry.
    MemberAttr::SetName(0xFFFFFFFFULL, L"me");
    EXPECT_EQ(MeetingCenterApi::GetMemList(), (std::list<unsigned int>{0, 30, 10, 20}));
    EXPECT_EQ(MemberAttr::GetName(20).GetLength(), 128);
    EXPECT_EQ(std::wstring(MeetingCenterApi::GetMemberName(0xFFFFFFFFu).GetString()), L"me");
    // Join numbers count upwards: 30 gets 2, 10 gets 3 and 20 gets 4, after the local member. They
    // are not reused, so 30 comes back with 5 once it has been deleted.
    EXPECT_EQ(MemberAttr::GetCursorIndex(30), 2u);
    // In a valid room the delete reports 1 even for an id that is not a member; outside one it
    // reports 0.
    EXPECT_EQ(MemberSummary::DeleteMember(99), 1);
    EXPECT_EQ(MemberSummary::DeleteMember(30), 1);
    MemberAttr::SetName(30, L"again"); // a new join number
    EXPECT_EQ(MemberAttr::GetCursorIndex(30), 5u);
    MeetingCenterApi::SetHandup(10, 1);
    EXPECT_EQ(MeetingCenterApi::GetHandupList(), (std::list<unsigned int>{10}));
}

TEST_F(ConferenceTest, EveryWashOutCycleRemovesTheUntouched)
{
    MakeValidRoom();
    for (uint64_t id : {1, 2, 3})
        MemberAttr::EnableOnline(id, 1);
    // Opens a cycle. Members named by WashoutMember or touched by a setter before
    // PostWashoutMemList stay, and the rest are removed. Here 1 is named and 2 is touched, so 3
    // goes, and so does the untouched local member 0.
    MemberSummary::PreWashoutMemList();
    EXPECT_EQ(MemberSummary::WashoutMember(1), 1);
    MemberAttr::SetName(2, L"touched by a setter");
    // An unknown id gives 0 and is not created; the list below holds no 77.
    EXPECT_EQ(MemberSummary::WashoutMember(77), 0);
    MemberSummary::PostWashoutMemList();
    EXPECT_EQ(MeetingCenterApi::GetMemList(), (std::list<unsigned int>{1, 2}));
    // A second cycle advances again.
    MemberSummary::PreWashoutMemList();
    // Member 1 was kept in the first cycle but is not touched in this one, so it goes: being kept
    // does not carry over to the next cycle.
    MemberSummary::WashoutMember(2);
    MemberSummary::PostWashoutMemList();
    EXPECT_EQ(MeetingCenterApi::GetMemList(), (std::list<unsigned int>{2}));
}

TEST_F(ConferenceTest, MediaStatusRules)
{
    // Host 500 and user 7 lie outside the ids 101 to 106 that the table uses, so the special rules
    // for the host and the current user do not affect its rows.
    MakeValidRoom(500);
    Login(7);
    struct Case {
        const char* what;
        int status, chairman, observer, presenterOff;
        // What others receive and what the member sends are judged apart. With no observer an open
        // chairman camera reads closed for pull but open for push, while losing the chairman flag
        // or the presenter's consent closes both.
        MemberCameraStatus pull, push;
    };
    const Case cases[] = {
        {"no device", 1, 1, 1, 0, CameraNoDevice, CameraNoDevice},
        {"closed", 3, 1, 1, 0, CameraClosed, CameraClosed},
        {"open chairman watched", 2, 1, 1, 0, CameraOpen, CameraOpen},
        {"open but nobody pulls", 2, 1, 0, 0, CameraClosed, CameraOpen},
        {"open but not chairman", 2, 0, 1, 0, CameraClosed, CameraClosed},
        {"switched off by the presenter", 2, 1, 1, 1, CameraClosed, CameraClosed},
    };
    uint64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new member for each row, so that flags set by one row do not reach the next.
        ++id;
        CMemberPullObserver observer;
        MemberAttr::SetCameraPush(id, static_cast<MemberCameraStatus>(c.status));
        MemberAttr::EnableChairman(id, c.chairman);
        if (c.observer)
            MemberAttr::EnableCameraPullObserver(id, &observer, 1);
        MemberAttr::EnableCameraByPresenter(id, c.presenterOff ? 0 : 1);
        EXPECT_EQ(MemberAttr::GetCameraPullStatus(id), c.pull);
        EXPECT_EQ(MemberAttr::GetCameraPushStatus(id), c.push);
    }
    // The current user pulls nothing from itself; the host is never switched off.
    MemberAttr::SetCameraPush(7, CameraOpen);
    EXPECT_EQ(MemberAttr::GetCameraPullStatus(7), CameraNone);
    MemberAttr::SetMicrophone(500, MicOpen);
    // 500 is the host, so this switch-off has no effect and the check below still reads 1.
    MemberAttr::EnableMicrophoneByPresenter(500, 0);
    EXPECT_EQ(MemberRole::IsEnabledMicrophoneByPresenter(500), 1);
    // Substreams: the member's own substream flag decides.
    MemberAttr::EnableMicrophone(8, 1);
    // An open microphone does not open the substream; it reads closed until EnableSubstream sets
    // its own flag.
    EXPECT_EQ(MemberAttr::GetSubstreamPullStatus(8), SubstreamClosed);
    MemberAttr::EnableSubstream(8, 1);
    EXPECT_EQ(MemberAttr::GetSubstreamPullStatus(8), SubstreamOpen);
    EXPECT_EQ(MemberAttr::GetSubstreamPushStatus(8), SubstreamNone);
}

TEST_F(ConferenceTest, LocalUserRolesUseTheRealId)
{
    MakeValidRoom(0);
    // Host and user are both unset here, and two unset ids must not count as a match that makes
    // the local user the host.
    EXPECT_EQ(MemberRole::IsSuperUser(kLocal), 0) << "no login user: no role, even with no host set";
    Login(1001);
    EXPECT_EQ(MemberRole::IsSuperUser(kLocal), 0);
    MeetingCenterApi::SetHostID(1001);
    // The local id is resolved to the logged-in 1001 before it is compared with the host. Moving
    // the host to 2002 below takes the role and the lock ability away again.
    EXPECT_EQ(MemberRole::IsSuperUser(kLocal), 1);
    EXPECT_EQ(MemberRole::IsPresenter(1001), 1);
    EXPECT_EQ(MemberAbility::HasLockAbility(), 1);
    MeetingCenterApi::SetHostID(2002);
    EXPECT_EQ(MemberRole::IsSuperUser(kLocal), 0);
    EXPECT_EQ(MemberAbility::HasLockAbility(), 0);
    EXPECT_EQ(MemberRole::IsCurrentUser(1001), 1);
}

TEST_F(ConferenceTest, CanDoHandupThresholds)
{
    // Chairman mode: up to 24 chairmen still allow a raised hand.
    for (int chairmen : {24, 25}) {
        // Each round starts from an empty room, so the chairmen counted are only the ones added
        // below.
        AuxConference::DoExit();
        MakeValidRoom(9999, 2);
        for (int i = 0; i < chairmen; ++i)
            MemberAttr::EnableChairman(1000 + i, 1);
        MemberAttr::EnableOnline(5, 1);
        // Member 5 may raise a hand with 24 chairmen and not with 25. The bound equals
        // GetMaxEnableChairmanCount, checked in a later test.
        EXPECT_EQ(MemberPermission::CanDoHandup(5), chairmen <= 24 ? 1 : 0) << chairmen;
    }
    // Speaking mode: the limit of microphones must be reached, unless the
    // presenter switched the target's microphone off.
    struct Case {
        int pushers;
        int presenterOff;
        int expected;
    };
    // Nine open microphones reach the limit and eight do not. With eight, the hand is still
    // allowed once the presenter has switched the target's microphone off.
    for (const Case& c : {Case{9, 0, 1}, Case{8, 0, 0}, Case{8, 1, 1}}) {
        AuxConference::DoExit();
        Login(1);
        MakeValidRoom(9999, 0);
        MemberAttr::EnableOnline(kLocal, 1);
        for (int i = 0; i < c.pushers; ++i)
            MemberAttr::EnableMicrophone(2000 + i, 1);
        // The target's own microphone is closed, so the open ones are just those of members 2000
        // and up.
        MemberAttr::SetMicrophone(5, MicClosed);
        MemberAttr::EnableMicrophoneByPresenter(5, c.presenterOff ? 0 : 1);
        EXPECT_EQ(MemberPermission::CanDoHandup(5), c.expected) << c.pushers << "/" << c.presenterOff;
    }
}

TEST_F(ConferenceTest, HelperConversions)
{
    EXPECT_EQ(Helper::MemberCameraStatusByString(L"OPENED"), CameraOpen);
    // An empty text reads the same as "disable". CameraNone is also written as "disable", so it
    // comes back from a round trip as CameraNoDevice.
    EXPECT_EQ(Helper::MemberCameraStatusByString(L"disable"), CameraNoDevice);
    EXPECT_EQ(Helper::MemberCameraStatusByString(L""), CameraNoDevice);
    EXPECT_EQ(std::wstring(Helper::StringByMemberCameraStatus(CameraNone).GetString()), L"disable");
    EXPECT_EQ(Helper::MediaActionTypeByString(L"Mute"), Mute);
    EXPECT_TRUE(Helper::StringByMediaActionType(static_cast<MediaActionType>(5)).IsEmpty());
    // A missing device wins over the open flag: (0, 1) gives no device, while (1, 0) gives closed.
    EXPECT_EQ(Helper::MakeCameraStatus(0, 1), CameraNoDevice);
    EXPECT_EQ(Helper::MakeCameraStatus(1, 0), CameraClosed);
    EXPECT_EQ(Helper::IsHaveMicrophoneDevice(MicClosed), 1);
    EXPECT_EQ(GetMaxEnableChairmanCount(), 24u);
}

TEST_F(ConferenceTest, ChangesAreCoalescedPerTickInAFixedOrder)
{
    Recorder r;
    SetCallback(&r);
    MakeValidRoom();
    // Takes the event caused by the room setup out of the way, so the next tick holds only member
    // changes. Adding the local member gives no "list" event here.
    Tick();
    ASSERT_EQ(r.events, (std::vector<std::string>{"overall"}));
    r.events.clear();
    // Ten renames of one member leave a single mark, so one "attr:40" comes out. Attribute events
    // follow the id, not the time of the change, which puts 30 before 40, and "list" comes ahead
    // of both.
    for (int i = 0; i < 10; ++i)
        MemberAttr::SetName(40, (L"n" + std::to_wstring(i)).c_str());
    MemberAttr::SetName(30, L"created later, delivered first");
    EXPECT_TRUE(r.events.empty()) << "nothing before the tick";
    Tick();
    EXPECT_EQ(r.events, (std::vector<std::string>{"list", "attr:30", "attr:40"}));
    r.events.clear();
    Tick();
    EXPECT_TRUE(r.events.empty());

    // Quitting before the tick drops the marks, the callback stays.
    MeetingCenterApi::SetRoomName(L"x");
    QuitRoom();
    Tick();
    EXPECT_TRUE(r.events.empty());
    // No new SetCallback call is made, so the "overall" event below shows that the callback
    // outlived the quit.
    MakeValidRoom();
    Tick();
    EXPECT_EQ(r.events, (std::vector<std::string>{"overall"}));

    // Another callback's end leaves the registration alone.
    {
        Recorder other;
    }
    r.events.clear();
    MemberAttr::SetName(40, L"still heard");
    Tick();
    // Quitting removed member 40, so this rename creates it again and gives a list event besides
    // the attribute event.
    EXPECT_EQ(r.events.size(), 2u);
    // The recorder is a local of this test, so it is unregistered before it goes out of scope.
    SetCallback(nullptr);
}

// A tick with no callback registered keeps the marks. The first tick after SetCallback delivers
// them in the usual order: overall, list, attributes.
TEST_F(ConferenceTest, MarksWaitForACallback)
{
    MakeValidRoom();
    MemberAttr::SetName(3, L"x");
    Tick();
    Recorder r;
    SetCallback(&r);
    Tick();
    EXPECT_EQ(r.events, (std::vector<std::string>{"overall", "list", "attr:3"}));
    // Local media reports reach only the current user's record (id 0 here).
    r.events.clear();
    MemberAttr::ForceReportMediaStatus();
    Tick();
    EXPECT_EQ(r.events, (std::vector<std::string>{"localmedia"}));
}

} // namespace
