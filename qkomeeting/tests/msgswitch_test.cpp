// The listener carries middle-layer calls to the UI thread and frees each
// payload once, after its last holder; the manager routes the toasts.
#include "ckosignallistener.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/komsgpayload.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_freed{0};
void CountingFree(void* p)
{
    ++g_freed;
    delete[] static_cast<char*>(p);
}

class MsgSwitchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal::Instance();
        g_freed = 0;
        TipHook::Clear();
    }
    void TearDown() override { CGlobal::Instance().SetIsEndingApp(false); }

    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(MsgSwitchTest, PayloadReachesTheUiThreadAndIsFreedOnceAfterTheLastHolder)
{
    VelmoraAppManager manager;
    // Its own deleter replaces the engine's for this process only.
    RegisterMsgRecordDeleter(KoMsgPayloadKind::Statistics, &CountingFree);
    CKoSignalListener* listener = CKoSignalListener::GetInstance();

    for (const bool extraHolder : {false, true}) {
        SCOPED_TRACE(extraHolder);
        g_freed = 0;
        KoMsgPayload kept;
        QThread* seenOn = nullptr;
        int seen = 0;
        QMetaObject::Connection c =
            QObject::connect(listener, &CKoSignalListener::PostMsg, [&](KoMsgPayload payload) {
                seenOn = QThread::currentThread();
                ++seen;
                EXPECT_EQ(payload.msg(), WM_RTC_STATISTICS);
                if (extraHolder)
                    kept = payload;
            });
        char* block = new char[32]();
        std::thread sender([&] {
            listener->Listener()->PostMsg(WM_RTC_STATISTICS, reinterpret_cast<uintptr_t>(block), 0);
        });
        sender.join();
        ASSERT_TRUE(SpinUntil([&] { return seen == 1; }));
        QObject::disconnect(c);
        EXPECT_EQ(seenOn, QCoreApplication::instance()->thread());
        EXPECT_EQ(g_freed.load(), extraHolder ? 0 : 1);
        EXPECT_EQ(kept.wParam(), extraHolder ? reinterpret_cast<uintptr_t>(block) : 0u);
        kept = KoMsgPayload();
        EXPECT_EQ(g_freed.load(), 1);
    }
}

TEST_F(MsgSwitchTest, ToastRoute)
{
    struct Case {
        bool ending;
        int imageId;
        bool shown;
    };
    const Case cases[] = {{false, 0, true}, {false, 1, true}, {false, 2, false}, {true, 0, false}};
    VelmoraAppManager manager;
    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ending " << c.ending << " image " << c.imageId);
        TipHook::Clear();
        CGlobal::Instance().SetIsEndingApp(c.ending);
        const QString text = QStringLiteral("提示 %1").arg(c.imageId);
        int arrived = 0;
        QMetaObject::Connection counter =
            QObject::connect(listener, &CKoSignalListener::ToastMsg, [&] { ++arrived; });
        std::thread sender([&] { listener->Listener()->ToastMsg(text, 500, c.imageId); });
        sender.join();
        ASSERT_TRUE(SpinUntil([&] { return arrived == 1; }));
        QObject::disconnect(counter);
        const QList<TipRecord> tips = TipHook::Records();
        if (c.shown) {
            ASSERT_EQ(tips.size(), 1);
            EXPECT_EQ(tips[0].text, text);
            // The middle layer's own time-out is not used.
            EXPECT_EQ(tips[0].timeoutMs, 3000);
        } else {
            EXPECT_TRUE(tips.isEmpty());
        }
    }
}

} // namespace
