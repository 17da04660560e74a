/*
 * Plays one media file at a time through a Media Foundation session and tracks it in an atomic
 * state. OpenURL creates session and source and sets a topology. The session reports to Invoke on
 * a thread of its own, which posts each event to the event window; HandleEvent takes it from
 * there, moves the state on and starts playback once the topology is ready. Commands set a pending
 * state that the matching event settles, and a command that does not fit the state is refused, not
 * queued. CloseSession closes the session and waits for its last event.
 */
#include "player/mfplayercore.h"

#include <Common/log.h>

#include <chrono>
#include <string>

using platform::com::ComPtr;

namespace {
constexpr const wchar_t* kModule = L"CMFPlayerCore";
unsigned Hex(HRESULT hr) { return static_cast<unsigned>(hr); }
// States in which a session call has been made and its event is still awaited. Closing is not
// among them, as it admits no further action at all.
bool IsPendingState(int32_t s)
{
    return s == OpenPending || s == StartPending || s == PausePending || s == StopPending || s == SeekPending;
}
// Widens char by char, which is right for plain ASCII text only; text must not be null.
std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }
} // namespace

const wchar_t* CoreStateName(int32_t state)
{
    // Indexed by the CoreState value, so the order must follow the enum, and a state added after
    // Closing needs both a name here and a new upper bound below.
    static const wchar_t* const names[] = {L"Closed", L"Ready", L"OpenPending", L"StartPending",
                                           L"Playing", L"PausePending", L"Paused", L"StopPending",
                                           L"Stopped", L"SeekPending", L"Closing"};
    return state >= 0 && state <= Closing ? names[state] : L"Undefine";
}

const wchar_t* PlaybackActionName(int32_t action)
{
    switch (action) {
    case PAT_START: return L"PAT_START";
    case PAT_PAUSE: return L"PAT_PAUSE";
    case PAT_STOP: return L"PAT_STOP";
    case PAT_SEEK: return L"PAT_SEEK";
    default: return L"Undefine";
    }
}

// Example: PAT_PAUSE gives 0 while Playing, 1 while StartPending (it may fit later) and
// MF_E_INVALIDREQUEST when Stopped, where there is nothing to pause.
HRESULT CheckActionInState(int32_t action, int32_t state)
{
    if (action < PAT_START || action > PAT_SEEK)
        return E_UNEXPECTED;
    if (state == Closed || state == Closing || state < Closed || state > Closing)
        return MF_E_INVALIDREQUEST;
    // Ready counts as "not now" too: the session exists but has no topology to act on yet.
    if (IsPendingState(state) || state == Ready)
        return 1;
    switch (action) {
    case PAT_START:
        return state == Paused || state == Stopped ? 0 : 1; // Playing: already there
    case PAT_PAUSE:
        if (state == Playing)
            return 0;
        return state == Paused ? 1 : MF_E_INVALIDREQUEST;
    case PAT_STOP:
        return state == Playing || state == Paused ? 0 : 1; // Stopped: already there
    default: // PAT_SEEK
        return 0; // Playing, Paused, Stopped
    }
}

CMFPlayerCore::CMFPlayerCore(HWND video, HWND event) : m_hwndVideo(video), m_hwndEvent(event) {}

CMFPlayerCore::~CMFPlayerCore()
{
    // The device centre goes first, while the rest of the object is still whole; Shutdown may then
    // block for up to five seconds waiting for the session to close.
    m_deviceCenter.reset();
    Shutdown();
}

