#pragma once

#include <KOScreenMod2/koscreentypes.h>

#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class QWidget;
class CAbsUIMsgCallback;
class QDlgExtScreen;
struct tagPersonInfo;
using ST_PersonInfo = tagPersonInfo;

struct ST_Subtitle {
    int iValue = 0;
    QString qstrText1;
    QString qstrText2;
};

// The module's one shared object: screen-wide state, the registry of removed
// tile records, the caption store, the notify callbacks, the play mutex, and
// the signal hub between the C interface and the windows. Lives on the GUI
// thread from its first use until the process ends.
class QKOScreenConfig final : public QObject {
    Q_OBJECT
public:
    static QKOScreenConfig* GetInstance();

    static constexpr int kMaxSubtitles = 64;

    QMap<void*, void*> m_mapDelPerson;
    int m_iCurScreenMode = 1;
    int m_iPreScreenMode = 1;
    QWidget* m_pFocusWidget = nullptr;
    QWidget* m_pSpeaker4BigWidget = nullptr;
    QWidget* m_pCutBigWidget = nullptr;
    QWidget* m_pMaxWidget = nullptr;
    QString m_qstrPicPath = QStringLiteral(":/pic/");
    QString m_qstrSvgPath = QStringLiteral(":/svg/");
    QRect m_rcToolbar;
    QRect m_rcScreen;
    bool m_bToolbarShow = true;
    bool m_bOpenSubtitle = false;
    bool m_bSelfIsManager = false;
    bool m_bUserShare = false;
    bool m_bDisplayOrder = false;
    std::atomic<bool> m_bCacheFrame{false};      // written by the settings loader thread
    std::atomic<bool> m_bShowResolution{false};
    QString m_qstrExtUserID = QStringLiteral("@");
    bool m_bShowPicInPic = true;
    QDlgExtScreen* m_pDlgExtScreen = nullptr;
    std::atomic<bool> m_bLocalShare{false};     // read by the frame path
    QString m_qstrAciveUserID;
    bool m_bRoomMinimized = false;
    bool m_bPrimaryScreen = false;
    QString m_qstrBasePath;
    QString m_qstrWatermark;
    QString m_qstrWBShareUserID;
    int m_iPersonCount = 0;
    std::map<int, ST_Subtitle> m_mapSubtitle;
    QMap<CAbsUIMsgCallback*, CAbsUIMsgCallback*> m_mapCallback;
    bool m_bNewSkin = false;
    bool m_bSharePause = false;
    std::recursive_mutex m_mutexPlay;
    // Leaf lock of the registry of removed records: painting and binding ask
    // it while holding a tile's lock, which the frame path takes inside the
    // play mutex.
    mutable std::mutex m_mutexDelRegistry;
    double m_dScale1 = 1.0;
    double m_dScale2 = 1.0;

    void getLoadingParam();
    // Reads the settings file on the calling thread (the loader's body).
    void loadSettings();
    void loadSettingsFrom(const QString& file);
    bool testDelPerson(void* pPerson, bool bErase);
    // Runs fn on a record not registered removed, with the registry's lock
    // held: a record is registered before it is freed, so it stays alive
    // through fn. fn only reads atomics and pointers.
    template <class Fn>
    bool withLiveRecord(void* pPerson, Fn&& fn)
    {
        std::lock_guard<std::mutex> lock(m_mutexDelRegistry);
        if (m_mapDelPerson.contains(pPerson))
            return false;
        fn();
        return true;
    }
    void addDelPerson(void* pPerson);
    bool addCallback(CAbsUIMsgCallback* cb);
    bool removeCallback(CAbsUIMsgCallback* cb);
    void addSubtitle(int id, int value, const QString& text1, const QString& text2);
    void clearSubtitles();
    void openSubtitle(bool bOpen);
    void setToolbarStatus(const QRect& rc, bool bShow);
    void setDPIs(double scale1, double scale2);
    void resetState();
    QString getBgColor() const;
    QString getFontColor() const;
    QString getPicInPicBgColor() const;
    int scaleSize(int size) const { return size; }
    bool isExtPrimary() const;
    KORect getWidgetGlobalRect(QWidget* widget) const;

    // Sends a notification to every registered callback, in map order.
    void notifyAll(uint32_t code, uint64_t wParam, uint64_t lParam);

