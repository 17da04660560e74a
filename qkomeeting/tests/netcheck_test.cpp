/*
 * Exercises the network check from its dialog up to the objects that open, replace and hide it.
 * Hosts are written to the meeting settings, a DlgNetCheck probes them through the media engine,
 * and its timer step reveals one row after another; the tests call that step by hand to avoid
 * waiting in real time. Requests and endings travel as signals of the shared QGlobalData object,
 * which NetCheckHost answers by showing, replacing or hiding its light and dark dialogs. Replaced
 * dialogs are deleted later, so the tests flush deferred deletions before looking at pointers.
 */
#include "controllerfixture.h"

#include "ckosignallistener.h"
#include "dlgsharetipbar.h"
#include "quality/dlgmenusetup.h"
#include "quality/dlgnetcheck.h"
#include "quality/netcheckhost.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class NetCheckTest : public ::testing::Test {
protected:
    // Writes every row, not just the ones given: hosts.value(i) yields an empty string past the
    // end of the list. SetHosts({refused}) therefore sets row 0 and clears the others, so no host
    // lingers from an earlier check.
    void SetHosts(const QStringList& hosts)
    {
        QString file = CGlobal::Instance().GetMeetingInifilePath();
        for (int i = 0; i < DlgNetCheck::kRows; ++i)
            CGlobal::Instance().SaveSetting(file, QStringLiteral("NetCheck/") + QLatin1String(DlgNetCheck::RowKey(i)),
                                            hosts.value(i));
        CGlobal::FlushSettings();
    }
    QStringList Values(const DlgNetCheck& dlg) const
    {
        QStringList texts;
        for (int i = 0; i < DlgNetCheck::kRows; ++i)
            texts << dlg.ValueLabel(i)->text();
        return texts;
    }
    // The status words are a dynamic property of each value label. They tell a row still being
    // checked from a finished one without relying on the displayed text.
    QStringList Statuses(const DlgNetCheck& dlg) const
    {
        QStringList words;
        for (int i = 0; i < DlgNetCheck::kRows; ++i)
            words << dlg.ValueLabel(i)->property("status").toString();
        return words;
    }
    // Drives the dialog's steps by hand until the check completes; returns
    // the step at which each row was revealed.
    QList<int> TickToTheEnd(DlgNetCheck& dlg)
    {
        QList<int> revealedAt;
        QStringList before = Statuses(dlg);
        // The limit of 400 only keeps a dialog that never finishes from looping forever; six rows
        // at 20 steps each need about 120. No events are processed in the loop, so the dialog's
        // own timer cannot add steps in between.
        for (int tick = 1; tick <= 400 && dlg.IsTimerRunning(); ++tick) {
            dlg.OnTimerTick();
            const QStringList now = Statuses(dlg);
            // A row counts as revealed when it leaves "checking". Two rows revealed in one step
            // would add the same number twice, which the caller sees as a distance of 0 instead of
            // 20.
            for (int row = 0; row < DlgNetCheck::kRows; ++row)
                if (before[row] == QLatin1String("checking") && now[row] != QLatin1String("checking"))
                    revealedAt << tick;
            before = now;
        }
        return revealedAt;
    }

    // Declared before the client so that it is built first and destroyed last; the client lives
    // entirely within the temporary home.
    km::test::TempHome home;
    ClientFixture client;
};

} // namespace

