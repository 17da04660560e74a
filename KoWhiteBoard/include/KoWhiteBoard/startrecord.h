#pragma once

// The start record the host hands to the window library, one per build: the
// library's build policy gives each build its own (the older record names
// some fields differently and lacks the newer service's). Every other
// declaration of the library's interface is the same in both builds.

#include <platform/types.h>

#include <cstdint>
#include <string>

// Texts are 8-bit (UTF-8 here) unless said otherwise.
#if defined(KM_WB_V1)
// The older build's start record: what the room hands over, in this order.
struct KoBoardStartParm {
    std::string strRoomCode;       // empty for "no_room_code"
    std::string strServiceId;
    std::string strPadding;        // board service key: never logged in clear
    int32_t isInitiator = 0;
    std::string strSaveFolder;     // folder of saved page pictures
    int32_t isTV = 0;
    int32_t isCommentable = 0;
    int32_t isSharable = 0;
    int32_t isExitable = 0;
    int32_t isAnnotate = 0;        // 1 annotation over a shared screen, 0 whiteboard
    int32_t reservedFlag = 1;      // the settings record's start flag
    int32_t screenNo = 0;
    std::string strUserId;         // empty: the machine's local GUID
    std::string version;
    std::string versionName;
    std::string nickname;          // given as hex digits of its bytes; stored decoded
    HWND hMeetingWnd = nullptr;    // meeting room window on the message bus
    std::string strAppName;        // the meeting client's named mutex
    int32_t bIsKochat = 0;
};
#else
struct KoBoardStartParm {
    std::string strRoomCode;       // empty: an annotation that gets its room later
    std::string strServiceId;
    std::string strPadding;        // board service key: never logged in clear
    int32_t isInitiator = 0;
    std::string strSavePath;       // folder of saved page pictures
    int32_t isTV = 0;
    int32_t isCommentable = 0;
    int32_t isSharable = 0;
    int32_t isExitable = 0;
    int32_t isAnnotate = 0;        // 1 annotation over a shared screen, 0 whiteboard
    int32_t isPrivate = 1;
    int32_t isV1 = 1;
    HWND hwndUnderlay = nullptr;   // window the annotation follows
    RECT rcShare{0, 0, 0, 0};
    int32_t reservedFlag = 1;
    int32_t screenNo = 0;
    bool isStartupByMultiSteps = true;
    int32_t deviceType = 0;
    std::string customerId;
    std::string deviceId;
    std::string strUserId;         // empty: the machine's local GUID
    std::string version;
    std::string versionName;
    std::string nickname;          // given as hex digits of its bytes; stored decoded
    HWND hwndRoom = nullptr;       // meeting room window on the message bus
    std::string strClientMutex;
    bool bIsKochat = false;
    int32_t appenv = 0;
    std::string strPrivateAddr;
};
#endif