HRESULT CMFPlayerCore::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMFAsyncCallback)) {
        *ppv = static_cast<IMFAsyncCallback*>(this);
        // The caller receives a reference of its own and has to release it.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG_REF CMFPlayerCore::AddRef() { return static_cast<ULONG_REF>(++m_refs); }

ULONG_REF CMFPlayerCore::Release()
{
    // The count is kept in a local because the object, m_refs included, is gone after the delete.
    const int32_t left = --m_refs;
    if (left == 0)
        delete this;
    return static_cast<ULONG_REF>(left);
}

HRESULT CMFPlayerCore::GetParameters(DWORD*, DWORD*) { return E_NOTIMPL; }

HRESULT CMFPlayerCore::CreateInstance(HWND video, HWND event, CMFPlayerCore** out)
{
    if (!out)
        return E_POINTER;
    // The count starts at 1, and that first reference passes to the caller, so no AddRef is needed
    // here.
    auto* core = new (std::nothrow) CMFPlayerCore(video, event);
    if (!core)
        return E_OUTOFMEMORY;
    *out = core;
    return S_OK;
}

// Returns 0 when no event window is set. Nothing was posted then, and the caller still owns
// whatever the parameters carry.
int CMFPlayerCore::PostNotify(UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd;
    {
        // Invoke gets here on the session's thread while DetachWindow may be clearing the handle.
        // The handle is copied under the lock and the message posted outside it.
        std::lock_guard<std::mutex> lock(m_windowLock);
        hwnd = m_hwndEvent;
    }
    if (!hwnd)
        return 0;
    PostMessageW(hwnd, msg, wParam, lParam);
    return 1;
}

void CMFPlayerCore::SetStateInner(CoreState state)
{
    Util::Log::Info(kModule, L"SetStateInner: %s -> %s", CoreStateName(m_state.load()), CoreStateName(state));
    // Stored before the message is posted, so the receiver reads this state or a later one. The
    // message carries no state: after two quick changes both messages may find the second one.
    m_state.store(state);
    PostNotify(WM_ASYNC_STATE_CHANGE_NOTIFY, 0, 0);
}

HRESULT CMFPlayerCore::CreateSession()
{
    // Drops whatever an earlier session left behind; with no session this comes down to setting
    // Closed again.
    HRESULT hr = CloseSession();
    if (FAILED(hr))
        return hr;
    hr = MFCreateMediaSession(nullptr, &m_pSession);
    if (FAILED(hr))
        return hr;
    // Asks for a single event. Invoke has to ask again after each one, or the session would fall
    // silent.
    hr = m_pSession->BeginGetEvent(this, nullptr);
    if (SUCCEEDED(hr))
        SetStateInner(Ready);
    return hr;
}

HRESULT CMFPlayerCore::CreateMediaSource(const wchar_t* url)
{
    ComPtr<IMFSourceResolver> resolver;
    HRESULT hr = MFCreateSourceResolver(&resolver);
    if (FAILED(hr))
        return hr;
    MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
    ComPtr<IUnknown> object;
    // The synchronous form: the calling thread waits until the resolver has opened the URL or
    // given up.
    hr = resolver->CreateObjectFromURL(url, MF_RESOLUTION_MEDIASOURCE, nullptr, &type, &object);
    if (FAILED(hr))
        return hr;
    IMFMediaSource* source = nullptr;
    hr = object->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(&source));
    // attach takes over the reference QueryInterface returned, without adding another.
    if (SUCCEEDED(hr))
        m_pSource.attach(source);
    return hr;
}