TEST_F(NetCheckTest, RowsAreRevealedInOrderEveryTwoSecondsThroughTheEngine)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    ASSERT_NE(CKoRTCHelper::GetInstance().rtc_engine(), nullptr);
    const QString cloud = QStringLiteral("127.0.0.1:%1").arg(script.port());
    // Nothing is expected to listen on port 1 of the loopback address, so the connection fails
    // quickly and without any outside network.
    const QString refused = QStringLiteral("127.0.0.1:1");
    // Row 3 has no host at all, which gives five probes for six rows; it must still be revealed,
    // as a failure.
    SetHosts({cloud, refused, cloud, QString(), cloud, refused});

    // Connected before the dialog exists, so that no result can arrive unseen.
    QSignalSpy results(SDKSignal::GetInstance(), &SDKSignal::sigDetectNetworkReachable);
    DlgNetCheck dlg(true);
    dlg.show();
    EXPECT_EQ(dlg.pushButtonCheck->text(), QStringLiteral("退出检测"));
    EXPECT_EQ(dlg.labelNetInfo->text(), QStringLiteral("网络检测中..."));
    EXPECT_EQ(dlg.ValueLabel(0)->text(), QStringLiteral("正在检测"));
    ASSERT_TRUE(SpinUntil([&] { return results.count() >= 5; }, 15000)) << "five hosts are set";
    QCoreApplication::processEvents();

    // A result nobody asked for changes nothing.
    emit SDKSignal::GetInstance()->sigDetectNetworkReachable(0xFFFFFFF0u, QStringLiteral("x"), true, 1);

    // The dialog's real timer may have revealed some rows during the wait above. Rows finish in
    // order, so the index of the single row being checked equals the number already done: with row
    // 2 in progress, two are done and four remain. If no row is in progress, all count as done.
    const int shownBefore = Statuses(dlg).count(QStringLiteral("checking")) == 1
                                ? Statuses(dlg).indexOf(QStringLiteral("checking"))
                                : DlgNetCheck::kRows;
    const QList<int> revealedAt = TickToTheEnd(dlg);
    ASSERT_EQ(revealedAt.size(), DlgNetCheck::kRows - shownBefore) << "the rest, one per step";
    for (int i = 1; i < revealedAt.size(); ++i)
        EXPECT_EQ(revealedAt[i] - revealedAt[i - 1], 20) << "20 steps of 100 ms apart";
    // The first reveal may take fewer than 20 steps because the real timer may already have used
    // up part of the interval. An empty list gives 0 and passes.
    EXPECT_LE(revealedAt.value(0, 0), 20);

    const QStringList values = Values(dlg);
    EXPECT_EQ(values.mid(0, 4), (QStringList{"可以登录", "不可登录", "可以入会", "不可入会"}));
    EXPECT_TRUE(values[4].endsWith(QStringLiteral(" ms"))) << values[4].toStdString();
    EXPECT_EQ(values[5], QStringLiteral("网络异常"));
    // The fifth row shows a time in milliseconds and so carries "nocheck" rather than success or
    // failure.
    EXPECT_EQ(Statuses(dlg),
              (QStringList{"check_ok", "check_failed", "check_ok", "check_failed", "nocheck", "check_failed"}));
    EXPECT_EQ(dlg.pushButtonCheck->text(), QStringLiteral("重新检测"));
    EXPECT_EQ(dlg.labelNetInfo->text(), QStringLiteral("网络检测完成"));
    EXPECT_EQ(dlg.labelNetwork->property("status").toString(), QStringLiteral("complete"));
    EXPECT_FALSE(dlg.labelCheckLoading->isVisible());

    // Checking again: results of the first check no longer count.
    QList<uint> oldIds;
    // The ids are copied out because the spy is cleared before the second check and would
    // otherwise lose them.
    for (const QList<QVariant>& r : results)
        oldIds << r.at(0).toUInt();
    SetHosts({refused});
    results.clear();
    dlg.pushButtonCheck->click();
    // Right after the restart only row 0 is in progress; the rest are back to waiting, with
    // nothing left of the first check's values.
    EXPECT_EQ(Values(dlg).mid(1), (QStringList{"待检测", "待检测", "待检测", "待检测", "待检测"}));
    ASSERT_TRUE(SpinUntil([&] { return results.count() >= 1; }, 15000));
    // These stale results all claim success. If one were accepted, a row would end as reachable,
    // whereas every row is expected to fail below.
    for (uint id : oldIds)
        emit SDKSignal::GetInstance()->sigDetectNetworkReachable(id, QStringLiteral("old"), true, 5);
    QCoreApplication::processEvents();
    TickToTheEnd(dlg);
    EXPECT_EQ(Values(dlg), (QStringList{"不可登录", "不可登录", "不可入会", "不可入会", "网络异常", "网络异常"}));
}

