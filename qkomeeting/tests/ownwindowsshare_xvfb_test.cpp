// Every window the room can raise while its user shares the screen stands on
// the sharer's screen, and the share's picture shows the desktop where it
// stands: shown before the share or during it, framed or not, whoever made
// it, with no window named to the engine by its maker.
#include "dlgtormsgbox.h"
#include "mainuimeetingsharedlg.h"
#include "meetingmodifynamedlg.h"
#include "meetingroomgroupdiscussionin.h"
#include "qdlgmessagebox.h"

#include "kortchelper_internal.h"
#include "testenv.h"

#include <engine.h>
#include <testwindows.h>

#include <komeetingdll/kortchelper.h>
#include <platform/x11grab.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The last Y plane the engine's share handed over.
class ShareLuma {
public:
    kortc::Engine::ShareFrameSink Fn()
    {
        return [this](const KoCloudRTCVideoFrame& f) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_width = int(f.width);
            m_height = int(f.height);
            const auto* data = reinterpret_cast<const uint8_t*>(f.data);
            m_y.assign(data, data + size_t(f.width) * f.height);
            ++m_count;
        };
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_count;
    }
    // The points of `area` whose Y is not `y` (at most a few named).
    std::string Unlike(const QRect& area, int y, int* count)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        std::string seen;
        *count = 0;
        for (int row = area.top(); row <= area.bottom(); ++row)
            for (int col = area.left(); col <= area.right(); ++col) {
                const int v = (col < m_width && row < m_height) ? m_y[size_t(row) * size_t(m_width) + size_t(col)] : -1;
                if (v == y)
                    continue;
                if (++*count <= 4)
                    seen += " (" + std::to_string(col) + "," + std::to_string(row) + ") Y " + std::to_string(v);
            }
        return seen;
    }

private:
    std::mutex m_mu;
    std::vector<uint8_t> m_y;
    int m_width = 0, m_height = 0, m_count = 0;
};

// The client's media helper over a real engine grabbing this test's server.
class RealEngine {
public:
    RealEngine()
    {
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource([this] { return static_cast<IKoCloudRTCEngine*>(engine = new kortc::Engine); },
                                           [this] {
                                               engine->Shutdown();
                                               delete engine;
                                               engine = nullptr;
                                           });
        CKoRTCHelper::GetInstance().rtc_engine();
    }
    ~RealEngine()
    {
        CKoRTCHelper::GetInstance().StopDisplayShare();
        CKoRTCHelper::Release();
        komeeting_test::SetRtcEngineSource({}, {});
    }
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    kortc::Engine* engine = nullptr;
};

constexpr uint32_t kDesk = 0x3c8c50; // no window of the room draws this green