// Success means only that the topology was handed over; playback starts later, in OnTopologyReady.
// A failure after CreateSession leaves the state at Ready, so another OpenURL is refused until
// Shutdown has brought it back to Closed.
HRESULT CMFPlayerCore::OpenURL(const wchar_t* url)
{
    if (m_state.load() != Closed) {
        Util::Log::Info(kModule, L"OpenURL _player m_state: %d", static_cast<int>(m_state.load()));
        return E_UNEXPECTED;
    }
    if (!url)
        return E_POINTER;
    HRESULT hr = CreateSession();
    if (FAILED(hr))
        return hr;
    hr = CreateMediaSource(url);
    if (FAILED(hr))
        return hr;
    ComPtr<IMFPresentationDescriptor> pd;
    hr = m_pSource->CreatePresentationDescriptor(&pd);
    if (FAILED(hr))
        return hr;
    if (!m_deviceCenter) {
        HWND event;
        {
            std::lock_guard<std::mutex> lock(m_windowLock);
            event = m_hwndEvent;
        }
        m_deviceCenter = std::make_shared<CAudioRenderDeviceEventCenter>(event);
    }
    int exists = 0;
    // A failed query counts as "no device". The answer decides whether audio streams get a
    // renderer and is kept for IsAudioDeviceChanged to compare with.
    if (FAILED(m_deviceCenter->ExistDefaultAudioRenderDevice(exists)))
        exists = 0;
    m_audioDeviceExists = exists;
    hr = SetPlaybackTopology(pd);
    if (FAILED(hr))
        return hr;
    // Each opened file starts from full level, so a level meant for it has to be set after OpenURL
    // returns.
    m_volume = 1.0f;
    return S_OK;
}

HRESULT CMFPlayerCore::BuildPlaybackTopology(IMFMediaSource* source, IMFPresentationDescriptor* pd, HWND video,
                                             int audio, IMFTopology** out)
{
    ComPtr<IMFTopology> topology;
    HRESULT hr = MFCreateTopology(&topology);
    if (FAILED(hr))
        return hr;
    DWORD count = 0;
    hr = pd->GetStreamDescriptorCount(&count);
    if (FAILED(hr))
        return hr;
    for (DWORD i = 0; i < count; ++i) {
        // S_FALSE, a stream left out, passes this check; only real failures end the build.
        hr = AddStreamBranch(topology, source, pd, i, video, audio);
        if (FAILED(hr))
            return hr;
    }
    WORD nodes = 0;
    topology->GetNodeCount(&nodes);
    // No stream could be rendered. A file with sound only, opened with audio at 0, ends here: its
    // one stream is deselected, the count stays 0 and OpenURL fails.
    if (nodes == 0)
        return E_FAIL;
    *out = topology.detach();
    return S_OK;
}

HRESULT CMFPlayerCore::AddStreamBranch(IMFTopology* topology, IMFMediaSource* source, IMFPresentationDescriptor* pd,
                                       DWORD index, HWND video, int audio)
{
    BOOL selected = 0;
    ComPtr<IMFStreamDescriptor> sd;
    HRESULT hr = pd->GetStreamDescriptorByIndex(index, &selected, &sd);
    if (FAILED(hr))
        return hr;
    if (!selected)
        return S_OK;
    ComPtr<IMFActivate> activate;
    hr = CreateRendererActivate(sd, video, audio, &activate);
    if (FAILED(hr)) {
        // A stream without a renderer is switched off in the descriptor, so the source does not
        // deliver it, and the other streams still play.
        hr = pd->DeselectStream(index);
        return FAILED(hr) ? hr : S_FALSE;
    }
    ComPtr<IMFTopologyNode> sourceNode, outputNode;
    // A source node needs all three of source, presentation descriptor and stream descriptor
    // before the session can resolve the topology.
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_SOURCESTREAM_NODE, &sourceNode)) ||
        FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_SOURCE, source)) ||
        FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_PRESENTATION_DESCRIPTOR, pd)) ||
        FAILED(hr = sourceNode->SetUnknown(MF_TOPONODE_STREAM_DESCRIPTOR, sd.get())) ||
        FAILED(hr = topology->AddNode(sourceNode)))
        return hr;
    // Only the two ends are built and joined directly; the session's topology loader inserts the
    // decoders. The zero for NOSHUTDOWN_ON_REMOVE lets the session shut the renderer down when its
    // node is removed, as DetachWindow does.
    if (FAILED(hr = MFCreateTopologyNode(MF_TOPOLOGY_OUTPUT_NODE, &outputNode)) ||
        FAILED(hr = outputNode->SetObject(activate.get())) ||
        FAILED(hr = outputNode->SetUINT32(MF_TOPONODE_STREAMID, 0)) ||
        FAILED(hr = outputNode->SetUINT32(MF_TOPONODE_NOSHUTDOWN_ON_REMOVE, 0)) ||
        FAILED(hr = topology->AddNode(outputNode)))
        return hr;
    return sourceNode->ConnectOutput(0, outputNode, 0);
}