TEST_F(NetCheckTest, WithoutHostsEveryRowFailsInsteadOfHanging)
{
    SetHosts({});
    DlgNetCheck dlg(false);
    dlg.show();
    // The tests start 3 ms after the check; steps are driven by hand.
    EXPECT_TRUE(SpinUntil([&] {
        // The step sits inside the condition so that the wait can alternate between handling
        // events, which lets the delayed start happen, and advancing the rows.
        dlg.OnTimerTick();
        return !dlg.IsTimerRunning();
    }));
    EXPECT_FALSE(dlg.IsTimerRunning());
    EXPECT_EQ(Values(dlg), (QStringList{"不可登录", "不可登录", "不可入会", "不可入会", "网络异常", "网络异常"}));
}

TEST_F(NetCheckTest, ExitAndCloseAskTheirOwnerToEndTheDialog)
{
    SetHosts({});
    QSignalSpy ended(QGlobalData::Instance(), &QGlobalData::sigHideNetCheck);
    auto* dlg = new DlgNetCheck(false);
    dlg->show();
    dlg->pushButtonCheck->click(); // "退出检测" while checking
    ASSERT_EQ(ended.count(), 1);
    // The signal carries the dialog itself, which lets a receiver tell which of several dialogs is
    // ending.
    EXPECT_EQ(ended.at(0).at(0).value<QWidget*>(), dlg);
    dlg->pushButtonClose->click();
    EXPECT_EQ(ended.count(), 2);
    // No NetCheckHost exists in this test, so nobody acts on the two requests and the dialog is
    // still alive. Its destruction announces the end a third time.
    delete dlg;
    EXPECT_EQ(ended.count(), 3);
}

TEST_F(NetCheckTest, InfoIconsShowTheirOwnBubble)
{
    DlgNetCheck dlg(true);
    dlg.show();
    struct Case {
        QLabel* icon;
        const char* text;
    };
    for (const Case& c : {Case{dlg.labelPubMeeting_tip, "使用个人手机号登录发起的会议"},
                          Case{dlg.labelPrivateMeeting_tip, "使用企业账号登录发起的会议"}}) {
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(c.icon, &enter);
        EXPECT_TRUE(dlg.Tip()->isVisible());
        EXPECT_EQ(dlg.Tip()->Text(), QString::fromUtf8(c.text));
        // Both icons share one bubble, so its text and its place, 4 pixels right of the icon, must
        // change with each hover.
        EXPECT_EQ(dlg.Tip()->x(), c.icon->x() + c.icon->width() + 4);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.icon, &leave);
        EXPECT_FALSE(dlg.Tip()->isVisible());
    }
}

TEST(SetupMenuTest, OnlyTheItemAsksForTheNetworkCheck)
{
    QWidget page;
    QSignalSpy asked(QGlobalData::Instance(), &QGlobalData::sigNetCheck);
    auto* menu = new DlgMenuSetup(&page);
    EXPECT_EQ(menu->size(), QSize(116, 56));
    menu->show();
    // A press on the margin closes the menu like any other press but must not ask for a check.
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // the margin
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(asked.count(), 0);

    menu->show();
    QMouseEvent over(QEvent::MouseMove, QPointF(50, 25), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &over);
    EXPECT_TRUE(menu->Items().first().hovered);
    // This point is still within the 116 by 56 menu but outside the item, so hovering depends on
    // the item's area and not on the menu's.
    QMouseEvent away(QEvent::MouseMove, QPointF(2, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &away);
    EXPECT_FALSE(menu->Items().first().hovered);
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, QPoint(50, 25));
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<QWidget*>(), &page);
}

