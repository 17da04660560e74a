/*
 * Declares the COM-style objects that pass between a player and the session, and the audio output
 * the session writes to. A Source opens a file and describes its streams in a
 * PresentationDescriptor; the caller puts source, stream descriptor and Activate into
 * TopologyNodes, links them and adds them to a Topology. The session's worker later casts these
 * interfaces back to the classes here and reads their plain accessors. Results return as a
 * MediaEvent wrapped in an AsyncResult. Objects live by reference counts, and getters that return
 * an interface through an out pointer give the caller a reference of its own.
 */
#pragma once
// Inner objects of the media layer shared by its source files.

#include <platform/media.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <deque>
#include <list>
#include <mutex>
#include <vector>

namespace platform::media::detail {

using platform::com::ComPtr;
using platform::com::ObjectImpl;

// One demuxed file. The session's worker is its only reader once a topology
// holding it is set.
class Source final : public ObjectImpl<IMFMediaSource> {
public:
    static HRESULT Open(const std::string& path, Source** out);
    HRESULT CreatePresentationDescriptor(IMFPresentationDescriptor** pd) override;
    HRESULT Shutdown() override;

    // Borrowed: valid while the Source lives, and closed by its destructor.
    AVFormatContext* Format() const { return m_format; }
    // -1 when the file gives no usable length.
    int64_t Duration100ns() const { return m_duration; }
    bool IsShutdown() const { return m_shutdown; }

private:
    // Private, so the object ends through its reference count and not by a direct delete.
    ~Source() override;
    AVFormatContext* m_format = nullptr;
    int64_t m_duration = -1;
    bool m_shutdown = false;
};

// Immutable after construction, so it can be read from several threads without a lock.
class StreamDescriptor final : public ObjectImpl<IMFStreamDescriptor> {
public:
    StreamDescriptor(int index, const GUID& major, UINT32 rateNum, UINT32 rateDen)
        : m_index(index), m_major(major), m_rateNum(rateNum), m_rateDen(rateDen) {}
    HRESULT GetStreamIdentifier(DWORD* id) override;
    HRESULT GetMediaTypeHandler(IMFMediaTypeHandler** handler) override;
    int Index() const { return m_index; }
    const GUID& Major() const { return m_major; }

private:
    int m_index;
    GUID m_major;
    UINT32 m_rateNum, m_rateDen;
};

class PresentationDescriptor final : public ObjectImpl<IMFPresentationDescriptor> {
public:
    // The entry holds its own reference, so the descriptor outlives the pointer passed to Add.
    struct Entry {
        ComPtr<StreamDescriptor> sd;
        bool selected;
    };
    explicit PresentationDescriptor(int64_t duration) : m_duration(duration) {}
    void Add(StreamDescriptor* sd, bool selected) { m_entries.push_back({sd, selected}); }
    HRESULT GetStreamDescriptorCount(DWORD* count) override;
    HRESULT GetStreamDescriptorByIndex(DWORD index, BOOL* selected, IMFStreamDescriptor** sd) override;
    HRESULT SelectStream(DWORD index) override;
    HRESULT DeselectStream(DWORD index) override;
    HRESULT GetUINT64(REFGUID key, UINT64* value) override;

private:
    int64_t m_duration;
    std::vector<Entry> m_entries;
};

// Tells the session which kind of renderer a branch ends in and, for video, in which window. It
// creates no renderer itself.
class Activate final : public ObjectImpl<IMFActivate> {
public:
    Activate(const GUID& major, HWND window) : m_major(major), m_window(window) {}
    HRESULT GetMajorType(GUID* major) override
    {
        if (!major)
            return E_POINTER;
        *major = m_major;
        return S_OK;
    }
    // Null for the audio renderer.
    HWND Window() const { return m_window; }
    const GUID& Major() const { return m_major; }

private:
    GUID m_major;
    HWND m_window;
};

// The fields have no lock and the session's worker reads them, so a node should be complete before
// its topology is passed to SetTopology.
class TopologyNode final : public ObjectImpl<IMFTopologyNode> {
public:
    explicit TopologyNode(MF_TOPOLOGY_TYPE type) : m_type(type) {}
    HRESULT GetNodeType(MF_TOPOLOGY_TYPE* type) override;
    HRESULT SetUnknown(REFGUID key, IUnknown* value) override;
    HRESULT SetUINT32(REFGUID key, UINT32 value) override;
    HRESULT SetObject(IUnknown* object) override;
    HRESULT ConnectOutput(DWORD output, IMFTopologyNode* downstream, DWORD input) override;

