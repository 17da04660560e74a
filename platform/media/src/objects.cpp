// Sources, descriptors, topologies and events of the media layer.

#include "objects.h"

#include <platform/com_variant.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <codecvt>
#include <locale>

// Ids: made up for this layer, only compared within the process.
#define KM_MEDIA_GUID(name, n) const GUID name = {0x6b6d0000u + (n), 0x4d45, 0x4449, {0x41, 0, 0, 0, 0, 0, 0, (n)}}
// The number goes into both the first field and the last byte: number 1 gives 0x6b6d0001 in front
// and 1 at the end. Two ids with the same number would compare equal, so a new id needs an unused
// number, and one that fits the last byte, 255 at most.
KM_MEDIA_GUID(MFMediaType_Audio, 1);
KM_MEDIA_GUID(MFMediaType_Video, 2);
KM_MEDIA_GUID(MF_EVENT_TOPOLOGY_STATUS, 3);
KM_MEDIA_GUID(MF_PD_DURATION, 4);
KM_MEDIA_GUID(MF_MT_FRAME_RATE, 5);
KM_MEDIA_GUID(MF_TOPONODE_SOURCE, 6);
KM_MEDIA_GUID(MF_TOPONODE_PRESENTATION_DESCRIPTOR, 7);
KM_MEDIA_GUID(MF_TOPONODE_STREAM_DESCRIPTOR, 8);
KM_MEDIA_GUID(MF_TOPONODE_STREAMID, 9);
KM_MEDIA_GUID(MF_TOPONODE_NOSHUTDOWN_ON_REMOVE, 10);
KM_MEDIA_GUID(MR_VIDEO_RENDER_SERVICE, 11);
KM_MEDIA_GUID(MR_STREAM_VOLUME_SERVICE, 12);
KM_MEDIA_GUID(IID_IMFAsyncCallback, 13);
KM_MEDIA_GUID(IID_IMFMediaSource, 14);
KM_MEDIA_GUID(IID_IMFVideoDisplayControl, 15);
KM_MEDIA_GUID(IID_IMFAudioStreamVolume, 16);
KM_MEDIA_GUID(IID_IMMNotificationClient, 17);
KM_MEDIA_GUID(IID_IMMDeviceEnumerator, 18);
KM_MEDIA_GUID(CLSID_MMDeviceEnumerator, 19);
KM_MEDIA_GUID(IID_IMFMediaEvent, 20);
KM_MEDIA_GUID(IID_IMFAsyncResult, 21);
KM_MEDIA_GUID(IID_IMFMediaSession, 22);
KM_MEDIA_GUID(IID_IMFSourceResolver, 23);
KM_MEDIA_GUID(IID_IMFPresentationDescriptor, 24);
KM_MEDIA_GUID(IID_IMFStreamDescriptor, 25);
KM_MEDIA_GUID(IID_IMFMediaTypeHandler, 26);
KM_MEDIA_GUID(IID_IMFMediaType, 27);
KM_MEDIA_GUID(IID_IMFActivate, 28);
KM_MEDIA_GUID(IID_IMFTopology, 29);
KM_MEDIA_GUID(IID_IMFTopologyNode, 30);
KM_MEDIA_GUID(IID_IMFClock, 31);
KM_MEDIA_GUID(IID_IMMDevice, 32);
// Marks a stream that is neither sound nor moving picture. It equals neither MFMediaType_Audio nor
// MFMediaType_Video, so Resolve in the session accepts no branch that carries it.
static KM_MEDIA_GUID(kMediaTypeOther, 40);

// The names are string literals, so the caller has nothing to free. A type without a case yields
// "MEUnknown" rather than null.
const char* MediaEventTypeName(MediaEventType type)
{
    switch (type) {
    case MEError: return "MEError";
    case MESessionTopologySet: return "MESessionTopologySet";
    case MESessionTopologiesCleared: return "MESessionTopologiesCleared";
    case MESessionStarted: return "MESessionStarted";
    case MESessionPaused: return "MESessionPaused";
    case MESessionStopped: return "MESessionStopped";
    case MESessionClosed: return "MESessionClosed";
    case MESessionEnded: return "MESessionEnded";
    case MESessionTopologyStatus: return "MESessionTopologyStatus";
    case MENewPresentation: return "MENewPresentation";
    case MEEndOfPresentation: return "MEEndOfPresentation";
    default: return "MEUnknown";
    }
}

