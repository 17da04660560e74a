// Chat between clients in one local-cloud RTC room: this process's panel
// sends through the media helper and the real engine; two peers
// (KoMeeting_chatpeer) read and write chat records of their own. Messages to
// everyone reach everyone, private ones only their target.

#include "chatrecord.h"
#include "cloudlogin.h"
#include "chatwidget.h"
#include "chatmessagewidget.h"
#include "qglobaldata.h"
#include "paneltestsupport.h"
#include "testenv.h"

#include <komeetingdll/ikomsglistener.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <json/json.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>

namespace {

struct Delivery {
    QString message, sender, receiver;
};

// Keeps the room entry and every 2190 record, as the room's switch reads them.
class ChatListener final : public IKoMsgListener {
public:
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        KoMsgPayload owned = KoMsgPayload::Adopt(msg, wParam, lParam);
        std::lock_guard<std::mutex> lock(mu);
        if (msg == WM_RTC_ENTER_ROOM)
            entered = true;
        if (msg == WM_RTC_EXIT_ROOM)
            exited = true;
        if (msg == WM_RTC_RECEIVED_MESSAGE && wParam) {
            const auto* r = reinterpret_cast<const RTCReceivedMessageRecord*>(wParam);
            received.push_back({r->qstrMessage, r->qstrSender, r->qstrReceiver});
        }
    }
    void ToastMsg(QString, int, int) override {}
    bool Entered()
    {
        std::lock_guard<std::mutex> lock(mu);
        return entered;
    }
    bool Next(Delivery& out)
    {
        std::lock_guard<std::mutex> lock(mu);
        if (received.empty())
            return false;
        out = received.front();
        received.pop_front();
        return true;
    }
    bool Exited()
    {
        std::lock_guard<std::mutex> lock(mu);
        return exited;
    }
    std::mutex mu;
    bool entered = false;
    bool exited = false;
    std::deque<Delivery> received;
};

struct PeerLine {
    std::string sender, receiver, message;
    bool ok = false;
    int type = 0;
};

class Peer {
public:
    Peer(const std::string& room, const std::string& user)
        : child(km::test::binDir() + "/KoMeeting_chatpeer", {room, user}, Options())
    {
    }
    static km::test::ChildProcess::Options Options()
    {
        km::test::ChildProcess::Options o;
        o.pipeInput = true;
        return o;
    }
    bool Ready()
    {
        std::string line;
        return child.readLine(line, 15000) && line == "ready";
    }
    void Send(const std::string& to, bool all, const std::string& text)
    {
        Json::Value c;
        c["to"] = to;
        c["all"] = all;
        c["text"] = text;
        Json::StreamWriterBuilder b;
        b["indentation"] = "";
        ASSERT_TRUE(child.writeLine(Json::writeString(b, c)));
        // Records received meanwhile wait for Read.
        std::string line;
        while (child.readLine(line) && line != "sent")
            pending.push_back(line);
        ASSERT_EQ(line, "sent");
    }
    bool Read(PeerLine& out)
    {
        std::string line;
        if (!pending.empty()) {
            line = pending.front();
            pending.pop_front();
        } else if (!child.readLine(line, 10000)) {
            return false;
        }
        Json::Value v;
        Json::CharReaderBuilder b;
        std::string errors;
        std::istringstream in(line);
        if (!Json::parseFromStream(b, in, &v, &errors))
            return false;
        out.sender = v["sender"].asString();
        out.receiver = v["receiver"].asString();
        out.message = v["message"].asString();
        out.ok = v["ok"].asBool();
        out.type = v["type"].asInt();
        return true;
    }
    km::test::ChildProcess child;
    std::deque<std::string> pending;
};

class ChatCloudTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        hub->GetMyVideoCtrl()->m_strUserId = "1_alice";
        hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Alice");
        AddHubParticipant("2_bob", "Bob");
        AddHubParticipant("3_carol", "<i>Cy</i>");
        rtc = &CKoRTCHelper::GetInstance();
        rtc->SetListener(&listener);
    }
    void TearDown() override
    {
        // The engine reports the exit last; no report reaches the listener after it.
        if (rtc->IsInRoom()) {
            rtc->ExitMeeting();
            EXPECT_TRUE(SpinUntil([&] { return listener.Exited(); }, 10000));
        }
        rtc->SetListener(nullptr);
        CKoSignalHelper::GetInstance().m_requestMeetingInfo.service_key[0] = 0;
        CKoSignalHelper::GetInstance().m_requestMeetingInfo.service_id[0] = 0;
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }

    // The next record this process received, handed to the panel as the room does.
    bool DeliverNext(ChatWidget& chat, Delivery& d)
    {
        if (!SpinUntil([&] { return listener.Next(d); }, 10000))
            return false;
        chat.SetReceivedMessage(d.message, d.sender, d.receiver, false);
        return true;
    }
    void Say(ChatWidget& chat, const QString& text)
    {
        chat.plainTextEdit()->setPlainText(text);
        chat.pushButtonSend()->click();
    }
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper* rtc = nullptr;
    ChatListener listener;
};