HRESULT CMFPlayerCore::CreateRendererActivate(IMFStreamDescriptor* sd, HWND video, int audio, IMFActivate** out)
{
    ComPtr<IMFMediaTypeHandler> handler;
    HRESULT hr = sd->GetMediaTypeHandler(&handler);
    if (FAILED(hr))
        return hr;
    GUID major;
    hr = handler->GetMajorType(&major);
    if (FAILED(hr))
        return hr;
    // Without an audio device an audio stream falls through to E_FAIL, which the caller takes as
    // "leave this stream out", not as a failed open.
    if (IsEqualGUID(major, MFMediaType_Audio) && audio)
        return MFCreateAudioRendererActivate(out);
    if (IsEqualGUID(major, MFMediaType_Video))
        return MFCreateVideoRendererActivate(video, out);
    return E_FAIL;
}

HRESULT CMFPlayerCore::Invoke(IMFAsyncResult* result)
{
    // Shutdown ends the session's event thread before the window thread drops it.
    IMFMediaSession* session = m_pSession.get();
    if (!session)
        return E_UNEXPECTED;
    ComPtr<IMFMediaEvent> event;
    HRESULT hr = session->EndGetEvent(result, &event);
    if (FAILED(hr))
        return hr;
    MediaEventType type = MEUnknown;
    hr = event->GetType(&type);
    if (FAILED(hr))
        return hr;
    // MESessionClosed is the last event of a session, so no further one is requested; CloseSession
    // is woken instead.
    if (type == MESessionClosed) {
        std::lock_guard<std::mutex> lock(m_closeMutex);
        m_closeSignalled = true;
        m_closeCv.notify_all();
    } else {
        hr = session->BeginGetEvent(this, nullptr);
        if (FAILED(hr))
            return hr;
    }
    // While closing, the window thread sits in CloseSession and has no use for events. Otherwise
    // the event travels with one extra reference, which HandleEvent takes over, or which is
    // released here if there was no window to post to.
    if (m_state.load() != Closing) {
        IMFMediaEvent* carried = event.get();
        carried->AddRef();
        if (!PostNotify(WM_ASYNC_INVOKE_NOTIFY, reinterpret_cast<WPARAM>(carried), static_cast<LPARAM>(type)))
            carried->Release();
    }
    return hr;
}

HRESULT CMFPlayerCore::HandleEvent(IMFMediaEvent* raw)
{
    if (!raw)
        return E_POINTER;
    ComPtr<IMFMediaEvent> event;
    event.attach(raw); // the message's reference
    MediaEventType type = MEUnknown;
    HRESULT hr = event->GetType(&type);
    if (FAILED(hr))
        return hr;
    HRESULT status = S_OK;
    const HRESULT statusRead = event->GetStatus(&status);
    Util::Log::Info(kModule, L"HandleEvent m_state: %s, hr: 0x%x, hrStatus: 0x%x, meType: %s",
                    CoreStateName(m_state.load()), Hex(statusRead), Hex(status),
                    Wide(MediaEventTypeName(type)).c_str());
    // An event can arrive intact and still report a failed operation; that failure becomes the
    // result. If the status itself cannot be read, this is only logged.
    if (SUCCEEDED(statusRead) && FAILED(status))
        hr = status;
    if (FAILED(hr)) {
        // A start beyond the end of the media is treated as reaching the end: the session is
        // stopped and the end message sent in place of an error.
        if (type == MESessionStarted && hr == MF_E_INVALID_POSITION) {
            hr = m_pSession ? m_pSession->Stop() : E_UNEXPECTED;
            if (SUCCEEDED(hr)) {
                SetStateInner(StopPending);
                PostNotify(WM_ASYNC_END_NOTIFY, 0, 0);
            }
            return hr;
        }
        // The step through uint32_t prevents sign extension where WPARAM has 64 bits: 0x80004005
        // arrives as that value, not as 0xFFFFFFFF80004005.
        PostNotify(WM_ASYNC_ERROR_NOTIFY, static_cast<WPARAM>(static_cast<uint32_t>(hr)), 0);
        return hr;
    }
    switch (type) {
    case MESessionTopologySet:
        return S_OK;
    case MESessionStarted: {
        // Read before the state changes. Playing must be set before Pause is called, since Pause
        // is refused in SeekPending. A seek while paused thus runs Paused, SeekPending, Playing,
        // PausePending, Paused.
        const bool wasSeek = m_state.load() == SeekPending;
        SetStateInner(Playing);
        return wasSeek ? Pause() : S_OK;
    }
    case MESessionPaused:
        SetStateInner(Paused);
        return S_OK;
    case MESessionStopped:
        SetStateInner(Stopped);
        return S_OK;
    case MESessionTopologyStatus:
        return OnTopologyReady(event);
    case MENewPresentation:
        return OnNewPresentation(event);
    case MEEndOfPresentation:
        return OnPresentationEnded(event);
    default:
        return OnOtherSessionEvent(event);
    }
}