// Overwrites the tag and the payload without releasing what was there. It is meant for fresh
// storage; on a value that holds an interface the reference would be lost, and PropVariantClear is
// the call for that.
void PropVariantInit(PROPVARIANT* pv)
{
    if (pv) {
        pv->vt = VT_EMPTY;
        pv->hVal = 0;
    }
}

// Gives back the reference a VT_UNKNOWN value holds, then empties the value, so clearing it a
// second time releases nothing. For other tags it just resets the fields.
HRESULT PropVariantClear(PROPVARIANT* pv)
{
    if (!pv)
        return S_OK;
    if (pv->vt == VT_UNKNOWN && pv->punkVal)
        pv->punkVal->Release();
    PropVariantInit(pv);
    return S_OK;
}

namespace platform::media::detail {

// Converts to UTF-8. Text that cannot be converted makes to_bytes throw, which ends in the same
// empty string as empty input; the resolver refuses both as an invalid argument.
std::string Narrow(const std::wstring& text)
{
    std::wstring_convert<std::codecvt_utf8<wchar_t>> conv;
    try {
        return conv.to_bytes(text);
    } catch (...) {
        return {};
    }
}

// Writes *out only on success and hands the caller one reference. The error tells how far it got:
// a failed open is an unsupported type, while an opened file without readable stream data or a
// decodable stream is an invalid format.
HRESULT Source::Open(const std::string& path, Source** out)
{
    AVFormatContext* format = nullptr;
    // A failed open leaves no context behind, so there is nothing to close on this exit. The
    // failing exits further down must close it themselves, because no Source owns it yet.
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return MF_E_INVALID_FILE_FORMAT;
    }
    // A file counts only when a stream of it can be decoded.
    bool decodable = false;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        // This asks whether FFmpeg has a decoder for the codec, not whether it opens; that shows
        // in Resolve. Subtitle and data streams do not make a file playable.
        if ((par->codec_type == AVMEDIA_TYPE_AUDIO || par->codec_type == AVMEDIA_TYPE_VIDEO) &&
            avcodec_find_decoder(par->codec_id))
            decodable = true;
    }
    if (!decodable) {
        avformat_close_input(&format);
        return MF_E_INVALID_FILE_FORMAT;
    }
    auto* source = new Source();
    source->m_format = format;
    // From FFmpeg's microseconds to 100 ns units: 2500000 becomes 25000000. An unknown or zero
    // length leaves m_duration at -1, which GetUINT64 reports as not found.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        source->m_duration = av_rescale(format->duration, 10000000, AV_TIME_BASE);
    // This is the reference the caller receives and has to release.
    source->AddRef();
    *out = source;
    return S_OK;
}

Source::~Source()
{
    if (m_format)
        avformat_close_input(&m_format);
}

// Builds a new descriptor on each call, so a selection changed in one does not show in another.
// Streams are added in file order without gaps, which makes the position in the descriptor equal
// to the stream's index in the file.
HRESULT Source::CreatePresentationDescriptor(IMFPresentationDescriptor** pd)
{
    if (!pd)
        return E_POINTER;
    if (m_shutdown)
        return MF_E_SHUTDOWN;
    auto* desc = new PresentationDescriptor(m_duration);
    ComPtr<IMFPresentationDescriptor> hold(desc);
    // First audio and first video stream are selected, as a player expects.
    int bestAudio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // FFmpeg ranks the candidates, so the chosen stream need not have the lowest index. Without a
    // match the result is negative and equals no index in the loop below.
    int bestVideo = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVStream* st = m_format->streams[i];
        GUID major = kMediaTypeOther;
        UINT32 num = 0, den = 1;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            major = MFMediaType_Audio;
        // An attached picture, such as the cover in a music file, is stored as a video stream but
        // does not play, so it keeps kMediaTypeOther.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            major = MFMediaType_Video;
            // The average rate stands in when r_frame_rate is unset. A rate of 30000/1001 is kept
            // as that pair, without rounding; if neither rate is usable, 0/1 stays and GetRatio
            // answers MF_E_NOT_FOUND.
            AVRational r = st->r_frame_rate.num ? st->r_frame_rate : st->avg_frame_rate;
            if (r.num > 0 && r.den > 0) {
                num = static_cast<UINT32>(r.num);
                den = static_cast<UINT32>(r.den);
            }
        }
        ComPtr<StreamDescriptor> sd(new StreamDescriptor(static_cast<int>(i), major, num, den));
        // The index is compared as a signed number because bestAudio and bestVideo may be negative
        // error codes.
        desc->Add(sd.get(), static_cast<int>(i) == bestAudio || static_cast<int>(i) == bestVideo);
    }
    *pd = hold.detach();
    return S_OK;
}

