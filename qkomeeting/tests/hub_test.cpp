// The hub: attendee order and search, counts, the deleted-control registry,
// text helpers, colour index, folder paths and toast stacking.

#include "qglobaldata.h"
#include "testenv.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The hub is a singleton, so what one test inserts would be seen by the next; TearDown undoes it.
// ClientFixture is a base class, so it is complete before the hub member is initialised.
class HubTest : public ::testing::Test, public ClientFixture {
protected:
    void TearDown() override
    {
        // The user's own control is not deleted with the others but overwritten in place with a
        // default one. Its address stays valid, and the id, name and microphone state set by a
        // test are dropped.
        hub->DeleteAllVideoCtrls();
        CGlobal::Instance().SetOtherShareScreen(false);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }
    // Builds a participant and hands it to the hub. Tests keep the pointer only for looking at it;
    // TearDown clears the controls through the hub. The lists are not sorted here, so call
    // UpdateUserVectorSort() after the last Add.
    CVideoCtrl* Add(const std::string& id, int identity, bool mic, bool cam, int64_t stamp, int role = 0,
                    const char* name = "", const char* pinyin = "")
    {
        auto* c = new CVideoCtrl();
        c->m_strUserId = id;
        c->m_iIdentity = identity;
        c->m_bMicOpen = mic;
        c->m_bCameraOpen = cam;
        c->m_i64SortStamp = stamp;
        c->m_iRole = role;
        c->m_qstrName = QString::fromUtf8(name);
        c->m_qstrPinYin = QString::fromUtf8(pinyin);
        // Customer 0 with no device is the share source when nobody shares;
        // keep ordinary participants apart from it.
        c->m_stCustomerInfo.customer_id = 1000 + static_cast<int>(stamp);
        hub->InsertVideoCtrl(id, c);
        return c;
    }
    // Turns pointers into ids in list order, so that a failed comparison prints readable names.
    QStringList Ids(const QList<CVideoCtrl*>& list)
    {
        QStringList ids;
        for (CVideoCtrl* c : list)
            ids << QString::fromStdString(c->m_strUserId);
        return ids;
    }
    QGlobalData* hub = QGlobalData::Instance();
};

TEST_F(HubTest, AttendeeOrderAndMicList)
{
    hub->GetMyVideoCtrl()->m_strUserId = "me";
    hub->GetMyVideoCtrl()->m_bMicOpen = true;
    // Inserted out of order on purpose of the check: stamps, devices and roles must decide the
    // result, not insertion. The own control "me" is not added, yet it is expected in the lists.
    Add("d1", 1, false, false, 5);
    Add("a2", 1, true, true, 9);
    Add("a1", 1, true, true, 3);
    Add("b1", 1, true, false, 1);
    Add("c1", 1, false, true, 2);
    Add("viewer", 3, true, true, 0);
    Add("host", 1, false, false, 50, 1);
    Add("cohost", 1, false, false, 51, 2);
    CVideoCtrl* sharer = Add("sharer", 1, false, false, 52);
    // Puts the sharer ahead of a1 although its microphone and camera are off and its stamp is 52.
    sharer->m_stCustomerInfo = CCustomerInfo(); // equals the empty share source
    Add("sharescreen_x", 1, true, true, 0);
    QSignalSpy updated(hub, &QGlobalData::sigUpdateAttendeeWidget);

    hub->UpdateUserVectorSort();
    // After me, host, cohost and sharer come those with both devices on, by stamp (a1 with 3
    // before a2 with 9), then microphone only, camera only and neither. Identity 3 goes last
    // despite open devices and stamp 0. The "sharescreen_x" entry is left out.
    EXPECT_EQ(Ids(hub->m_vecAttendee), (QStringList {"me", "host", "cohost", "sharer", "a1", "a2", "b1", "c1", "d1",
                                                     "viewer"}));
    // Same order, reduced to open microphones: host and cohost drop out because theirs are off,
    // while the viewer stays.
    EXPECT_EQ(Ids(hub->m_vecAttendeeOpenMic), (QStringList {"me", "a1", "a2", "b1", "viewer"}));
    EXPECT_TRUE(hub->m_bHasViewer);
    EXPECT_EQ(updated.size(), 1);
}