    // Writes one frame to "<base>/log/tmpFrame/(<name>)<id>_<w>x<h>.yuv".
    // Name and id are reduced to [A-Za-z0-9_-]; the file must stay inside the
    // dump folder, which is never created here.
    bool dumpFrame(const QString& userID, const QString& userName, const KoCloudRTCVideoFrameQT* frame);
    static QString dumpFileName(const QString& userID, const QString& userName, uint32_t w, uint32_t h);

    // Milliseconds since the epoch; the page-turn stopwatch and the frame
    // times read it.
    int64_t nowMs() const { return m_clock ? m_clock() : defaultNowMs(); }
    void setClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    static int64_t defaultNowMs();

    // Screens the global rectangle is computed against (the desktop's).
    struct ScreenGeometry {
        QRect screen0;
        QRect screen1;
        int widgetScreen = 0;
    };
    static KORect globalRectFor(const QPoint& globalTopLeft, const QSize& size, const ScreenGeometry& screens,
                                double scale1, double scale2);

signals:
    // Commands from the C interface to the screen dialog.
    void modSignalDelPerson(void*);
    void modSignalAudioMute(void*, bool);
    void modSignalHasMic(void*, bool);
    void modSignalPersonInfo(void* pPerson, bool bSelf, int iRoleType, QString qstrName);
    void modSignalVolume(void*, int);
    void modSignalMoreInHide(void*);
    void modSignalUpdateNetWeak(QString qstrUsesrID, bool bNetWeak, int iNetLevel);
    void modSignalSetScreenMode(int iMode);
    void modSignalMeetingRoomMinimized(bool bMinimized);
    void modSignalFocusByUserID(QString qstrUserID);
    void modSignalVoiceActivate(QString qstrUserID);
    void modSignalCancelVoiceActivate();
    void modSignalSetSpeakList(QString);
    void modSignalStartLocalShare(int, bool);
    void modSignalStopLoaclShare();
    void modSignalPrimaryScreenChanged();
    void modSignalShareWhiteBoard(QString qstrUserID, bool bShare, bool bDulMode);
    void modSignalSetSharePause(bool bPause);
    void modSignalSetShareWatermark();
    void modSignalReposShareWgtPos();
    void modSignalOpenSubtitle(bool bOpen);
    void modSignalAddSubtitle();
    void modSignalAddPerson(void*);
    // Declared and connected; the C interface calls the dialog directly.
    void modSignalMove(QRect rc);
    void modSignalAllLook(void* pPerson, bool bAllLook);
    void modSignalPreviewMute(void*, bool);
    void modSignalLookLock(void* pPerson, bool bLockLook);
    void modSignalMeetingMode(int iMode);
    void modSignalScreenToolbar(QRect rc, bool bShow);
    void modSignalSwitchMode();
    void modSignalJoinMeetingFinish();

    // Between the module's windows.
    void notifyClickAudioCtrl(void* pPerson);
    void notifyClickMore(void* pPerson, int igPosRight);
    void notifyDisplayOrder(bool bOrderForMute = false);
    void notifyToolbar(QRect rc, bool bShow);
    void playFrameUpdateUI(void* pPerson, int iWidth, int iHeight);
    void clickPageCtl(QWidget*);
    void notifyUpdatePersonInfo(void* pPlayHdl, void* pPerson);
    void notifyCurScreenMode(int iMode);
    void notifyCleanSubtitle();
    void notifyClickExtPlayWidget(void*);
    void notifyClickPicInPicPlayWidget(void*);
    void notifyExtPreview(QString qstrUserID, bool bPreview);
    void notifyExtPersonInfo(ST_PersonInfo*);
    void notifyPicInPicOne();
    void notifyPicInPicMutil(bool bForceSet = false);
    void notifyPicInPicChangePage(bool bNext);

    // To the second-screen window.
    void sigExtSetPersonInfo(void* pUserData, QString qstrUserID, bool bSelf, int iRoleType, QString qstrName,
                             int iFaceColor);
    void sigExtSetLockLook(bool bLock);
    void sigExtSetAllLook(bool bLook);
    void sigExtSetMute(bool bMute);
    void sigExtSetVolume(QString qstrUserID, int iVolume);
    void sigExtSetPreview(bool bPreview);
    void sigScreenModReset();

private:
    QKOScreenConfig();
    std::function<int64_t()> m_clock;
};