// Sets a flag that stops new presentation descriptors. The demuxer stays open until the last
// reference goes, so a session still holding the source can go on reading it.
HRESULT Source::Shutdown()
{
    m_shutdown = true;
    return S_OK;
}

namespace {
// A fixed copy of the stream's values, so it does not depend on the descriptor it came from.
class MediaType final : public ObjectImpl<IMFMediaType> {
public:
    MediaType(const GUID& major, UINT32 num, UINT32 den) : m_major(major), m_num(num), m_den(den) {}
    HRESULT GetMajorType(GUID* major) override
    {
        if (!major)
            return E_POINTER;
        *major = m_major;
        return S_OK;
    }
    HRESULT GetRatio(REFGUID key, UINT32* num, UINT32* den) override
    {
        if (!num || !den)
            return E_POINTER;
        // The frame rate is the one ratio known here, and just for video with a usable rate.
        // Audio, another key or a zero numerator give MF_E_NOT_FOUND and leave both outputs
        // untouched.
        if (!IsEqualGUID(key, MF_MT_FRAME_RATE) || !IsEqualGUID(m_major, MFMediaType_Video) || m_num == 0)
            return MF_E_NOT_FOUND;
        *num = m_num;
        *den = m_den;
        return S_OK;
    }

private:
    GUID m_major;
    UINT32 m_num, m_den;
};

// Keeps the major type and rate so that GetCurrentMediaType can make a new MediaType on request;
// the caller owns the one it gets.
class TypeHandler final : public ObjectImpl<IMFMediaTypeHandler> {
public:
    TypeHandler(const GUID& major, UINT32 num, UINT32 den) : m_major(major), m_num(num), m_den(den) {}
    HRESULT GetMajorType(GUID* major) override
    {
        if (!major)
            return E_POINTER;
        *major = m_major;
        return S_OK;
    }
    HRESULT GetCurrentMediaType(IMFMediaType** type) override
    {
        if (!type)
            return E_POINTER;
        ComPtr<IMFMediaType> t(new MediaType(m_major, m_num, m_den));
        *type = t.detach();
        return S_OK;
    }

private:
    GUID m_major;
    UINT32 m_num, m_den;
};
} // namespace

// The id is the stream's index in the file, the same number Resolve uses to pick the AVStream.
HRESULT StreamDescriptor::GetStreamIdentifier(DWORD* id)
{
    if (!id)
        return E_POINTER;
    *id = static_cast<DWORD>(m_index);
    return S_OK;
}

// Each call makes a new handler filled from this descriptor, and the caller owns it.
HRESULT StreamDescriptor::GetMediaTypeHandler(IMFMediaTypeHandler** handler)
{
    if (!handler)
        return E_POINTER;
    ComPtr<IMFMediaTypeHandler> h(new TypeHandler(m_major, m_rateNum, m_rateDen));
    *handler = h.detach();
    return S_OK;
}

HRESULT PresentationDescriptor::GetStreamDescriptorCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<DWORD>(m_entries.size());
    return S_OK;
}

// The descriptor comes back with a reference added for the caller. On a bad index neither output
// is written.
HRESULT PresentationDescriptor::GetStreamDescriptorByIndex(DWORD index, BOOL* selected, IMFStreamDescriptor** sd)
{
    if (!selected || !sd)
        return E_POINTER;
    if (index >= m_entries.size())
        return E_INVALIDARG;
    *selected = m_entries[index].selected ? 1 : 0;
    m_entries[index].sd->AddRef();
    *sd = m_entries[index].sd.get();
    return S_OK;
}

// Selection is information for whoever builds the topology. The session does not read this flag;
// it plays the streams whose nodes are connected.
HRESULT PresentationDescriptor::SelectStream(DWORD index)
{
    if (index >= m_entries.size())
        return E_INVALIDARG;
    m_entries[index].selected = true;
    return S_OK;
}