TEST_F(HubTest, SearchUpperCasesNameAndUsesPinyin)
{
    hub->GetMyVideoCtrl()->m_strUserId = "me";
    hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Local");
    Add("u1", 1, true, false, 1, 0, "alice", "");
    Add("u2", 1, false, false, 2, 0, "张三", "ZHANGSAN");
    Add("u3", 1, true, false, 3, 0, "Bob", "");
    hub->UpdateUserVectorSort();

    // "ALI" finds "alice" whatever the case, and "zhang" finds 张三 through its pinyin. "o" also
    // reaches the own control, by its name "Local". With the microphone list, "b" finds Bob. Empty
    // text gives an empty result and turns the search flag off.
    const struct {
        const char* text;
        bool mic;
        QStringList ids;
        bool flag;
    } cases[] = {
        {"ALI", false, {"u1"}, true},
        {"zhang", false, {"u2"}, true},
        {"o", false, {"me", "u3"}, true},
        {"b", true, {"u3"}, true},
        {"", false, {}, false},
    };
    for (const auto& c : cases) {
        // The two searches have separate result lists and flags, so each branch checks its own
        // pair.
        if (c.mic) {
            hub->SearchAttendeeMicOnListByText(QString::fromUtf8(c.text));
            EXPECT_EQ(Ids(hub->m_vecAttendeeOpenMicSearch), c.ids) << c.text;
            EXPECT_EQ(hub->m_bSearchAttendeeOpenMic, c.flag);
        } else {
            hub->SearchAttendeeListByText(QString::fromUtf8(c.text));
            EXPECT_EQ(Ids(hub->m_vecAttendeeSearch), c.ids) << c.text;
            EXPECT_EQ(hub->m_bSearchAttendee, c.flag);
        }
    }
}

TEST_F(HubTest, AttendeeCountRules)
{
    Add("u1", 1, false, false, 1);
    Add("u2", 1, false, false, 2);
    // Two added participants plus the own control. Once someone else shares a screen, the count is
    // one lower.
    EXPECT_EQ(hub->GetAttendeeCount(), 3);
    CGlobal::Instance().SetOtherShareScreen(true);
    EXPECT_EQ(hub->GetAttendeeCount(), 2);
    // Outside a chat-app meeting placeholders of unjoined members are not taken.
    auto* placeholder = new CVideoCtrl();
    hub->InsertVideoCtrl("unjoined_7", placeholder);
    EXPECT_EQ(hub->m_UserVideoMap.count("unjoined_7"), 0u);
    // The hub did not take it, so it still belongs to the test and TearDown would not free it.
    delete placeholder;
}

TEST_F(HubTest, DeletedControlLeavesEveryList)
{
    CVideoCtrl* gone = Add("u1", 1, true, false, 1, 0, "Gone");
    Add("u2", 1, true, false, 2, 0, "Stays");
    hub->UpdateUserVectorSort();
    hub->SearchAttendeeListByText(QStringLiteral("s"));
    hub->DeleteVideoCtrlByUserID("u1");
    EXPECT_FALSE(hub->m_vecAttendee.contains(gone));
    EXPECT_FALSE(hub->m_vecAttendeeOpenMic.contains(gone));
    EXPECT_FALSE(hub->m_vecAttendeeSearch.contains(gone));
    EXPECT_EQ(hub->GetVideoCtrlByUserID("u1"), nullptr);
    // From here on the old pointer serves only as an address to look up; the object behind it is
    // gone.
    EXPECT_TRUE(hub->IsVideoCtrlHadDelete(gone, false));
    // A new control at a reused address is live again once inserted.
    auto* fresh = new CVideoCtrl();
    hub->InsertVideoCtrl("u3", fresh);
    EXPECT_FALSE(hub->IsVideoCtrlHadDelete(fresh, false));
    // An unknown id changes nothing: u2 and u3 remain. The own control is not part of this map.
    hub->DeleteVideoCtrlByUserID("missing");
    EXPECT_EQ(hub->m_UserVideoMap.size(), 2u);
}

