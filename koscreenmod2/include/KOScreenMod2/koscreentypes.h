#pragma once

// Plain types shared by the screen module and its host: the rectangle the
// module returns, the engine's video frame record as the module reads it, the
// notify function and its codes, and the layout modes.

#include <cstddef>
#include <cstdint>

#if defined(KOSCREENMOD2_BUILDING)
#define KOSCREEN_EXPORT __attribute__((visibility("default")))
#else
#define KOSCREEN_EXPORT
#endif

// Rectangle returned to the host: left, top, right, bottom, 32-bit signed.
struct KORect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(KORect) == 16, "KORect is four 32-bit edges");

// The RTC engine's decoded video frame. The module reads only the data
// pointer, the length, the width and the height; the image is one contiguous
// I420 picture without row padding (Y, then U and V of ((w+1)/2) x ((h+1)/2)).
// The engine's own record carries the same numbers; the host passes its
// pointer through unchanged.
struct KoCloudRTCVideoFrameQT {
    uint64_t reserved0;    // not read
    uint8_t* data;         // byte 8
    uint32_t length;       // byte 16
    uint32_t width;        // byte 20
    uint32_t height;       // byte 24
    uint32_t reserved1;    // not read
};
static_assert(offsetof(KoCloudRTCVideoFrameQT, data) == 8, "frame data pointer at byte 8");
static_assert(offsetof(KoCloudRTCVideoFrameQT, length) == 16, "frame length at byte 16");
static_assert(offsetof(KoCloudRTCVideoFrameQT, width) == 20, "frame width at byte 20");
static_assert(offsetof(KoCloudRTCVideoFrameQT, height) == 24, "frame height at byte 24");

// The host's notify function; the module ignores its result.
typedef int (*KOScreenNotify)(uint32_t code, uint64_t wParam, uint64_t lParam);

// Notify codes. For codes about one tile wParam is the tile record and lParam
// the user data given to KOScreen_AddPerson (code 20: wParam is the person
// handle).
enum : uint32_t {
    SCREEN_NOTIFY_CLICK_MIC = 0,
    SCREEN_NOTIFY_CLICK_MORE = 1,          // wParam: global x for the menu
    SCREEN_NOTIFY_STREAM_TYPE0 = 2,        // engine level 0
    SCREEN_NOTIFY_STREAM_TYPE1 = 3,        // engine level 1
    SCREEN_NOTIFY_STREAM_TYPE2 = 4,        // engine level 2
    SCREEN_NOTIFY_MODE_CHANGED = 8,        // wParam 5, 6 or 7
    SCREEN_NOTIFY_SHARE_TIP = 10,
    SCREEN_NOTIFY_TOOLBAR = 11,
    SCREEN_NOTIFY_LOCKLOOK_REFUSED = 12,
    SCREEN_NOTIFY_ALLLOOK_REFUSED = 13,
    SCREEN_NOTIFY_LOCKLOOK_CANCELLED = 16,
    SCREEN_NOTIFY_REMOTE_STOP = 17,
    SCREEN_NOTIFY_REMOTE_PLAY = 18,
    SCREEN_NOTIFY_MORE_HIDDEN = 19,
    SCREEN_NOTIFY_USER_INFO = 20,
    SCREEN_NOTIFY_RECALL_PERSON = 24,
    SCREEN_NOTIFY_SHARE_SMALL_WND = 25,    // wParam 1 when the share tile is small
    SCREEN_NOTIFY_PICINPIC_SHOWN = 26,
};

// Layout modes; 4 to 8 are the focus modes. Any other stored value is laid
// out as 1.
enum eLayoutType : int {
    e_layout_EqualCut = 1,
    e_layout_6Cut = 2,
    e_layout_8Cut = 3,
    e_layout_PicInPic = 4,
    e_layout_SpeakerLeft = 5,
    e_layout_SpeakerTop = 6,
    e_layout_SpeakerBottom = 7,
    e_layout_Speaker4 = 8,
    e_layout_SignalFull = 9,
};