HRESULT CMFPlayerCore::OnTopologyReady(IMFMediaEvent* event)
{
    UINT32 status = MF_TOPOSTATUS_INVALID;
    // The session reports several topology stages; the rest of the work waits for READY, as the
    // renderer services cannot be fetched earlier.
    if (FAILED(event->GetUINT32(MF_EVENT_TOPOLOGY_STATUS, &status)) || status != MF_TOPOSTATUS_READY)
        return S_OK;
    // The display control belongs to the old topology's renderer. It stays empty when there is no
    // video, and HasVideo then answers 0.
    m_pVideoDisplay.reset();
    IMFVideoDisplayControl* display = nullptr;
    if (SUCCEEDED(MFGetService(m_pSession, MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                               reinterpret_cast<void**>(&display))))
        m_pVideoDisplay.attach(display);
    // A level set before the topology was ready is remembered only; give it
    // to the renderer now, or a reopened player would play at full volume.
    if (m_volume != 1.0f && !m_pAudioVolume)
        SetVolume(m_volume);
    // An empty start value means "from the current position", which for a freshly opened file is
    // its beginning.
    PROPVARIANT start;
    PropVariantInit(&start);
    HRESULT hr = m_pSession->Start(&GUID_NULL, &start);
    if (SUCCEEDED(hr))
        SetStateInner(StartPending);
    return hr;
}

HRESULT CMFPlayerCore::OnPresentationEnded(IMFMediaEvent*)
{
    // The state goes straight to Stopped without a Stop call, so Play is admitted again at once.
    // It is set before the end message is posted, so the receiver of that message already finds
    // it.
    SetStateInner(Stopped);
    PostNotify(WM_ASYNC_END_NOTIFY, 0, 0);
    return S_OK;
}

HRESULT CMFPlayerCore::OnNewPresentation(IMFMediaEvent* event)
{
    PROPVARIANT value;
    HRESULT hr = event->GetValue(&value);
    if (FAILED(hr))
        return hr;
    if (value.vt != VT_UNKNOWN || !value.punkVal) {
        PropVariantClear(&value);
        return MF_E_INVALIDTYPE;
    }
    IMFPresentationDescriptor* pd = nullptr;
    hr = value.punkVal->QueryInterface(IID_IMFPresentationDescriptor, reinterpret_cast<void**>(&pd));
    // Clearing releases the variant's own reference; pd stays valid through the one QueryInterface
    // added.
    PropVariantClear(&value);
    if (FAILED(hr))
        return MF_E_INVALIDTYPE;
    ComPtr<IMFPresentationDescriptor> hold;
    hold.attach(pd);
    return SetPlaybackTopology(pd);
}

