// The room on an X server with two monitors when the primary display's
// scale changes: it leaves the screen and comes back centred on the second
// display, and the user is told once.
#include "controllerfixture.h"
#include "dlgtormsgbox.h"
#include "dualscreensource.h"
#include "meetingroomdialog.h"
#include "testenv.h"
#include "tiphook.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The real screens, with a primary scale the test changes.
class RescaledDisplays : public DualScreenSource {
public:
    double scale = 1.0;
    double next = 1.0;
    QRect second;
    double PrimaryScaleFactor() const override { return scale; }
    QList<QRect> GetScreenQRects() override
    {
        scale = next;
        return DualScreenSource::GetScreenQRects();
    }
    QRect GetSecondScreenRect() override { return second; }
};

class RoomTwoDisplaysTest : public ControllerTest {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        ControllerTest::SetUp();
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the runner's server has two monitors";
        for (QScreen* s : QGuiApplication::screens())
            if (s != QGuiApplication::primaryScreen())
                second = s;
        ASSERT_NE(second, nullptr);
        GiveAnonymousSession();
        TipHook::Clear();
        room = std::make_unique<MeetingRoomDialog>();
        room->show();
        room->InitRoom(SignalEventRecord(), false);
        room->SetDisplayChangeDelaysForTesting(50, 100);
        wired = DualScreenSource::Current();
        displays.second = second->availableGeometry();
        DualScreenSource::SetCurrent(&displays);
    }
    void TearDown() override
    {
        if (wired)
            DualScreenSource::SetCurrent(wired == &displays ? nullptr : wired);
        DlgTORMsgBox::CloseAll();
        room.reset();
        ControllerTest::TearDown();
    }
    QScreen* second = nullptr;
    std::unique_ptr<MeetingRoomDialog> room;
    DualScreenSource* wired = nullptr;
    RescaledDisplays displays;
};

TEST_F(RoomTwoDisplaysTest, ANewPrimaryScaleMovesTheRoomToTheSecondDisplaysCentre)
{
    room->slotShowNormal();
    const QString notice = QStringLiteral("主屏幕已切换，您可以重启Kolo会议获得更好的适配效果");
    displays.next = 2.0;
    emit wired->sgScreenChanged();
    EXPECT_FALSE(room->isVisible()) << "the room leaves the screen first";
    ASSERT_TRUE(SpinUntil([&] { return room->isVisible(); }));
    const QPoint centre = MeetingRoomDialog::CentredOnDisplay(displays.second, room->size());
    ASSERT_TRUE(SpinUntil([&] { return room->pos() == centre; })) << "at " << room->pos().x() << "," << room->pos().y();
    EXPECT_EQ(QGuiApplication::screenAt(room->geometry().center()), second);
    ASSERT_TRUE(SpinUntil([&] { return TipHook::Texts().contains(notice); }));
    EXPECT_EQ(TipHook::Texts().count(notice), 1);
}

} // namespace
