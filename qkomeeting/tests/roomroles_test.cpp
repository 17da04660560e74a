// The roles on their own: a plain widget for the room, a recording host, the
// participants in the client's hub and the real signalling over its
// recording adapter.
#include "roomroles.h"

#include "controllerfixture.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how a change of role or guest rights spreads from RoomRoles to the rest of the room. A
// test sets up the participants in the hub, calls RoomRoles, then compares the hub's participants,
// the role held by the signalling, the notices shown and the refreshes this host recorded.
// RoomRoles owns the host, and the fixture keeps a plain pointer to it for reading the records.
// The hub outlives each test, so teardown has to undo what a test put there.
class RecordingRolesHost : public RoomRolesHost {
public:
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override { changes.emplace_back(ctrl, kind); }
    ChatWidget* ChatView() const override { return nullptr; }
    ToolBarWidget* ToolBar() const override { return nullptr; }
    void CloseLocalMic() override { ++micCloses; }
    bool InRunningDiscussion(const std::string& userId) const override { return inDiscussion.count(userId) > 0; }

    // Keeps order and repeats, so a participant refreshed twice or in the wrong order fails the
    // comparison.
    std::vector<std::pair<CVideoCtrl*, int>> changes;
    int micCloses = 0;
    // Empty unless a test fills it, so by default nobody counts as being in a discussion.
    std::set<std::string> inDiscussion;
};

class RoomRolesConcernTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        TipHook::Clear();
        hub = QGlobalData::Instance();
        self = ThisClient();
        BlankSelfAsThisClient();
        Me()->SetName(QStringLiteral("Me"));
        // Everybody starts at 3, the plain role. In the tests below 1 is the host, 2 an
        // administrator, and 0 the answer for an unknown id.
        Me()->SetRole(3);
        for (int i = 0; i < 2; ++i) {
            others[i] = DesktopClient(810 + i, "roles-" + std::to_string(i));
            // Names run one ahead of the index: others[0] is "P1" and others[1] is "P2", which is
            // how the expected notices name them.
            CVideoCtrl* ctrl = AddToHub(others[i], QStringLiteral("P%1").arg(i + 1), 3);
            ctrl->SetIdentity(1);
            ctrl->SetCustomerInfo(FullOf(others[i]));
        }
        room = std::make_unique<QWidget>();
        room->show();
        auto owned = std::make_unique<RecordingRolesHost>();
        // The pointer is taken before the host is moved into RoomRoles; afterwards owned is empty
        // and host stays valid only as long as its new owner.
        host = owned.get();
        roles = new RoomRoles(room.get(), std::move(owned));
    }
    void TearDown() override
    {
        // The room goes first, while the participants are still in the hub for anything that is
        // destroyed along with it.
        room.reset();
        RemoveFromHub(others);
        hub->m_mapRemoteStats.clear();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    static FullCustomerInfo FullOf(const CCustomerInfo& info)
    {
        FullCustomerInfo full;
        full.customer = info;
        return full;
    }
    CVideoCtrl* Me() const { return hub->GetMyVideoCtrl(); }
    // Looks the participant up afresh on each call and does not check the result, so it may be
    // used only while both are in the hub, with i being 0 or 1.
    CVideoCtrl* P(int i) const { return hub->GetVideoCtrlByUserID(MeetingIdOf(others[i])); }
    // Filters the records by pointer and keeps their order: (Me, 1), (P2, 1), (Me, 7) gives {1, 7}
    // for Me. A participant without a refresh gives an empty list.
    std::vector<int> KindsFor(const CVideoCtrl* ctrl) const
    {
        std::vector<int> kinds;
        for (const auto& change : host->changes)
            if (change.first == ctrl)
                kinds.push_back(change.second);
        return kinds;
    }
    // Each match adds 1. Nothing here clears the adapter's events, so within one test the counts
    // add up from call to call.
    int Sent(const std::string& code) const
    {
        int n = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == code;
        return n;
    }

    QGlobalData* hub = nullptr;
    CCustomerInfo self;
    CCustomerInfo others[2];
    std::unique_ptr<QWidget> room;
    RecordingRolesHost* host = nullptr;
    RoomRoles* roles = nullptr;
};

// A full refresh is kind 1 followed by kind 7; the vectors are compared in order, so 7 before 1
// would fail.
const std::vector<int> kMarksAndPanels{1, 7};