HRESULT PresentationDescriptor::DeselectStream(DWORD index)
{
    if (index >= m_entries.size())
        return E_INVALIDARG;
    m_entries[index].selected = false;
    return S_OK;
}

HRESULT PresentationDescriptor::GetUINT64(REFGUID key, UINT64* value)
{
    if (!value)
        return E_POINTER;
    // An unknown length is stored as -1. Without this test the cast below would turn it into a
    // huge unsigned duration.
    if (!IsEqualGUID(key, MF_PD_DURATION) || m_duration < 0)
        return MF_E_NOT_FOUND;
    *value = static_cast<UINT64>(m_duration);
    return S_OK;
}

HRESULT TopologyNode::GetNodeType(MF_TOPOLOGY_TYPE* type)
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

// Keeps a reference to the value, replacing an earlier one under the same key. Resolve casts the
// source and stream descriptor straight to this layer's Source and StreamDescriptor, so objects of
// another implementation must not be set here.
HRESULT TopologyNode::SetUnknown(REFGUID key, IUnknown* value)
{
    if (IsEqualGUID(key, MF_TOPONODE_SOURCE))
        source = value;
    else if (IsEqualGUID(key, MF_TOPONODE_PRESENTATION_DESCRIPTOR))
        pd = value;
    else if (IsEqualGUID(key, MF_TOPONODE_STREAM_DESCRIPTOR))
        sd = value;
    else
        return E_INVALIDARG;
    return S_OK;
}

// Accepts the two known keys without storing their value and refuses other keys.
HRESULT TopologyNode::SetUINT32(REFGUID key, UINT32)
{
    if (IsEqualGUID(key, MF_TOPONODE_STREAMID) || IsEqualGUID(key, MF_TOPONODE_NOSHUTDOWN_ON_REMOVE))
        return S_OK; // one renderer input, renderers never shut down on removal here
    return E_INVALIDARG;
}

// On an output node this is the Activate made by one of the renderer functions below; Resolve
// reads the media type and window from it.
HRESULT TopologyNode::SetObject(IUnknown* value)
{
    object = value;
    return S_OK;
}

// A node has one output and one input, both numbered 0, and connecting again replaces the earlier
// link. The link holds a reference, so it outlives the removal of the other node from the
// topology; Resolve checks for that case.
HRESULT TopologyNode::ConnectOutput(DWORD output, IMFTopologyNode* node, DWORD input)
{
    if (!node)
        return E_POINTER;
    if (output != 0 || input != 0)
        return E_INVALIDARG;
    downstream = node;
    return S_OK;
}

// Nodes keep the order they were added in, and GetNode counts by it. A node added twice is listed
// twice.
HRESULT Topology::AddNode(IMFTopologyNode* node)
{
    if (!node)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nodes.emplace_back(node);
    return S_OK;
}

// Compares by pointer and removes the first match only. Links from other nodes to the removed one
// stay in place.
HRESULT Topology::RemoveNode(IMFTopologyNode* node)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->get() == node) {
            // The erase invalidates the iterator, so the loop has to be left at once.
            m_nodes.erase(it);
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT Topology::GetNodeCount(WORD* count)
{
    if (!count)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *count = static_cast<WORD>(m_nodes.size());
    return S_OK;
}

HRESULT Topology::GetNode(WORD index, IMFTopologyNode** node)
{
    if (!node)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index >= m_nodes.size())
        return E_INVALIDARG;
    // A list has no random access, so this walks from the front.
    auto it = std::next(m_nodes.begin(), index);
    (*it)->AddRef();
    *node = it->get();
    return S_OK;
}

HRESULT MediaEvent::GetType(MediaEventType* type)
{
    if (!type)
        return E_POINTER;
    *type = m_type;
    return S_OK;
}

// The return value says whether the read worked; the outcome the event reports is in *status.
HRESULT MediaEvent::GetStatus(HRESULT* status)
{
    if (!status)
        return E_POINTER;
    *status = m_status;
    return S_OK;
}

