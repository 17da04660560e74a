#pragma once

#include "dlgsharetipbar.h"

#include <QDateTime>

struct DlgShareTipBarTestAccess {
    // The idle hide's clock, in ms since the epoch; empty brings back the
    // real one. The idle time starts again either way.
    static void SetClock(std::function<qint64()> clock)
    {
        DlgShareTipBar::s_clock = clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); };
        DlgShareTipBar::s_lastActivityMs = -1;
    }
    static void HoverTick(DlgShareTipBar& bar) { bar.OnHoverTick(); }
};
