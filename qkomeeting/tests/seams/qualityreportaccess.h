#pragma once

#include "qualityreport.h"

struct QualityReportPacerTestAccess {
    // As at the process's start: the next report may go at once.
    static void Reset() { QualityReportPacer::s_lastMs = 0; }
};
