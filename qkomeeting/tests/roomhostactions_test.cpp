// What a host does to this client's devices, on its own: a plain widget in
// place of the room, a recording host, the participants in the client's hub.
#include "roomhostactions.h"
#include "roomaskshosts.h"

#include "dlgtormsgbox.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "roomboxes.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the actions against one participant of each role plus a stranger. The recorder writes the
// calls on the room down as short words in one list, so a test can check both what was done and in
// which order.
class RoomHostActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tips and boxes are kept outside the fixture, so both are cleared before and after;
        // LastBox would otherwise find one from an earlier test.
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        hub = QGlobalData::Instance();
        self = ThisClient();
        // This client starts as a plain attendee, role 3. The others get 1 for the host, 2 for an
        // administrator and 3 for an attendee, the numbers the questions are worded by.
        BlankSelfAsThisClient().SetRole(3);
        AddOther(host, 901, "actions-host", 1);
        AddOther(admin, 902, "actions-admin", 2);
        AddOther(attendee, 903, "actions-attendee", 3);
        // Somebody the room does not hold.
        stranger = DesktopClient(990, "actions-stranger");
        room = std::make_unique<QWidget>();
        auto owned = std::make_unique<RecordingHostActionsHost>();
        recorder = owned.get();
        // Made with the room as its parent and not deleted here; it goes when TearDown resets the
        // room. The recorder goes with it, so neither pointer may be used after that.
        actions = new RoomHostActions(room.get(), std::move(owned));
    }
    void TearDown() override
    {
        DlgTORMsgBox::CloseAll();
        // The room goes before the participants leave the hub, so that nothing belonging to it
        // outlives the controls it looks up.
        room.reset();
        RemoveFromHub(std::vector<CCustomerInfo>{host, admin, attendee});
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        TipHook::Clear();
    }
    void AddOther(CCustomerInfo& info, int id, const char* device, int role)
    {
        info = DesktopClient(id, device);
        auto* ctrl = new CVideoCtrl;
        // The control's user id has to match the key it is stored under, since participants are
        // looked up by the meeting id of their CCustomerInfo.
        ctrl->SetUserId(MeetingIdOf(info));
        ctrl->SetRole(role);
        hub->InsertVideoCtrl(MeetingIdOf(info), ctrl);
    }
    static stMsgContent Record(const CCustomerInfo& acting, const CCustomerInfo& target)
    {
        // `acting` is who asks and `target` is whose device it is about; the handlers check both.
        stMsgContent record;
        record.acting = acting;
        record.target = target;
        return record;
    }

public:
    // Named by member pointers in the cases' tables.
    CCustomerInfo self, host, admin, attendee, stranger;

protected:
    QGlobalData* hub = nullptr;
    std::unique_ptr<QWidget> room;
    RecordingHostActionsHost* recorder = nullptr;
    RoomHostActions* actions = nullptr;
};

TEST_F(RoomHostActionsTest, TheHostClosesAnOpenCameraWithAWord)
{
    actions->OnHostCloseCamera(); // closed already: nothing said
    EXPECT_TRUE(recorder->calls.empty());
    hub->GetMyVideoCtrl()->SetOpenCamera(true);
    actions->OnHostCloseCamera();
    // The notice comes first, so the user has the reason before the camera goes off.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"notice 主持人关闭了您的摄像头", "close camera"}));
}

