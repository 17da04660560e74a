#pragma once
// The controller fixture on the runner's X server with two monitors side by
// side, with an anonymous session; the tests skip where that server could not
// start. Derived fixtures return from their set-up when this one skipped or failed.
#include "controllerfixture.h"
#include "testenv.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>

class TwoMonitorsControllerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
            GTEST_SKIP() << why;
        ControllerTest::SetUp();
        controllerSetUp = true;
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the runner's server has two monitors";
        for (QScreen* s : QGuiApplication::screens())
            if (s != QGuiApplication::primaryScreen())
                second = s;
        ASSERT_NE(second, nullptr);
        // A dialog opens on the monitor under the pointer: every test starts
        // with it on the primary one, wherever the last test left it.
        const QPoint home = QGuiApplication::primaryScreen()->geometry().center();
        QCursor::setPos(home);
        ASSERT_TRUE(SpinUntil([&] { return QCursor::pos() == home; }));
        GiveAnonymousSession();
    }
    void TearDown() override
    {
        // A skipped test set nothing up to take down.
        if (controllerSetUp)
            ControllerTest::TearDown();
    }
    bool SetUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    // The monitor that is not the primary one.
    QScreen* second = nullptr;

private:
    bool controllerSetUp = false;
};
