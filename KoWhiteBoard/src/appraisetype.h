#pragma once

// The network appraisal travels in queued signals and calls.

#include <Service/serviceevent.h>

#include <QMetaType>

Q_DECLARE_METATYPE(NetOverallAppraise)