TEST_F(RoomHostActionsTest, ADeviceOpensOnlyWhenAManagerAsksThisClientAndTheUserAgrees)
{
    enum Device { Camera, Mic };
    // The last three rows stay silent for different reasons: an attendee has no say, the request
    // is meant for somebody else, and the camera is already open. The third one does ask, but the
    // user refuses and nothing is opened.
    const struct {
        Device device;
        CCustomerInfo RoomHostActionsTest::*acting;
        CCustomerInfo RoomHostActionsTest::*target;
        bool alreadyOpen;
        bool agree;
        std::vector<std::string> calls; // empty question: no box
        QString question;
    } cases[] = {
        {Camera, &RoomHostActionsTest::host, &RoomHostActionsTest::self, false, true,
         {"hide tip", "open camera"}, QStringLiteral("主持人请求打开您的摄像头")},
        {Mic, &RoomHostActionsTest::admin, &RoomHostActionsTest::self, false, true, {"open mic"},
         QStringLiteral("主持人请求打开您的麦克风")},
        {Mic, &RoomHostActionsTest::host, &RoomHostActionsTest::self, false, false, {},
         QStringLiteral("主持人请求打开您的麦克风")},
        {Camera, &RoomHostActionsTest::attendee, &RoomHostActionsTest::self, false, true, {}, QString()},
        {Mic, &RoomHostActionsTest::host, &RoomHostActionsTest::attendee, false, true, {}, QString()},
        {Camera, &RoomHostActionsTest::host, &RoomHostActionsTest::self, true, true, {}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.toStdString() + " " + std::to_string(c.device));
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        recorder->calls.clear();
        // Just the device under test may start open; the other is closed in each pass, so a
        // handler looking at the wrong one would be noticed.
        hub->GetMyVideoCtrl()->SetOpenCamera(c.device == Camera && c.alreadyOpen);
        hub->GetMyVideoCtrl()->SetOpenMic(c.device == Mic && c.alreadyOpen);
        const stMsgContent record = Record(this->*c.acting, this->*c.target);
        if (c.device == Camera)
            actions->OnHostOpenCamera(&record);
        else
            actions->OnHostOpenMic(&record);
        // The handler has returned while its box is still up, so the question does not block; the
        // device is opened later, from the button's click.
        DlgTORMsgBox* box = LastBox();
        if (c.question.isEmpty()) {
            EXPECT_EQ(box, nullptr);
            EXPECT_TRUE(recorder->calls.empty());
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(BoxText(box).contains(c.question));
        EXPECT_EQ(TipHook::Records().last().parent.data(), room.get());
        box->findChild<QPushButton*>(c.agree ? "pushButtonOK" : "pushButtonCancel")->click();
        // Agreeing to the camera first hides a tip and then opens it, while the microphone has one
        // step. A refusal leaves the list empty.
        EXPECT_EQ(recorder->calls, c.calls);
    }
    actions->OnHostOpenCamera(nullptr);
    EXPECT_EQ(LastBox(), nullptr) << "no record, no question";
}

TEST_F(RoomHostActionsTest, TheRequestWithoutARecordAsksWhileTheCameraIsClosed)
{
    hub->GetMyVideoCtrl()->SetOpenCamera(true);
    actions->OnHostRequestOpenCamera();
    EXPECT_EQ(LastBox(), nullptr);
    hub->GetMyVideoCtrl()->SetOpenCamera(false);
    actions->OnHostRequestOpenCamera();
    ASSERT_NE(LastBox(), nullptr);
    LastBox()->findChild<QPushButton*>("pushButtonOK")->click();
    // This way in has no record to check and no tip to hide: agreeing gives "open camera" alone,
    // where the request with a record gave "hide tip" before it.
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"open camera"});
}

TEST_F(RoomHostActionsTest, AnAnswerTellsWhoAnsweredAndWhat)
{
    using Answer = void (RoomHostActions::*)(const CCustomerInfo&, int);
    // The three handlers share one signature, so the table can hold them as member pointers. Type
    // 0 is a yes and 1 a no; with type 2 the text after the name is empty.
    const struct {
        Answer answer;
        int type;
        const char* text;
    } cases[] = {
        {&RoomHostActions::OnInviteSpeakApply, 0, "已同意您的邀请发言"},
        {&RoomHostActions::OnInviteSpeakApply, 1, "已拒绝您的邀请发言"},
        {&RoomHostActions::OnOpenMicApply, 0, "已打开麦克风"},
        {&RoomHostActions::OnOpenMicApply, 1, "拒绝打开麦克风"},
        {&RoomHostActions::OnOpenOtherCameraApply, 0, "已打开摄像头"},
        {&RoomHostActions::OnOpenOtherCameraApply, 1, "拒绝打开摄像头"},
        {&RoomHostActions::OnOpenMicApply, 2, ""},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        (actions->*c.answer)(attendee, c.type);
        // Type 2 still puts up its one tip, which then holds nothing but the participant in angle
        // brackets.
        ASSERT_EQ(TipHook::Records().size(), 1) << c.text;
        const TipRecord tip = TipHook::Records()[0];
        EXPECT_EQ(tip.text, QString::fromStdString("<" + MeetingIdOf(attendee) + ">") + QString::fromUtf8(c.text));
        EXPECT_EQ(tip.timeoutMs, 3000);
        EXPECT_EQ(tip.parent.data(), room.get());
    }
}