HRESULT CMFPlayerCore::SetPlaybackTopology(IMFPresentationDescriptor* pd)
{
    ComPtr<IMFTopology> topology;
    HRESULT hr = BuildPlaybackTopology(m_pSource, pd, m_hwndVideo, m_audioDeviceExists, &topology);
    if (FAILED(hr))
        return hr;
    hr = m_pSession->SetTopology(0, topology);
    if (FAILED(hr))
        return hr;
    // Set after the call but still in time: the session's events come back as posted messages, so
    // they are not handled before this thread returns to its message loop. RunAction relies on the
    // same order.
    SetStateInner(OpenPending);
    return S_OK;
}

HRESULT CMFPlayerCore::OnOtherSessionEvent(IMFMediaEvent*) { return S_OK; }

HRESULT CMFPlayerCore::RunAction(int32_t action, const wchar_t* name, bool needsSource, CoreState pending,
                                 const std::function<HRESULT(IMFMediaSession*)>& call)
{
    // Both "not now" and "never" are refused with the same code. A caller that wants to keep a
    // request for later has to ask CheckActionInState itself.
    if (CheckActionInState(action, m_state.load()) != 0) {
        Util::Log::Info(kModule, L"%s m_state: %s", name, CoreStateName(m_state.load()));
        return MF_E_INVALIDREQUEST;
    }
    if (!m_pSession || (needsSource && !m_pSource))
        return E_UNEXPECTED;
    HRESULT hr = call(m_pSession);
    if (SUCCEEDED(hr))
        SetStateInner(pending);
    return hr;
}

HRESULT CMFPlayerCore::Play()
{
    return RunAction(PAT_START, L"Play", true, StartPending, [](IMFMediaSession* session) {
        PROPVARIANT start; // empty: go on from where it stands
        PropVariantInit(&start);
        return session->Start(&GUID_NULL, &start);
    });
}

HRESULT CMFPlayerCore::Pause()
{
    return RunAction(PAT_PAUSE, L"Pause", true, PausePending,
                     [](IMFMediaSession* session) { return session->Pause(); });
}

HRESULT CMFPlayerCore::Stop()
{
    // Stop needs no media source, only a session.
    return RunAction(PAT_STOP, L"Stop", false, StopPending,
                     [](IMFMediaSession* session) { return session->Stop(); });
}

HRESULT CMFPlayerCore::Seek(const int64_t& positionMs)
{
    const CoreState state = m_state.load();
    if (CheckActionInState(PAT_SEEK, state) != 0) {
        Util::Log::Info(kModule, L"Seek m_state: %s", CoreStateName(state));
        // S_FALSE passes a SUCCEEDED test, so a caller has to compare the value to learn that no
        // seek took place.
        return S_FALSE;
    }
    if (!m_pSession)
        return E_UNEXPECTED;
    PROPVARIANT start;
    start.vt = VT_I8;
    // Milliseconds become units of 100 ns: 1500 ms gives 15,000,000.
    start.hVal = positionMs * 10000;
    HRESULT hr = m_pSession->Start(&GUID_NULL, &start);
    if (SUCCEEDED(hr))
        SetStateInner(state == Paused ? SeekPending : StartPending);
    return hr;
}

HRESULT CMFPlayerCore::GetDuration(int64_t* durationMs)
{
    if (!durationMs)
        return E_POINTER;
    const CoreState state = m_state.load();
    if (state == Closed || state == Ready) {
        Util::Log::Info(kModule, L"GetDuration m_state: %s", CoreStateName(state));
        return E_UNEXPECTED;
    }
    if (!m_pSource)
        return E_UNEXPECTED;
    ComPtr<IMFPresentationDescriptor> pd;
    HRESULT hr = m_pSource->CreatePresentationDescriptor(&pd);
    if (FAILED(hr))
        return hr;
    UINT64 duration = 0;
    // Media without a known length, such as a live stream, has no such attribute; the call then
    // fails and durationMs is left unwritten.
    hr = pd->GetUINT64(MF_PD_DURATION, &duration);
    if (FAILED(hr))
        return hr;
    *durationMs = static_cast<int64_t>(duration / 10000);
    return S_OK;
}

