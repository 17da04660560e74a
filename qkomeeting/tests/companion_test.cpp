// The companion link: framing, the order of the incoming tests, the key
// rewrite, and both directions through the real segments and events.

#include "cprocesshelper.h"
#include "invitelist.h"
#include "qmyglobalapplication.h"
#include "velmoraappmanager.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <komeetingdll/koaccounthelper.h>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Companion, FramingIsBigEndianCountAndUtf16)
{
    EXPECT_EQ(platform::EncodeSegmentText(QStringLiteral("a张")).toHex(), QByteArray("0000000400615f20"));
    EXPECT_EQ(platform::EncodeSegmentText(QString()).toHex(), QByteArray("ffffffff"));
}

TEST(Companion, IncomingDispatchOrderAndKeyRewrite)
{
    const struct {
        const char* text;
        ShareDataKind kind;
    } cases[] = {
        {"{\"type\":\"99999\",\"cmd\":\"ExitKolo\"}", ShareDataKind::RaiseMeetingRoom},
        {"{\"TYPE\":\"99999\"}", ShareDataKind::RaiseMeetingRoom},
        {"exitkolo freshToken", ShareDataKind::ExitKolo},
        {"FRESHTOKEN", ShareDataKind::FreshToken},
        {"[]", ShareDataKind::InviteList},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyShareData(QString::fromUtf8(c.text), nullptr), c.kind) << c.text;

    QString body;
    ASSERT_EQ(ClassifyShareData(QStringLiteral("[{\"Name\":\"a name\",\"nickname\":\"x\",\"AVATARURL\":\"u\","
                                               "\"openId\":\"o\"}]"),
                                &body),
              ShareDataKind::InviteList);
    // Keys in any case are renamed, only whole keys; values keep their text.
    EXPECT_EQ(body, QStringLiteral("[{\"ko_avatar_url\":\"u\",\"ko_name\":\"a name\",\"ko_open_id\":\"o\","
                                   "\"nickname\":\"x\"}]"));
    // The same rewrite as the start's invitation list, and nothing for a
    // text that is not JSON.
    EXPECT_EQ(body.toStdString(), InviteListForSignalling(R"([{"Name":"a name","nickname":"x","AVATARURL":"u","openId":"o"}])"));
    ASSERT_EQ(ClassifyShareData(QStringLiteral("name: x"), &body), ShareDataKind::InviteList);
    EXPECT_TRUE(body.isEmpty());
}

// A meeting room open in the application manager.
class CompanionInMeeting : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        hub->m_pAppManager = &manager;
        manager.SetMeetingRoomWidget(&room);
    }
    void TearDown() override
    {
        manager.SetMeetingRoomWidget(nullptr);
        hub->m_pAppManager = nullptr;
    }

    VelmoraAppManager manager;
    QWidget room;
    QGlobalData* hub = nullptr;
};

TEST_F(CompanionInMeeting, ReturnAndEnterAreSwallowedOnlyDuringAMeeting)
{
    QWidget field;
    field.setObjectName(QStringLiteral("lineEditPassword"));
    QWidget number;
    number.setObjectName(QStringLiteral("cbxMeetingNumber"));
    struct Case {
        QWidget* receiver;
        int key;
        bool inMeeting;
        bool consumed;
    };
    const Case cases[] = {
        {&field, Qt::Key_Return, true, true},   {&field, Qt::Key_Enter, true, true},
        {&field, Qt::Key_Return, false, false}, {&field, Qt::Key_Enter, false, false},
        {&number, Qt::Key_Return, false, true}, {&field, Qt::Key_A, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.receiver->objectName().toStdString() << " key " << c.key << " meeting "
                                        << c.inMeeting);
        manager.SetMeetingRoomWidget(c.inMeeting ? &room : nullptr);
        EXPECT_EQ(QMyGlobalApplication::ConsumesKeyPress(c.receiver, c.key), c.consumed);
    }
    QSignalSpy escapes(hub, &QGlobalData::sigPressKeyEsc);
    EXPECT_TRUE(QMyGlobalApplication::ConsumesKeyPress(&field, Qt::Key_Escape));
    EXPECT_EQ(escapes.size(), 1);
}

TEST(Companion, BothDirectionsThroughTheSegments)
{
    km::test::TempHome home;
    CProcessHelper* helper = CProcessHelper::GetInstance();
    QSignalSpy incoming(helper, &CProcessHelper::sigShareData);
    QSignalSpy raised(QGlobalData::Instance(), &QGlobalData::sigRaiseMeetingRoom);

    // The companion's side: it writes the incoming segment and sets our event.
    platform::TextSegmentSender companion(g_qstrShmMeeting2Kolo,
                                          QLatin1String(CProcessHelper::kInEvent), [](const QString&) {});
    EXPECT_EQ(companion.send(QStringLiteral("{\"type\":\"99999\"}")), platform::TextSegmentSender::Result::Signalled);
    ASSERT_TRUE(SpinUntil([&] { return raised.size() == 1; }));
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming[0][0].toString(), QStringLiteral("{\"type\":\"99999\"}"));

    // Our side: the companion reads what we send.
    platform::TextSegmentReceiver reader(g_qstrShmKolo2Meeting,
                                         QLatin1String(CProcessHelper::kOutEvent), [](const QString&) {});
    ASSERT_TRUE(reader.createEvent());
    helper->ToastKLMsg(QStringLiteral("第一"));
    EXPECT_EQ(helper->SendShareData(QStringLiteral("DisplayKLMsg@主持人结束会议")), 0);
    ASSERT_TRUE(reader.wait(5000));
    QString text;
    ASSERT_EQ(reader.read(text), platform::TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("DisplayKLMsg@主持人结束会议")); // the second replaced the first

    // With a meeting room open: "ExitKolo" leaves the meeting and the process
    // runs on; "freshToken" makes the next stored-data login only renew the token.
    QGlobalData* hub = QGlobalData::Instance();
    VelmoraAppManager manager;
    QWidget room;
    hub->m_pAppManager = &manager;
    manager.SetMeetingRoomWidget(&room);
    QSignalSpy exits(hub, &QGlobalData::sigExitMeeting);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.m_bOnlyFreshToken = false;
    for (const QString& command : {QStringLiteral("ExitKolo"), QStringLiteral("freshToken")}) {
        const int before = incoming.size();
        EXPECT_EQ(companion.send(command), platform::TextSegmentSender::Result::Signalled);
        ASSERT_TRUE(SpinUntil([&] { return incoming.size() == before + 1; })) << command.toStdString();
    }
    EXPECT_EQ(exits.size(), 1) << "the room is asked to leave; the process did not end";
    EXPECT_TRUE(account.m_bOnlyFreshToken);
    account.m_bOnlyFreshToken = false;
    manager.SetMeetingRoomWidget(nullptr);
    hub->m_pAppManager = nullptr;
    EXPECT_TRUE(SettleAccountClient());
}

} // namespace
