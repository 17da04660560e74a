// The window helpers of QGlobalFunc: pixel operations, centring over the
// application's window and the text-length limit of edits.
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include "common/utility.h"

#include <QFile>
#include <QFileDevice>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

QImage Filled(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST(GlobalFuncPictures, TintOpacityAndRoundKeepTransparentPixels)
{
    QImage image = Filled(4, 1, qRgba(10, 20, 30, 200));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    QGlobalFunc::TintImage(image, QColor(QStringLiteral("#69A2FF")));
    EXPECT_EQ(image.pixel(0, 0), qRgba(0x69, 0xA2, 0xFF, 200));
    EXPECT_EQ(qAlpha(image.pixel(3, 0)), 0);

    struct Case {
        double factor;
        int alpha;
    };
    for (const Case& c : {Case{0.5, 100}, Case{0.99, 200}, Case{0.0, 200}, Case{1.5, 200}, Case{0.333, 66}}) {
        SCOPED_TRACE(c.factor);
        QImage faded = Filled(1, 1, qRgba(1, 2, 3, 200));
        QGlobalFunc::SetImageOpacity(faded, c.factor);
        EXPECT_EQ(qAlpha(faded.pixel(0, 0)), c.alpha);
    }

    QImage wide = Filled(100, 60, qRgba(255, 0, 0, 255));
    QGlobalFunc::MakeRoundImage(wide);
    EXPECT_EQ(qAlpha(wide.pixel(30, 30)), 255) << "centre";
    EXPECT_EQ(qAlpha(wide.pixel(30, 0)), 255) << "top of the circle";
    EXPECT_EQ(qAlpha(wide.pixel(0, 0)), 0) << "corner";
    EXPECT_EQ(qAlpha(wide.pixel(70, 30)), 0) << "right of the circle";
}

TEST(GlobalFuncPictures, CircleIsTwiceTheSizeWithBackgroundCorners)
{
    QImage image = Filled(10, 10, qRgba(0, 0, 255, 255));
    QGlobalFunc::MakeCircleImage(32, 32, image, QColor(230, 230, 230));
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(230, 230, 230));
    EXPECT_EQ(QColor(image.pixel(32, 32)), QColor(Qt::blue));
    QImage none;
    QGlobalFunc::MakeCircleImage(16, 8, none, QColor(Qt::white));
    ASSERT_EQ(none.size(), QSize(32, 16));
    EXPECT_EQ(QColor(none.pixel(16, 8)), QColor(Qt::white));
}

TEST(GlobalFuncEdits, LongTextLosesWhatWasJustTypedBeforeTheCursor)
{
    struct Case {
        const char* text;
        int cursor, max;
        const char* kept;
        int cursorAfter;
    };
    const Case cases[] = {
        {"abcdef", 6, 5, "abcde", 5},
        {"abcXdefg", 4, 7, "abcdefg", 3},  // one character typed after "abc"
        {"abcdefghij", 2, 5, "abcde", 2},  // cursor nearer the start than the excess
        {"abc", 1, 5, "abc", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QPlainTextEdit plain;
        QTextEdit rich;
        for (QAbstractScrollArea* edit : {static_cast<QAbstractScrollArea*>(&plain), static_cast<QAbstractScrollArea*>(&rich)}) {
            auto* p = qobject_cast<QPlainTextEdit*>(edit);
            auto* r = qobject_cast<QTextEdit*>(edit);
            p ? p->setPlainText(QString::fromUtf8(c.text)) : r->setPlainText(QString::fromUtf8(c.text));
            QTextCursor cursor = p ? p->textCursor() : r->textCursor();
            cursor.setPosition(c.cursor);
            p ? p->setTextCursor(cursor) : r->setTextCursor(cursor);
            QGlobalFunc::SetTextEditMaxLength(edit, c.max);
            EXPECT_EQ(p ? p->toPlainText() : r->toPlainText(), QString::fromUtf8(c.kept));
            EXPECT_EQ((p ? p->textCursor() : r->textCursor()).position(), c.cursorAfter);
        }
    }
    QGlobalFunc::SetTextEditMaxLength(nullptr, 3);
}

TEST(GlobalFuncWindows, CentresOverTheFirstVisibleApplicationWindow)
{
    km::test::TempHome home;
    ClientFixture client;
    VelmoraAppManager manager;
    manager.velmoraInitialize();
    QGlobalData::Instance()->m_pAppManager = &manager;
    QWidget* start = manager.GetStartupWindow();
    QWidget* main = manager.GetMainWindow();
    QWidget room;
    room.setGeometry(500, 300, 800, 600);
    start->setGeometry(100, 100, 380, 520);
    main->setGeometry(40, 60, 960, 640);
    QWidget box;
    box.resize(200, 100);

    struct Case {
        bool roomShown, mainShown;
        QWidget* reference;
    };
    const Case cases[] = {{true, true, &room}, {false, true, main}, {false, false, start}};
    manager.SetMeetingRoomWidget(&room);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference->objectName().toStdString());
        room.setVisible(c.roomShown);
        main->setVisible(c.mainShown);
        start->show();
        QGlobalFunc::MoveToAppCenter(&box);
        // The window's position, integer halves of the size differences.
        const QPoint at = c.reference->pos()
                          + QPoint((c.reference->width() - 200) / 2, (c.reference->height() - 100) / 2);
        EXPECT_EQ(box.pos(), at);
    }
    room.showMinimized();
    QGlobalFunc::MoveToAppCenter(&box);
    EXPECT_EQ(box.pos(), start->pos() + QPoint((start->width() - 200) / 2, (start->height() - 100) / 2))
        << "a minimised room is passed over";
    QGlobalData::Instance()->m_pAppManager = nullptr;
    EXPECT_TRUE(SettleAccountClient(true));
}

