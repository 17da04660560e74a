#pragma once
// The second-screen window of an extended desktop on the two-monitor test
// server, and the screen module's own window inside it.
#include "extendscreendlg.h"
#include "extendscreenmanager.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLatin1String>

#include <gtest/gtest.h>

struct SecondScreenWindow {
    ExtendScreenManager* manager = nullptr;
    CExtendScreenDlg* window = nullptr;
    QDialog* module = nullptr;

    // A fresh display manager on an extended desktop; fails when the server
    // lacks the second monitor or a window is missing.
    ::testing::AssertionResult Open()
    {
        if (QGuiApplication::screens().size() != 2)
            return ::testing::AssertionFailure() << "the runner's server has two monitors";
        manager = ExtendScreenManager::GetInstance();
        manager->Reset();
        if (manager->GetDisplayMode() != ExtendScreenManager::DisplayMode_Extend)
            return ::testing::AssertionFailure() << "the desktop is not extended";
        window = manager->GetExtendScreenDlg();
        if (!window)
            return ::testing::AssertionFailure() << "no second-screen window";
        for (QDialog* d : window->findChildren<QDialog*>())
            if (QLatin1String(d->metaObject()->className()) == QLatin1String("QDlgExtScreen"))
                module = d;
        if (!module)
            return ::testing::AssertionFailure() << "no screen module window inside it";
        return ::testing::AssertionSuccess();
    }
};
