// A stop that comes while the session is still logging in ends it there: one
// exit notice, no session controller, no board, however the login would
// have gone on. Runs the worker's loop as a start does.

#include "cloudfixture.h"
#include "guiloop.h"
#include "sessioncontroller.h"
#include "startup.h"

#include <HttpsCom/httpsrequest.h>

#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kowbtest;

class CountingController : public SessionController {
public:
    uint64_t canvasWindow() const override { return 0x7a7a; }
    void exit() override { Q_EMIT triggerExitAction(); }
    void StartRoomBoard() override {}
    void foldToolbar(bool) override {}
    void onUpdateUI(int32_t, int32_t, int32_t, int32_t, int32_t, CString, CString) override {}
    void onUpdateSettings(bool, int) override {}
    void onShow(bool) override {}
};

std::vector<int>& Notices()
{
    static std::vector<int> notices;
    return notices;
}

class StopBeforeBoardTest : public CloudFixture {};

} // namespace

TEST_F(StopBeforeBoardTest, StopDuringTheLoginEndsTheSessionWithoutABoard)
{
    const struct {
        const char* name;
        int holdJoinMs;   // the join's answer held this long
        bool stopAtOnce;  // stop before the worker has run at all
        bool stop;
    } cases[] = {
        // The control: unstopped, the same login makes its controller.
        {"no stop", 1000, false, false},
        {"stop before the worker ran", 0, true, true},
        {"stop while the join is held", 1000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long long since = m_script->lastSeq();
        if (c.holdJoinMs > 0) {
            Json::Value hold;
            hold["path"] = "board:room.join";
            hold["code"] = 0;
            hold["delayMs"] = c.holdJoinMs;
            ASSERT_TRUE(m_script->inject(hold));
        }
        int made = 0;
        CountingController* controller = nullptr;
        Notices().clear();
        kowb::GuiLoop::ResetQuit();
        Startup s([&](const CString&, const CString&, IXData*) {
            ++made;
            controller = new CountingController();
            return controller;
        });
        s.SetIsInitiator(1);
        // Stops as the host would, from inside the session's loop; without a
        // stop the loop ends once the controller exists.
        QTimer watch;
        watch.setInterval(1);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!c.stop) {
                if (made > 0)
                    kowb::GuiLoop::RequestQuit();
            } else if (!s.StopRequested() && Count("board:room.join", since) >= 1) {
                s.Stop();
            }
        });
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [] { kowb::GuiLoop::RequestQuit(); });
        safety.start(20000);
        s.Start(L"123456789", kService, kKey, [](OnBoardNotifyParm& p) { Notices().push_back(p.code); });
        if (c.stopAtOnce)
            s.Stop();
        else
            watch.start();
        // Until the worker has returned: whatever was still owed to the login
        // can no longer reach it then.
        ASSERT_TRUE(Pump([&] { return kowb::GuiLoop::QuitRequested() && !s.HasWorker(); }, 30000));
        watch.stop();
        if (c.stop) {
            EXPECT_TRUE(safety.isActive()); // ended by the stop, not by the safety quit
            EXPECT_EQ(made, 0);
            EXPECT_TRUE(s.IsMainControlEmpty());
            EXPECT_EQ(Notices(), std::vector<int>{BOARD_NOTIFY_EXIT});
            EXPECT_EQ(s.LoginState(), CLoginDelegate::kLoginStopped);
            // A second stop says nothing more.
            s.Stop();
            EXPECT_EQ(Notices().size(), 1u);
        } else {
            EXPECT_EQ(made, 1);
            EXPECT_TRUE(Notices().empty());
            EXPECT_EQ(s.LoginState(), CLoginDelegate::kLoginJoined);
        }
        EXPECT_EQ(Count("board:room.join", since), c.stopAtOnce ? 0u : 1u);
        delete controller;
        // The loop's end shut the session's libraries down; the next case and
        // the fixture's tear-down need HTTPS again.
        Util::HttpsRequest::DoInit();
        ASSERT_TRUE(Aux::Init::Reg2FS_PreLogin());
    }
}
