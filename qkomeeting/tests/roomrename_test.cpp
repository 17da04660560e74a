// The more menu's rename on its own: a plain widget in place of the room, a
// recording host, the real signalling over its recording adapter.
#include "roomrename.h"

#include "controllerfixture.h"
#include "meetingmodifynamedlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the rename from dialog to outcome: Open or OpenFor shows a dialog, accepting it sends one
// signalling event, and the rename stays pending until OnNicknameChanged reports the broadcast or
// a short delay ends in a failure tip. Requests are read back from the adapter's recorded events,
// tips from TipHook, and this host records the popups it is asked to attach to a share. The own
// name and another participant's go out under different event codes, so the tests look at both.
// Cases in a table share one RoomRename, so each must end with nothing pending.
class RecordingRenameHost : public RoomRenameHost {
public:
    void AttachPopupToShare(QWidget* popup) override { attached.push_back(popup); }
    std::vector<QWidget*> attached;
};

class RoomRenameTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        TipHook::Clear();
        self = ThisClient();
        other = DesktopClient(912, "rename-other");
        room = std::make_unique<QWidget>();
        room->show();
        host = &renameHost;
        // The host is passed by reference and is a fixture member, so it outlives the room. The 30
        // is the delay before an unanswered rename is told as failed, kept well under the 150 that
        // the cases without a tip wait.
        rename = new RoomRename(room.get(), renameHost, 30);
    }
    void TearDown() override
    {
        room.reset();
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    // Returns copies in sending order, so a result stays usable after adapter.events is cleared.
    std::vector<RecordingAdapter::EventCall> Sent(const std::string& code) const
    {
        std::vector<RecordingAdapter::EventCall> found;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            if (e.code == code)
                found.push_back(e);
        return found;
    }
    // Opens the dialog for `who` and answers it with `name`.
    void Rename(const CCustomerInfo& who, const QString& name, bool accept = true)
    {
        rename->Open(who, QStringLiteral("Old"));
        MeetingModifyNameDlg* dialog = rename->Dialog();
        // A failed ASSERT in a helper leaves just the helper; the calling test goes on.
        ASSERT_NE(dialog, nullptr);
        dialog->nameEdit()->setText(name);
        (accept ? dialog->acceptButton() : dialog->cancelButton())->click();
    }
    // Compared as a whole entry of the tip list, so the text must match the tip exactly.
    static const QString& Failed()
    {
        static const QString text = QStringLiteral("修改昵称失败，请稍后重试");
        return text;
    }

public:
    // Named by member pointers in the cases' tables.
    CCustomerInfo self, other;

protected:
    RecordingRenameHost renameHost;
    std::unique_ptr<QWidget> room;
    RecordingRenameHost* host = nullptr;
    RoomRename* rename = nullptr;
};

TEST_F(RoomRenameTest, TheDialogShowsTheNameOverTheRoomAndAboveAShare)
{
    rename->Open(other, QStringLiteral("Old name"));
    // A QPointer turns null if the second Open deletes this dialog. A raw pointer could then equal
    // the new dialog's address by chance and fail the comparison below.
    QPointer<MeetingModifyNameDlg> dialog = rename->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Old name"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host->attached, std::vector<QWidget*>{dialog.data()});
    // A longer current name is cut to the menu's limit.
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    rename->Open(other, twenty);
    ASSERT_NE(rename->Dialog(), dialog.data()) << "each rename its own dialog";
    // The 20 letters are cut to the first 16, "abcdefghijklmnop".
    EXPECT_EQ(rename->Dialog()->nameEdit()->text(), twenty.left(16));
}

TEST_F(RoomRenameTest, TheOwnNameAndAnothersGoByTheirOwnRequests)
{
    const struct {
        const char* what;
        CCustomerInfo RoomRenameTest::*who;
        const char* code;
        const char* other;
    } cases[] = {{"own", &RoomRenameTest::self, "030100", "020600"},
                 {"another's", &RoomRenameTest::other, "020600", "030100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the count of one and the empty list for the other code speak
        // of this rename alone.
        adapter.events.clear();
        Rename(this->*c.who, QStringLiteral("Renamed"));
        const auto sent = Sent(c.code);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].param, "Renamed");
        EXPECT_TRUE(Sent(c.other).empty());
        EXPECT_TRUE(rename->IsPending());
        // Answers the rename, so the next case does not start with one pending.
        rename->OnNicknameChanged();
    }
    // The events of the last case, another's rename, are still there because clearing happens at
    // the start of a pass.
    EXPECT_EQ(Sent("020600")[0].target.customer_id, other.customer_id);
}

TEST_F(RoomRenameTest, OnlyARenameNoBroadcastAnsweredIsToldAsFailed)
{
    const struct {
        const char* what;
        bool accept;
        bool answered;
        bool told;
    } cases[] = {{"answered", true, true, false}, {"unanswered", true, false, true}, {"cancelled", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TipHook::Clear();
        adapter.events.clear();
        Rename(other, QStringLiteral("Renamed"), c.accept);
        // Cancelling sends nothing and starts no wait, so no failure can come due later.
        EXPECT_EQ(rename->IsPending(), c.accept);
        EXPECT_EQ(Sent("020600").size(), c.accept ? 1u : 0u);
        if (c.answered)
            rename->OnNicknameChanged();
        // A tip that is due comes however late a loaded machine runs the
        // timer; one that is not due is looked for well past the delay.
        if (c.told)
            SpinUntil([] { return TipHook::Texts().contains(Failed()); });
        else
            SpinUntil([] { return false; }, 150);
        // This is the real check for both waits, whose own results are dropped: a tip that was due
        // but timed out fails here too.
        EXPECT_EQ(TipHook::Texts().contains(Failed()), c.told);
        if (c.told) {
            EXPECT_EQ(TipHook::Records().last().parent.data(), room.get());
            // A broadcast that comes after the failure was told; the cancelled case that follows
            // expects nothing pending.
            rename->OnNicknameChanged();
        }
    }
}

} // namespace

namespace {

TEST_F(RoomRenameTest, TheMoreMenusEntryOpensTheDialogForAKnownParticipantOnly)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = MeetingIdOf(other);
    // The shown name and the customer record are set apart: the first must appear in the dialog,
    // the second must be the request's target.
    auto* ctrl = new CVideoCtrl;
    ctrl->SetUserId(id);
    ctrl->SetName(QStringLiteral("Shown"));
    FullCustomerInfo full;
    full.customer = other;
    ctrl->SetCustomerInfo(full);
    hub->InsertVideoCtrl(id, ctrl);

    // The unknown id goes first, while no dialog has been opened yet, so a null Dialog() proves
    // that none was made.
    rename->OpenFor("nobody");
    EXPECT_EQ(rename->Dialog(), nullptr);
    rename->OpenFor(id);
    MeetingModifyNameDlg* dialog = rename->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Shown"));
    dialog->nameEdit()->setText(QStringLiteral("New"));
    dialog->acceptButton()->click();
    // Removed before the ASSERT below, which would leave the test early and keep this participant
    // in the process-wide hub for later tests.
    hub->DeleteVideoCtrlByUserID(id);
    ASSERT_EQ(Sent("020600").size(), 1u) << "the participant the entry named";
    EXPECT_EQ(Sent("020600")[0].target.customer_id, other.customer_id);
}

} // namespace