TEST(OwnWindowsShareScreenTest, NoWindowOfTheRoomIsInTheSharersPicture)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the X server of the test run";
    ClientFixture client;
    km::test::TestWindows x;
    ASSERT_TRUE(x.ok());
    std::string why;
    auto grabber = platform::x11::Grabber::Open(nullptr, &why);
    ASSERT_TRUE(grabber) << why;
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    ASSERT_FALSE(screens.empty());
    const QRect display(screens[0].x, screens[0].y, screens[0].width, screens[0].height);
    // The pointer, which the share draws, in a corner no window covers.
    x.WarpPointer(display.right() - 4, display.bottom() - 4);
    const xcb_window_t desk = x.Make(display.x(), display.y(), display.width(), display.height(), kDesk, "Desk");
    x.Sync();

    // As the room makes them: a question box of its own, boxes and dialogs
    // parented to nothing with the flags a share gives them, a floating
    // window of its own kind.
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const std::vector<Case> cases = {
        {"the invitation", [&]() -> QWidget* { return new MainUIMeetingShareDlg(nullptr); }},
        {"the end question",
         [&]() -> QWidget* {
             return DlgTORMsgBox::ShowSingleMsgBox(QStringLiteral("提示"), QStringLiteral("确认结束共享？"),
                                                   [](int, void*) {}, true, QStringLiteral("确定"),
                                                   QStringLiteral("取消"));
         }},
        {"the rename",
         [&]() -> QWidget* {
             auto* w = new MeetingModifyNameDlg(nullptr, [](int, QString) {}, QStringLiteral("用户0003"), 20);
             w->setParent(nullptr, onTop);
             return w;
         }},
        {"the leave box",
         [&]() -> QWidget* {
             QDlgMessageBox* box = QDlgMessageBox::GetInstance(nullptr, true);
             box->setParent(nullptr, onTop);
             box->ShowMessage(QStringLiteral("确认离开此次会议？"), QStringLiteral("确认"), QStringLiteral("取消"), 0,
                              QStringLiteral("提示"));
             return box;
         }},
        {"the discussion",
         [&]() -> QWidget* {
             auto* w = new MeetingRoomGroupDiscussionIn(nullptr);
             w->setParent(nullptr, onTop);
             return w;
         }},
        {"a floating view",
         [&]() -> QWidget* {
             auto* w = new QWidget(nullptr, onTop);
             w->setStyleSheet(QStringLiteral("background:#202020; color:white"));
             auto* layout = new QVBoxLayout(w);
             layout->addWidget(new QLabel(QStringLiteral("用户0003 (我)")));
             w->resize(240, 160);
             return w;
         }},
    };

    RealEngine real;
    ASSERT_NE(real.engine, nullptr);
    ShareLuma luma;
    real.engine->SetShareFrameSink(luma.Fn());
    // One window stands before the share starts, the others come during it.
    auto first = std::unique_ptr<QWidget>(cases.front().make());
    first->move(display.topLeft() + QPoint(40, 40));
    first->show();
    ASSERT_TRUE(SpinUntil([&] { return first->isVisible(); }));
    ASSERT_TRUE(CKoRTCHelper::GetInstance().StartDisplayShare(0, 0));
    ASSERT_TRUE(SpinUntil([&] { return luma.Count() >= 2; }, 10000)) << "no picture from the share";
    // The desk's own Y in the share, read where no window stands.
    int deskY = -1;
    {
        int unlike = 0;
        for (int y = 0; y < 256 && deskY < 0; ++y)
            if (luma.Unlike(QRect(display.right() - 40, display.top() + 10, 20, 20), y, &unlike), unlike == 0)
                deskY = y;
    }
    ASSERT_GE(deskY, 0) << "the desk is not one colour in the share";

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::unique_ptr<QWidget> made;
        QWidget* w = i == 0 ? first.get() : nullptr;
        if (!w) {
            w = cases[i].make();
            // The question box and the leave box are their classes' own.
            if (w != DlgTORMsgBox::SingleBox() && !qobject_cast<QDlgMessageBox*>(w))
                made.reset(w);
            w->move(display.topLeft() + QPoint(40, 40));
            w->show();
            w->raise();
        }
        ASSERT_TRUE(SpinUntil([&] { return w->isVisible(); }));
        // A box places itself again once shown.
        SpinUntil([] { return false; }, 150);
        const QRect stands = w->frameGeometry().intersected(display);
        ASSERT_FALSE(stands.isEmpty());
        // The sharer sees it: the screen there is not all desk.
        const auto drawnOnScreen = [&] {
            platform::x11::Image px;
            if (!grabber->GrabArea(stands.x(), stands.y(), stands.width(), stands.height(), px))
                return 0;
            int drawn = 0;
            for (int row = 0; row < px.height; ++row)
                for (int col = 0; col < px.width; ++col)
                    drawn += km::test::PixelAt(px, col, row) != (0xff000000u | kDesk);
            return drawn;
        };
        ASSERT_TRUE(SpinUntil([&] { return drawnOnScreen() > stands.width() * stands.height() / 4; }, 10000))
            << "the sharer's screen does not show it";
        // Pictures grabbed after it stood there.
        const int after = luma.Count();
        std::string seen;
        int unlike = 0;
        const bool clear = SpinUntil(
            [&] {
                if (luma.Count() < after + 2)
                    return false;
                seen = luma.Unlike(stands.translated(-display.topLeft()), deskY, &unlike);
                return unlike == 0;
            },
            10000);
        EXPECT_TRUE(clear) << unlike << " of " << stands.width() * stands.height()
                           << " points of the share are not the desk where it stands:" << seen;
        w->hide();
        if (w == DlgTORMsgBox::SingleBox())
            DlgTORMsgBox::EdnDlgCheckInTip();
        SpinUntil([] { return false; }, 50);
    }
    EXPECT_TRUE(CKoRTCHelper::GetInstance().StopDisplayShare());
    x.Destroy(desk);
    x.Sync();
}

} // namespace