TEST(HubText, ShortNames)
{
    // Latin names give their first two letters, Chinese names and phone numbers their last two
    // characters, and "A1" only its letter. The emoji takes two UTF-16 units and must not be cut
    // in half. Its literal is split before "bc" because a hex escape would otherwise swallow those
    // letters as digits.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("  Alice "), QStringLiteral("Al")},
        {QStringLiteral("13800138000"), QStringLiteral("00")},
        {QStringLiteral("王小明"), QStringLiteral("小明")},
        {QString::fromUtf8("\xF0\x9F\x98\x80" "bc"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {QStringLiteral("A1"), QStringLiteral("A")},
        {QStringLiteral("   "), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QGlobalData::GetShortName(c.in), c.out) << c.in.toStdString();
}

TEST(HubText, ElidingPinyinAndColours)
{
    const QFont font = GetDefaultFont(14);
    EXPECT_EQ(font.family(), QStringLiteral("Microsoft YaHei"));
    EXPECT_EQ(QGlobalData::GetElidedText(font, QStringLiteral("short"), 500), QStringLiteral("short"));
    const QString elided = QGlobalData::GetElidedText(font, QString(200, QLatin1Char('w')), 100);
    EXPECT_TRUE(elided.endsWith(QStringLiteral("..."))) << elided.toStdString();
    EXPECT_LT(elided.size(), 200);

    QGlobalData* hub = QGlobalData::Instance();
    // The first of several readings is used, without its tone digit and in upper case. The "x" has
    // no entry and adds nothing.
    hub->m_mapPinYin.insert(QStringLiteral("张"), QStringLiteral("zhang1,zhang3"));
    EXPECT_EQ(hub->GetPinYinOfText(QStringLiteral("张x")), QStringLiteral("ZHANG"));
    // 0x5F20 is the same 张 that is in the map, so the empty result comes from the length of 65 and
    // not from a missing entry.
    EXPECT_EQ(hub->GetPinYinOfText(QString(65, QChar(0x5F20))), QString());
    // The map belongs to the singleton and would otherwise reach later tests.
    hub->m_mapPinYin.clear();

    // These ids must be new to the hub: a new id takes the next of four colours, so the fifth gets
    // the first one's again. The starting colour depends on what was handed out earlier, hence the
    // comparison relative to got[0].
    const int base = 700000;
    std::vector<int> got;
    for (int k = 0; k < 5; ++k)
        got.push_back(hub->GetHeadColorIndex(k, "", base + k));
    const int first = got[0];
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(got[k], (first + k) % 4);
    // A known id gets its remembered colour, even with other first and second arguments.
    EXPECT_EQ(hub->GetHeadColorIndex(99, "other", base + 2), got[2]); // keyed on the third argument
}

TEST(HubText, MakeDirPath)
{
    km::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    // An existing folder comes back unchanged, and missing levels are created together. A bare
    // name without a separator is refused with an empty string.
    EXPECT_EQ(QGlobalData::MakeDirPath(base), base);
    EXPECT_EQ(QGlobalData::MakeDirPath(base + QStringLiteral("/x/y")), base + QStringLiteral("/x/y"));
    EXPECT_TRUE(QDir(base + QStringLiteral("/x/y")).exists());
    EXPECT_EQ(QGlobalData::MakeDirPath(QStringLiteral("nosuchfolder")), QString());
    // A parent that cannot be made leaves everything alone.
    EXPECT_EQ(QGlobalData::MakeDirPath(QStringLiteral("nosuchroot\\made")), QString());
    // A relative path, so this looks in the working directory, where a failed parent must not
    // leave the last level behind.
    EXPECT_FALSE(QDir(QStringLiteral("made")).exists());
}

TEST(HubToasts, StackOfFiveTenPixelsApart)
{
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy deleted(hub, &QGlobalData::sigToastDelete);
    std::vector<Toast*> toasts;
    // Different heights (30 to 35) and x positions (40 to 45) make a wrong offset or a changed
    // column show up.
    for (int i = 0; i < 6; ++i) {
        auto* t = new Toast();
        t->setGeometry(40 + i, 100, 200, 30 + i);
        t->show();
        toasts.push_back(t);
        emit hub->sigToastAdd(t);
    }
    ASSERT_EQ(hub->m_listToast.size(), 5);
    EXPECT_EQ(hub->m_listToast.first(), toasts[5]);
    EXPECT_FALSE(toasts[0]->isVisible()); // the oldest is hidden, not closed
    // The newest toast keeps y 100 and older ones follow below it: 100 + 35 + 10 = 145, then 145 +
    // 34 + 10 = 189, down to toast 1 at 274.
    int y = 100;
    for (int i = 5; i >= 1; --i) {
        EXPECT_EQ(toasts[i]->y(), y) << i;
        EXPECT_EQ(toasts[i]->x(), 40 + i);
        y += toasts[i]->height() + 10;
    }
    QSignalSpy closed(toasts[0], &Toast::on_close_event);
    // The oldest has already left the list, so removing it closes it without announcing a
    // deletion; the five still listed announce one each.
    emit hub->sigToastRemove(toasts[0]);
    EXPECT_EQ(deleted.size(), 0);
    EXPECT_EQ(closed.size(), 1);
    for (int i = 1; i < 6; ++i)
        emit hub->sigToastRemove(toasts[i]);
    EXPECT_EQ(deleted.size(), 5);
    EXPECT_TRUE(hub->m_listToast.isEmpty());
}

} // namespace
