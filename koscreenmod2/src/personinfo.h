#pragma once

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

#include "framehandover.h"

class CPlayWidget;

// One participant tile record. The fields the render threads touch
// (pWidget, bPreview, iLastFrameTime) are atomics: the GUI thread rebinds and
// switches them while frames arrive. Pictures come through the record's slot,
// which outlives the record while a render thread still fills a picture of it.
struct tagPersonInfo {
    QString userID;
    QString userName;
    int iRoleType = 0;                 // 0 attendee, 1 host, 2 administrator
    bool bSelf = false;
    bool bMute = true;
    bool bHasMic = true;
    std::atomic<CPlayWidget*> pWidget{nullptr};
    void* pUserData = nullptr;
    bool bLockLook = false;
    std::atomic<bool> bPreview{true};
    bool bVideoStatusChange = false;
    bool bAllLook = false;
    int eStreamStatus = 0;             // 0 unknown, 1 no video, 2 frames arriving
    bool bStreamTypePending = true;
    int iStreamType = 0;               // 2, 3 or 4 (the notify code); 0 never set
    int iVolume = 0;
    int iFaceColor = 0;
    int64_t joinTime = 0;
    std::atomic<int64_t> iLastFrameTime{0};   // ms since the epoch
    bool bInLayout = false;
    int iNetLevel = 6;                 // 6 shows no mark
    bool bNetLoadTimeout = false;
    int m_iStatus = 1;                 // invited person: 1 none, 10 calling, 11 timed out, 12 cancelled, 13 refused
    QImage headImg;
    QString qstrText2;
    // The screen dialog that made the record: the configuration's signals
    // reach every module's dialog, and only the owner acts on a record.
    const void* pOwner = nullptr;

    // Pictures from the render threads to the painter.
    const std::shared_ptr<koscreen::FrameSlot> frames = std::make_shared<koscreen::FrameSlot>();
    // Size of the newest picture the GUI thread has seen (GUI thread only).
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
};
using ST_PersonInfo = tagPersonInfo;

namespace koscreen {

inline bool isShareUserID(const QString& userID) { return userID.contains(QLatin1String("sharescreen_")); }
inline bool isUnjoinedUserID(const QString& userID) { return userID.contains(QLatin1String("unjoined_")); }

} // namespace koscreen
