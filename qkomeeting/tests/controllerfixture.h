#pragma once
// A meeting controller of its own per test, over the real signalling
// controller whose adapter records every request, a scripted account
// library, a recording room window and driven delays.

#include "meetingcontroller.h"
#include "testenv.h"
#include "tiphook.h"

#include "accountfakelib.h"
#include "recordingadapter.h"

#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The room window stand-in: records what the controller asks of it. Like
// the real room it is its own window, removed by the controller.
class RecordingRoom final : public QWidget, public IMeetingRoom {
public:
    struct Chat {
        QString message, sender, receiver;
        int kind;
        bool own;
    };
    int inits = 0;
    int rejoins = 0;
    bool dualScreen = false;
    std::string joinedMeetingId; // copied from the record during the call
    bool ready = false;
    QString endMessage;
    QString exitNotice;
    QString discussAuth = QStringLiteral("HOST");
    std::vector<Chat> chats;

    QWidget* Widget() override { return this; }
    void InitRoom(const stMsgContent& joined, bool dual) override;
    void ReJoinMeeting(const stMsgContent& joined) override;
    bool IsRoomReady() const override { return ready; }
    void SetRoomReady(bool r) override { ready = r; }
    QString GetEndMessage() const override { return endMessage; }
    QString GetExitNotice() const override { return exitNotice; }
    QString GetDiscussAuth() const override { return discussAuth; }
    // Forwarded calls, one line each: "<call>:<detail>".
    std::vector<std::string> forwarded;
    void OnJoinedMeetingBroadcast(const FullCustomerInfo& joined) override
    {
        forwarded.push_back("joined:" + std::to_string(joined.customer.customer_id));
    }
    void OnModifyOtherNickName(const CCustomerInfo& applying, CCustomerInfo target, const QString& nickname,
                               bool source) override
    {
        forwarded.push_back("nickname:" + std::to_string(applying.customer_id) + ">" +
                            std::to_string(target.customer_id) + "=" + nickname.toStdString() + "/" +
                            std::to_string(source));
    }
    void OnSetHost(const CCustomerInfo&, CCustomerInfo target, bool retrieve) override
    {
        forwarded.push_back("host:" + std::to_string(target.customer_id) + (retrieve ? "/retrieve" : "/give"));
    }
    void OnModifyMeetingTheme(const stMsgContent& r) override { forwarded.push_back("theme:" + r.new_theme); }
    void OnGroupDiscussionAuth(QString p) override { forwarded.push_back("auth:" + p.toStdString()); }
    void OnGroupDiscussionInfo(QString p) override { forwarded.push_back("info:" + p.toStdString()); }
    void OnGroupDiscussionMembers(QString p) override { forwarded.push_back("members:" + p.toStdString()); }
    void OnGroupDiscussionApplyList(QString p) override { forwarded.push_back("apply:" + p.toStdString()); }
    void OnGroupDiscussionJoinInfo(QString p) override { forwarded.push_back("joininfo:" + p.toStdString()); }
    void InitSpeechRecognize(int language) override { forwarded.push_back("speech:" + std::to_string(language)); }
    void StopSpeechRecognize() override { forwarded.push_back("speech:stop"); }
    struct Board {
        QString userId, name;
        bool own, show;
    };
    std::vector<Board> boards;
    void share_ShowTORWhiteBoard(const QString& userId, const QString& name, bool own, bool show) override
    {
        boards.push_back({userId, name, own, show});
    }
    void AddChatMessage(const QString& message, const QString& sender, const QString& receiver, int kind,
                        bool own) override
    {
        chats.push_back({message, sender, receiver, kind, own});
    }
};

// Answers the modal boxes the controller opens, as a user would: every 5 ms
// each visible dialog of the class (any modal dialog for null) ends with
// `result`; the texts of its labels are kept.
class ModalAnswerer {
public:
    ModalAnswerer(const char* className, int result);
    QString texts;

private:
    QTimer m_timer;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the delays asked for so far whose time is up at `ms` after asking.
    void RunScheduled(int upToMs);
    QStringList TipTexts() const;
    // Session of the scripted account library: state 2 means logged on.
    void SetSessions(int userState, int userCloud, int anonState, int anonCloud);
    // Tests that open rooms: a join reports upgrade events through the
    // account client's thread, which would otherwise keep trying an
    // anonymous login past the test's end.
    void GiveAnonymousSession() { account.anonState = 2; }
    // Private rooms are 900000000..999999999.
    static QString PrivateRoom() { return QStringLiteral("912345678"); }
    static QString PublicRoom() { return QStringLiteral("123456789"); }
    // What SetUp's controller is made with: its delays wait in `scheduled`,
    // the application's exits count in appExits, the 100 ms ticks are the
    // test's and the anonymous login is awaited 200 ms.
    MeetingController::Surroundings Surroundings();
    // A new controller in place of mc, with the fixture's room maker.
    void MakeController(MeetingController::Surroundings surroundings);

    km::test::TempHome home;
    ClientFixture client;
    FakeAccountLibrary account;
    RecordingAdapter adapter;
    CKoSignalHelper* signal = nullptr;
    std::unique_ptr<MeetingController> mc;
    std::vector<QPointer<RecordingRoom>> rooms; // each removed by the controller
    std::vector<std::pair<int, std::function<void()>>> scheduled;
    int appExits = 0;

private:
    IMTGSignal* m_savedAdapter = nullptr;
};
