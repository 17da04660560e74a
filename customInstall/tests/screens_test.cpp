// The installer window's three pages on a real X server, saved as pictures.

#include "instfixture.h"

#include "global.h"
#include "ipcmform.h"
#include "mainform.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <set>

using namespace insttest;

namespace {

// Distinct colours in the picture: a blank page has one or two.
size_t colours(const QImage& img)
{
    std::set<QRgb> seen;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            seen.insert(img.pixel(x, y));
    return seen.size();
}

TEST(ScreensTest, ThreePagesAreDrawn)
{
    EnsureApp();
    Global::ResetValues();
    Global::SetQuitHooks({[](int) {}, [](int) {}});
    IPCmForm ipc;
    MainForm form;
    form.setIPCForm(&ipc);
    ipc.setMainForm(&form);
    form.show();
    const QString folder = QString::fromStdString(Program("")) + "../test-artifacts/KoMeetingInst";
    QDir().mkpath(folder);

    auto save = [&](const char* name) {
        PumpFor(100);
        const QImage img = form.grab().toImage();
        EXPECT_TRUE(img.save(folder + "/" + name + ".png"));
        EXPECT_GT(colours(img), 10u) << name;
    };
    save("choose");
    form.startInstallDirectly();
    ASSERT_EQ(form.pageState(), 1);
    save("installing");
    ASSERT_TRUE(PumpUntil([&] { return form.pageState() == 2; }, 15000));
    save("completed");
    Global::SetQuitHooks({});
}

} // namespace
