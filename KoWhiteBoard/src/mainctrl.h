#pragma once

// The session controller: one per process, made by Startup after the first
// successful login. Owns the room state of the session, the floating windows
// around the canvas (tool bar, restore button, page navigator), drives the
// canvas, is the render engine's callback object and the room signalling
// delegate.

#include "boardbuild.h"
#include "mainctrlbuild.h"
#include "pagecapture.h"
#include "toolstate.h"
#include "uploadimage.h"
#include "whiteboarddelegate.h"

#include <Inkwell/meetinghub.h>
#include <Service/serviceevent.h>

#include <QElapsedTimer>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

class DraggableWgt;
class MenuBar;
class Slatehost;
class Tab;

class CMainControl : public MainControlBuildBase,
                     public CMeetingHandler,
                     public CWhiteBoardDelegate,
                     public CUploadImageDelegate {
    Q_OBJECT
public:
    CMainControl(const wchar_t* pszRoomCode, const wchar_t* pszRoomID, IXData* data,
                 const kowb::BoardBuild& build = kowb::ThisBoardBuild());
    ~CMainControl() override;

    static CMainControl* Live();
    static void SetMenuInitState(int menuState);

    // SessionController
    uint64_t canvasWindow() const override;
    void exit() override;
    void StartRoomBoard() override;
    void foldToolbar(bool bFold) override;

    void disconnect();
    void HandleGlobalChannelState();
    void HandleGlobalChannelState(int state);
    void SendLeaveRoomRequest();
    void SendFoldState(bool bFold);
    void startPage(int64_t whiteBoardId);
    void commonTimer();
    // The exit forms of a session ended from the timer: at once (0) or
    // after a delay in ms; the watch timer then ends the session with
    // triggerExitAction.
    void requestExit(int delayMs);
    bool exitRequested() const { return m_exitDelayMs >= 0; }
    // Only logged: the library has no outside control bar.
    void setExternalBar(bool enabled);

    int channelState() const { return m_channelState; }
    int toolbarShowType() const { return m_toolbarShowType; }
    bool wsLoggedOn() const { return m_wsLoggedOn; }
    bool netWarnBlink() const { return m_netWarnBlink; }
    bool retryTimerRunning() const { return m_retryTimerId != -1; }
    MenuBar* menuBar() const { return m_menuBar; }
    DraggableWgt* trayBtn() const { return m_trayBtn; }
    Tab* tab() const { return m_tab; }
    kowb::ToolState& tools() { return *m_tools; }
    uint32_t undoRedo() const { return undoRedoFlag; }

    // CWhiteBoardDelegate
    void OnMsgSend(int nCode, const CString& strCmd, IXData* request, IXData* reply) override;
    void OnMsgCome(IXData* data) override;
    void OnWhiteListAdded() override;
    void OnMaterialUploadResult(int code, std::shared_ptr<MaterialUploadApi::IMaterialUploadTask> task) override;

    // CMeetingHandler
    void OnErrorNotify(const long& hr, const wchar_t* reason) override;
    void OnSwitchPage(const wid_t& sid, const unsigned int& page_count) override;
    void OnResetOpType() override;
    void OnNotifyWindowMessage(unsigned int msg, unsigned long long wParam, long long lParam) override;
    void OnScaleScrollRange(const float& lower, const float& upper) override;
    void OnScaleScrollPos(const float& value) override;
    void OnHorzScrollRange(const float& lower, const float& upper) override;
    void OnHorzScrollPos(const float& value) override;
    void OnVertScrollRange(const float& lower, const float& upper) override;
    void OnVertScrollPos(const float& value) override;
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t> frames) override;
    void OnActionCmdAvailable(const unsigned int& flags) override;
    void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb) override;
    void OnFocusTextFontSize(const float& size) override;
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t> frames) override;
    void OnMoiveExistChanged(const wid_t& sid) override;
    void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID& ioi) override;
    void OnMoiveBitrate(const IntermediateObjectID& ioi, const int& bitrate) override;
    void OnAppendMusic(const wid_t& sid) override;
    void OnPageSwitched(unsigned long long board_no, unsigned int page_no) override;

Q_SIGNALS:
    void updateWbUI();
    void updateMenuBarUI();
    // The tool bar's fold button, handed on.
    void toFoldToolBar();

