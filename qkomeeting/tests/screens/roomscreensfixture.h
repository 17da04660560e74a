#pragma once
// The meeting room's screens fixture: a meeting of the local cloud that this
// client hosts, others in it as signalling participants of their own, and
// the clicks and pictures the room's page checks share.
#include "screensfixture.h"
#include "meetingroomdialogaccess.h"
#include "ckosignallistener.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "dlgselectsharesource.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolbar.h"
#include "openmeeting.h"
#include "qdlgmessagebox.h"
#include "roomexitmachine.h"
#include "roomsmallbuttons.h"
#include "signalattendee.h"
#include "toolbarbutton.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"
#include "attendeemywidget.h"
#include "common/utility.h"
#include <testsupport/childprocess.h>
#include <komeetingdll/kortchelper.h>
#include <wire/cloudhttp.h>
#include <platform/time.h>
#include <platform/overrides.h>
#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QPointer>
#include <QScreen>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

namespace roomscreens {


using namespace screens;

// What the room shows with `count` participants: its title, its pictures,
// its tool bar with the count of those in the room.
inline Shows RoomShows(int count)
{
    return {{"windowTitleWidget", "labelMeetingNum", "labelMeetingDuration", "widgetAttendeeVideoLayout",
             "toolbarWidget", "toolButtonMic", "toolButtonCamera", "toolButtonExitMeeting", "toolButtonAttendee",
             "toolButtonShareScreen", "toolButtonMore"},
            {QStringLiteral("会议号"), QStringLiteral("参会者(%1)").arg(count)}};
}

// Fraction (per mille) of the pixels of two pictures of one size that differ.
inline int DifferingPerMille(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1000;
    long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += (a.pixel(x, y) & 0xffffffu) != (b.pixel(x, y) & 0xffffffu) ? 1 : 0;
    return int(differing * 1000 / (long(a.width()) * a.height()));
}

// A window manager for one test (iconifying needs one): openbox, ended with
// the test.
class WindowManagerForATest {
public:
    explicit WindowManagerForATest(const std::string& home)
    {
        if (HasWindowManager())
            return; // one of the test's own already runs
        QDir().mkpath(QString::fromStdString(home));
        km::test::ChildProcess::Options options;
        options.environment = {{"HOME", home}};
        options.errorFile = home + "/openbox.txt";
        m_wm = std::make_unique<km::test::ChildProcess>("/usr/bin/openbox", std::vector<std::string>{}, options);
        m_running = SpinUntil([] { return HasWindowManager(); }, 15000);
    }
    ~WindowManagerForATest()
    {
        if (m_wm) {
            m_wm->kill(SIGTERM);
            m_wm->wait(10000);
            SpinUntil([] { return !HasWindowManager(); }, 5000);
        }
    }
    bool running() const { return m_running || !m_wm; }

private:
    std::unique_ptr<km::test::ChildProcess> m_wm;
    bool m_running = false;
};

// The top-level windows a user sees now.
inline QSet<QWidget*> ShownWindows()
{
    QSet<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->inherits("QDesktopWidget") && top->width() > 8 && top->height() > 8)
            shown.insert(top);
    return shown;
}

