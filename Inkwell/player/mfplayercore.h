#pragma once
// The player core: one file played through a media session of the media
// layer, under a small state machine. All operations except the session's
// callback run on the thread of the event window; the session's events reach
// that thread as posted messages.

#include "player/audiorender.h"

#include <platform/media.h>
#include <platform/msgbus.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

enum CoreState : int32_t {
    Closed = 0,
    Ready = 1,
    OpenPending = 2,
    StartPending = 3,
    Playing = 4,
    PausePending = 5,
    Paused = 6,
    StopPending = 7,
    Stopped = 8,
    SeekPending = 9,
    Closing = 10,
};

enum PlaybackActionType : int32_t {
    PAT_START = 1,
    PAT_PAUSE = 2,
    PAT_STOP = 3,
    PAT_SEEK = 4,
};

constexpr UINT WM_ASYNC_ERROR_NOTIFY = WM_APP + 0xB;        // wParam: the failure
constexpr UINT WM_ASYNC_INVOKE_NOTIFY = WM_APP + 0xC;       // wParam: IMFMediaEvent* (one reference), lParam: type
constexpr UINT WM_ASYNC_END_NOTIFY = WM_APP + 0xD;
constexpr UINT WM_ASYNC_STATE_CHANGE_NOTIFY = WM_APP + 0xE;
constexpr UINT WM_REOPEN_NOTIFY = WM_APP + 0x10;

const wchar_t* CoreStateName(int32_t state);      // "Undefine" for other values
const wchar_t* PlaybackActionName(int32_t action); // "Undefine" for other values
// 0: carry it out now; 1: not now, keep it; MF_E_INVALIDREQUEST: never in
// this state; E_UNEXPECTED: unknown action.
HRESULT CheckActionInState(int32_t action, int32_t state);

class CMFPlayerCore : public IMFAsyncCallback {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG_REF AddRef() override;
    ULONG_REF Release() override;
    HRESULT GetParameters(DWORD* flags, DWORD* queue) override;
    HRESULT Invoke(IMFAsyncResult* result) override;
    virtual ~CMFPlayerCore();
    virtual HRESULT OnTopologyReady(IMFMediaEvent* event);
    virtual HRESULT OnPresentationEnded(IMFMediaEvent* event);
    virtual HRESULT OnNewPresentation(IMFMediaEvent* event);
    virtual HRESULT OnOtherSessionEvent(IMFMediaEvent* event);

    static HRESULT CreateInstance(HWND video, HWND event, CMFPlayerCore** out);

    HRESULT OpenURL(const wchar_t* url);
    HRESULT Play();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Seek(const int64_t& positionMs);
    HRESULT GetDuration(int64_t* durationMs);
    HRESULT GetPosition(int64_t* positionMs);
    HRESULT SetVolume(const float& level);
    HRESULT GetVolume(float* level);
    CoreState GetState() const { return m_state.load(); }
    int HasVideo() const { return m_pVideoDisplay ? 1 : 0; }
    float GetFrameRate();
    HRESULT Repaint();
    HRESULT ResizeVideo(const int& width, const int& height);
    int IsAudioDeviceChanged();
    HRESULT DetachWindow();
    HRESULT HandleEvent(IMFMediaEvent* event);
    HRESULT Shutdown();

protected:
    CMFPlayerCore(HWND video, HWND event);

private:
    HRESULT CreateSession();
    HRESULT CloseSession();
    HRESULT CreateMediaSource(const wchar_t* url);
    HRESULT BuildPlaybackTopology(IMFMediaSource* source, IMFPresentationDescriptor* pd, HWND video, int audio,
                                  IMFTopology** out);
    // Builds the topology for the descriptor and hands it to the session.
    HRESULT SetPlaybackTopology(IMFPresentationDescriptor* pd);
    HRESULT AddStreamBranch(IMFTopology* topology, IMFMediaSource* source, IMFPresentationDescriptor* pd, DWORD index,
                            HWND video, int audio);
    HRESULT CreateRendererActivate(IMFStreamDescriptor* sd, HWND video, int audio, IMFActivate** out);
    int PostNotify(UINT msg, WPARAM wParam, LPARAM lParam);
    // An action admitted in the current state, carried out on the session.
    HRESULT RunAction(int32_t action, const wchar_t* name, bool needsSource, CoreState pending,
                      const std::function<HRESULT(IMFMediaSession*)>& call);
    void SetStateInner(CoreState state);

    std::atomic<int32_t> m_refs{1};
    platform::com::ComPtr<IMFMediaSession> m_pSession;
    platform::com::ComPtr<IMFMediaSource> m_pSource;
    platform::com::ComPtr<IMFAudioStreamVolume> m_pAudioVolume;
    platform::com::ComPtr<IMFVideoDisplayControl> m_pVideoDisplay;
    HWND m_hwndVideo;
    HWND m_hwndEvent;
    std::atomic<CoreState> m_state{Closed};
    // The close event: auto-reset, set when the session reports it closed.
    std::mutex m_closeMutex;
    std::condition_variable m_closeCv;
    bool m_closeSignalled = false;
    std::shared_ptr<CAudioRenderDeviceEventCenter> m_deviceCenter;
    int32_t m_audioDeviceExists = 0;
    float m_volume = 1.0f;
    std::mutex m_windowLock;
};
