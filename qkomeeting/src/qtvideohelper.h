#pragma once
// The client's one doorway to the video screen module: changes of one
// participant (named by user id) become calls on the module's C interface,
// and the map from user id to the module's person handle is kept here.
// Every operation runs on the UI thread; the render threads only look
// handles up, under the person map's own short lock, and hand frames to the
// module outside it (the module checks both handles itself).

#include <QImage>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class CVideoCtrl;
struct KoCloudRTCVideoFrameQT;

class QtVideoHelper {
public:
    QtVideoHelper() = delete;

    static bool AddOnePerson(const std::string& userId, const std::string& openId, const QString& name,
                             int64_t joinTime, int headColorIndex, CVideoCtrl* ctrl, int joinState);
    static bool DelOnePerson(const std::string& userId);
    // Removes every tile (the RTC room was left).
    static void ExitMeeting();
    // The person handle of a user's tile; null without a tile.
    static void* FindPersonHandleByUserID(const std::string& userId);
    // Any thread: hands a frame to the user's tile. -1 without a tile, else
    // what the module answered (1 taken, 0 refused). No lock of the client
    // is held while the module takes the frame: a tile removed meanwhile
    // makes the module refuse it.
    static int PlayFrame(const std::string& userId, KoCloudRTCVideoFrameQT* frame);
    static size_t TileCount();

    static bool SetPersonInfo(const std::string& userId, bool self, int roleType, const QString& name);
    static bool SetPersonHeadImg(const std::string& userId, const QImage& image);
    static bool SetUnjoinedPersonInfo(const std::string& userId, const QString& name, int state,
                                      const QImage& avatar);
    // Without a tile the wanted state waits for the tile.
    static bool SetPersonMute(const std::string& userId, bool mute);
    static bool TestReHandleMute(const std::string& userId);
    static bool HasPendingMute(const std::string& userId);
    static bool SetHasMic(const std::string& userId, bool hasMic);
    static bool SetPersonPreview(const std::string& userId, bool preview);
    // The second screen's marks of its person.
    static void SetExtendMute(bool micOn);
    static void SetExtendPreview(bool preview);
    static bool UpdateNetWeak(const std::string& userId, bool netWeak, int netLevel);
    static bool onFocusLocalByUserID(const std::string& userId, bool lock);
    static bool OnAllLookByUserID(const std::string& userId, bool allLook);
    static bool IsShareVideo(const std::string& userId, CVideoCtrl* ctrl, bool add);
    static bool SetVoiceActivateByUserID(const std::string& userId);
    static bool CancelVoiceActivate();
    static bool SetCurSpeakPerson(const std::string& userId);
    static bool SetVolume(const std::string& userId, int volume);
    static bool MoreInHide(const std::string& userId);

    static bool UpdateShareWatermark(bool on);
    static bool RefreshShareWatermark(const std::string& userId, const QString& name);
    static QString MakeWatermarkText(const QString& name);
    // The watermark text's rules as a plain function (the caller reads the
    // account): network type 2 names the mail's local part, others the
    // nickname and mail (cloud type 2) or the name and masked phone.
    struct WatermarkInput {
        int netType = 1;
        QString name;
        QString mail;
        QString customerIp;
        QString time; // "yyyyMMddHHmm"
        bool logon = false;
        int cloudType = 0;
        QString nickName;
        QString phone;
    };
    static QString WatermarkText(const WatermarkInput& in);
    static QString MaskPhone(const QString& phone);
    // The re-invitation of one invitee: a compact JSON array of one object
    // ("ko_name", "ko_avatar_url", "ko_open_id"), values escaped by the
    // JSON writer.
    static std::string InviteJoinJson(const QString& name, const QString& avatarUrl, const QString& openId);

    static bool IsUserShare();
    static bool ShowPicInPic(bool show);
    static bool StartLocalShare(int shareType, bool dualMode);
    static bool StopLocalShare();
    static bool ChangePrimaryScreen(bool primary);
    static bool ShareWhiteBoard(const std::string& userId, bool share, bool dualMode);
    static void SetSharePause(bool pause);
    static bool OpenSubtitle(bool open);
    static bool IsWindowStateBlocked(int) { return false; }

private:
    struct Tile {
        void* person = nullptr;
        void* module = nullptr; // the module the person was added to
    };
    // Guards s_mapPlay only; never held across a call into the module.
    static std::mutex s_mapLock;
    static std::map<std::string, Tile> s_mapPlay;
    static std::map<std::string, bool> s_mapPendingMute;
};

// The screen module's notify function (UI thread); 1 for every code.
int video_layout_gl_callback(uint32_t code, uint64_t wParam, uint64_t lParam);