TEST_F(NetCheckTest, TheHostShowsTheLightVariantOverTheAskerAndReplacesEndedDialogs)
{
    SetHosts({});
    QWidget start;
    auto* host = new NetCheckHost(&start, nullptr, nullptr);
    EXPECT_TRUE(start.findChildren<DlgNetCheck*>().isEmpty()) << "no dialog before one is asked for";
    QWidget page;
    page.show();
    DlgNetCheck* light = host->Dialog(false);
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->isVisible());
    emit QGlobalData::Instance()->sigNetCheck(&page, QPoint(1, 2));
    EXPECT_TRUE(light->isVisible());
    // The dialog is moved under the page that asked, not left with the window the host was built
    // on.
    EXPECT_EQ(light->parentWidget(), &page);
    EXPECT_FALSE(host->Dialog(true)->isVisible());

    QPointer<DlgNetCheck> ended = light;
    light->pushButtonClose->click();
    // Deletion requested with deleteLater is carried out only when such events are dispatched;
    // asking for that type explicitly makes it happen here, before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ended.isNull());
    ASSERT_NE(host->Dialog(false), nullptr);
    EXPECT_FALSE(host->Dialog(false)->isVisible()) << "a fresh hidden dialog";

    emit QGlobalData::Instance()->sigShowSetupMenu(&page, QPoint(300, 200));
    ASSERT_NE(host->Menu(), nullptr);
    EXPECT_TRUE(host->Menu()->isVisible());
    // The menu is centred on the given point and hangs below it: 300 - 116 / 2 = 242, with the top
    // at 200.
    EXPECT_EQ(host->Menu()->pos(), QPoint(242, 200));
}

TEST_F(NetCheckTest, AShareTipBarsResetReplacesOnlyTheRoomsDialog)
{
    SetHosts({});
    QWidget start;
    auto* host = new NetCheckHost(&start, nullptr, nullptr);
    QPointer<DlgNetCheck> light = host->Dialog(false);
    QPointer<DlgNetCheck> dark = host->Dialog(true);
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    dark->show();
    light->show();

    // The share tip bar, shown or hidden, resets the room's check with no
    // dialog named.
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    emit tip->sigShowShareTipBar(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dark.isNull()) << "the room's dialog is released";
    ASSERT_NE(host->Dialog(true), nullptr);
    EXPECT_FALSE(host->Dialog(true)->isVisible()) << "a fresh hidden one takes its place";
    // Compared by address, since a replaced light dialog would look just the same.
    EXPECT_EQ(host->Dialog(false), light.data()) << "the light dialog stays";
    EXPECT_TRUE(light->isVisible());

    // A widget that is neither dialog changes nothing.
    QPointer<DlgNetCheck> fresh = host->Dialog(true);
    // An ending that names an unrelated widget must be ignored, unlike one that names no dialog,
    // which resets the room's.
    QWidget other;
    emit QGlobalData::Instance()->sigHideNetCheck(&other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->Dialog(true), fresh.data());
    EXPECT_EQ(host->Dialog(false), light.data());
    EXPECT_FALSE(fresh.isNull());
}

namespace {

// The controller of a meeting, whose end the start-up window's keeper of
// the network check follows.
class NetCheckMeetingEndTest : public ControllerTest {
protected:
    // The base set-up comes first because it prepares the client and the controller used here. The
    // hosts are then blanked so that the dialogs have nothing to contact.
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        QString file = CGlobal::Instance().GetMeetingInifilePath();
        for (int i = 0; i < DlgNetCheck::kRows; ++i)
            CGlobal::Instance().SaveSetting(file, QStringLiteral("NetCheck/") + QLatin1String(DlgNetCheck::RowKey(i)),
                                            QString());
        CGlobal::FlushSettings();
    }
    void Post(int msg, uintptr_t wParam)
    {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, wParam, 0);
        // Two passes, so that work queued while the first one runs gets its turn as well.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(NetCheckMeetingEndTest, TheMeetingsEndHidesTheRoomsDialogOnly)
{
    QWidget start;
    auto* host = new NetCheckHost(&start, nullptr, mc.get());
    auto* joined = new stMsgContent;
    joined->request_id = "m-net";
    // The content travels as a pointer inside the integer parameter and is not touched again here.
    Post(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(joined));
    ASSERT_NE(mc->GetMeetingRoomWidget(), nullptr);
    DlgNetCheck* dark = host->Dialog(true);
    DlgNetCheck* light = host->Dialog(false);
    dark->show();
    light->show();

    QSignalSpy ended(mc.get(), &MeetingController::sigEndMeeting);
    emit QGlobalData::Instance()->sigExitMeetingRoom(0);
    // Flushed before the comparison so that a dialog replaced instead of hidden would already be
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(host->Dialog(true), dark) << "hidden, not replaced";
    EXPECT_FALSE(dark->isVisible());
    EXPECT_TRUE(light->isVisible());
}