public Q_SLOTS:
    // Four rights; a clean of the whole page; the restore button's click.
    void onUpdateUI(int32_t isCommentable, int32_t isSharable, int32_t isExitable, int32_t isExternalConsole);
    void onClean();
    void onTrayClicked();
    void UpdateWhiteBoardUI();
    void UpdateWhiteBoardToolBarUI();
    void SelectOpType(WhiteBoardOpType type);
    void SelectFontSize(int nFontSize);
    void SelectPenSize(int nPenSize);
    void SelectColor(uint nColor);
    void SetZoomValue(float value, bool bIsManual);
    void OnClose();
    void onFold();
    void onUndo();
    void onSetComments();
    void toSwitchPage(int newPage);
    void captureWb();
    void OnTIMJoinRoom(int32_t nCode);
    void OnTIMReJoinRoom(int32_t nCode);
    void OnWebsocketLoginResult(int32_t nCode);
    void OnNetWsTimAppraiseChange(NetOverallAppraise noa);
    void OnNetOverallAppraiseChange(NetOverallAppraise noa);

public:
    // What the session asks of every controller (slots of SessionController),
    // and the tool bar's and the tools' calls: plain calls, connected by
    // function.
    void onUpdateUI(int32_t isCanChgRight, int32_t isEditble, int32_t isExitable, int32_t isExternalConsole,
                    int32_t isHiddenToolBar, CString commentUserId, CString commentUserName) override;
    void onUpdateSettings(bool bShowNickname, int nBottom) override;
    void onShow(bool bIsShow) override;
    void SelectTextColor(uint nColor);
    void onUnfold();
    void onRedo();
    void onClean(int clearType);

protected:
    void timerEvent(QTimerEvent* event) override;
    void OnImageUploadStart(const std::wstring& source, const std::wstring& target) override;
    void OnImageUploadResult(unsigned code, const std::wstring& source, const std::wstring& local,
                             const std::wstring& url) override;

private:
    // The base hands the events to the handlers below.
    friend MainControlBuildBase;
    const kowb::BoardBuild& m_build;
    void init();
    void initWbProperty();
    void onIMDisconnect(int32_t byUser);
    // Listeners of process-wide signals, called on the raiser's thread: they
    // bring the work to the GUI thread (the newer controller by re-emitting
    // its own signals over queued connections, the older by queued calls).
    void subscribe();
    void onImJoin(int code);
    void onImRejoin(int code);
    // IM messages between the service library and the engine.
    void onImSend(const char* mid, const char* api, const char* gid, const char* guid, int code, const char* desc,
                  const char* msg);
    void onImMessage(const char*, const char*, const char*, const char* gid, const char* guid, int64_t,
                     const char* msg);
    void relaySend(QString mid, QString api, QString group_id, QString group_uid, int code, QString desc,
                   QString message);
    void relayMessage(QString group_id, QString group_uid, QString message);
    void onImDisconnect(unsigned byUser);
    void onLoginResult(const int& code);
    void onWsTimAppraise(const NetOverallAppraise& noa);
    void onOverallAppraise(const NetOverallAppraise& noa);
    void Fail(const QString& text, int exitCode);
    // The meeting client's named mutex is gone (false when none is named).
    bool ClientGone() const;
    void finishRequestedExit();
    WbToolDefaults ToolDefaults() const;

    std::unique_ptr<kowb::ToolState> m_tools;
    uint32_t undoRedoFlag = 0;
    NetOverallAppraise m_lastAppraise = NetAppraiseUninit;
    bool m_netWarnBlink = false;
    Slatehost* m_canvas = nullptr;
    MenuBar* m_menuBar = nullptr;
    DraggableWgt* m_trayBtn = nullptr;
    Tab* m_tab = nullptr;
    int m_channelState = 0;
    int m_toolbarShowType = 0;
    std::wstring m_roomId;
    int m_retryTimerId = -1;
    int m_netWarnTimerId = -1;
    bool m_boardStarted = false;
    int m_commonTimerId = 0;
    bool m_bHide = false;
    CString m_boardList;
    bool WhiteBoardInitFinish = false;
    // A restore asked for by an engine error runs from the event loop, once
    // however many errors came meanwhile: run inside the error's own call, a
    // restore that fails at once would recurse without end.
    bool m_restorePending = false;
    bool IMJoinFinish = false;
    std::unique_ptr<ScreenCapturerMagnifier> m_capturer;
    bool m_wsLoggedOn = false;
    bool m_toolBarPlaced = false;
    bool m_trayBtnPlaced = false;
    bool m_lastShouldShowMenuBar = true;
    bool m_firstToolBarUpdate = true;
    bool m_subscribed = false;
    int m_foregroundMisses = 0;
    int m_exitDelayMs = -1; // none requested
    bool m_exitFinished = false;
    QElapsedTimer m_exitClock;
};
