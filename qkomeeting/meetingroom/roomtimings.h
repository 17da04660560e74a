#pragma once
// The room's waits before its delayed steps and its clock, each concern's
// own shipped value by default; a room made with other values keeps them.
#include "roomdevices.h"
#include "roomdisplaymoves.h"
#include "roommedia.h"
#include "roompassage.h"
#include "roomprotection.h"
#include "roomrename.h"
#include "roomshare.h"

#include <QtGlobal>

#include <functional>

struct RoomTimings {
    int rtcExitTimeoutMs = RoomPassage::kRtcExitTimeoutMs;
    int permissionBoxDelayMs = RoomMedia::kPermissionBoxDelayMs;
    RoomDevices::Timing devices;
    RoomShare::Timing share;
    int renameAnswerMs = RoomRename::kAnswerMs;
    int protectionDelayMs = RoomProtection::kApplyDelayMs;
    RoomDisplayMoves::Timing displays;
    // ms since the epoch for the speaking levels and the statistics; empty: the system's.
    std::function<qint64()> clock;
};
