// The hub's list of invited chat-app members: the notices that feed it,
// its search, the re-invitation body and the avatars fetched from the
// local cloud.
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QImage>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

namespace {

// Feeds JSON notices to the process-wide QGlobalData hub and checks what they leave in its invitee
// list, its control registry and its two maps of running avatar requests. A notice is parsed at
// once and announced through sigKoChatUnJoinListUpdate, which the spy counts; avatars arrive later
// through the event loop, so those tests wait with SpinUntil or qWaitFor. Because the hub outlives
// each test, video controls are deleted before and after it, and tests that change the start type
// or leave a timer running put that right themselves. Several tests clear the spy just before the
// step they measure, since filling the list already emits the signal.
class InviteeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This id makes the entry with ko_open_id "me" the local user's own, which the member list
        // has to leave out.
        CGlobal::Instance().m_strKochatOpenId = "me";
        hub()->DeleteAllVideoCtrls();
        // Created after the controls are deleted, so a signal from that clean-up would not be
        // counted.
        spy = std::make_unique<QSignalSpy>(hub(), &QGlobalData::sigKoChatUnJoinListUpdate);
    }
    void TearDown() override { hub()->DeleteAllVideoCtrls(); }
    static QGlobalData* hub() { return QGlobalData::Instance(); }
    // Keeps the hub's own order, so comparing with this list checks the order of the members as
    // well as their ids.
    static QStringList OpenIds()
    {
        QStringList ids;
        for (ST_KoChatUnJoinPerson* p : hub()->m_listKoChatUnJoin)
            ids << p->qstrOpenID;
        return ids;
    }

    // Members are built from the top down and destroyed in reverse: the temporary home exists
    // before the client starts and goes after it, and the spy is gone before either.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(InviteeTest, MemberListsTakeEitherKeyFormAndSkipTheLocalUser)
{
    // Five elements of which two survive: "a" with the ko_ keys and "b" with the short ones. "me"
    // is the local user, 5 is no object and {} has no id; none of these makes the parse fail. The
    // customer id of "b" is a bare number on purpose, to contrast with the quoted "17".
    const QString list = QStringLiteral(
        R"([{"ko_open_id":"a","ko_name":"张 三","customer_id":"17","status":3},)"
        R"({"openId":"b","name":"Li","avatarUrl":"","customer_id":18},)"
        R"({"ko_open_id":"me","ko_name":"我"}, 5, {}])");
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(list));
    // One signal for the whole list, not one per member.
    EXPECT_EQ(spy->count(), 1);
    ASSERT_EQ(OpenIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The ids were asserted just above, so the lookups here can be dereferenced without a null
    // check.
    ST_KoChatUnJoinPerson* a = hub()->FindKoChatUnJoinPerson(QStringLiteral("a"));
    EXPECT_EQ(a->qstrName, QStringLiteral("张 三"));
    EXPECT_EQ(a->qstrCustomerID, QStringLiteral("17"));
    EXPECT_EQ(a->iStatus, 3);
    ST_KoChatUnJoinPerson* b = hub()->FindKoChatUnJoinPerson(QStringLiteral("b"));
    EXPECT_EQ(b->qstrName, QStringLiteral("Li"));
    EXPECT_EQ(b->qstrCustomerID, QString()) << "a customer id that is not text";
    EXPECT_EQ(b->iStatus, 10) << "calling until told otherwise";
    EXPECT_EQ(hub()->GetKoChatUnJoinCount(), 2);
}

