// Where the AI summary opens: in the room's side window, unless a share
// covers the room (own share, a whiteboard of this client or another's) and
// no second display takes it; then in its floating dialog.
#include "controllerfixture.h"
#include "extendscreenmanager.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomsidewnd.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Sends the summary request through the shared hub to a real room dialog and looks at which of two
// places shows it, the side window or the floating dialog. The sharing state lives in three
// process-wide singletons, so each case sets it before the request and takes it back afterwards,
// and the teardown clears all three again once the room is gone.
class SummaryRouteTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
    }
    void TearDown() override
    {
        room.reset();
        QGlobalData::Instance()->SetMySelfShare(false);
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        CGlobal::Instance().SetOtherShareBoard(false);
        ControllerTest::TearDown();
    }
    std::unique_ptr<MeetingRoomDialog> room;
};

TEST_F(SummaryRouteTest, ASharingRoomFloatsTheSummaryAnIdleOneDocksIt)
{
    // A second display would change the expected places, so the table only holds without one.
    ASSERT_FALSE(ExtendScreenManager::GetInstance()->IsDualScreenMode()) << "no dual-screen layout here";
    struct Case {
        const char* what;
        std::function<void()> set, unset;
        bool floats;
    };
    QGlobalData* hub = QGlobalData::Instance();
    const Case cases[] = {
        {"nothing shared", [] {}, [] {}, false},
        {"this client shares", [hub] { hub->SetMySelfShare(true); }, [hub] { hub->SetMySelfShare(false); }, true},
        {"this client's whiteboard",
         [] { ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWhiteboard); },
         [] { ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare); }, true},
        {"another's whiteboard", [] { CGlobal::Instance().SetOtherShareBoard(true); },
         [] { CGlobal::Instance().SetOtherShareBoard(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh room for each case, so that a tab or dialog left by the case before can't decide
        // the result.
        room = std::make_unique<MeetingRoomDialog>();
        room->resize(1100, 700);
        room->show();
        c.set();
        emit hub->sigClickAISummary(true);
        // This asks about the floating dialog alone: a docked summary is on screen and still
        // answers false, hence the opposite check on the side window.
        EXPECT_EQ(room->IsAISummaryVisible(), c.floats);
        EXPECT_EQ(MeetingRoomDialogTestAccess::SideWnd(*room)->isVisible(), !c.floats);
        c.unset();
        room.reset();
    }
}

} // namespace
