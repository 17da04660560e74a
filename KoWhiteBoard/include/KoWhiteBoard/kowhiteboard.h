#pragma once

// The whiteboard window library: one whiteboard or screen annotation per
// process, started, steered and stopped by its host program through the
// KoWhiteBoard singleton on the host's GUI thread. Records cross as value
// copies; the library answers through one plain notify function.

#include <Inkwell/meetinghub.h>
#include <platform/types.h>

#include <cstdint>
#include <string>

#define KOWHITEBOARD_API __attribute__((visibility("default")))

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

struct KoBoardStopParm {
    int32_t reserved = 0;
};

struct KoBoardUpdateParm {
    int32_t isCommentable = 0;
    int32_t isSharable = 0;
    int32_t isExitable = 0;
    int32_t isExternalConsole = 0;
    int32_t isHiddenToolBar = 0;
    std::string commentUserId;
    std::string commentUserName;
};

enum BoardNotifyCode : int32_t {
    BOARD_NOTIFY_START = 1,
    BOARD_NOTIFY_COMMENT = 2,
    BOARD_NOTIFY_EXIT = 3,
};

struct OnBoardNotifyParm {
    int32_t code = 0;
    uint64_t hwnd = 0; // the canvas window (a Qt window id) for codes 1 and 2
};

using BoardNotifyFn = void (*)(OnBoardNotifyParm&);

class QToast;

class KOWHITEBOARD_API KoWhiteBoard {
public:
    static const int TOASTWND_NUM = 4;

    static KoWhiteBoard& instance();
    ~KoWhiteBoard();
    KoWhiteBoard(const KoWhiteBoard&) = delete;
    KoWhiteBoard& operator=(const KoWhiteBoard&) = delete;

    void setNotify(BoardNotifyFn notify);
    int start(const KoBoardStartParm& parm);
    int stop(const KoBoardStopParm& parm);
    int update(const KoBoardUpdateParm& parm);
#if !defined(KM_WB_V1) // the older engine's settings record is not the library's
    int updateSettings(const _WhiteboardSettings_& settings);
    int show(bool bShow);
    int foldToolbar(bool fold);

    void SetWhiteboardSettings(const _WhiteboardSettings_& settings, bool move);
    _WhiteboardSettings_ GetWhiteboardSettings();
#endif
    void SetWhiteboardStartParam(const KoBoardStartParm& parm);
    KoBoardStartParm GetWhiteboardStartParam();
    void SetWhiteboardRect(const RECT& rect);
    void updateNickName(std::string nickname);
    void ContinueSignal(const wchar_t* roomCode);
    bool IsMainControlEmpty();

    void toast(const std::string& text, int ms);
    void toast(const std::string& text, int x, int y, int ms);
    void toast(const std::string& peer, const std::string& text, int x, int y, int ms);
    void setToastTopmost();
    int getToastHandle();
    // The meeting room's answer to a page capture it was asked for
    // (WP_REQ_SNAPSHOT_RESULT: 1 saved, 0 not); the save notice follows it.
    void snapshotResult(int ok);

private:
    KoWhiteBoard();
    int init();
    void cleanup();
    void onNotify(OnBoardNotifyParm& parm);

    BoardNotifyFn m_notify = nullptr;
    bool m_started = false;
    QToast* m_toasts[TOASTWND_NUM] = {};
    QToast* m_wbToast = nullptr;
};

#if defined(KM_WB_V1)
// The older engine looks this one up (a per-peer toast over the board).
KOWHITEBOARD_API void toast(const std::string& peer_name, const std::string& text, int x, int y, int ms);
#else
// Looked up by name by the render engine's board window.
extern "C" {
KOWHITEBOARD_API void toast_common_wb(std::string& text, int ms);
KOWHITEBOARD_API void toast_common(std::string& text, int x, int y, int ms);
KOWHITEBOARD_API void toast_with_peername(std::string& peer, std::string& text, int x, int y, int ms);
}
#endif
