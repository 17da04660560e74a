#pragma once
// What the room is given from outside: its waits before delayed steps, its
// clock, the board host's folder and its window's calls, each the shipped
// one by default; a room made with others keeps them for its life.
#include "roomboardbridge.h"
#include "roomdevices.h"
#include "roomdisplaymoves.h"
#include "roommedia.h"
#include "roompassage.h"
#include "roomprotection.h"
#include "roomrename.h"
#include "roomshare.h"

#include <QtGlobal>

#include <functional>

struct RoomSurroundings {
    int rtcExitTimeoutMs = RoomPassage::kRtcExitTimeoutMs;
    int permissionBoxDelayMs = RoomMedia::kPermissionBoxDelayMs;
    RoomDevices::Timing devices;
    RoomShare::Timing share;
    int renameAnswerMs = RoomRename::kAnswerMs;
    int protectionDelayMs = RoomProtection::kApplyDelayMs;
    RoomDisplayMoves::Timing displays;
    // ms since the epoch for the speaking levels and the statistics; empty: the system's.
    std::function<qint64()> clock;
    // The whiteboard host's programs and board window.
    RoomBoardBridge::Setup board = RoomBoardBridge::DefaultSetup();
};
