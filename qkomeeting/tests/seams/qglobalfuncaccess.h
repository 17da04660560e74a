#pragma once

#include "qglobalfunc.h"

struct QGlobalFuncTestAccess {
    // The assistant audio's renewal delay runs through `schedule`; empty
    // brings back the Qt timer.
    static void SetAssistSchedule(std::function<void(int, std::function<void()>)> schedule)
    {
        QGlobalFunc::s_assistSchedule = std::move(schedule);
    }
};