// One role or identity change each: who gets it, the roles and identities
// before, and what the room shows and tells afterwards.
TEST_F(RoomRolesConcernTest, EachRoleChangeSetsTheRolesShowsItsNoticeAndRefreshesWhoChanged)
{
    struct Case {
        const char* name;
        int myRole, p1Role, p2Role, p2Identity;
        // The call under test. It receives the local user and the array of others, so p[0] is P1
        // and p[1] is P2.
        std::function<void(RoomRoles&, const CCustomerInfo& me, const CCustomerInfo* p)> change;
        int wantMyRole, wantP1Role, wantP2Role, wantP2Identity;
        QStringList tips;
        std::vector<int> myKinds, p1Kinds, p2Kinds;
        int micCloses;
    };
    const std::vector<int> none;
    const std::vector<Case> cases = {
        {"the host names the local user administrator; the one before steps down", 3, 1, 2, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo* p) { r.OnSetAdmin(p[0], me); }, 2, 1, 3, 1,
         {QStringLiteral("主持人 P1 将您（Me）设为管理员")}, kMarksAndPanels, none, kMarksAndPanels, 0},
        {"an unknown manager names the local user administrator", 3, 3, 3, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo*) {
             // This customer is not in the hub, so there is no name to show and the notice speaks
             // of the meeting's manager in general.
             CCustomerInfo nobody;
             nobody.customer_id = 999;
             nobody.device_id = "nobody";
             r.OnSetAdmin(nobody, me);
         },
         2, 3, 3, 1, {QStringLiteral("会议管理员将您设为管理员")}, kMarksAndPanels, none, none, 0},
        {"another is named administrator; the local administrator steps down", 2, 1, 3, 0,
         [](RoomRoles& r, const CCustomerInfo&, const CCustomerInfo* p) { r.OnSetAdmin(p[0], p[1]); }, 3, 1, 2, 1,
         {QStringLiteral("P2 被任命为管理员")}, kMarksAndPanels, none, kMarksAndPanels, 0},
        {"the host hands the role to the local user", 3, 1, 3, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo* p) { r.OnSetHost(p[0], me, false); }, 1, 3,
         3, 1, {QStringLiteral(" P1 将主持人身份转让给您")}, kMarksAndPanels, none, none, 0},
        {"an administrator hands the host role to the local user", 3, 2, 1, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo* p) { r.OnSetHost(p[0], me, false); }, 1, 2,
         3, 1, {QStringLiteral("会议管理员将主持人身份转让给您")}, kMarksAndPanels, none, none, 0},
        {"the creator takes the host role back", 3, 1, 3, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo* p) { r.OnSetHost(p[0], me, true); }, 1, 3, 3,
         1, {QStringLiteral("您已收回主持人权限")}, kMarksAndPanels, none, none, 0},
        {"the local host hands the role to another", 1, 3, 3, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo* p) { r.OnSetHost(me, p[1], false); }, 3, 3,
         1, 1, {QStringLiteral("P2 被任命为主持人")}, kMarksAndPanels, none, kMarksAndPanels, 0},
        {"one host hands the role to another, the local user looks on", 3, 1, 3, 1,
         [](RoomRoles& r, const CCustomerInfo&, const CCustomerInfo* p) { r.OnSetHost(p[0], p[1], false); }, 3, 3, 1,
         1, {QStringLiteral("P2 被任命为主持人")}, none, none, kMarksAndPanels, 0},
        {"another becomes a guest", 3, 1, 3, 0,
         [](RoomRoles& r, const CCustomerInfo&, const CCustomerInfo* p) { r.OnSetGuest(p[1]); }, 3, 1, 3, 1, {}, none,
         none, kMarksAndPanels, 0},
        {"another's guest rights go", 3, 1, 3, 1,
         [](RoomRoles& r, const CCustomerInfo&, const CCustomerInfo* p) { r.OnRemoveGuest(p[1]); }, 3, 1, 3, 0, {},
         none, none, kMarksAndPanels, 0},
        {"the local user's guest rights go: muted", 3, 1, 3, 1,
         [](RoomRoles& r, const CCustomerInfo& me, const CCustomerInfo*) { r.OnRemoveGuest(me); }, 3, 1, 3, 1,
         {QStringLiteral("您已被静音")}, kMarksAndPanels, none, none, 1},
    };
    // All rows share one room, so each must first put back the roles, the identities and the
    // records that the row before it changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Me()->SetRole(c.myRole);
        Me()->SetIdentity(1);
        // The signalling holds its own copy of the local role; it starts equal to the hub's, so a
        // handler that updates just one of them is caught.
        signal->SetSelfRole(c.myRole);
        P(0)->SetRole(c.p1Role);
        P(1)->SetRole(c.p2Role);
        P(1)->SetIdentity(c.p2Identity);
        host->changes.clear();
        host->micCloses = 0;
        TipHook::Clear();

        // In the first row Me, P1 and P2 start as 3, 1, 2. P1 names Me administrator, so they end
        // as 2, 1, 3, and only Me and P2 are refreshed.
        c.change(*roles, self, others);

        EXPECT_EQ(Me()->GetRole(), c.wantMyRole);
        EXPECT_EQ(signal->GetSelfRole(), c.wantMyRole) << "the signalling knows the local role";
        EXPECT_EQ(P(0)->GetRole(), c.wantP1Role);
        EXPECT_EQ(P(1)->GetRole(), c.wantP2Role);
        EXPECT_EQ(P(1)->GetIdentity(), c.wantP2Identity);
        // Compares the whole list, so a notice too many fails as well; the two rows about
        // another's guest rights expect none.
        EXPECT_EQ(TipHook::Texts(), c.tips);
        EXPECT_EQ(KindsFor(Me()), c.myKinds);
        EXPECT_EQ(KindsFor(P(0)), c.p1Kinds);
        EXPECT_EQ(KindsFor(P(1)), c.p2Kinds);
        EXPECT_EQ(host->micCloses, c.micCloses);
    }
}

