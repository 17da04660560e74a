// The camera preview drawn by a real GL context (Xvfb with Mesa).
#include "mainui_setting_videodlg.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Runs the event loop in ms / 5 rounds, each followed by a 5 ms sleep, so the limit is approximate
// and can stretch to about twice ms.
bool SpinFor(const std::function<bool()>& done, int ms)
{
    for (int i = 0; i < ms / 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Asked once more because the condition may come true in the last sleep, and because ms below
    // 5 gives no round at all.
    return done();
}

// The shader's own formula, for one solid colour.
QColor Bt601(int y, int u, int v)
{
    // Chroma 128 is not quite zero here: 128/128/128 gives U = V = 0.00196, so the result is (129,
    // 128, 129), not an even grey.
    const double Y = y / 255.0, U = u / 255.0 - 0.5, V = v / 255.0 - 0.5;
    auto c = [](double x) { return int(std::lround(std::clamp(x, 0.0, 1.0) * 255.0)); };
    return QColor(c(Y + 1.13983 * V), c(Y - 0.39465 * U - 0.58060 * V), c(Y + 2.03211 * U));
}

void ExpectNear(const QColor& got, const QColor& want, const char* what)
{
    EXPECT_LE(std::abs(got.red() - want.red()), 3) << what << " red " << got.red() << " vs " << want.red();
    EXPECT_LE(std::abs(got.green() - want.green()), 3) << what << " green " << got.green() << " vs " << want.green();
    EXPECT_LE(std::abs(got.blue() - want.blue()), 3) << what << " blue " << got.blue() << " vs " << want.blue();
}

TEST(PreviewGl, ASolidFrameIsDrawnWithTheYuvFormulaAndTheBackgroundReturns)
{
    // QApplication keeps references to argc and argv, so they must outlive this test; the
    // application itself is never deleted.
    static int argc = 1;
    static char name[] = "KoMeeting_gl_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    // The view reads its time through the lambda, so the test moves the clock by assigning to this
    // variable.
    qint64 now = 0;
    mainui_setting_videodlg view(nullptr, [&] { return now; });
    view.resize(128, 96);
    view.show();
    ASSERT_TRUE(SpinFor([&] { return view.isValid(); }, 5000)) << "no GL context";

    const QColor background(0x1C, 0x1F, 0x25);
    ExpectNear(view.grabFramebuffer().pixelColor(64, 48), background, "before any frame");

    struct Case {
        int y, u, v;
    };
    // Colours inside the RGB range, so that no channel is clamped.
    const Case cases[] = {{128, 128, 128}, {120, 100, 160}, {90, 150, 110}, {150, 110, 140}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "/" << c.u << "/" << c.v);
        const unsigned w = 64, h = 48;
        // Planar layout: 3072 bytes of Y, then 768 each of U and V, 4608 in all. resize fills only
        // the bytes it appends, so the earlier planes stay as they are.
        std::vector<char> bytes(w * h, char(c.y));
        bytes.resize(w * h + w * h / 4, char(c.u));
        bytes.resize(w * h + w * h / 2, char(c.v));
        KoCloudRTCVideoFrame frame{};
        frame.data = bytes.data();
        frame.length = uint32_t(bytes.size());
        frame.width = w;
        frame.height = h;
        // The frame arrives on a foreign thread; joining it keeps the local buffer alive for the
        // whole call.
        std::thread([&] { view.OnRenderVideoFrame("local", TagKoCloudRTCStreamType(0), &frame); }).join();
        QCoreApplication::processEvents();
        const QImage image = view.grabFramebuffer();
        for (QPoint p : {QPoint(5, 5), QPoint(64, 48), QPoint(120, 90)})
            ExpectNear(image.pixelColor(p), Bt601(c.y, c.u, c.v), "frame");
    }
    // The frames came at time 0; the stale check is called by hand.
    now = 2501;
    view.CheckStale();
    QCoreApplication::processEvents();
    ExpectNear(view.grabFramebuffer().pixelColor(64, 48), background, "after the stall");
}

} // namespace
