// The room's layout dialogs on their own: a plain widget for the room and a
// host that records what they ask of it, with the client's hub.
#include "roomlayoutdialogs.h"

#include "dlglayoutaddattendee.h"
#include "dlglayoutselection.h"
#include "multidisplayconfigdlg.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>

#include <testsupport/temphome.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lives in the fixture and not in the host, because the host is handed over to the dialogs while
// the test still has to read the counts and set `docked`.
struct HostRecord {
    int tipsHidden = 0;
    std::vector<QWidget*> attached;
    int modeChanges = 0;
    bool docked = false;
    int popOuts = 0;
    QStringList notices;
};

// Writes through a reference, so the record must outlive the host, and a test can reset it in
// place by assigning a new HostRecord.
class RecordingHost : public RoomLayoutDialogsHost {
public:
    explicit RecordingHost(HostRecord& record) : r(record) {}
    void HideToolTip() override { ++r.tipsHidden; }
    void AttachPopupToShare(QWidget* popup) override { r.attached.push_back(popup); }
    void LayoutModeChanged() override { ++r.modeChanges; }
    // The one answer the host gives; a test picks it through `docked` before it sends a layout
    // mode.
    bool DockedPanelShown() const override { return r.docked; }
    void PopOutDockedPanel() override { ++r.popOuts; }
    void Notice(const QString& text) override { r.notices << text; }

private:
    HostRecord& r;
};

class RoomLayoutDialogsTest : public ::testing::Test {
protected:
    // The local participant's control is created first, before the room and its dialogs exist.
    // `layouts` stays a bare pointer that the fixture never deletes, so it must not be used once
    // the room is gone.
    void SetUp() override
    {
        QGlobalData::Instance()->CreateMyVideoCtrl();
        room = std::make_unique<QWidget>();
        room->resize(800, 600);
        room->show();
        layouts = new RoomLayoutDialogs(room.get(), std::make_unique<RecordingHost>(host));
    }
    // The room goes while `host` is still alive to take late calls. The voice flag belongs to a
    // process-wide object, so it is put back for the tests that follow.
    void TearDown() override
    {
        room.reset();
        CGlobal::Instance().m_bOpenVoiceActivate = savedVoice;
    }

    // Members are built from the top down: the home stands before the client starts, and
    // `savedVoice` is read before a test body can change the flag. `host` comes before `room` so
    // that it is destroyed after it.
    km::test::TempHome home;
    ClientFixture client;
    bool savedVoice = CGlobal::Instance().m_bOpenVoiceActivate;
    HostRecord host;
    std::unique_ptr<QWidget> room;
    RoomLayoutDialogs* layouts = nullptr;
};

// Follows one selection dialog through two openings and then uses its signal to reach the editor.
TEST_F(RoomLayoutDialogsTest, TheLayoutButtonOpensOneDialogAboveAShareAndItsOrderOpensTheEditor)
{
    // Building RoomLayoutDialogs makes no dialog; both getters give null until the first showing.
    EXPECT_EQ(layouts->LayoutSelection(), nullptr);
    EXPECT_EQ(layouts->LayoutEditor(), nullptr);
    layouts->OpenLayoutEditor(1); // nothing to open before the dialog exists
    layouts->ShowLayoutSelection();
    DlgLayoutSelection* dialog = layouts->LayoutSelection();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), room.get());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(host.tipsHidden, 1);
    EXPECT_EQ(host.attached, std::vector<QWidget*>{dialog});
    // The editor is created along with the selection dialog but stays hidden until a layout is
    // ordered.
    DlgLayoutAddAttendee* editor = layouts->LayoutEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isHidden());

    // Hiding keeps the object alive, so the second showing must bring back the same pointer.
    // Counting the room's children also catches a second dialog that the getter would not reveal.
    dialog->hide();
    layouts->ShowLayoutSelection();
    EXPECT_EQ(layouts->LayoutSelection(), dialog);
    EXPECT_EQ(room->findChildren<DlgLayoutSelection*>().size(), 1);

    // Emitting the dialog's own signal takes the place of a click and proves that the signal is
    // connected to the editor.
    emit dialog->sendMessageOpenLayout(1);
    EXPECT_TRUE(editor->isVisible());
}

// Mode 9 is the special one in these cases. Chosen by the user it pops out a docked panel;
// reported while voice activation is on it brings a notice. Mode 4 does neither, from either
// source.
TEST_F(RoomLayoutDialogsTest, TheHubsLayoutModesReachTheRoomByWhatTheyMean)
{
    layouts->FollowHub();
    QGlobalData* hub = QGlobalData::Instance();
    const struct {
        const char* what;
        bool chosen; // by the user, else reported by the screen module
        int mode;
        bool docked, voice;
        int popOuts;
        bool told;
    } cases[] = {
        {"full-screen tiles chosen beside the docked panel", true, 9, true, true, 1, false},
        {"full-screen tiles chosen, nothing docked", true, 9, false, true, 0, false},
        {"another layout chosen", true, 4, true, true, 0, false},
        {"full-screen tiles reported with voice activation", false, 9, true, true, 0, true},
        {"full-screen tiles reported without", false, 9, true, false, 0, false},
        {"another layout reported", false, 4, true, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the contents and not the object, so the host's reference stays good. This also
        // sets `docked` back to false, which is why the case's value is written after it.
        host = HostRecord();
        host.docked = c.docked;
        CGlobal::Instance().m_bOpenVoiceActivate = c.voice;
        if (c.chosen)
            emit hub->sigSelectPlayScreenMode(c.mode);
        else
            emit hub->ScreenMod_NotifyCurMode(c.mode, nullptr);
        // Exactly one change for one signal, whichever source it came from; a hub connected twice
        // would give 2.
        EXPECT_EQ(host.modeChanges, 1);
        EXPECT_EQ(host.popOuts, c.popOuts);
        EXPECT_EQ(host.notices, c.told ? QStringList{QStringLiteral("全屏状态下语音激励失效")} : QStringList{});
    }
    // The hub's click signal must open the dialog by itself, with no direct call to
    // ShowLayoutSelection.
    host = HostRecord();
    emit hub->sigLayoutSelectionClick();
    ASSERT_NE(layouts->LayoutSelection(), nullptr);
    EXPECT_TRUE(layouts->LayoutSelection()->isVisible());
}

TEST_F(RoomLayoutDialogsTest, TheSecondDisplayDialogIsMadeOnceAndComesForward)
{
    layouts->ShowMultiDisplayConfig();
    auto dialogs = room->findChildren<MultiDisplayConfigDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0]->isVisible());
    // Hidden first, so that the visibility checked at the end can only come from the second call.
    // The pointer from the first search is used again because the dialog must still be the same
    // one.
    dialogs[0]->hide();
    layouts->ShowMultiDisplayConfig();
    EXPECT_EQ(room->findChildren<MultiDisplayConfigDlg*>().size(), 1);
    EXPECT_TRUE(dialogs[0]->isVisible());
}

} // namespace
