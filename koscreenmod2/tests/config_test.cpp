/*
 * Checks QKOScreenConfig and CWin32UICallback: global rectangles across two displays, frame dumps
 * to disk, settings read from an ini file, callback delivery and the reset of screen state. The
 * rectangle and file name rules are called as static functions with plain values; the other checks
 * work on the instance that config() returns. That instance outlives each test, so scales, base
 * path, flags and callbacks changed here are put back by hand before a test ends. File tests point
 * the base path at a temporary folder of their own.
 */
#include "qkoscreenconfig.h"
#include "testapp.h"
#include "uimsgcallback.h"

#include <testsupport/temphome.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// testApp() runs first, so the application is set up before the instance is fetched. Tests share
// the returned object and must leave no altered state behind.
QKOScreenConfig* config()
{
    testApp();
    return QKOScreenConfig::GetInstance();
}

} // namespace

TEST(GlobalRect, OffsetOfTheSecondDisplay)
{
    using SG = QKOScreenConfig::ScreenGeometry;
    // The expected left is p.x minus an offset that is nonzero only on screen 1 with differing
    // scales. Third case: 2000 - (-960) = 2960; fourth: -100 - 1600 = -1700. The top is never
    // shifted.
    struct Case {
        SG screens;
        double s1, s2;
        QPoint p;
        int left;
    } cases[] = {
        // On screen 0 the global x stands whatever the scales.
        {{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720), 0}, 1.5, 1.0, {100, 50}, 100},
        // Alike displays: no correction.
        {{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080), 1}, 1.0, 1.0, {2000, 50}, 2000},
        // Second display right of the first at another scale: offset 1920 - 1.5 * 1920.
        {{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720), 1}, 1.5, 1.0, {2000, 50}, 2000 - (1920 - 2880)},
        // Second display left of the first: offset -1280 + 1.5 * 1920.
        {{QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 720), 1}, 1.5, 1.0, {-100, 50}, -100 - (-1280 + 2880)},
    };
    for (const Case& c : cases) {
        const KORect rc = QKOScreenConfig::globalRectFor(c.p, QSize(300, 200), c.screens, c.s1, c.s2);
        EXPECT_EQ(rc.left, c.left);
        EXPECT_EQ(rc.top, c.p.y());
        EXPECT_EQ(rc.right, c.left + 300);
        EXPECT_EQ(rc.bottom, c.p.y() + 200);
    }
}

TEST(GlobalRect, ScalesAtOrBelowZeroAreNotKept)
{
    QKOScreenConfig* c = config();
    c->setDPIs(1.5, 0.0);
    EXPECT_EQ(c->m_dScale1, 1.5);
    EXPECT_GT(c->m_dScale2, 0.0);
    c->setDPIs(-2.0, 1.25);
    EXPECT_GT(c->m_dScale1, 0.0);
    EXPECT_EQ(c->m_dScale2, 1.25);
    // Equal scales again for the tests that follow. A null widget then yields a rectangle whose
    // right edge is 0.
    c->setDPIs(1.0, 1.0);
    EXPECT_EQ(c->getWidgetGlobalRect(nullptr).right, 0);
}

