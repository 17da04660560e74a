// The past meeting's detail page: the attendee grid, the buttons by the
// creator test, deleting with and without the creator's confirmation
// through the local cloud, the minutes' export name and the not-ready box.
#include "contactgrid.h"
#include "controllerfixture.h"
#include "mainuimeetinghistorydetailwgt.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/koaccounthelper.h>
#include <localcloud/localcloudscript.h>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The page comes from SetUp and not from a member initialiser, so it is built once the home and
// client fixtures stand. Members die in reverse order, which puts the page first, then the client,
// then the home. Keep that declaration order when adding members.
class HistoryDetailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Captured toasts are static state, so texts left by an earlier test could otherwise
        // answer this test's checks.
        TipHook::Clear();
        page = std::make_unique<MainUiMeetingHistoryDetailWgt>(nullptr, 0);
        // Before sign-in this is whatever id the account helper holds. SignIn reads it again, so a
        // test that signs in must build its creator ids afterwards.
        self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    }
    void TearDown() override
    {
        // Runs while page and client are still alive, and only after a sign-in that succeeded.
        if (signedIn)
            SignOutForTests();
    }
    // Signs this user in for real: the cloud takes the caller from its token.
    bool SignIn(localcloud::LocalCloudScript& script)
    {
        // The sum lies between 200000000 and 899999999, so it has nine digits and substr keeps
        // them all. Process 1234 gets 13200001234. Taking the number from the process id keeps
        // parallel test processes on different accounts.
        const std::string phone = "13" + std::to_string(200000000 + getpid() % 700000000).substr(0, 9);
        signedIn = SignInForTests(script, phone, "Historian");
        self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
        return signedIn;
    }
    // Rows of the attendee grid: circles per row, and the number of fillers.
    QList<int> Rows(int* fillers) const
    {
        return ContactGridRows(page->findChild<QScrollArea*>(QStringLiteral("scrollArea")), fillers);
    }
    // Gives null for an unknown object name, and the callers dereference the result directly, so a
    // renamed button crashes the test instead of failing a check.
    QPushButton* Button(const char* name) const { return page->findChild<QPushButton*>(QLatin1String(name)); }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<MainUiMeetingHistoryDetailWgt> page;
    int self = 0;
    bool signedIn = false;
};

TEST_F(HistoryDetailTest, AttendeeGridRowsOfTen)
{
    struct Case {
        int names;
        QList<int> rows;
        int fillers;
    };
    // Seven names make one short row, padded to ten with three fillers. Twelve make 10 + 2 with no
    // padding, so a short row after a full one stays as it is. No names means no row and no
    // filler. The cases share one page, so a list must also replace the larger one before it.
    const Case cases[] = {{7, {7}, 3}, {12, {10, 2}, 0}, {23, {10, 10, 3}, 0}, {0, {}, 0}, {10, {10}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        QList<QString> names;
        for (int i = 0; i < c.names; ++i)
            names << QStringLiteral("P%1").arg(i);
        page->SetAttendeeList(names);
        int fillers = 0;
        EXPECT_EQ(Rows(&fillers), c.rows);
        EXPECT_EQ(fillers, c.fillers);
    }
}

TEST_F(HistoryDetailTest, ButtonsByTheCreatorTest)
{
    // The width feeds the expected position below: (672 - 120) / 2 = 276 centres a 120 px button.
    // The page has to be shown, because isVisible() is false for children of a hidden window.
    page->resize(672, 580);
    page->show();
    struct Case {
        int creator;
        bool exportShown;
        QPoint deletePos;
    };
    // The creator sees two buttons side by side, with delete at x 210. For another user export is
    // hidden and delete moves to the centre.
    const Case cases[] = {{self, true, {210, 514}}, {self + 5, false, {(672 - 120) / 2, 514}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator);
        page->SetCreatorId(c.creator);
        page->SetAttendeeList({});
        EXPECT_EQ(Button("pushButtonExport")->isVisible(), c.exportShown);
        // Checked in both cases: hiding the export button does not move it.
        EXPECT_EQ(Button("pushButtonExport")->pos(), QPoint(342, 514));
        EXPECT_EQ(Button("pushButtonDelete")->pos(), c.deletePos);
    }
    page->ClearInfo();
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("attendeeCountLabel"))->text(), QStringLiteral("0人"));
}