// An invitation to speak asks in the one box, named by the inviter's role;
// only one addressed to this client counts, and the last one is answered.
TEST_F(RoomHostActionsTest, AnInvitationToSpeakAsksInOneBoxNamedByTheInvitersRole)
{
    const struct {
        CCustomerInfo RoomHostActionsTest::*inviter;
        CCustomerInfo RoomHostActionsTest::*target;
        const char* text; // null: no box
    } cases[] = {
        {&RoomHostActionsTest::host, &RoomHostActionsTest::attendee, nullptr},
        {&RoomHostActionsTest::host, &RoomHostActionsTest::self, "主持人 邀请您发言"},
        {&RoomHostActionsTest::admin, &RoomHostActionsTest::self, "管理员 邀请您发言"},
    };
    // This is the one box OnInviteSpeak uses, so it can be fetched beforehand and watched through
    // all the rows.
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    for (const auto& c : cases) {
        // The box outlives a pass, so it is hidden first; a visible box afterwards was then shown
        // by this invitation.
        box->hide();
        actions->OnInviteSpeak(this->*c.inviter, this->*c.target, "req");
        EXPECT_EQ(box->isVisible(), c.text != nullptr);
        if (!c.text)
            continue;
        EXPECT_EQ(box->GetMsgType(), MsgDlgBox_InviteSpeak);
        EXPECT_TRUE(BoxText(box).contains(QString::fromUtf8(c.text))) << BoxText(box).toStdString();
        // The box carries the inviter along with the question, for the answer that comes later.
        EXPECT_EQ(box->GetCustomerInfo().customer_id, (this->*c.inviter).customer_id);
    }
    box->hide();
    actions->OnInviteSpeak(stranger, self, "req-last");
    // The inviter's role is looked up in the hub. With no entry there the general word for a
    // meeting manager is used and the invitation still counts, unlike a request to open a device,
    // which must come from a known manager.
    EXPECT_TRUE(BoxText(box).contains(QStringLiteral("会议管理员 邀请您发言"))) << "an inviter the room does not know";
    // The request id is that of the newest invitation, so an answer given now goes to the last one
    // asked.
    EXPECT_EQ(box->GetRequestID(), QStringLiteral("req-last"));
    ASSERT_NE(box->GetUserData(), nullptr);
    EXPECT_EQ(box->GetUserData()->customer_id, stranger.customer_id);
    box->hide();
}

TEST_F(RoomHostActionsTest, AgreeingToSpeakOpensTheMicrophoneAndTheInvitationIsAnsweredOnce)
{
    const struct {
        bool accepted;
        std::vector<std::string> calls;
        bool micOpen;
    } cases[] = {{true, {"open mic"}, true}, {false, {}, false}};
    QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
    for (const auto& c : cases) {
        recorder->calls.clear();
        // Accepting leaves the microphone marked open, so it is closed again before each pass;
        // otherwise the refusal would seem to have opened it.
        hub->GetMyVideoCtrl()->SetOpenMic(false);
        actions->OnInviteSpeak(host, self, "req");
        // The answer is a bare yes or no. Who invited and under which request id has to be known
        // from the invitation before it, so OnInviteSpeak must come first.
        actions->AnswerInviteSpeak(c.accepted);
        EXPECT_EQ(recorder->calls, c.calls) << c.accepted;
        EXPECT_EQ(hub->GetMyVideoCtrl()->IsOpenMic(), c.micOpen) << c.accepted;
        // Both the inviter and the request id are dropped after a yes and a no alike, so nothing
        // is left on the box for a second answer to use.
        EXPECT_EQ(box->GetUserData(), nullptr) << "the answered invitation is let go";
        EXPECT_TRUE(box->GetRequestID().isEmpty());
    }
    box->hide();
}

