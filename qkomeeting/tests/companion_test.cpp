// The companion link: framing, the order of the incoming tests, the key
// rewrite, and both directions through the real segments and events.

#include "cprocesshelper.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QSignalSpy>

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
    // Keys in any case are renamed; values keep their text.
    EXPECT_EQ(body, QStringLiteral("[{\"ko_name\":\"a name\",\"nickko_name\":\"x\",\"ko_avatar_url\":\"u\","
                                   "\"ko_open_id\":\"o\"}]"));
}

TEST(Companion, BothDirectionsThroughTheSegments)
{
    km::test::TempHome home;
    CProcessHelper* helper = CProcessHelper::GetInstance();
    QSignalSpy incoming(helper, &CProcessHelper::sigShareData);
    QSignalSpy raised(QGlobalData::Instance(), &QGlobalData::sigRaiseMeetingRoom);

    // The companion's side: it writes the incoming segment and sets our event.
    platform::TextSegmentSender companion(QLatin1String(CProcessHelper::kInSegment),
                                          QLatin1String(CProcessHelper::kInEvent), [](const QString&) {});
    EXPECT_EQ(companion.send(QStringLiteral("{\"type\":\"99999\"}")), platform::TextSegmentSender::Result::Signalled);
    ASSERT_TRUE(SpinUntil([&] { return raised.size() == 1; }));
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_EQ(incoming[0][0].toString(), QStringLiteral("{\"type\":\"99999\"}"));

    // Our side: the companion reads what we send.
    platform::TextSegmentReceiver reader(QLatin1String(CProcessHelper::kOutSegment),
                                         QLatin1String(CProcessHelper::kOutEvent), [](const QString&) {});
    ASSERT_TRUE(reader.createEvent());
    helper->ToastKLMsg(QStringLiteral("第一"));
    EXPECT_EQ(helper->SendShareData(QStringLiteral("DisplayKLMsg@主持人结束会议")), 0);
    ASSERT_TRUE(reader.wait(5000));
    QString text;
    ASSERT_EQ(reader.read(text), platform::TextSegmentReceiver::Read::Text);
    EXPECT_EQ(text, QStringLiteral("DisplayKLMsg@主持人结束会议")); // the second replaced the first
}

} // namespace
