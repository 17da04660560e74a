// The engine's sharing: routes to the local share (src/localshare.cpp), what
// it reads of the engine, and the members' shares viewed here.

#include "engine.h"

#include "KoRTCRoad/janusroad.h"

namespace kortc {

IKoCloudRTCDisplaySourceCollection* Engine::GetDisplaySources() { return m_share.DisplaySources(); }
IKoCloudRTCWindowSourceCollection* Engine::GetWindowSources() { return m_share.WindowSources(); }
IKoCloudRTCThumbnailRenderer* Engine::GetThumbnailRenderer() { return m_share.Thumbnails(); }
bool Engine::StartDisplayShare(int displayIndex) { return m_share.StartDisplay(displayIndex); }
bool Engine::StartWindowShare(KoWindowHandle window) { return m_share.StartWindow(window); }
// Both stop calls go to the same Stop, with nothing passed on to tell a display share from a
// window share.
bool Engine::StopDisplayShare() { return m_share.Stop(); }
bool Engine::StopWindowShare() { return m_share.Stop(); }
void Engine::SetShareFrameSink(ShareFrameSink sink) { m_share.SetFrameSink(std::move(sink)); }
void Engine::ReduceScreenCastResoluion() { m_share.Reduce(); }
void Engine::AddExcludeShareWindow(KoWindowHandle window) { m_share.Exclude(window); }
void Engine::RemoveExcludeShareWindow(KoWindowHandle window) { m_share.Include(window); }
bool Engine::QueryInterface(KoCloudRTCInterfaceID id, void** out) { return m_share.QueryInterface(id, out); }

// Builds the functions through which the local share reaches the engine's log, reports, session,
// media and devices. They capture this, so none may be called after the engine is gone.
LocalShare::Neighbours Engine::ShareNeighbours()
{
    LocalShare::Neighbours n;
    n.log = [this](const std::string& line) { Log(line); };
    n.report = [this](LocalShare::Report r) { Report_(std::move(r)); };
    n.post = [this](std::function<void()> task) { m_reports.Post(std::move(task)); };
    n.sendStream = [this] { m_roadMedia.SendStream(); };
    // The road is filled in only while the session is connected; on false the caller's value stays
    // as it was.
    n.road = [this](LocalShare::Road& road) {
        if (!m_session.Connected())
            return false;
        road = m_session.Road();
        return true;
    };
    // The fixed name tells the media side whose encoder failed.
    n.encoderFailed = [this](const std::string& error) { m_roadMedia.EncoderFailed("share", error); };
    n.findCamera = [this](const std::string& id, DeviceEntry& out) { return m_localDevices.FindCamera(id, out); };
    n.hdmiInput = [this] { return m_localDevices.HdmiInput(); };
    n.hdmiSignal = [this] { return m_localDevices.HdmiSignal(); };
    return n;
}

// The window handle is ignored. A null user id is passed on as an empty string, since building a
// std::string from null is undefined.
bool Engine::StartRemoteSubStreamView(const char* userId, KoWindowHandle)
{
    return m_roadMedia.ViewShare(userId ? userId : "");
}

bool Engine::StopRemoteSubStreamView(const char* userId) { return m_roadMedia.StopShareView(userId ? userId : ""); }

} // namespace kortc
