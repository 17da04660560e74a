#pragma once

// Display topology (clone or extend the desktop over two displays).

#include "platform/types.h"

constexpr UINT32 SDC_TOPOLOGY_INTERNAL = 0x00000001;
constexpr UINT32 SDC_TOPOLOGY_CLONE = 0x00000002;
constexpr UINT32 SDC_TOPOLOGY_EXTEND = 0x00000004;
constexpr UINT32 SDC_TOPOLOGY_EXTERNAL = 0x00000008;
constexpr UINT32 SDC_APPLY = 0x00000080;
constexpr UINT32 QDC_DATABASE_CURRENT = 0x00000004;

enum DISPLAYCONFIG_TOPOLOGY_ID : UINT32 {
    DISPLAYCONFIG_TOPOLOGY_INTERNAL = 0x00000001,
    DISPLAYCONFIG_TOPOLOGY_CLONE = 0x00000002,
    DISPLAYCONFIG_TOPOLOGY_EXTEND = 0x00000004,
    DISPLAYCONFIG_TOPOLOGY_EXTERNAL = 0x00000008,
};

// Linux: the desktop's display layout belongs to the session (the X
// server's RandR or the compositor), not to a client: both return
// ERROR_NOT_SUPPORTED (also set as the last error) and change nothing; the
// query leaves *topology untouched.
LONG SetDisplayConfig(UINT32 numPathArrayElements, void* pathArray, UINT32 numModeInfoArrayElements,
                      void* modeInfoArray, UINT32 flags);
LONG QueryDisplayConfig(UINT32 flags, UINT32* numPathArrayElements, void* pathArray,
                        UINT32* numModeInfoArrayElements, void* modeInfoArray, DISPLAYCONFIG_TOPOLOGY_ID* topology);