// A host's or administrator's word on this client's own microphone or
// camera: a close is carried out with a word, an opening is asked first.
TEST_F(RoomHostActionsTest, AManagersBroadcastClosesTheOwnDeviceOrAsksBeforeItOpens)
{
    enum Device { Camera, Mic };
    using Calls = std::vector<std::string>;
    // Closing is done at once with a notice and never asks, even when the stranger orders it;
    // opening waits for the user. The refused openings record no call and leave the device closed.
    const struct {
        Device device;
        CCustomerInfo* acting;
        bool open;
        bool agree;
        QString question; // empty: no box
        Calls calls;
        bool openAfter;
    } cases[] = {
        {Mic, &host, false, false, QString(), {"notice 主持人关闭您的麦克风 ", "mic off asking"}, false},
        {Mic, &admin, true, true, QStringLiteral("管理员请求打开您的麦克风"), {"mic on"}, true},
        {Mic, &host, true, false, QStringLiteral("主持人请求打开您的麦克风"), {}, false},
        {Mic, &stranger, false, false, QString(), {"notice 会议管理员关闭您的麦克风 ", "mic off asking"}, false},
        {Camera, &admin, false, false, QString(), {"notice 管理员关闭您的摄像头 ", "camera off"}, false},
        {Camera, &host, true, true, QStringLiteral("主持人请求打开您的摄像头"), {"camera on"}, true},
        {Camera, &host, true, false, QStringLiteral("主持人请求打开您的摄像头"), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls.empty() ? c.question.toStdString() : c.calls.front());
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        recorder->calls.clear();
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        // The device starts in the state opposite to the broadcast, so a close finds something
        // open and an opening finds something closed.
        me->SetOpenMic(!c.open);
        me->SetOpenCamera(!c.open);
        // Starts at the opposite of what is expected below. A close has open = false, so the
        // setting begins false and must end true; an agreed opening begins true and must end
        // false.
        CGlobal::Instance().SetCurKeepCameraOff(c.open);
        if (c.device == Camera)
            actions->OnCameraBroadcast(*c.acting, self, c.open);
        else
            actions->OnMicBroadcast(*c.acting, self, c.open);
        DlgTORMsgBox* box = LastBox();
        if (c.question.isEmpty()) {
            EXPECT_EQ(box, nullptr);
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(BoxText(box).contains(c.question)) << BoxText(box).toStdString();
            // Nothing has been recorded up to this click: the opening is carried out from the box
            // and not from the broadcast.
            box->findChild<QPushButton*>(c.agree ? "pushButtonOK" : "pushButtonCancel")->click();
        }
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(c.device == Camera ? me->IsOpenCamera() : me->IsOpenMic(), c.openAfter);
        // Left out for a refused opening, where the user kept the camera closed and the broadcast
        // was not carried out.
        if (c.device == Camera && (!c.open || c.agree)) {
            EXPECT_EQ(CGlobal::Instance().IsCurKeepCameraOff(), !c.open) << "later joins keep the host's word";
        }
    }
    // The setting belongs to the whole process, so it is put back for the tests that follow.
    CGlobal::Instance().SetCurKeepCameraOff(false);
}

TEST_F(RoomHostActionsTest, ABroadcastAboutAnotherOnlyRefreshesThatOnesMicrophoneMarks)
{
    actions->OnMicBroadcast(host, attendee, false);
    actions->OnMicBroadcast(host, attendee, true);
    // Each broadcast refreshes the same two marks, 6 and then 2, whether the microphone was closed
    // or opened. Neither a notice nor a question comes up, as the target is not this client.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"other 6", "other 2", "other 6", "other 2"}));
    recorder->calls.clear();
    actions->OnCameraBroadcast(host, attendee, false);
    // A camera broadcast about somebody else does not even refresh a mark.
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(LastBox(), nullptr);
}

