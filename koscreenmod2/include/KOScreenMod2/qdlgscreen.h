#pragma once

// The module's video layout dialog. The host reaches it through
// QDlgMain::GetDlgScreenPtr() and connects to its five signals; everything
// else is the module's own business.

#include <KOScreenMod2/koscreentypes.h>

#include <QDialog>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <cstdint>

class CPlayWidget;
class QDlgPicInPic;
class QMyPageCtrl;
struct tagPersonInfo;
using ST_PersonInfo = tagPersonInfo;

class KOSCREEN_EXPORT QDlgScreen : public QDialog {
    Q_OBJECT
public:
    explicit QDlgScreen(QWidget* parent);
    ~QDlgScreen() override;

    // Runs on the caller of KOScreen_AddPerson: prepares the record; the tile
    // comes later on the GUI thread.
    void* AddMeetingPerson(const QString& qstrUserID, const QString& qstrText2, const QString& qstrName,
                           int64_t joinTime, int iFaceColor, void* pUserData, int iStatus);
    // Render thread: hands one frame to the person's tile.
    bool playFrame(void* pPerson, KoCloudRTCVideoFrameQT* frame);

    static bool isUnjoinedPerson(tagPersonInfo* person);

    // Direct calls from the C interface (GUI thread).
    void onModAllLook(void* pPerson, bool bAllLook);
    void onModLookLock(void* pPerson, bool bLockLook);
    void onModPreview(void* pPerson, bool bPreview);
    void setJoinMeetingFinish(bool b);
    bool updatePersonHeadImg(void* pPerson, const QImage& image);
    bool updateUnJoinedPersonInfo(void* pPerson, const QString& qstrName, int iStatus, const QImage& image);
    void testShowPicInPicDialog();
    QDlgPicInPic* picInPic() const { return m_pPicInPic; }
    QWidget* GetPicInPicWidgetPtr() const;
    // The share tile whose position is reported to the host, or none; bSmall
    // tells whether it is drawn as a small tile.
    CPlayWidget* GetShareWgt(bool& bSmall) const;
    QWidget* shareWidget() const;
    // The shared picture's rectangle in screen coordinates.
    KORect GetShareWgtPos() const;
    // Where the shown tiles are, in screen coordinates.
    QVector<QRect> ShownTileRects() const;
    void CheckShareWgtPosChanged();
    void openSubtitle(bool bOpen);
    void addOnSubitleContent(int key, int colour, const QString& name, const QString& text);
    void notifyRecallPerson(tagPersonInfo* pPerson);

signals:
    void dlgScreenMicClick(void* vcp);
    void dlgScreenMoreClick(void* vcp, int ixPos);
    void dlgScreenSwitFocus(void* pFocusVcp);
    void sigShareWgtGeometry(QRect&);
    void sigMeetingRoomHadMove();

public slots:
    void onModAddPerson(void* pPerson);
    void onModDelPerson(void* pPerson);
    void onDisplayOrder(bool bReposForMute);
    void onMeetingMode(int iMode);
    void onModSetScreenMode(int iMode);
    void onModSwitchMode();
    void onPlayFrameUpdateUI(void* pPerson, int iWidth, int iHeight);
    void onModAudioMute(void* pPerson, bool bMute);
    void onModPersonInfo(void* pPerson, bool bSelf, int iRoleType, QString qstrName);
    void onModVolume(void* pPerson, int iVolume);
    void onModMoreInHide(void* pPerson);
    void onNotifyUpdateUserInfo(void* pPlayHdl, void* pPerson);
    void onModJoinMeetingFinish();
    void onClickAudioCtl(void* pPerson);
    void onClickMore(void* pPerson, int igPosRight);
    void onPlayWidgetLBtnClick(CPlayWidget* pPlayWidget);
    void onLeftBtnDBClick(CPlayWidget* pPlayWidget);
    void onPlayStatusChange(CPlayWidget*) {}
    void onClickPageCtl(QWidget* pWidget);
    void onModFocusByUserID(QString qstrUserID);
    void onModVoiceActivate(QString qstrUserID);
    void onModCancelVoiceActivate();
    void onModSetSpeakList(QString qstrText);
    void onModStartLocalShare(int iShareType, bool bDulMode);
    void onModStopLocalShare();
    void onModPrimaryScreenChanged();
    void onModMove(QRect rc);
    void onModScreenToolbar(QRect rc, bool bShow);
    void onNotifyClickExtPlayWidget(void*) {}
    void onSetPicInPicOne();
    void onSetPicInPicMutil(bool bForceSet);
    void onPicInPicChangePage(bool bNext);
    void onClickPicInPicPlayWidget(void* pWidget);
    void onMeetingRoomHadMove();
    void onKey(int iKey);
    void onWheel(int iStep);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend struct QDlgScreenTestAccess;

    // Participants and tiles.
    void InitPlayWidget();
    void initModSlotMap();
    bool DelMeetingPerson(void* pPerson);
    bool DelPerson(tagPersonInfo* info);
    void resetAll();
    CPlayWidget* findPlayWidgetByPersonInfo(tagPersonInfo* person) const;
    tagPersonInfo* getPersonInfoByPlayWidgetPtr(CPlayWidget* tile) const;
    CPlayWidget* getCurSelPlayWidgetPtr();
    int getPersonIdx(tagPersonInfo* person) const;
    bool isHasPerson(tagPersonInfo* person) const;
    int64_t getMinJoinTime();
    bool RemovePersonFromPlayMap(tagPersonInfo* person);
    void releasePlayWidgetByPersonInfo(tagPersonInfo* person);
    void resetLastNotUsePlayWidget();
    void resetPlayWidgetPtr(CPlayWidget*& tile);
    bool testResetPlayWidgetPtr(CPlayWidget*& tile, CPlayWidget* wanted);
    bool testDelPersonIsMax(tagPersonInfo* person);
    bool isLive(void* pPerson) const;
    bool isOthers(void* pPerson) const;