HRESULT CMFPlayerCore::GetPosition(int64_t* positionMs)
{
    if (!positionMs)
        return E_POINTER;
    const CoreState state = m_state.load();
    // No position is given in the pending states, so a caller that polls has to expect
    // E_UNEXPECTED during a seek or a start.
    if ((state != Playing && state != Paused) || !m_pSource || !m_pSession)
        return E_UNEXPECTED;
    ComPtr<IMFClock> clock;
    HRESULT hr = m_pSession->GetClock(&clock);
    if (FAILED(hr))
        return hr;
    int64_t time = 0;
    hr = clock->GetTime(&time);
    if (FAILED(hr))
        return hr;
    *positionMs = time / 10000;
    return S_OK;
}

HRESULT CMFPlayerCore::SetVolume(const float& level)
{
    if (!m_pSession)
        return E_FAIL;
    if (!m_pAudioVolume) {
        IMFAudioStreamVolume* volume = nullptr;
        HRESULT hr = MFGetService(m_pSession, MR_STREAM_VOLUME_SERVICE, IID_IMFAudioStreamVolume,
                                  reinterpret_cast<void**>(&volume));
        // Remembered even if the service is not there yet. E_FAIL then means "not applied so far",
        // and OnTopologyReady tries again; without a session nothing is remembered.
        m_volume = level;
        if (FAILED(hr) || !volume)
            return E_FAIL;
        m_pAudioVolume.attach(volume);
    }
    UINT32 channels = 0;
    if (FAILED(m_pAudioVolume->GetChannelCount(&channels)))
        channels = 0;
    // Each channel gets the same level, so any balance between the channels is lost.
    for (UINT32 i = 0; i < channels; ++i)
        m_pAudioVolume->SetChannelVolume(i, level);
    m_volume = level;
    return S_OK;
}

HRESULT CMFPlayerCore::GetVolume(float* level)
{
    // Gives the remembered level, which may not have reached the renderer yet.
    if (!level)
        return E_POINTER;
    *level = m_volume;
    return S_OK;
}

float CMFPlayerCore::GetFrameRate()
{
    if (!m_pSource)
        return 0.0f;
    ComPtr<IMFPresentationDescriptor> pd;
    if (FAILED(m_pSource->CreatePresentationDescriptor(&pd)))
        return 0.0f;
    DWORD count = 0;
    if (FAILED(pd->GetStreamDescriptorCount(&count)))
        return 0.0f;
    for (DWORD i = 0; i < count; ++i) {
        BOOL selected = 0;
        ComPtr<IMFStreamDescriptor> sd;
        ComPtr<IMFMediaTypeHandler> handler;
        ComPtr<IMFMediaType> type;
        GUID major;
        // A failure on any stream ends the search with 0, even if a later stream is the video.
        if (FAILED(pd->GetStreamDescriptorByIndex(i, &selected, &sd)) || FAILED(sd->GetMediaTypeHandler(&handler)) ||
            FAILED(handler->GetMajorType(&major)) || FAILED(handler->GetCurrentMediaType(&type)))
            return 0.0f;
        if (!IsEqualGUID(major, MFMediaType_Video))
            continue;
        UINT32 num = 0, den = 1;
        if (FAILED(type->GetRatio(MF_MT_FRAME_RATE, &num, &den))) {
            num = 0;
            den = 1;
        }
        // Example: 30000 over 1001 gives about 29.97. A zero on either side counts as unknown, and
        // the next video stream is tried.
        if (den != 0 && num != 0)
            return static_cast<float>(num) / static_cast<float>(den);
    }
    return 0.0f;
}