TEST(GlobalFuncPictures, HoverSvgTakesTheSkinsColourWithItsOwnAlpha)
{
    km::test::TempDir dir;
    const QString path = QString::fromStdString(dir.path()) + QStringLiteral("/half.svg");
    QFile svg(path);
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
              R"(<rect x="0" y="0" width="5" height="10" fill="#000000" fill-opacity="0.5"/></svg>)");
    svg.close();
    struct Case {
        bool light;
        const char* colour;
    };
    for (const Case& c : {Case{false, "#69A2FF"}, Case{true, "#14B0AC"}}) {
        SCOPED_TRACE(c.colour);
        SetIsNewSkin(c.light);
        QImage image;
        QGlobalFunc::GetSvgImage(path, 20, 20, image, true);
        ASSERT_EQ(image.size(), QSize(20, 20));
        const QColor left = QColor::fromRgba(image.convertToFormat(QImage::Format_ARGB32).pixel(4, 10));
        EXPECT_EQ(left.rgb(), QColor(QLatin1String(c.colour)).rgb());
        EXPECT_NEAR(left.alpha(), 128, 2);
        EXPECT_EQ(qAlpha(image.convertToFormat(QImage::Format_ARGB32).pixel(15, 10)), 0);
    }
    QImage plain;
    QGlobalFunc::GetSvgImage(path, 20, 20, plain, false);
    EXPECT_EQ(QColor::fromRgba(plain.convertToFormat(QImage::Format_ARGB32).pixel(4, 10)).rgb(), QColor(Qt::black).rgb());
}

