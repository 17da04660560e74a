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

// Texts are 8-bit (UTF-8 here) unless said otherwise. The start record is
// the build's own (startrecord.h).
#include <KoWhiteBoard/startrecord.h>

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
    // Only the newer library defines and exports these (the older engine's
    // settings record is not the library's).
    int updateSettings(const _WhiteboardSettings_& settings);
    int show(bool bShow);
    int foldToolbar(bool fold);

    void SetWhiteboardSettings(const _WhiteboardSettings_& settings, bool move);
    _WhiteboardSettings_ GetWhiteboardSettings();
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

// The toasts the render engine's board window looks up by name; each
// build's library defines and exports its own. The older engine looks up
// this one (a per-peer toast over the board),
KOWHITEBOARD_API void toast(const std::string& peer_name, const std::string& text, int x, int y, int ms);
// the newer one these.
extern "C" {
KOWHITEBOARD_API void toast_common_wb(std::string& text, int ms);
KOWHITEBOARD_API void toast_common(std::string& text, int x, int y, int ms);
KOWHITEBOARD_API void toast_with_peername(std::string& peer, std::string& text, int x, int y, int ms);
}