HRESULT CMFPlayerCore::Repaint() { return m_pVideoDisplay ? m_pVideoDisplay->RepaintVideo() : S_OK; }

HRESULT CMFPlayerCore::ResizeVideo(const int& width, const int& height)
{
    // Without a display control (sound only, or topology not ready) there is nothing to place, and
    // this counts as success.
    if (!m_pVideoDisplay)
        return S_OK;
    RECT_MF dest{0, 0, width, height};
    // The null source rectangle selects the whole picture.
    return m_pVideoDisplay->SetVideoPosition(nullptr, &dest);
}

int CMFPlayerCore::IsAudioDeviceChanged()
{
    int exists = 0;
    // Without a device centre, or when the query fails, the present answer counts as 0. If OpenURL
    // stored 1, the result is then 1.
    if (!m_deviceCenter || FAILED(m_deviceCenter->ExistDefaultAudioRenderDevice(exists)))
        exists = 0;
    return exists != m_audioDeviceExists ? 1 : 0;
}

HRESULT CMFPlayerCore::DetachWindow()
{
    if (m_pSession && m_hwndVideo) {
        ComPtr<IMFTopology> topology;
        if (SUCCEEDED(m_pSession->GetFullTopology(MFSESSION_GETFULLTOPOLOGY_CURRENT, 0, &topology))) {
            WORD count = 0;
            topology->GetNodeCount(&count);
            // Counts down because removing a node shifts the indexes of those behind it; the
            // signed index lets the loop end below zero.
            for (int i = static_cast<int>(count) - 1; i >= 0; --i) {
                ComPtr<IMFTopologyNode> node;
                MF_TOPOLOGY_TYPE type;
                if (FAILED(topology->GetNode(static_cast<WORD>(i), &node)) || FAILED(node->GetNodeType(&type)))
                    break;
                if (type == MF_TOPOLOGY_OUTPUT_NODE)
                    topology->RemoveNode(node);
            }
        }
    }
    m_hwndVideo = nullptr;
    m_deviceCenter.reset();
    std::lock_guard<std::mutex> lock(m_windowLock);
    // From here on PostNotify returns 0 and Invoke releases its events itself. The session is not
    // closed by this; Shutdown still has to do it.
    m_hwndEvent = nullptr;
    return S_OK;
}

HRESULT CMFPlayerCore::CloseSession()
{
    m_pVideoDisplay.reset();
    m_pAudioVolume.reset();
    HRESULT hr = S_OK;
    if (m_pSession) {
        // Must precede Close, so that Invoke stops forwarding events from here on.
        SetStateInner(Closing);
        hr = m_pSession->Close();
        Util::Log::Info(kModule, L"CloseSession m_pSession->Close: 0x%x", Hex(hr));
        if (SUCCEEDED(hr)) {
            std::unique_lock<std::mutex> lock(m_closeMutex);
            // Close only begins the closing, and Invoke reports its end from the session's thread.
            // The flag covers a signal that comes before the wait starts; after 5000 ms the
            // teardown goes on regardless.
            const bool signalled =
                m_closeCv.wait_for(lock, std::chrono::milliseconds(5000), [&] { return m_closeSignalled; });
            // Cleared for the next session, whose wait would otherwise end at once.
            m_closeSignalled = false; // auto-reset
            Util::Log::Info(kModule, L"CloseSession WaitForSingleObject dwWaitResult: 0x%x", signalled ? 0u : 0x102u);
        }
    }
    // Also reached without a session, so a source left alone is still shut down. The session does
    // not shut its source down, so this is done here, before both are released.
    if (SUCCEEDED(hr)) {
        if (m_pSource)
            m_pSource->Shutdown();
        if (m_pSession)
            m_pSession->Shutdown();
    }
    m_pSource.reset();
    m_pSession.reset();
    SetStateInner(Closed);
    return hr;
}

HRESULT CMFPlayerCore::Shutdown() { return CloseSession(); }
