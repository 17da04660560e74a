#pragma once

#include "komeetingdll/komeetingdll_global.h"

// What this client shares, is about to share, and on which screen.
class KOMEETINGDLL_EXPORT ShareManager final {
public:
    enum ShareStatus {
        NoShare = 0,
        ShareScreen = 1,
        ShareWindow = 2,
        ShareWhiteboard = 3,
        ShareScreenByCode = 4, // requested for a meeting entered with a share code
        ShareHdmiInput = 5,
        ShareFullScreen = 6,
        ShareCaptureDevice = 7,
    };
    enum ShareDisplayStatus { DISPLAY_MAIN = 0, DISPLAY_EXTENDED = 1, DISPLAY_UNSET = 2 };

    static ShareManager& GetInstance();

    void SetShareStatus(ShareStatus status);
    ShareStatus GetShareStatus() const { return m_shareStatus; }
    bool IsShareStatus(ShareStatus status) const { return m_shareStatus == status; }
    void SetPrepareShareStatus(ShareStatus status);
    ShareStatus GetPrepareShareStatus() const { return m_prepareShareStatus; }
    void SetShareDisplayStatus(ShareDisplayStatus status) { m_displayStatus = status; }
    ShareDisplayStatus GetShareDisplayStatus() const { return m_displayStatus; }
    void SetShareTypeAndIndex(int type, int index);
    void GetShareTypeAndIndex(int& type, int& index) const;
    void SetShareScreenInSmallWnd(bool on) { m_shareScreenInSmallWnd = on; }
    bool IsShareScreenInSmallWnd() const { return m_shareScreenInSmallWnd; }

    bool IsOtherShare() const;
    bool IsOtherShareScreen() const;
    bool IsOtherShareBoard() const;
    bool IsMeOrOtherShare() const;
    bool IsShareSameToDesktop() const;
    bool IsShareWhiteboard() const;
    bool IsStatusNeedShowMainUI() const;
    bool ShouldShowExtendWindow() const;

    // Back to a fresh state (the library's tests).
    void Reset();

private:
    ShareManager() = default;
    ShareStatus m_shareStatus = NoShare;
    ShareStatus m_prepareShareStatus = NoShare;
    ShareDisplayStatus m_displayStatus = DISPLAY_UNSET;
    int m_shareType = 0;
    int m_shareIndex = 0;
    bool m_shareScreenInSmallWnd = false;
};