TEST(FrameDump, NamesAreReducedAndThePathStaysInTheDumpFolder)
{
    QKOScreenConfig* c = config();
    km::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    c->m_qstrBasePath = base;
    // A planar 4:2:0 picture takes width * height * 3 / 2 bytes: 24 for luma and 12 for chroma, 36
    // in all.
    std::vector<uint8_t> bytes(6 * 4 * 3 / 2, 0x55);
    KoCloudRTCVideoFrameQT frame{};
    frame.data = bytes.data();
    frame.length = uint32_t(bytes.size());
    frame.width = 6;
    frame.height = 4;
    // No folder: nothing is written, and the folder is not made.
    EXPECT_FALSE(c->dumpFrame(QStringLiteral("id"), QStringLiteral("name"), &frame));
    EXPECT_FALSE(QDir(base + "/log/tmpFrame").exists());
    ASSERT_TRUE(QDir().mkpath(base + "/log/tmpFrame"));

    // Slashes, backslashes, dots, spaces and non-ASCII letters drop out of both parts, while "-"
    // and "_" stay in an id: "id/..\\z" becomes "idz".
    struct Case {
        const char* id;
        const char* name;
        const char* file;
    } cases[] = {
        {"u-1_a", "Ann", "(Ann)u-1_a_6x4.yuv"},
        {"../../evil", "../x/y", "(xy)evil_6x4.yuv"},
        {"id/..\\z", "名字 b", "(b)idz_6x4.yuv"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(QKOScreenConfig::dumpFileName(QString::fromUtf8(k.id), QString::fromUtf8(k.name), 6, 4),
                  QString::fromLatin1(k.file));
        ASSERT_TRUE(c->dumpFrame(QString::fromUtf8(k.id), QString::fromUtf8(k.name), &frame));
        QFile f(base + "/log/tmpFrame/" + k.file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << k.file;
        EXPECT_EQ(f.readAll(), QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
    }
    // Two steps up from log/tmpFrame is the base folder, where the "../../" of the second id would
    // lead.
    EXPECT_FALSE(QFile::exists(base + "/evil_6x4.yuv"));
    c->m_qstrBasePath.clear();
}

TEST(Settings, ShowResolutionAndCacheFrameAreReadFromSysVer)
{
    QKOScreenConfig* c = config();
    km::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path());
    c->m_qstrBasePath = base;
    c->loadSettings();
    EXPECT_FALSE(c->m_bShowResolution);
    ASSERT_TRUE(QDir().mkpath(base + "/user_data"));
    QFile ini(base + "/user_data/sys_ver.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[version]\nshow_resolution=true\ncache_frame1=false\n");
    // Closing flushes the text to disk; loadSettings() would otherwise read a file that may still
    // be empty.
    ini.close();
    c->loadSettings();
    EXPECT_TRUE(c->m_bShowResolution);
    EXPECT_FALSE(c->m_bCacheFrame);
    c->m_bShowResolution = false;
    c->m_qstrBasePath.clear();
}

TEST(Callbacks, RemovingAnUnknownCallbackChangesNothing)
{
    QKOScreenConfig* c = config();
    ST_ScreenHdl hdl;
    // Being static, the counter is usable in the lambda without a capture, and only a lambda
    // without captures converts to a plain function pointer.
    static int calls = 0;
    hdl.pfnNotify = [](uint32_t, uint64_t, uint64_t) { return ++calls; };
    CWin32UICallback cb(&hdl);
    CWin32UICallback other(&hdl);
    // The shared map may already hold entries, so the size is compared with this start value and
    // not with 1.
    const int before = c->m_mapCallback.size();
    EXPECT_TRUE(c->addCallback(&cb));
    // Both callbacks wrap the same hdl, yet the removal fails: the callback object is what
    // identifies an entry, not the handle behind it.
    EXPECT_FALSE(c->removeCallback(&other));
    EXPECT_EQ(c->m_mapCallback.size(), before + 1);
    calls = 0;
    c->notifyAll(SCREEN_NOTIFY_TOOLBAR, 0, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(c->removeCallback(&cb));
    c->notifyAll(SCREEN_NOTIFY_TOOLBAR, 0, 0);
    EXPECT_EQ(calls, 1);
    // A module without a notify function stays silent.
    ST_ScreenHdl silent;
    CWin32UICallback quiet(&silent);
    EXPECT_TRUE(quiet.UIMsgNotify(SCREEN_NOTIFY_TOOLBAR, 0, 0));
}

TEST(Callbacks, ResetStateKeepsSettingsAndClearsTheScreenWideState)
{
    QKOScreenConfig* c = config();
    c->m_iCurScreenMode = 5;
    c->m_qstrWatermark = QStringLiteral("mark");
    c->m_bNewSkin = true;
    c->m_mapSubtitle[3] = ST_Subtitle{1, QStringLiteral("a"), QStringLiteral("b")};
    QSignalSpy cleaned(c, &QKOScreenConfig::notifyCleanSubtitle);
    c->resetState();
    EXPECT_EQ(c->m_iCurScreenMode, 1);
    EXPECT_TRUE(c->m_qstrWatermark.isEmpty());
    EXPECT_TRUE(c->m_mapSubtitle.empty());
    EXPECT_TRUE(c->m_bNewSkin);
    // The subtitles are emptied without the signal, so a listener to notifyCleanSubtitle hears
    // nothing of a reset.
    EXPECT_EQ(cleaned.count(), 0);
    c->m_bNewSkin = false;
    EXPECT_EQ(c->scaleSize(40), 40);
}