TEST_F(RoomHostActionsTest, MutingEverybodyClosesAnAttendeesMicrophoneAndLaterJoinsStartMuted)
{
    using Calls = std::vector<std::string>;
    // Only an attendee muted by a known host or administrator loses the microphone. A host (role
    // 1) and an administrator (role 2) keep theirs, and so does an attendee when the acting side
    // is not in the hub.
    const struct {
        int myRole;
        CCustomerInfo* acting;
        Calls calls;
    } cases[] = {
        {3, &host, {"notice 主持人将全体静音", "mic off asking", "me 6"}},
        {3, &admin, {"notice 管理员将全体静音", "mic off asking", "me 6"}},
        {1, &admin, {}},
        {2, &host, {}},
        {3, &stranger, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.myRole << " by " << c.acting->customer_id);
        recorder->calls.clear();
        // Both join settings start at the opposite of what is expected, so that each row has to
        // set them itself and cannot profit from the one before.
        CGlobal::Instance().SetTempEnterMeetingMode(0);
        CKoSignalHelper::GetInstance().SetJoinMeetingMute(false);
        hub->GetMyVideoCtrl()->SetRole(c.myRole);
        hub->GetMyVideoCtrl()->SetOpenMic(true);
        actions->OnAllMicsClosed(*c.acting);
        EXPECT_EQ(recorder->calls, c.calls);
        // An empty list of calls is the case where the microphone must still be open.
        EXPECT_EQ(hub->GetMyVideoCtrl()->IsOpenMic(), c.calls.empty());
        // The settings for later joins change in all rows, also where this client's own microphone
        // is left alone.
        EXPECT_EQ(CGlobal::Instance().GetTempEnterMeetingMode(), 1);
        EXPECT_TRUE(CKoSignalHelper::GetInstance().IsJoinMeetingMute());
    }
    // The join settings are global too and are reset, so that later tests do not begin muted.
    CGlobal::Instance().SetTempEnterMeetingMode(1);
    CKoSignalHelper::GetInstance().SetJoinMeetingMute(false);
}

TEST_F(RoomHostActionsTest, LiftingTheMuteAsksAClosedMicrophoneToOpen)
{
    // A lifted mute asks in the global box, not in the one for invitations to speak and not in a
    // DlgTORMsgBox, so it is watched here.
    QDlgMessageBox* box = QDlgMessageBox::GetGlobalMsgBox(room.get());
    // An attendee is known to the hub but has no manager's word, so the question comes without
    // one. With the microphone already open there is nothing to ask.
    const struct {
        CCustomerInfo RoomHostActionsTest::*acting;
        bool micOpen;
        const char* text; // null: not asked
    } cases[] = {
        {&RoomHostActionsTest::host, false, "主持人请求打开您的麦克风"},
        {&RoomHostActionsTest::admin, false, "管理员请求打开您的麦克风"},
        {&RoomHostActionsTest::host, true, nullptr},
        {&RoomHostActionsTest::attendee, false, "请求打开您的麦克风"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no question");
        box->hide();
        hub->GetMyVideoCtrl()->SetOpenMic(c.micOpen);
        actions->OnAllMicsOpened(this->*c.acting);
        EXPECT_EQ(box->isVisible(), c.text != nullptr);
        if (!c.text)
            continue;
        EXPECT_EQ(box->GetMsgType(), MsgDlgBox_HostOpenMic);
        EXPECT_TRUE(BoxText(box).contains(QString::fromUtf8(c.text))) << BoxText(box).toStdString();
    }
    box->hide();
    hub->GetMyVideoCtrl()->SetOpenMic(false);
    // The microphone is closed, as in the rows that did ask, so the missing hub entry is what
    // keeps the box away. An invitation from the same stranger would have been shown.
    actions->OnAllMicsOpened(stranger);
    EXPECT_FALSE(box->isVisible()) << "nobody known lifted it";
    // None of the questions was answered, so the host was not asked to open anything.
    EXPECT_TRUE(recorder->calls.empty());
}

// Waits (at most 5 s, the room's events running) until `done`.
bool Within5s(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A short rest after each round keeps the wait from spinning when no events are pending.
        QThread::msleep(10);
    }
    // Asked once more at the end, so a condition that came true in the last round still counts.
    return done();
}