class RoomScreensTest : public ScreensTest {
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        if (HasFatalFailure())
            return;
        // A room of this cloud's own is joined as its guests join it.
        if (!PrivateRoom())
            SignIn();
        if (HasFatalFailure())
            return;
        if (PrivateRoom()) {
            // This cloud's own rooms: captions and the summary come from it.
            const QString ranges = QStringLiteral(R"([{"f":912000000,"t":912999999}])");
            CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(ranges);
            Json::Value none, reply;
            ASSERT_EQ(localcloud::PostJson("/meeting/getSysConfiguration", none, reply), 200);
            Json::Value config = reply.isMember("data") ? reply["data"] : reply;
            config["private_room_range"] = ranges.toStdString();
            ASSERT_TRUE(script->put("config", "sys", config));
            number = "912" + std::to_string(100000 + getpid() % 900000);
        } else {
            number = "83" + std::to_string(1000000 + getpid() % 9000000);
        }
        gid = "g-" + number;
        Json::Value record = openmeeting::Record(number, "画面会议");
        record["translation_right"] = 1;
        record["summary_right"] = 1;
        ASSERT_TRUE(openmeeting::Put(*script, record));
        meetingKey = record["meeting_key"].asString(); // as the meeting's lookup hands it
        MeetingController* controller = MeetingController::GetInstance();
        controller->AttachAppManager(manager.get());
        MeetingRoomDialog::RegisterMeetingRoomFactory(controller);
        // The signalling's user record, which the main window asked for after
        // the sign-in, comes before a signed-in user can join.
        if (!PrivateRoom()) {
            ASSERT_TRUE(SpinUntil([] { return CKoSignalHelper::GetInstance().IsGetUserInfoSuccess(); }, 15000));
        }
        // Marked once the room has taken its RTC entry: the message reaches
        // this watcher before the room, and the mark waits its turn after it.
        QObject::connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, &rtcWatch,
                         [this](KoMsgPayload payload) {
                             if (payload.msg() == WM_RTC_ENTER_ROOM)
                                 QTimer::singleShot(0, &rtcWatch, [this] { rtcEntered = true; });
                         });
        // The skin is read as the room builds itself.
        m_skinBefore = IsNewSkin();
        SetIsNewSkin(ChatAppSkin());
        QString name = QStringLiteral("画面 测试"), room = QString::fromStdString(number);
        ASSERT_GE(controller->JoinMeeting(name, room, false, false, main), 0);
        ASSERT_TRUE(SpinUntil(
            [&] {
                this->room = qobject_cast<MeetingRoomDialog*>(manager->GetMeetingRoomWidget());
                return this->room && this->room->isVisible();
            },
            20000))
            << "the room did not open";
        // The entry brings the notices of missing devices over the room; a
        // press meant for a dialog opened before then met one of them.
        ASSERT_TRUE(SpinUntil([&] { return rtcEntered; }, 20000)) << "the room never entered its RTC room";
        Present(this->room);
    }
    void TearDown() override
    {
        others.clear();
        if (room) {
            // Left as the user leaves it: the room's own leave, then its RTC
            // exit's report or time-out.
            room->on_ExitMeeting(EXIT_CODE_LEAVE);
            EXPECT_TRUE(SpinUntil([&] { return manager->GetMeetingRoomWidget() == nullptr; }, 10000))
                << "the room did not close";
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        MeetingController::GetInstance()->SetMeetingRoomFactory(nullptr);
        SetIsNewSkin(m_skinBefore);
        ScreensTest::TearDown();
    }
    // Others join until the meeting holds `count` participants, this client
    // included; true once the room shows them all.
    bool Participants(int count)
    {
        while (int(others.size()) + 1 < count) {
            const int n = int(others.size()) + 1;
            auto other = std::make_unique<SignalAttendee>(script->port(), 7000 + n, "dev-screens-" + std::to_string(n),
                                                          "参会者" + std::to_string(n));
            other->meetingKey = meetingKey;
            if (other->join(gid) != "0")
                return false;
            others.push_back(std::move(other));
        }
        if (!SpinUntil(
                [&] {
                    QGlobalData* hub = QGlobalData::Instance();
                    QMutexLocker lock(&hub->m_mutexUserVideo);
                    return int(hub->m_UserVideoMap.size()) == count - 1;
                },
                15000))
            return false;
        // The room refreshes its lists and counts half a second after a
        // join; a user looking then sees them all.
        ToolbarButton* attendees = Bar("toolButtonAttendee");
        return attendees && SpinUntil([&] {
                   return attendees->accessibleName() == QStringLiteral("参会者(%1)").arg(count);
               }, 5000);
    }
    virtual bool PrivateRoom() const { return false; }
    // The room in the chat-app skin, where the invite tip stays until closed.
    virtual bool ChatAppSkin() const { return false; }
    bool m_skinBefore = false;
    // The tool bar hides while the pointer rests: a user's pointer comes
    // over the room and it shows.
    void ShowBar()
    {
        QWidget* bar = MeetingRoomDialogTestAccess::form(*room).toolbarWidget;
        MovePointerTo(room->mapToGlobal(room->rect().center()), 8);
        MovePointerTo(room->mapToGlobal(room->rect().center() + QPoint(20, 20)), 8);
        EXPECT_TRUE(SpinUntil([&] { return bar->isVisible(); })) << "the tool bar does not come";
    }
    ToolbarButton* Bar(const char* name) const { return MeetingRoomDialogTestAccess::form(*room).toolbarWidget->Button(name); }
    // Clicks `button` and returns the windows that appeared (at most 5 s).
    std::vector<QWidget*> ClickForWindows(QWidget* button)
    {
        const QSet<QWidget*> before = ShownWindows();
        if (!Click(button))
            return {};
        std::vector<QWidget*> appeared;
        SpinUntil(
            [&] {
                appeared.clear();
                for (QWidget* w : ShownWindows())
                    if (!before.contains(w))
                        appeared.push_back(w);
                return !appeared.empty();
            },
            5000);
        return appeared;
    }
    ToolBarMoreWidget* OpenMore()
    {
        ToolbarButton* more = Bar("toolButtonMore");
        if (!more)
            return nullptr;
        // The bar hides while the pointer rests (a slow set-up is past its
        // five seconds): the pointer comes over it first, as a user's does.
        MovePointerTo(more->mapToGlobal(more->rect().center()), 8);
        if (!SpinUntil([&] { return more->isVisible(); }) || !Click(more))
            return nullptr;
        ToolBarMoreWidget* panel = nullptr;
        SpinUntil([&] {
            panel = room->findChild<ToolBarMoreWidget*>();
            return panel && panel->isVisible();
        });
        return panel && panel->isVisible() ? panel : nullptr;
    }
    // The more panel's item `name`, clicked; the windows it opened are
    // pictured as room-<page>[-n].
    // The more panel's item `name`, whose question box is answered "确定":
    // the box and then what the answer opened (a window, or the room's own
    // panel) are pictured.
    void FromMoreConfirmed(const char* name, const QString& page, const Shows& must)
    {
        SCOPED_TRACE(name);
        ToolBarMoreWidget* panel = OpenMore();
        ASSERT_NE(panel, nullptr) << "the more panel did not open";
        auto* item = panel->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_TRUE(item && item->isVisible()) << "the item is not offered";
        const std::vector<QWidget*> boxes = ClickForWindows(item);
        ASSERT_EQ(boxes.size(), 1u) << "one question";
        Picture(boxes[0], page + QStringLiteral("-question"),
                {{"labelTORMsgBoxInfo", "pushButtonOK", "pushButtonCancel"}, {QStringLiteral("确定")}});
        QAbstractButton* yes = nullptr;
        for (QAbstractButton* b : boxes[0]->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("确定"))
                yes = b;
        ASSERT_NE(yes, nullptr);
        const QPointer<QWidget> box = boxes[0];
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* w : ClickForWindows(yes))
            opened.emplace_back(w);
        ASSERT_TRUE(SpinUntil([&] { return !box || !box->isVisible(); })) << "the question stays";
        int i = 0;
        for (const QPointer<QWidget>& w : opened)
            if (w && w->isVisible()) {
                const bool first = i++ == 0;
                Picture(w, first ? page : QStringLiteral("%1-%2").arg(page).arg(i), first ? must : Shows{});
            }
        if (i == 0)
            Picture(room, page, must);
    }
    void FromMore(const char* name, const QString& page, const Shows& must)
    {
        SCOPED_TRACE(name);
        ToolBarMoreWidget* panel = OpenMore();
        ASSERT_NE(panel, nullptr) << "the more panel did not open";
        auto* item = panel->findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isVisible()) << "the item is not offered";
        const std::vector<QWidget*> opened = ClickForWindows(item);
        ASSERT_FALSE(opened.empty()) << "nothing opened";
        // The list belongs to the window that holds its first widget (a
        // passing notice may come first), else to the first window.
        QWidget* owner = opened.front();
        for (QWidget* w : opened)
            if (!must.widgets.isEmpty() && w->findChild<QWidget*>(must.widgets.front()))
                owner = w;
        int i = 0;
        for (QWidget* w : opened) {
            const bool first = i++ == 0;
            Picture(w, first ? page : QStringLiteral("%1-%2").arg(page).arg(i), w == owner ? must : Shows{});
        }
        for (QWidget* w : opened)
            w->hide();
    }

    std::string number, gid, meetingKey;
    QPointer<MeetingRoomDialog> room;
    std::vector<std::unique_ptr<SignalAttendee>> others;
    QObject rtcWatch;
    bool rtcEntered = false;
};

} // namespace roomscreens
