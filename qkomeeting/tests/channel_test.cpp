// The single-instance channel: owner lookup, datagram rules, link parsing,
// and a holder and a sender talking over loopback.

#include "ipcthread.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QByteArray kProcHead = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(ChannelOwner, ReadsTheUidOfTheSocketOnThePort)
{
    // 0x2FCA = 12234.
    const QByteArray udp = kProcHead
        + "  1: 0100007F:2FCA 00000000:0000 07 00000000:00000000 00:00000000 00000000  1001        0 111 2 0\n"
          "  2: 0100007F:0035 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 112 2 0\n"
          "  3: 0A00000A:1F90 00000000:0000 07 00000000:00000000 00:00000000 00000000   555        0 113 2 0\n"
          "  4: 00000000:1F91 00000000:0000 07 00000000:00000000 00:00000000 00000000   777        0 114 2 0\n";
    const QByteArray udp6 = kProcHead
        + "  5: 00000000000000000000000001000000:3039 00000000000000000000000000000000:0000 07 00000000:00000000 "
          "00:00000000 00000000  4242        0 115 2 0\n";
    const struct {
        const QByteArray* table;
        quint16 port;
        bool found;
        uint uid;
    } cases[] = {
        {&udp, 12234, true, 1001},
        {&udp, 53, true, 0},
        {&udp, 8080, false, 0}, // bound to 10.0.0.10 only: not ours to trust
        {&udp, 8081, true, 777}, // any address
        {&udp, 4000, false, 0},
        {&udp6, 12345, true, 4242}, // ::1
    };
    for (const auto& c : cases) {
        uint uid = 99999;
        EXPECT_EQ(FindUdpPortOwner(*c.table, c.port, &uid), c.found) << c.port;
        if (c.found) {
            EXPECT_EQ(uid, c.uid) << c.port;
        }
    }
    uint uid = 0;
    EXPECT_FALSE(FindUdpPortOwner(QByteArray("garbage\n1: zz:yy\n"), 12234, &uid));
}

TEST(ChannelOwner, FindsThisProcessSocketOnTheMachine)
{
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    uint uid = 0;
    ASSERT_TRUE(UdpPortOwner(socket.localPort(), &uid));
    EXPECT_EQ(uid, ::getuid());
}

quint16 FreeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    return probe.localPort();
}

class ChannelTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        m_holder = std::make_unique<IPCThread>(FreeUdpPort());
        ASSERT_FALSE(m_holder->isServerRun());
        m_holder->CreateServer();
        ASSERT_TRUE(m_sender.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    }
    void Send(const QByteArray& bytes)
    {
        m_sender.writeDatagram(bytes, QHostAddress(QStringLiteral("127.0.0.1")), m_holder->port());
    }
    int Answers()
    {
        int n = 0;
        while (m_sender.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_sender.receiveDatagram();
            EXPECT_EQ(d.data(), QByteArray(1, '\x06'));
            ++n;
        }
        return n;
    }

    std::unique_ptr<IPCThread> m_holder;
    QUdpSocket m_sender;
};

TEST_F(ChannelTest, DatagramTable)
{
    QSignalSpy raise(m_holder.get(), &IPCThread::sigRaiseApp);
    QSignalSpy invite(m_holder.get(), &IPCThread::sigInvite);
    QSignalSpy companion(m_holder.get(), &IPCThread::sigLCStartApp);

    Send(QByteArray(5000, 'a'));              // overlong: dropped unread, unanswered
    Send(QByteArray("torqkomeeting://?roomid=\xff\xfe&pwd=1"));  // not UTF-8: answered, dropped
    Send("hello");                            // no known scheme
    Send("xx torraise");                      // raise only as the whole message
    // Several datagrams waiting at once are all handled, in order.
    Send("TORRAISE");
    Send("torqkomeeting://?roomid=torraise1&pwd=a=b+c%20d&launchtype=3");
    Send("kolo://meeting?thirdplatformid=P&thirduserid=U&companycode=C&thirdusername=%E5%BC%A0&meetingid=77"
         "&meetingpwd=x&sign=s");
    Send("kolo://meeting?type=abc&meetingid=78");
    Send("torqkomeeting://?roomid=1;rm -rf&pwd=z"); // room id with bad characters
    ASSERT_TRUE(SpinUntil([&] { return companion.size() >= 2; }));
    SpinUntil([] { return false; }, 100);

    EXPECT_EQ(raise.size(), 1);
    ASSERT_EQ(invite.size(), 1);
    EXPECT_EQ(invite[0][0].toString(), QStringLiteral("torraise1"));
    EXPECT_EQ(invite[0][1].toString(), QStringLiteral("a=b+c d"));
    ASSERT_EQ(companion.size(), 2);
    EXPECT_EQ(companion[0][0].toInt(), 1); // no type: 1
    EXPECT_EQ(companion[0][1].toString(), QStringLiteral("P"));
    EXPECT_EQ(companion[0][4].toString(), QStringLiteral("张"));
    EXPECT_EQ(companion[0][5].toString(), QStringLiteral("77"));
    EXPECT_EQ(companion[0][6].toString(), QStringLiteral("x"));
    EXPECT_EQ(companion[1][0].toInt(), 0); // not a number: 0
    EXPECT_EQ(Answers(), 8);

    CGlobal& g = CGlobal::Instance();
    EXPECT_TRUE(g.m_bInviteJoin);
    EXPECT_TRUE(g.m_bThirdStart);
    EXPECT_TRUE(g.m_bCompanionStart);
    EXPECT_EQ(g.m_strInviteRoomID, "78");
    EXPECT_EQ(g.m_qstrLaunchType, QStringLiteral("0"));
    EXPECT_EQ(VelmoraAppManager::s_qstrMeetingID, QStringLiteral("78"));
}