    MF_TOPOLOGY_TYPE Type() const { return m_type; }
    // A source stream node uses source, sd and downstream; an output node uses object.
    ComPtr<IUnknown> source, pd, sd, object;
    ComPtr<IMFTopologyNode> downstream;

private:
    MF_TOPOLOGY_TYPE m_type;
};

// The lock covers the list, which the caller may edit while the worker reads it. It does not cover
// the nodes' own fields.
class Topology final : public ObjectImpl<IMFTopology> {
public:
    HRESULT AddNode(IMFTopologyNode* node) override;
    HRESULT RemoveNode(IMFTopologyNode* node) override;
    HRESULT GetNodeCount(WORD* count) override;
    HRESULT GetNode(WORD index, IMFTopologyNode** node) override;
    // Returns a copy that holds references, so Resolve can walk the nodes without the lock and a
    // node removed meanwhile stays alive.
    std::vector<ComPtr<IMFTopologyNode>> Nodes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_nodes.begin(), m_nodes.end()};
    }

private:
    std::mutex m_mutex;
    std::list<ComPtr<IMFTopologyNode>> m_nodes; // a list: removal never reassigns a holder
};

class MediaEvent final : public ObjectImpl<IMFMediaEvent> {
public:
    MediaEvent(MediaEventType type, HRESULT status) : m_type(type), m_status(status) {}
    HRESULT GetType(MediaEventType* type) override;
    HRESULT GetStatus(HRESULT* status) override;
    HRESULT GetValue(PROPVARIANT* value) override;
    HRESULT GetUINT32(REFGUID key, UINT32* value) override;
    // To be called before the event is queued: the fields have no lock, and from then on the event
    // thread may hand the event out.
    void SetTopologyStatus(UINT32 status) { m_topoStatus = status; m_hasTopoStatus = true; }
    void SetValue(IUnknown* value) { m_value = value; }

private:
    ~MediaEvent() override = default;
    MediaEventType m_type;
    HRESULT m_status;
    UINT32 m_topoStatus = 0;
    // Needed because 0 in m_topoStatus does not tell an unset status from a set one.
    bool m_hasTopoStatus = false;
    ComPtr<IUnknown> m_value;
};

class AsyncResult final : public ObjectImpl<IMFAsyncResult> {
public:
    AsyncResult(IUnknown* state, IMFMediaEvent* event) : m_state(state), m_event(event) {}
    HRESULT GetState(IUnknown** state) override;
    HRESULT GetStatus() override { return m_status; }
    HRESULT SetStatus(HRESULT status) override
    {
        m_status = status;
        return S_OK;
    }
    // Borrowed; EndGetEvent adds the reference it gives away.
    IMFMediaEvent* Event() const { return m_event; }
    // Holds the address of the session's Engine, set in EventLoop. EndGetEvent only compares it.
    void* owner = nullptr; // the session that made it

private:
    ComPtr<IUnknown> m_state;
    ComPtr<IMFMediaEvent> m_event;
    HRESULT m_status = S_OK;
};

// The audio output: one SDL device per session. Samples wait in our own
// buffer; the device's callback takes them and applies the channel volumes
// then, so a volume change is heard within one device buffer.
class AudioOut {
public:
    ~AudioOut();
    // Rate and Channels are asked for after this succeeds, since the resampler is set up to match
    // the device.
    bool Open(); // the default output; false when there is none
    void Close();
    int Rate() const { return m_rate; }
    int Channels() const { return m_channels; }
    // The samples are interleaved: one frame holds one value for each channel.
    void Queue(const int16_t* samples, size_t frames);
    void SetPaused(bool paused);
    void Clear();
    // The session paces its reading by this and waits for it to reach zero at the end of a file.
    double QueuedSeconds();
    bool IsOpen() const { return m_device != 0; }
    void SetVolumes(const std::vector<float>& volumes);

private:
    // A static function because SDL calls it through a plain function pointer; self carries the
    // AudioOut.
    static void Pull(void* self, uint8_t* stream, int len);
    uint32_t m_device = 0;
    int m_rate = 0;
    int m_channels = 0;
    std::mutex m_mutex;
    std::deque<int16_t> m_samples;
    std::vector<float> m_volumes;
};

// The shared pointer keeps the sink alive while a picture is drawn. The result may be null, and
// the picture is then not drawn.
std::shared_ptr<VideoSink> FindVideoSink(HWND window);
// Asked once when a session is made; a later change does not reach that session.
bool IsFreeRunning();
// SDL keeps per-thread state for threads it did not start: a thread of ours
// that called SDL lets it go before it ends.
void LeaveSdlThread();
std::string Narrow(const std::wstring& text);

} // namespace platform::media::detail