TEST_F(RoomRolesConcernTest, LosingTheGuestRightsTakesTheLocalIdentityAwayAndAnothersFiguresGo)
{
    // Identity 1 is set in the signalling and in the hub, so the 0 expected below is a real
    // change.
    signal->SetSelfIdentity(1);
    Me()->SetIdentity(1);
    roles->OnRemoveGuest(self);
    EXPECT_EQ(Me()->GetIdentity(), 0);

    // The subscript alone inserts an empty entry, so there is something for the removal to erase.
    hub->m_mapRemoteStats[MeetingIdOf(others[1])];
    roles->OnRemoveGuest(others[1]);
    EXPECT_EQ(hub->m_mapRemoteStats.count(MeetingIdOf(others[1])), 0u);
}

TEST_F(RoomRolesConcernTest, LookupsFindTheMapsMembersAndTheLocalUser)
{
    Me()->SetRole(2);
    P(0)->SetRole(1);
    EXPECT_EQ(roles->RoleOf(MeetingIdOf(others[0])), 1);
    // P2 was given no role in this test and still has the 3 from SetUp.
    EXPECT_EQ(roles->RoleOf(MeetingIdOf(others[1])), 3);
    EXPECT_EQ(roles->RoleOf(MeetingIdOf(self)), 2);
    EXPECT_EQ(roles->RoleOf("nobody"), 0);
    // "all" is no participant's id but a fixed word that yields the label for everyone.
    EXPECT_EQ(roles->NameOf("all"), QStringLiteral("所有人"));
    EXPECT_EQ(roles->NameOf(MeetingIdOf(others[1])), QStringLiteral("P2"));
    // A null and an empty QString compare equal, so either passes.
    EXPECT_EQ(roles->NameOf("nobody"), QString());
}

TEST_F(RoomRolesConcernTest, TheHostRoleGoesToNobodyInARunningDiscussion)
{
    host->inDiscussion.insert(MeetingIdOf(others[1]));
    // The refusal waits for its answer: it is given from the event loop.
    QString told;
    // Has to be queued before TransferHost, which does not return until its message box is
    // answered; the timer fires inside that wait and presses OK.
    QTimer::singleShot(0, room.get(), [&told] {
        for (const TipRecord& r : TipHook::Records())
            if (r.tip) {
                // The text is copied before the click, as the click closes the box.
                told = r.text;
                if (auto* ok = r.tip->findChild<QAbstractButton*>(QStringLiteral("pushButtonOK")))
                    ok->click();
            }
    });
    roles->TransferHost(MeetingIdOf(others[1]));
    EXPECT_EQ(told, QStringLiteral("P2不支持控制分组讨论，请先结束分组讨论后再转让主持人"));
    // The refusal comes before any request: nothing is sent and nobody is refreshed.
    EXPECT_EQ(Sent("020100"), 0);
    EXPECT_TRUE(host->changes.empty());

    // P1 is not in the discussion set, so the same call now sends its request.
    roles->TransferHost(MeetingIdOf(others[0]));
    EXPECT_EQ(Sent("020100"), 1);
    EXPECT_EQ(KindsFor(Me()), kMarksAndPanels) << "the local panels follow the hand-over at once";
    roles->TransferHost("nobody");
    // Still 1: an unknown id sends nothing.
    EXPECT_EQ(Sent("020100"), 1);
}

TEST_F(RoomRolesConcernTest, TheMoreMenusRoleRequestsNameTheMemberAndNobodyUnknown)
{
    roles->NameAdministrator(MeetingIdOf(others[0]));
    roles->NameAdministrator("nobody");
    EXPECT_EQ(Sent("020101"), 1);
    // The second argument is the member's present identity, and the request asks for the opposite:
    // 0 sends 021001, 1 sends 021000.
    roles->ToggleGuest(MeetingIdOf(others[0]), 0);
    EXPECT_EQ(Sent("021001"), 1);
    EXPECT_EQ(Sent("021000"), 0);
    roles->ToggleGuest(MeetingIdOf(others[0]), 1);
    EXPECT_EQ(Sent("021000"), 1);
    roles->ToggleGuest("nobody", 1);
    // One of each from the calls above; the unknown id adds none.
    EXPECT_EQ(Sent("021000") + Sent("021001"), 2);
}

} // namespace
