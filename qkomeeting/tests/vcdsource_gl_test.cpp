// The capture source settings under a real GL context (Xvfb with Mesa): its
// preview is an OpenGL widget inside a dialog whose parent, like the share
// source dialog, draws a drop shadow. The parent's first showing renders
// its hidden children for the shadow; the hidden preview must not start
// OpenGL there (it crashed the client), and starts it when shown itself.
#include "dlgselectvcdsource.h"
#include "mainui_setting_videodlg.h"
#include "qglobalfunc.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

bool Spin(const std::function<bool()>& done, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(VcdSourceGl, TheParentsShadowLeavesTheHiddenPreviewAloneAndShowingItStartsIt)
{
    static int argc = 1;
    static char name[] = "KoMeeting_gl_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    QDialog parent;
    parent.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    parent.setAttribute(Qt::WA_TranslucentBackground);
    parent.resize(720, 529);
    auto* content = new QFrame(&parent);
    content->resize(720, 529);
    QGlobalFunc::AddShadowFrame(&parent, content, 4, false, false);
    auto* settings = new DlgSelectVCDSource(&parent);
    settings->hide();
    mainui_setting_videodlg* preview = settings->PreviewWidget();
    ASSERT_NE(preview, nullptr);

    parent.show();
    Spin([&] { return false; }, 300);
    EXPECT_TRUE(parent.isVisible());
    EXPECT_FALSE(preview->isValid()) << "the hidden preview started OpenGL";

    settings->show();
    EXPECT_TRUE(Spin([&] { return preview->isValid(); }, 5000)) << "no GL context once shown";
    EXPECT_EQ(preview->size(), QSize(480, 270));
    settings->hide();
    parent.hide();
}

} // namespace
