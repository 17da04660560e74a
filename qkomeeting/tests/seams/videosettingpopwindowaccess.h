#pragma once

#include "videosettingpopwindow.h"

struct VideoSettingPopWindowTestAccess {
    // The next showing counts as the process's first (a test that made a
    // new engine needs the callback registered with it).
    static void ForgetFirstShow() { VideoSettingPopWindow::s_firstShow = true; }
};
