// The main window's invitation shortcut and display-change handling, and
// the room's placeholder for an empty list of requests.
#include "common/utility.h"
#include "dualscreensource.h"
#include "mainui_invitationdlg.h"
#include "mainuidlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "widgetnoapply.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QPointer>
#include <QShortcut>

#include <gtest/gtest.h>

#include <memory>

namespace {

// ---- invitation shortcut -------------------------------------------------------

class MainWindowExtrasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGlobal::Instance().SetFirstCloseApp(false);
        window = std::make_unique<MainUiDlg>();
    }
    void TearDown() override
    {
        window.reset();
        DualScreenSource::SetCurrent(nullptr);
    }
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<MainUiDlg> window;
};

TEST_F(MainWindowExtrasTest, CtrlMShowsTheInvitationPopUp)
{
    // The shortcut is found by its key sequence among the window's children and then activated by
    // signal, so the test needs neither keyboard focus nor an active window.
    QShortcut* key = nullptr;
    for (QShortcut* s : window->findChildren<QShortcut*>())
        if (s->key() == QKeySequence(QStringLiteral("Ctrl+M")))
            key = s;
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->autoRepeat());
    emit key->activated();
    const QList<mainui_invitationdlg*> popups = window->findChildren<mainui_invitationdlg*>();
    ASSERT_EQ(popups.size(), 1);
    // A QPointer turns null when its object is deleted, which lets the test see the pop-up go
    // without touching freed memory.
    QPointer<mainui_invitationdlg> popup = popups.first();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->findChild<QLabel*>(QStringLiteral("nameLabel"))->text(), QStringLiteral("zode"));
    emit key->activated();
    EXPECT_EQ(window->findChildren<mainui_invitationdlg*>().size(), 2) << "each press opens one";
    popup->close();
    // Deferred deletions wait for an event loop, and none is running here, so they are carried out
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull()) << "a closed pop-up goes";
}

// Displays as a second-display manager would report them.
class ScriptedDisplays : public DualScreenSource {
public:
    QList<double> scales; // read in turn; the last one repeats
    QList<QRect> rects;
    QRect second;
    int reads = 0;
    QList<QRect> GetScreenQRects() override
    {
        ++reads;
        return rects;
    }
    QRect GetSecondScreenRect() override { return second; }
    double PrimaryScaleFactor() const override
    {
        // Each call moves one on and then stays at the last entry: {1.0, 1.5} reads as 1.0, 1.5,
        // 1.5. With an empty list the index is -1, and value() falls back to 1.0.
        const int i = std::min(m_next++, int(scales.size()) - 1);
        return scales.value(i, 1.0);
    }

private:
    // Mutable because the scale is read through a const method that still has to advance.
    mutable int m_next = 0;
};