TEST_F(HistoryDetailTest, DeleteAsksOnlyTheCreator)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // Must come before the case table, which copies self at the moment it is built.
    ASSERT_TRUE(SignIn(script));
    struct Case {
        int creator;
        int answer; // of the confirmation; -1: none asked
        bool deleted;
    };
    // The creator who declines keeps the record, and the creator who confirms loses it. Another
    // attendee is not asked and the delete goes straight through.
    const Case cases[] = {{self, 0, false}, {self, 1, true}, {self + 5, -1, true}};
    int id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator * 10 + c.answer);
        // A fresh id per case (41, 42, 43) keeps the record that survives the declined case away
        // from the later lookups.
        ++id;
        Json::Value h;
        h["id"] = id;
        h["theme"] = "Gone";
        // A meeting this user attended, hosted by its creator.
        h["customer_id"] = c.creator;
        Json::Value me;
        me["customer_id"] = self;
        h["members"].append(me);
        ASSERT_TRUE(script.put("history", std::to_string(id), h));
        page->SetHistoryId(id);
        page->SetCreatorId(c.creator);
        QSignalSpy deleted(page.get(), &MainUiMeetingHistoryDetailWgt::sigDeleteHistory);
        QSignalSpy grey(page.get(), &MainUiMeetingHistoryDetailWgt::showGrayWindow);
        // Without this the success toast of the second case would still be there to satisfy the
        // third.
        TipHook::Clear();
        // Has to exist before the click that may open the box. Where no box is expected it gets 0,
        // so a box opened by mistake would be declined and the deletion checks would fail too.
        ModalAnswerer answerer("mainui_cancelappointment", c.answer < 0 ? 0 : c.answer);
        Button("pushButtonDelete")->click();
        EXPECT_EQ(grey.count(), c.answer < 0 ? 0 : 1);
        if (c.answer >= 0) {
            EXPECT_TRUE(answerer.texts.contains(QStringLiteral("确定要删除该会议吗？\n删除后将无法查看并导出会议纪要")));
        }
        EXPECT_EQ(deleted.count(), c.deleted ? 1 : 0);
        // Looks at the cloud's own record, so a signal or toast without a real deletion does not
        // pass.
        EXPECT_EQ(script.get("history", std::to_string(id)).has_value(), !c.deleted);
        EXPECT_EQ(TipTexts().contains(QStringLiteral("删除成功")), c.deleted);
    }
}

TEST_F(HistoryDetailTest, MinutesNotReadyTellsAndAsksForAReload)
{
    QSignalSpy reload(page.get(), &MainUiMeetingHistoryDetailWgt::myMeetingSignalExportSummary);
    ModalAnswerer answerer("DlgTORMsgBox", 1);
    // An empty address stands for minutes that are not ready: export then shows the box and emits
    // the reload signal with 1 instead of starting an export.
    page->SetMinutesUrl(QString());
    Button("pushButtonExport")->click();
    EXPECT_TRUE(answerer.texts.contains(QStringLiteral("会议纪要正在生成中，请在5分钟后重试")));
    ASSERT_EQ(reload.count(), 1);
    EXPECT_EQ(reload.at(0).at(0).toInt(), 1);
}

TEST(HistoryDetailNames, MinutesNameIsAPlainFileName)
{
    // The name is taken after percent-decoding, so %2F and %5C count as separators and only the
    // last part remains: "..%5C..%5Cevil.xlsx" gives "evil.xlsx". A trailing slash, or a last part
    // that decodes to "..", gives an empty name.
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"https://n.example/notes/%E4%BC%9A%E8%AE%AE.xlsx", "会议.xlsx"},
        {"https://n.example/a/..%2F..%2Fetc%2Fpasswd", "passwd"},
        {"https://n.example/x/..%5C..%5Cevil.xlsx", "evil.xlsx"},
        {"https://n.example/", ""},
        {"https://n.example/a/%2E%2E", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(MainUiMeetingHistoryDetailWgt::MinutesFileName(QString::fromUtf8(c.url)), QString::fromUtf8(c.name));
    }
    // Needed only from here on: the names above are computed statically, while NotesFolder() must
    // return a folder that exists on disk.
    km::test::TempHome home;
    ClientFixture client;
    const QString folder = MainUiMeetingHistoryDetailWgt::NotesFolder();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/record/note")));
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