TEST_F(ChatCloudTest, MessagesToEveryoneAndPrivateOnesReachTheirReaders)
{
    const std::string room = "chat-" + std::to_string(::getpid());
    // One after the other: the first to ask has the cloud start the room's
    // meeting, and the second finds it running.
    Peer bob(room, "2_bob");
    ASSERT_TRUE(bob.child.started());
    ASSERT_TRUE(bob.Ready());
    Peer carol(room, "3_carol");
    ASSERT_TRUE(carol.child.started());
    ASSERT_TRUE(carol.Ready());
    // The room is a meeting the cloud runs: the engine enters with the key
    // the meeting's lookup hands the middle layer.
    const std::string key = MediaRoomKey(room);
    ASSERT_FALSE(key.empty());
    MTGInfo& info = CKoSignalHelper::GetInstance().m_requestMeetingInfo;
    std::snprintf(info.service_key, sizeof info.service_key, "%s", key.c_str());
    std::snprintf(info.service_id, sizeof info.service_id, "svc-%s", room.c_str());
    rtc->EnterMeeting(1, QString::fromStdString(room), QStringLiteral("1_alice"), QStringLiteral("Alice"), 0);
    ASSERT_TRUE(SpinUntil([&] { return listener.Entered(); }, 15000));

    ChatWidget chat;
    chat.UpdateCustomersList(panelparticipants::FromHub());

    // To everyone: backslashes, quotes, a line break and a tab arrive unchanged.
    const QString tricky = QStringLiteral("a \\ b \"c\"\nnext\tline 你好");
    Say(chat, tricky);
    for (Peer* p : {&bob, &carol}) {
        PeerLine line;
        ASSERT_TRUE(p->Read(line));
        EXPECT_TRUE(line.ok);
        EXPECT_EQ(line.sender, "1_alice");
        EXPECT_EQ(line.type, chatrecord::kTypeEveryone);
        EXPECT_EQ(QString::fromStdString(line.message), tricky);
    }

    // Privately to Bob: Carol's next record is the one to everyone after it.
    ASSERT_TRUE(chat.SelectTargetUser(std::string("2_bob")));
    Say(chat, QStringLiteral("for bob only"));
    ASSERT_TRUE(chat.SelectTargetUser(std::string("all")));
    Say(chat, QStringLiteral("sync"));
    PeerLine line;
    ASSERT_TRUE(bob.Read(line));
    EXPECT_EQ(line.message, "for bob only");
    EXPECT_EQ(line.receiver, "2_bob");
    EXPECT_EQ(line.type, chatrecord::kTypePrivate);
    ASSERT_TRUE(bob.Read(line));
    EXPECT_EQ(line.message, "sync");
    ASSERT_TRUE(carol.Read(line));
    EXPECT_EQ(line.message, "sync") << "the private message reached Carol";

    // Bob to Alice privately, Bob to Carol privately, Carol to everyone, then
    // Bob to everyone: this process sees all but the second. Records of one
    // sender keep their order; those of two senders may interleave.
    bob.Send("1_alice", false, "secret <b>x</b>");
    bob.Send("3_carol", false, "not for alice");
    carol.Send("0", true, "hello all");
    bob.Send("0", true, "sync2");
    std::map<QString, Delivery> got;
    while (got.size() < 3) {
        Delivery d;
        ASSERT_TRUE(DeliverNext(chat, d)) << got.size() << " records arrived";
        const chatrecord::Received r = chatrecord::Decode(d.message.toStdString());
        ASSERT_TRUE(r.ok);
        EXPECT_NE(r.message, QStringLiteral("not for alice"));
        got[r.message] = d;
    }
    ASSERT_EQ(got.count(QStringLiteral("secret <b>x</b>")), 1u);
    EXPECT_EQ(got[QStringLiteral("secret <b>x</b>")].sender, QStringLiteral("2_bob"));
    EXPECT_EQ(got[QStringLiteral("secret <b>x</b>")].receiver, QStringLiteral("1_alice"));
    ASSERT_EQ(got.count(QStringLiteral("hello all")), 1u);
    EXPECT_EQ(got[QStringLiteral("hello all")].sender, QStringLiteral("3_carol"));
    ASSERT_EQ(got.count(QStringLiteral("sync2")), 1u);
    ASSERT_TRUE(carol.Read(line));
    EXPECT_EQ(line.message, "not for alice");

    // Shown with their name lines; markup in a name or a text stays text.
    ASSERT_EQ(chat.Bubbles().size(), 6);
    const QStringList& h = chat.History();
    const int secret = h.indexOf(QStringLiteral("secret <b>x</b>"));
    ASSERT_GT(secret, 0);
    EXPECT_TRUE(h[secret - 1].startsWith(QStringLiteral("Bob私聊我： "))) << h[secret - 1].toStdString();
    EXPECT_EQ(chat.Bubbles()[secret / 2]->labelMessage()->toPlainText(), QStringLiteral("secret <b>x</b>"));
    const int hello = h.indexOf(QStringLiteral("hello all"));
    ASSERT_GT(hello, 0);
    EXPECT_TRUE(h[hello - 1].startsWith(QStringLiteral("<i>Cy</i>：")));
    EXPECT_EQ(chat.Bubbles()[hello / 2]->labelFromTo()->text(), QStringLiteral("<i>Cy</i>："));
    EXPECT_EQ(chat.Bubbles()[hello / 2]->labelFromTo()->textFormat(), Qt::PlainText);

    bob.child.closeInput();
    carol.child.closeInput();
    EXPECT_EQ(bob.child.wait(), 0);
    EXPECT_EQ(carol.child.wait(), 0);
}

} // namespace