TEST(GlobalFuncProcesses, EndsTheFirstOrEveryProcessOfThatNameOfThisUser)
{
    km::test::TempDir dir;
    // A name of this test's own, so no other process can match.
    const std::string name = "KmKill" + std::to_string(getpid() % 100000);
    const QString copy = QString::fromStdString(dir.path() + "/" + name);
    ASSERT_TRUE(QFile::copy(QString::fromStdString(km::test::testChildPath()), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    std::unique_ptr<km::test::ChildProcess> children[2];
    for (auto& child : children) {
        child = std::make_unique<km::test::ChildProcess>(copy.toStdString(), std::vector<std::string>{"sleep", "20000"});
        std::string line;
        ASSERT_TRUE(child->readLine(line));
        ASSERT_EQ(line, "ready");
    }
    const QString lower = QString::fromStdString(name).toLower();
    EXPECT_TRUE(QGlobalFunc::KillProcessByName(lower, false));
    const int first = children[0]->wait(300);
    const int second = children[1]->wait(300);
    EXPECT_EQ((first != -1) + (second != -1), 1) << "only the first one listed";
    EXPECT_TRUE(QGlobalFunc::KillProcessByName(lower, true));
    EXPECT_NE(children[0]->wait(3000), -1);
    EXPECT_NE(children[1]->wait(3000), -1);
    EXPECT_TRUE(QGlobalFunc::KillProcessByName(QStringLiteral("no-such-program-here"), true)) << "nothing matched";
}

TEST(GlobalFuncNetwork, ProxyOnlyWhenTheSystemNamesAHost)
{
    struct Case {
        const char* https;
        const char* http;
        bool proxy;
    };
    const Case cases[] = {{"", "", false}, {"http://127.0.0.1:3128", "", true}, {"", "http://127.0.0.1:8080", true}};
    const char* const vars[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    // The process's proxy settings as they were, for the tests after this one.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* var : vars) {
        const char* value = getenv(var);
        saved.emplace_back(var, value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.https << "|" << c.http);
        for (const char* var : vars)
            unsetenv(var);
        if (*c.https)
            setenv("https_proxy", c.https, 1);
        if (*c.http)
            setenv("http_proxy", c.http, 1);
        EXPECT_EQ(QGlobalFunc::IsUseNetworkProxy(), c.proxy);
    }
    for (const auto& [var, value] : saved) {
        if (value)
            setenv(var.c_str(), value->c_str(), 1);
        else
            unsetenv(var.c_str());
    }
}

TEST(GlobalFuncShadows, RingAlphasFadeByTheSquareRoot)
{
    const int wide[] = {50, 35, 28, 24, 20, 16, 13, 10, 7, 5};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(QGlobalFunc::ShadowRingAlpha(10, i), wide[i]) << i;
    const int narrow[] = {40, 25, 18, 14, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(QGlobalFunc::ShadowRingAlpha(5, i), narrow[i]) << i;
    EXPECT_EQ(QGlobalFunc::ShadowRingAlpha(5, 9), 0) << "below zero draws nothing";

    QWidget widget;
    widget.resize(60, 60);
    QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QGlobalFunc::PaintShadowBorder(&widget, &painter, 10, 4, true, QColor(Qt::red));
    painter.end();
    EXPECT_EQ(QColor(canvas.pixel(30, 30)), QColor(Qt::white)) << "the body";
    EXPECT_GT(qAlpha(canvas.pixel(9, 30)), qAlpha(canvas.pixel(2, 30))) << "darker near the body";
    EXPECT_GT(qAlpha(canvas.pixel(2, 30)), 0);
}

TEST(GlobalFuncShadows, ShadowFrameGrowsTheHostAndPlacesTheContent)
{
    EXPECT_EQ(QGlobalFunc::AddShadowFrame(nullptr, nullptr, 8, true, false), nullptr);
    struct Case {
        bool extraBottom;
        int frameHeight;
    };
    for (const Case& c : {Case{false, 299}, Case{true, 284}}) {
        SCOPED_TRACE(c.extraBottom);
        QWidget host;
        host.resize(400, 300);
        auto* content = new QWidget(&host);
        QFrame* frame = QGlobalFunc::AddShadowFrame(&host, content, 8, true, c.extraBottom);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(host.size(), QSize(432, 332));
        EXPECT_EQ(frame->geometry(), QRect(16, 16, 400, c.frameHeight));
        EXPECT_EQ(content->geometry(), QRect(16, 16, 400, 300));
        EXPECT_TRUE(frame->styleSheet().contains(QStringLiteral("border-radius:8px")));
    }
}

TEST(GlobalFuncShadows, SizeAnimationEndsAtItsTargetAndCallsBack)
{
    QWidget widget;
    widget.resize(10, 10);
    int called = 0;
    QGlobalFunc::StartSizeAnimation(&widget, QSize(10, 10), QSize(120, 40), [&] { ++called; });
    ASSERT_TRUE(SpinUntil([&] { return called == 1; }, 3000));
    EXPECT_EQ(widget.size(), QSize(120, 40));
    QGlobalFunc::StartSizeAnimation(nullptr, QSize(), QSize(), [&] { ++called; });
    SpinUntil([] { return false; }, 50);
    EXPECT_EQ(called, 1);
}

} // namespace

namespace {

TEST(HubScreens, ScreenOfTheRoomElseTheCurrentWindowElseNone)
{
    km::test::TempHome home;
    ClientFixture client;
    VelmoraAppManager manager; // no windows made: no current window
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_pAppManager = &manager;
    const QRect none(0, 0, 0, 0);
    EXPECT_EQ(hub->GetCurAvailableRect(nullptr), none);
    EXPECT_EQ(hub->GetCurDesktopRect(nullptr), none);

    QWidget room;
    room.setGeometry(100, 100, 400, 300);
    manager.SetMeetingRoomWidget(&room);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(hub->GetCurAvailableRect(nullptr), screen->availableGeometry()) << "the room's screen";
    EXPECT_EQ(hub->GetCurDesktopRect(nullptr), screen->geometry());
    manager.SetMeetingRoomWidget(nullptr);
    hub->m_pAppManager = nullptr;
}

} // namespace