HRESULT MediaEvent::GetValue(PROPVARIANT* value)
{
    if (!value)
        return E_POINTER;
    // The old content is overwritten, not released, so the caller passes a fresh or cleared value.
    // Afterwards it owns the reference added below and gives it back with PropVariantClear; an
    // event without a value yields VT_EMPTY.
    PropVariantInit(value);
    if (m_value) {
        value->vt = VT_UNKNOWN;
        value->punkVal = m_value.get();
        value->punkVal->AddRef();
    }
    return S_OK;
}

HRESULT MediaEvent::GetUINT32(REFGUID key, UINT32* value)
{
    if (!value)
        return E_POINTER;
    // A status is present only after SetTopologyStatus; other events answer MF_E_NOT_FOUND instead
    // of a misleading 0.
    if (!IsEqualGUID(key, MF_EVENT_TOPOLOGY_STATUS) || !m_hasTopoStatus)
        return MF_E_NOT_FOUND;
    *value = m_topoStatus;
    return S_OK;
}

HRESULT AsyncResult::GetState(IUnknown** state)
{
    if (!state)
        return E_POINTER;
    // No state was given to BeginGetEvent. That gets the same code as a null argument.
    if (!m_state)
        return E_POINTER;
    m_state->AddRef();
    *state = m_state.get();
    return S_OK;
}

namespace {
class Resolver final : public ObjectImpl<IMFSourceResolver> {
public:
    // Once the pointers are checked, both outputs are reset, so a later failure leaves
    // MF_OBJECT_INVALID and null behind.
    HRESULT CreateObjectFromURL(LPCWSTR url, DWORD flags, IUnknown*, MF_OBJECT_TYPE* type, IUnknown** object) override
    {
        if (!url || !type || !object)
            return E_POINTER;
        *type = MF_OBJECT_INVALID;
        *object = nullptr;
        if (!(flags & MF_RESOLUTION_MEDIASOURCE))
            return E_INVALIDARG;
        // The text goes to FFmpeg as it is, with no URL parsing here.
        const std::string path = Narrow(url);
        if (path.empty())
            return E_INVALIDARG;
        // Open already counted the caller's reference, so the pointer is passed on without another
        // AddRef.
        Source* source = nullptr;
        HRESULT hr = Source::Open(path, &source);
        if (FAILED(hr))
            return hr;
        *type = MF_OBJECT_MEDIASOURCE;
        *object = static_cast<IMFMediaSource*>(source);
        return S_OK;
    }
};
} // namespace

} // namespace platform::media::detail

using namespace platform::media::detail;


HRESULT MFCreateSourceResolver(IMFSourceResolver** resolver)
{
    if (!resolver)
        return E_POINTER;
    // The smart pointer holds the one reference and detach hands it to the caller. The other
    // creating functions below work the same way.
    ComPtr<IMFSourceResolver> r(new Resolver());
    *resolver = r.detach();
    return S_OK;
}

HRESULT MFCreateTopology(IMFTopology** topology)
{
    if (!topology)
        return E_POINTER;
    ComPtr<IMFTopology> t(new Topology());
    *topology = t.detach();
    return S_OK;
}

// A node's type is fixed here and decides its role in Resolve: source stream nodes start a branch,
// output nodes end one.
HRESULT MFCreateTopologyNode(MF_TOPOLOGY_TYPE type, IMFTopologyNode** node)
{
    if (!node)
        return E_POINTER;
    if (type != MF_TOPOLOGY_OUTPUT_NODE && type != MF_TOPOLOGY_SOURCESTREAM_NODE)
        return E_NOTIMPL; // no transforms or tees: the session decodes itself
    ComPtr<IMFTopologyNode> n(new TopologyNode(type));
    *node = n.detach();
    return S_OK;
}

// The activate opens no device; the session does that when it resolves the topology.
HRESULT MFCreateAudioRendererActivate(IMFActivate** activate)
{
    if (!activate)
        return E_POINTER;
    ComPtr<IMFActivate> a(new Activate(MFMediaType_Audio, nullptr));
    *activate = a.detach();
    return S_OK;
}

// The window is just remembered. The session looks up its sink again for each picture, so none has
// to exist yet.
HRESULT MFCreateVideoRendererActivate(HWND video, IMFActivate** activate)
{
    if (!activate)
        return E_POINTER;
    ComPtr<IMFActivate> a(new Activate(MFMediaType_Video, video));
    *activate = a.detach();
    return S_OK;
}