// A companion link cannot be checked for its sender: while a user is signed
// in (for real, at the local cloud) a link naming another account is
// dropped, one for the companion account already in use goes on.
TEST_F(ChannelTest, ALinkNeverSwitchesASignedInUserToAnotherAccount)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CGlobal& g = CGlobal::Instance();
    const std::string phone = "14" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
    struct SignedOutAtTheEnd {
        ~SignedOutAtTheEnd()
        {
            SignOutForTests();
            CGlobal& g = CGlobal::Instance();
            g.m_qstrThirdPlatformID.clear();
            g.m_qstrThirdUserID.clear();
            g.m_qstrCompanyCode.clear();
        }
    } signedOut;
    ASSERT_TRUE(SignInForTests(script, phone, "通道"));
    // The companion account this session came from.
    g.m_qstrThirdPlatformID = QStringLiteral("P");
    g.m_qstrThirdUserID = QStringLiteral("U1");
    g.m_qstrCompanyCode = QStringLiteral("C");
    QSignalSpy companion(m_holder.get(), &IPCThread::sigLCStartApp);

    g.m_qstrThirdSign = QStringLiteral("kept");
    const struct {
        const char* link;
        bool taken;
        const char* userAfter;
        const char* signAfter; // the ticket the enterprise login will redeem
    } cases[] = {
        {"kolo://meeting?thirdplatformid=P&thirduserid=U2&companycode=C&meetingid=61&sign=s1", false, "U1", "kept"},
        {"kolo://meeting?thirdplatformid=Q&thirduserid=U1&companycode=C&meetingid=62&sign=s2", false, "U1", "kept"},
        {"kolo://meeting?thirdplatformid=P&thirduserid=U1&companycode=D&meetingid=63&sign=s3", false, "U1", "kept"},
        {"kolo://meeting?thirdplatformid=P&thirduserid=U1&companycode=C&meetingid=64&sign=s4", true, "U1", "s4"},
        // Names no account: only the meeting, its empty values stored.
        {"kolo://meeting?type=2&meetingid=65", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const int before = companion.size();
        Send(c.link);
        ASSERT_TRUE(SpinUntil([&] { return Answers() == 1; }));
        SpinUntil([] { return false; }, 50);
        EXPECT_EQ(companion.size() - before, c.taken ? 1 : 0);
        EXPECT_EQ(g.m_qstrThirdUserID, QString::fromLatin1(c.userAfter));
        EXPECT_EQ(g.m_qstrThirdSign, QString::fromLatin1(c.signAfter));
    }
    EXPECT_EQ(g.m_strInviteRoomID, "65");

    // Signed out, a link may sign in another companion account.
    SignOutForTests();
    Send("kolo://meeting?thirdplatformid=P&thirduserid=U2&companycode=C&meetingid=66&sign=s");
    ASSERT_TRUE(SpinUntil([&] { return companion.size() == 3; }));
    EXPECT_EQ(g.m_qstrThirdUserID, QStringLiteral("U2"));
}

TEST_F(ChannelTest, HolderHandsItsOwnLinkToItselfLater)
{
    QSignalSpy invite(m_holder.get(), &IPCThread::sigInvite);
    EXPECT_EQ(m_holder->SendSchemeStartApp(QStringLiteral("torqkomeeting://?roomid=5&pwd=p")), 31);
    EXPECT_EQ(invite.size(), 0); // not before the event loop runs
    ASSERT_TRUE(SpinUntil([&] { return invite.size() == 1; }));
    EXPECT_EQ(invite[0][0].toString(), QStringLiteral("5"));
}

TEST_F(ChannelTest, LinkWaitsForTheConsent)
{
    bool consent = false;
    m_holder->consentGiven = [&] { return consent; };
    EXPECT_EQ(m_holder->SendSchemeStartApp(QStringLiteral("torqkomeeting://?roomid=6&pwd=p")), 0);
    QSignalSpy invite(m_holder.get(), &IPCThread::sigInvite);
    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(invite.size(), 0);
}

// A sender in this thread and a holder on a thread of its own, as two
// clients are: the sender waits for the holder's answer.
TEST_F(ChannelTest, SenderGetsTheHoldersAnswer)
{
    QThread thread;
    auto* remote = new IPCThread(FreeUdpPort());
    remote->moveToThread(&thread);
    thread.start();
    bool bound = false;
    QMetaObject::invokeMethod(remote, [&] { bound = !remote->isServerRun() && remote->CreateServer(); },
                              Qt::BlockingQueuedConnection);
    ASSERT_TRUE(bound);
    QSignalSpy raise(remote, &IPCThread::sigRaiseApp);

    IPCThread sender(remote->port());
    EXPECT_TRUE(sender.isServerRun()); // the port is taken
    EXPECT_EQ(sender.SendRaise(), 8);
    ASSERT_TRUE(SpinUntil([&] { return raise.size() == 1; }));

    QMetaObject::invokeMethod(remote, [remote] { delete remote; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    // Nobody on the port any more: the request is refused at once.
    IPCThread late(sender.port());
    EXPECT_FALSE(late.isServerRun());
    IPCThread late2(sender.port());
    EXPECT_TRUE(late2.isServerRun());
}

TEST_F(ChannelTest, NobodyHoldingThePortMeansFailure)
{
    IPCThread sender(FreeUdpPort());
    EXPECT_EQ(sender.SendRaise(), -1);
}

} // namespace