// The window moves only if the scale differs between reads and there are exactly two displays;
// each of the other rows breaks one of these conditions.
TEST_F(MainWindowExtrasTest, ANewScaleWithTwoDisplaysCentresOnTheSecond)
{
    struct Case {
        const char* what;
        QList<double> scales;
        int displays;
        bool moves;
    };
    const Case cases[] = {
        {"scale changed, two displays", {1.0, 1.5}, 2, true},
        {"scale unchanged", {1.0, 1.0}, 2, false},
        {"three displays", {1.0, 1.5}, 3, false},
        {"one display", {1.0, 1.5}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDisplays displays;
        displays.scales = c.scales;
        for (int i = 0; i < c.displays; ++i)
            displays.rects << QRect(1920 * i, 0, 1920, 1080);
        // Deliberately smaller than the 1920 x 1080 in the list, so centring on the wrong
        // rectangle would give another position.
        displays.second = QRect(1920, 0, 1600, 900);
        DualScreenSource::SetCurrent(&displays);
        window->move(10, 10);
        window->slotScreenChanged();
        // The condition is never true, so this just runs the event loop for 700 ms. The move comes
        // with a delay, and the rows without one need the same time to prove that nothing happens.
        SpinUntil([] { return false; }, 700);
        if (c.moves) {
            // Centred within the second display: a window of 800 x 600, say, would land at 1920 +
            // 400 = 2320 and 150.
            EXPECT_EQ(window->pos(), QPoint(1920 + (1600 - window->width()) / 2, (900 - window->height()) / 2));
            EXPECT_EQ(displays.reads, 2) << "read again before the move";
        } else {
            EXPECT_EQ(window->pos(), QPoint(10, 10));
        }
        // The source is a plain pointer to this round's local object, so it is withdrawn before
        // that object ends.
        DualScreenSource::SetCurrent(nullptr);
    }
}

// ---- the placeholder of an empty request list -----------------------------------

TEST(WidgetNoApplyTest, PictureAndTextSitAboveTheListArea)
{
    struct Case {
        QSize size;
        int list;
        QRect picture;
    };
    // The top is (height - 133 - L) / 2: for 400 and L 8 that is 259 / 2 = 129, and for 150 and L
    // 66 it is -49 / 2 = -24. The left edge is 99 for widths 300 and 301 alike.
    const Case cases[] = {
        {QSize(300, 400), 0, QRect(99, 133, 100, 100)},   // (400 - 133) / 2
        {QSize(300, 400), 66, QRect(99, 100, 100, 100)},  // (400 - 199) / 2
        {QSize(301, 400), 8, QRect(99, 129, 100, 100)},
        {QSize(300, 150), 66, QRect(99, -24, 100, 100)},  // shorter than 133 + L: above its top
        {QSize(300, 130), 0, QRect(99, -1, 100, 100)},    // -3 / 2 truncates toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " L " << c.list);
        EXPECT_EQ(WidgetNoApply::PictureRect(c.size, c.list), c.picture);
        // The text spans the full width and starts on the picture's last row: a picture at 133
        // covers rows 133 to 232, and the text begins at 232.
        EXPECT_EQ(WidgetNoApply::TextRect(c.size, c.list), QRect(0, c.picture.y() + 99, c.size.width(), 32));
    }
}

TEST(WidgetNoApplyTest, PaintsThePanelPictureAndText)
{
    km::test::TempHome home;
    ClientFixture client;
    // The skin is a global switch, and the order matters: the first placeholder is made in the
    // dark skin, the second in the light one, and both are painted in the dark one.
    SetIsNewSkin(false);
    WidgetNoApply first;
    // A skin change afterwards keeps the first one's picture for all.
    SetIsNewSkin(true);
    WidgetNoApply later;
    SetIsNewSkin(false);
    EXPECT_EQ(first.Text(), QStringLiteral("没有申请信息"));
    EXPECT_EQ(WidgetNoApply::RoomListHeight(), 0) << "no room";
    for (WidgetNoApply* w : {&first, &later})
        w->resize(300, 400);
    const QImage a = first.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage b = later.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(a, b) << "one picture, one background in the same skin";
    const qreal ratio = a.devicePixelRatio();
    // The grabbed image is in device pixels, so the widget's coordinates are scaled before a pixel
    // is read.
    auto at = [&](const QImage& image, int x, int y) { return QColor(image.pixel(int(x * ratio), int(y * ratio))); };
    EXPECT_EQ(at(a, 150, 20), QColor(QStringLiteral("#383C44"))) << "the dark skin's panel";
    EXPECT_NE(at(a, 0, 0), QColor(QStringLiteral("#383C44"))) << "the corner lies outside the rounded panel";
    // The picture's own colours inside its rectangle, text pixels below it.
    const QRect picture = WidgetNoApply::PictureRect(first.size(), 0);
    // Every fourth pixel both ways gives 25 x 25 = 625 samples, of which more than 50 must differ
    // from the panel colour.
    int coloured = 0;
    for (int y = picture.top(); y <= picture.bottom(); y += 4)
        for (int x = picture.left(); x <= picture.right(); x += 4)
            coloured += at(a, x, y) != QColor(QStringLiteral("#383C44"));
    EXPECT_GT(coloured, 50);
    const QRect text = WidgetNoApply::TextRect(first.size(), 0);
    // Text strokes are thin, so every pixel is looked at here instead of every fourth.
    int ink = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x)
            ink += at(a, x, y) != QColor(QStringLiteral("#383C44"));
    EXPECT_GT(ink, 20);

    // The background follows the skin at every paint.
    SetIsNewSkin(true);
    const QImage light = first.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(at(light, 150, 20), QColor(QStringLiteral("#FFFFFF")));
    const QRect pictureRect = WidgetNoApply::PictureRect(first.size(), 0);
    EXPECT_EQ(at(light, pictureRect.center().x(), pictureRect.center().y()),
              at(a, pictureRect.center().x(), pictureRect.center().y()))
        << "the picture stays the first one's";
    // Put back to the dark skin, as the switch would otherwise carry over into later tests.
    SetIsNewSkin(false);
}

} // namespace