    // Tile state.
    bool updatePersonInfo(void* pPerson, bool bSelf, int iRoleType, const QString& qstrName);
    bool setMute(void* pPerson, bool bMute);
    bool setVolume(void* pPerson, int iVolume);
    void setPreview(void* pPerson, bool bPreview);
    void onModHasMic(void* pPerson, bool bHasMic);
    void onModUpdateNetWeak(const QString& qstrUserID, bool bNetWeak, int iNetLevel);
    void changePersonVideoMute(bool bMute);
    void setPersonMoreHide(void*);
    void testHideMoreMenu();
    void refreshTile(tagPersonInfo* person);
    void testUpdateExtScreenInfo(tagPersonInfo* person);

    // Layouts.
    bool setMeetingMode(int mode);
    void reposPlayWnd();
    void reLayoutEqualCut();
    void reLayoutSplit(int mode);
    void reLayoutPicinPic();
    void reLayoutSpeaker(int mode);
    void reLayoutSpeaker4();
    void reposMeetingSignalFull();
    void placePicInPic();
    bool settleFocusPerson(int mode);
    void hideAllPlayWnd();
    void placeOnTile(QMap<CPlayWidget*, tagPersonInfo*>::iterator& it, tagPersonInfo* person, bool alwaysRebind);
    bool testNeedOrder(tagPersonInfo* person, int index);
    bool testChangePersonToHead(tagPersonInfo* person, bool bSelf, int iRoleType);
    bool isShareScreenUser(const tagPersonInfo* person) const;

    // Focus and looks.
    tagPersonInfo* getFoucsPerson();
    bool setFocusPerson(tagPersonInfo* person);
    bool changePersonToFocus(CPlayWidget* tile);
    void reAddFocusPersonToPlayMap();
    bool testResetPreFocus();
    void testCancelLockLook(tagPersonInfo* person);
    bool setLockLookPerson(void* pPerson, bool bLockLook);
    bool setAllLook(void* pPerson, bool bAllLook);
    void applyLook(void* pPerson, bool on, bool allLook);
    bool lookInDualScreen(tagPersonInfo* person);
    void layoutForLook();
    void restoreAfterLook(bool relayoutOnly);
    void onLookToast(bool bAll);

    // Streams and frames.
    void setPersonStreamType(tagPersonInfo* person, int iStreamType);
    void switchStream(tagPersonInfo* person, int iStreamType);
    int getCurPageStreamType() const;
    void notifyRemotePlay(tagPersonInfo* person, bool bPlay);
    void resetStreamTick();
    void testStartCheckTimer();
    void testStopCehckTimer();
    void onCheckTimer();
    void onVideoMuteTimer();

    // Paging and input.
    bool nextPage();
    bool prevPage();
    int pageCount() const;
    void testShowPageButton(const QRect* rc);
    void testPrevPageForDelPerson();
    void notifyDBClickPlayWnd(int mode);
    void changeToolbarShow();

    // Shares.
    bool isShareScreen(const tagPersonInfo* person) const;
    tagPersonInfo* getWBSharePersonInfoPtr() const;
    void NotifyShareWgtPos();
    void updateShareWnd();
    void onModShareWhiteBoard(const QString& qstrUserID, bool bShare, bool bDulMode);
    void notifyShareScreenTip();
    bool isDualScreenShare() const;

    CPlayWidget* m_pFocusPlayWnd = nullptr;
    tagPersonInfo* m_pFocusPerson = nullptr;
    tagPersonInfo* m_pPreFocusPerson = nullptr;
    CPlayWidget* m_pCurSelPlayWnd = nullptr;
    CPlayWidget* m_pMaxPlayWnd = nullptr;
    CPlayWidget* m_pVoiceActivateWnd = nullptr;
    int m_iCheckTimerId = 0;
    int m_iVideoMuteTimerId = 0;
    QMap<CPlayWidget*, tagPersonInfo*> m_mapPlay;
    QVector<tagPersonInfo*> m_vecPerson;
    // Share records shown only on the second screen, each freed exactly once.
    QMap<tagPersonInfo*, tagPersonInfo*> m_mapExtSharePerson;
    CPlayWidget* m_pShareFixWnd = nullptr;
    tagPersonInfo* m_pClickFocusPerson = nullptr;
    int m_iPageIdx = 0;
    bool m_bLBtnDown = false;
    QPoint m_ptLBtnDown;
    tagPersonInfo* m_pLookPerson = nullptr;
    int m_iPreLockMode = 0;
    int64_t m_iMinJoinTime = INT64_MAX;
    tagPersonInfo* m_pMorePerson = nullptr;
    QPoint m_ptMorePos;
    int64_t m_tmPageTurn = 0;     // ms, from the configuration's clock
    bool m_bJoinMeetingFinish = false;
    QMyPageCtrl* m_pCtrlPre = nullptr;
    QMyPageCtrl* m_pCtrlNext = nullptr;
    QMyPageCtrl* m_pCtrlPre2 = nullptr;
    QMyPageCtrl* m_pCtrlNext2 = nullptr;
    QMyPageCtrl* m_pCtrlDown = nullptr;
    QMyPageCtrl* m_pCtrlUp = nullptr;
    QMyPageCtrl* m_pCtrlRHide = nullptr;
    QMyPageCtrl* m_pCtrlLShow = nullptr;
    bool m_bRightHide = false;
    QDlgPicInPic* m_pPicInPic = nullptr;
};
