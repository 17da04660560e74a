#pragma once
// Tests only: a small WebRTC peer over GStreamer's webrtcbin. A publisher
// sends a test picture (VP8) and a tone (Opus); a subscriber decodes what
// it is offered and counts the pictures and sound frames that came out.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace kortctest {

class GstPeer final {
public:
    enum class Role { Publisher, Subscriber };
    struct Handlers {
        std::function<void(const std::string& sdp)> offer;  // publisher: its offer, set locally
        std::function<void(const std::string& sdp)> answer; // subscriber: its answer, set locally
        std::function<void(int mline, const std::string& candidate)> candidate;
        std::function<void()> gathered;
        std::function<void(const std::string& error)> failed;
    };
    GstPeer(Role role, Handlers handlers);
    ~GstPeer();
    GstPeer(const GstPeer&) = delete;
    GstPeer& operator=(const GstPeer&) = delete;

    bool start();
    void setRemoteAnswer(const std::string& sdp);
    void setRemoteOffer(const std::string& sdp);
    void addRemoteCandidate(int mline, const std::string& candidate);

    int videoFrames() const { return m_video.load(); }
    int audioFrames() const { return m_audio.load(); }
    // Pictures decoded from each received picture stream, in the order the
    // streams came.
    std::vector<int> picturesByStream() const;

    struct Stream {
        std::atomic<int> pictures{0};
        std::atomic<int>* total = nullptr;
    };

private:
    static void OnNegotiationNeeded(GstElement* webrtc, void* self);
    static void OnIceCandidate(GstElement* webrtc, unsigned mline, char* candidate, void* self);
    static void OnGatheringState(GstElement* webrtc, void* pspec, void* self);
    static void OnPadAdded(GstElement* webrtc, GstPad* pad, void* self);

    Role m_role;
    Handlers m_handlers;
    GstElement* m_pipeline = nullptr;
    GstElement* m_webrtc = nullptr;
    std::atomic<int> m_video{0};
    std::atomic<int> m_audio{0};
    mutable std::mutex m_streamsMutex;
    std::vector<std::unique_ptr<Stream>> m_streams;
};

} // namespace kortctest