// A question to open a device of this client closes once that device is
// open, however it opened (the user's own click): the lifted mute's shared
// box, a manager's broadcast and the host's request alike; the device is
// not opened a second time, and a broadcast's request is answered as done.
TEST_F(RoomHostActionsTest, AQuestionClosesOnceItsDeviceIsOpen)
{
    enum Kind { LiftedMute, MicBroadcast, CameraBroadcast, HostRequest };
    // The four kinds cover both box types and both devices: the lifted mute uses the shared box,
    // the other three a DlgTORMsgBox of their own.
    for (Kind kind : {LiftedMute, MicBroadcast, CameraBroadcast, HostRequest}) {
        SCOPED_TRACE(int(kind));
        DlgTORMsgBox::CloseAll();
        QDlgMessageBox* shared = QDlgMessageBox::GetGlobalMsgBox(room.get());
        shared->hide();
        recorder->calls.clear();
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        me->SetOpenMic(false);
        me->SetOpenCamera(false);
        // Tells which device the question is about, and so which one is opened further down to
        // make it close.
        const bool camera = kind == CameraBroadcast || kind == HostRequest;
        // The two box types have no nearer common type here, and being shown or hidden is all the
        // test looks at.
        QWidget* box = nullptr;
        switch (kind) {
        case LiftedMute:
            actions->OnAllMicsOpened(host);
            box = shared;
            break;
        case MicBroadcast:
            actions->OnMicBroadcast(host, self, true);
            box = LastBox();
            break;
        case CameraBroadcast:
            actions->OnCameraBroadcast(host, self, true);
            box = LastBox();
            break;
        case HostRequest:
            actions->OnHostRequestOpenCamera();
            box = LastBox();
            break;
        }
        ASSERT_NE(box, nullptr);
        // The box may be destroyed as it closes, so it is watched through a guarded pointer; the
        // checks below accept both a hidden box and one that is gone.
        QPointer<QWidget> asking(box);
        ASSERT_TRUE(asking->isVisible());
        // Left alone for a second, it stays.
        QElapsedTimer t;
        t.start();
        // Without this wait a box that closes by itself after a moment would pass the check
        // further down, although the device had nothing to do with it.
        while (t.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(asking && asking->isVisible()) << "the question went while its device stayed closed";
        // The state is set on the hub's control directly, past the actions and their host. Any
        // call the recorder holds afterwards would be a second opening.
        if (camera)
            me->SetOpenCamera(true);
        else
            me->SetOpenMic(true);
        // The box need not react at once; it has five seconds, with the events running, to find
        // the device open.
        EXPECT_TRUE(Within5s([&] { return !asking || !asking->isVisible(); }))
            << "the question stayed up after its device opened";
        // The message is put together only when the check fails, and the list then has an entry,
        // so front() is not reached on an empty list.
        EXPECT_TRUE(recorder->calls.empty()) << recorder->calls.front();
    }
    hub->GetMyVideoCtrl()->SetOpenMic(false);
    hub->GetMyVideoCtrl()->SetOpenCamera(false);
}

// The word for the manager behind a room-wide action, used for the mute of
// all and for a rename: role 0 counts as host only for the mute of all.
TEST(RoomHostActionsWordTest, TheManagersWordFollowsTheRole)
{
    // Role 0 is the one row pair where `muteAll` changes the outcome: the host's word with it, an
    // empty one without. Role 3 has no word even for the mute of all.
    const struct {
        int role;
        bool muteAll;
        QString word;
    } cases[] = {
        {1, false, QStringLiteral("主持人")}, {1, true, QStringLiteral("主持人")},
        {2, false, QStringLiteral("管理员")}, {2, true, QStringLiteral("管理员")},
        {0, true, QStringLiteral("主持人")},  {0, false, QString()},
        {3, true, QString()},
    };
    for (const auto& c : cases) {
        // A control that is in no hub will do, as the word depends on nothing but its role and the
        // flag; that is why this test needs no fixture.
        CVideoCtrl ctrl;
        ctrl.SetRole(c.role);
        EXPECT_EQ(RoomHostActions::ManagerWord(&ctrl, c.muteAll), c.word) << c.role << " " << c.muteAll;
    }
}

} // namespace