// The broadcast differs from the member list in two ways: the short key "name" is not read, and a
// missing status gives 0 where the list gives 10.
TEST_F(InviteeTest, BroadcastKnowsOnlyTheLongKeysAndUpdatesAKnownMember)
{
    ASSERT_TRUE(hub()->parseKoChatInviteJoinBroadcast(QStringLiteral(R"([{"ko_open_id":"a","name":"ignored"}])")));
    ST_KoChatUnJoinPerson* a = hub()->FindKoChatUnJoinPerson(QStringLiteral("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->iStatus, 0);
    EXPECT_TRUE(a->qstrName.isEmpty());
    // The pointer taken before this second broadcast is read again after it, so a known member has
    // to be updated in place; replacing the object would leave `a` dangling.
    ASSERT_TRUE(hub()->parseKoChatInviteJoinBroadcast(
        QStringLiteral(R"([{"ko_open_id":"a","status":13,"ko_avatar_url":"https://127.0.0.1:1/a.png"}])")));
    EXPECT_EQ(hub()->GetKoChatUnJoinCount(), 1);
    EXPECT_EQ(a->iStatus, 13);
    EXPECT_EQ(a->qstrAvatarUrl, QStringLiteral("https://127.0.0.1:1/a.png"));
    // The picture request (refused: nothing listens there) ends before the
    // test does: the network thread must not outlive the process's exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hub()->m_mapKoChatNetReply.isEmpty(); }, 10000));
}

TEST_F(InviteeTest, CallNoticesSetTheStatusAndJoinedRemovesPlaceholderAndMember)
{
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(QStringLiteral(R"([{"ko_open_id":"a"},{"ko_open_id":"b"}])")));
    // The three notices share one signature, so a pointer to member lets one loop run them all.
    struct Case {
        bool (QGlobalData::*parse)(QString);
        int status;
    };
    // Each row overwrites the status the row before it left on "a" (10, then 12, 11, 13), so a
    // parser that did nothing would be noticed.
    const Case cases[] = {{&QGlobalData::parseKoChatCallCancel, 12},
                          {&QGlobalData::parseKoChatCallTimeout, 11},
                          {&QGlobalData::parseKoChatCallReject, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        spy->clear();
        // The outer parentheses are required: a call binds tighter than ->*.
        ASSERT_TRUE((hub()->*c.parse)(QStringLiteral(R"({"ko_open_id":"a"})")));
        EXPECT_EQ(hub()->FindKoChatUnJoinPerson(QStringLiteral("a"))->iStatus, c.status);
        EXPECT_EQ(hub()->FindKoChatUnJoinPerson(QStringLiteral("b"))->iStatus, 10);
        // An unknown member changes nothing but the list is still refreshed.
        ASSERT_TRUE((hub()->*c.parse)(QStringLiteral(R"({"ko_open_id":"zz"})")));
        // Two signals per round: one for the known member "a", one for the unknown "zz".
        EXPECT_EQ(spy->count(), 2);
    }

    // Placeholders exist only in meetings started from the chat application.
    CGlobal::m_startType = 1;
    auto* placeholder = new CVideoCtrl();
    placeholder->m_strUserId = "unjoined_a";
    hub()->InsertVideoCtrl(placeholder->m_strUserId, placeholder);
    // Set back before the next assertion, because a failing ASSERT leaves the test at once and the
    // static would keep its value for later tests.
    CGlobal::m_startType = 0;
    ASSERT_EQ(hub()->GetVideoCtrlByUserID("unjoined_a"), placeholder);
    // The tile can now be reached in two ways, through the registry key "unjoined_a" and through
    // the member, and the joined notice must clear both.
    hub()->FindKoChatUnJoinPerson(QStringLiteral("a"))->pVideoCtrl = placeholder;
    ASSERT_TRUE(hub()->parseKoChatJoined(QStringLiteral(R"({"ko_open_id":"a"})")));
    EXPECT_EQ(hub()->GetVideoCtrlByUserID("unjoined_a"), nullptr);
    EXPECT_EQ(OpenIds(), QStringList{QStringLiteral("b")});
    // This notice takes a member off the list without any joining; "b" was the last one, so the
    // count drops to 0.
    ASSERT_TRUE(hub()->parseKoChatDelUnJoined(QStringLiteral(R"({"ko_open_id":"b"})")));
    EXPECT_EQ(hub()->GetKoChatUnJoinCount(), 0);
}

// Covers plain text, a null string and a truncated array. Unlike a well-formed notice about an
// unknown member, these return false and do not even refresh the list.
TEST_F(InviteeTest, NoticesThatAreNotJsonChangeNothing)
{
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(QStringLiteral(R"([{"ko_open_id":"a"}])")));
    spy->clear();
    for (const QString& bad : {QStringLiteral("not json"), QString(), QStringLiteral("[{")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(hub()->parseKoChatUnJoinList(bad));
        EXPECT_FALSE(hub()->parseKoChatJoined(bad));
        EXPECT_FALSE(hub()->parseKoChatCallCancel(bad));
    }
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(hub()->GetKoChatUnJoinCount(), 1);
}

TEST_F(InviteeTest, SearchMatchesNameOrPinyinWhateverTheCase)
{
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(
        QStringLiteral(R"([{"ko_open_id":"a","ko_name":"Alice"},{"ko_open_id":"b","ko_name":"bob"}])")));
    // Set by hand so that "laob" can match through the pinyin alone: the name "bob" does not
    // contain it.
    hub()->FindKoChatUnJoinPerson(QStringLiteral("b"))->qstrPinYin = QStringLiteral("LAOBO");
    struct Case {
        const char* text;
        QStringList found;
        bool searching;
    };
    // A match may be partial and in either case: "ali" finds "Alice", and "laob" finds "LAOBO".
    // "x" finds nothing but still counts as searching, whereas empty text ends the search; both
    // leave an empty result, so only the flag tells them apart.
    const Case cases[] = {
        {"ali", {QStringLiteral("a")}, true},
        {"B", {QStringLiteral("b")}, true},
        {"laob", {QStringLiteral("b")}, true},
        {"x", {}, true},
        {"", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        spy->clear();
        // The search is started by emitting the hub's own signal, and the result is read on the
        // next line without running the event loop, so the handler has to run within the emit.
        emit hub()->sigKoChatSearchUnJoinListByText(QString::fromUtf8(c.text));
        EXPECT_EQ(hub()->m_listKoChatUnJoinSearch, c.found);
        EXPECT_EQ(hub()->IsSearchingKoChatUnJoin(), c.searching);
        EXPECT_EQ(spy->count(), 1);
    }
}

// Spaces go from inside the values too: "o 1" becomes "o1" and "a b.png" becomes "ab.png". The
// body is compared byte for byte, so the key order counts as well.
TEST_F(InviteeTest, ReinvitationBodyHasNoWhitespaceAnywhere)
{
    ST_KoChatUnJoinPerson person;
    person.qstrName = QStringLiteral("张 三");
    person.qstrAvatarUrl = QStringLiteral("https://x/a b.png");
    person.qstrOpenID = QStringLiteral("o 1");
    EXPECT_EQ(BuildKoChatInviteJson(&person, true),
              QByteArray(R"([{"ko_avatar_url":"https://x/ab.png","ko_name":"张三","ko_open_id":"o1"}])"));
    EXPECT_TRUE(BuildKoChatInviteJson(&person, false).isEmpty());
}

// A red picture in the plain-text image form, which any store keeps as text.
QByteArray RedPicture()
{
    QByteArray text = "P3\n4 4\n255\n";
    // Sixteen pixels fill the 4 by 4 size given in the header; a different side length needs both
    // changed together.
    for (int i = 0; i < 16; ++i)
        text += "255 0 0\n";
    return text;
}

TEST_F(InviteeTest, AvatarsComeOverTheWebOnlyAndEndInOneDebouncedUpdate)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    ASSERT_TRUE(script.putFile("a.ppm", RedPicture().toStdString()));
    // The port is known only once the script runs, so the address is put together here and then
    // inserted into the JSON.
    const QString web = QStringLiteral("http://127.0.0.1:%1/files/a.ppm").arg(script.port());
    const QString list = QStringLiteral(R"([{"ko_open_id":"a","ko_avatar_url":"%1"},)"
                                        R"({"ko_open_id":"f","ko_avatar_url":"file:///etc/hostname"},)"
                                        R"({"ko_open_id":"q","ko_avatar_url":"qrc:/Image/x.png"}])")
                             .arg(web);
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(list));
    // Read before the event loop runs again, while the one request is still pending. The file and
    // qrc addresses never get an entry.
    EXPECT_EQ(hub()->m_mapKoChatNetReply.size(), 1) << "only the web address is fetched";

    ST_KoChatUnJoinPerson* a = hub()->FindKoChatUnJoinPerson(QStringLiteral("a"));
    ASSERT_TRUE(SpinUntil([&] { return !a->imgHeadSmall.isNull(); }));
    // Twice the logical size at device ratio 1.
    EXPECT_EQ(a->imgHeadSmall.size(), QSize(64, 64));
    EXPECT_EQ(a->imgHeadBig.size(), QSize(160, 160));
    // Pixel (80, 80) is the middle of the 160 by 160 picture and so inside the circle, while (0,
    // 0) lies outside it and shows the background, which differs between the big and the small
    // picture.
    EXPECT_EQ(QColor(a->imgHeadBig.pixel(80, 80)), QColor(Qt::red));
    EXPECT_EQ(QColor(a->imgHeadBig.pixel(0, 0)), QColor(230, 230, 230)) << "the corners keep the background";
    EXPECT_EQ(QColor(a->imgHeadSmall.pixel(0, 0)), QColor(Qt::white));
    for (const char* id : {"f", "q"})
        EXPECT_TRUE(hub()->FindKoChatUnJoinPerson(QLatin1String(id))->imgHeadSmall.isNull()) << id;

    // Looked up by object name, so renaming the timer in the hub breaks this test.
    auto* timer = hub()->findChild<QTimer*>(QStringLiteral("koChatUpdateTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 2000);
    // A second avatar restarts the wait instead of adding an update.
    spy->clear();
    ASSERT_TRUE(hub()->parseKoChatInviteJoinBroadcast(QStringLiteral(R"([{"ko_open_id":"a","ko_avatar_url":"%1"}])").arg(web)));
    // The broadcast announces its member change at once. The picture's own update waits for the
    // timer, which is why the count is still 1 after the reply has been handled.
    EXPECT_EQ(spy->count(), 1) << "the broadcast's own update";
    ASSERT_TRUE(SpinUntil([&] { return hub()->m_mapKoChatNetReply.isEmpty(); }));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(spy->count(), 1);
    // The hub keeps this timer after the test, and a delayed update could otherwise reach the spy
    // of a later one.
    timer->stop();
}

// Two controls ask for the same picture and one is deleted while its request is running. Its entry
// must leave the map at that moment, so the map goes from two entries to one before any reply is
// handled.
TEST_F(InviteeTest, ParticipantAvatarsReachOnlyTheControlThatAskedWhileItLives)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    ASSERT_TRUE(script.putFile("p.ppm", RedPicture().toStdString()));
    const QString web = QStringLiteral("http://127.0.0.1:%1/files/p.ppm").arg(script.port());

    auto* kept = new CVideoCtrl();
    kept->m_strUserId = "u-kept";
    hub()->InsertVideoCtrl(kept->m_strUserId, kept);
    auto* gone = new CVideoCtrl();
    gone->m_strUserId = "u-gone";
    hub()->InsertVideoCtrl(gone->m_strUserId, gone);

    // Neither a local file, a built-in resource nor an empty address may start a request; the null
    // control below is refused even with a good web address.
    for (const QString& refused : {QStringLiteral("file:///etc/hostname"), QStringLiteral("qrc:/x.png"), QString()})
        EXPECT_FALSE(hub()->RequestHeadImg(kept, refused)) << refused.toStdString();
    EXPECT_FALSE(hub()->RequestHeadImg(nullptr, web));
    ASSERT_TRUE(hub()->RequestHeadImg(kept, web));
    ASSERT_TRUE(hub()->RequestHeadImg(gone, web));
    // Leaves before its avatar arrives: its reply is dropped, whatever lives
    // at that address afterwards.
    hub()->DeleteVideoCtrlByUserID("u-gone");
    EXPECT_EQ(hub()->m_mapHeadImgNetReply.size(), 1);
    ASSERT_TRUE(SpinUntil([&] { return !kept->m_imgHeadSmall.isNull(); }));
    EXPECT_EQ(QColor(kept->m_imgHeadBig.pixel(80, 80)), QColor(Qt::red));
    EXPECT_TRUE(SpinUntil([&] { return hub()->m_mapHeadImgNetReply.isEmpty(); }));
}

} // namespace

TEST_F(InviteeTest, DefaultAvatarsAreCirclesOnTheirBackgrounds)
{
    struct Case {
        // A reference, so the table looks at the hub's own images and makes no copies.
        const QImage& image;
        QColor background;
    };
    const Case cases[] = {{hub()->DefaultHeadBig(), QColor(230, 230, 230)},
                          {hub()->DefaultHeadSmall(), QColor(255, 255, 255)}};
    // Logical sides in the order of the cases: 80 gives an image of 160 pixels, 32 one of 64.
    const int sides[] = {80, 32};
    for (int i = 0; i < 2; ++i) {
        const QImage& image = cases[i].image;
        SCOPED_TRACE(sides[i]);
        ASSERT_FALSE(image.isNull());
        // Drawn at twice the size, for sharp circles on scaled screens.
        EXPECT_EQ(image.size(), QSize(2 * sides[i], 2 * sides[i]));
        EXPECT_EQ(image.pixelColor(0, 0), cases[i].background) << "outside the circle";
        // For the 160 pixel image this is (40, 64), about 43 pixels from the centre and well
        // within the radius of 80; for the 64 pixel one it is (16, 25), again inside.
        const QColor inside = image.pixelColor(image.width() / 4, image.height() * 2 / 5); // beside the head
        EXPECT_NE(inside, cases[i].background) << "the picture is drawn inside";
        EXPECT_EQ(inside.alpha(), 255);
    }
    // Comparing addresses shows that the getter hands out the stored member itself.
    EXPECT_EQ(&hub()->DefaultHeadBig(), &hub()->m_imgDefaultHeadBig) << "made once and kept";
}

namespace {

// A placeholder that says when it goes.
class CountedTile : public CVideoCtrl {
public:
    // The counter belongs to the caller and must outlive the tile, whose destructor writes to it.
    explicit CountedTile(int* gone) : m_gone(gone) {}
    ~CountedTile() override { ++*m_gone; }

private:
    int* m_gone;
};

// Each invitee's tile is held differently, and clearing the list must free the first two exactly
// once while leaving the third to its owner.
TEST_F(InviteeTest, ClearingTheInviteesFreesTheirPlaceholderTiles)
{
    ASSERT_TRUE(hub()->parseKoChatUnJoinList(QStringLiteral(
        R"([{"ko_open_id":"a","ko_name":"A"},{"ko_open_id":"b","ko_name":"B"},{"ko_open_id":"c","ko_name":"C"}])")));
    int gone = 0;
    // "a": registered under its member's key; "b": held by nothing else;
    // "c": a control the registry holds under another user's key.
    CGlobal::m_startType = 1;
    auto* registered = new CountedTile(&gone);
    registered->m_strUserId = "unjoined_a";
    hub()->InsertVideoCtrl(registered->m_strUserId, registered);
    auto* other = new CountedTile(&gone);
    other->m_strUserId = "user-7";
    hub()->InsertVideoCtrl(other->m_strUserId, other);
    CGlobal::m_startType = 0;
    hub()->FindKoChatUnJoinPerson(QStringLiteral("a"))->pVideoCtrl = registered;
    // No registry entry exists for this tile, so the member's pointer is the only way to free it.
    hub()->FindKoChatUnJoinPerson(QStringLiteral("b"))->pVideoCtrl = new CountedTile(&gone);
    hub()->FindKoChatUnJoinPerson(QStringLiteral("c"))->pVideoCtrl = other;

    hub()->ClearKoChatUnJoin();
    EXPECT_EQ(hub()->GetKoChatUnJoinCount(), 0);
    EXPECT_EQ(gone, 2) << "the two tiles of the invitees went with them";
    EXPECT_EQ(hub()->GetVideoCtrlByUserID("unjoined_a"), nullptr);
    EXPECT_EQ(hub()->GetVideoCtrlByUserID("user-7"), other) << "another user's control stays";
    // Frees the "user-7" tile while `gone` is still in scope; left to TearDown, its destructor
    // would write to a variable that no longer exists. A total of 3 also shows that no tile was
    // freed twice.
    hub()->DeleteAllVideoCtrls();
    EXPECT_EQ(gone, 3);
}

} // namespace
