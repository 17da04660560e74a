/*
 * Holds what the host sets before a room is entered and turns it into the address and key of the
 * media socket. Init() opens the log and marks the engine ready, SetServerEnv() keeps the room
 * server, and ReadyToEnter() is the gate asked on entry. MediaUrl() then combines the kept room
 * server with the cloud found at that moment. The log, the reports and the cloud lookup are
 * reached outside m_mu.
 */
#include "cloudinputs.h"

#include <QDate>
#include <QDir>
#include <QString>

#include "wire/cloudlocator.h"

namespace kortc {

CloudInputs::CloudInputs(Neighbours neighbours) : m_n(std::move(neighbours)) {}

int CloudInputs::Init(const char* appId, const char* productId, int mode, const char* logFolder)
{
    // Checked before the log is opened or a field is written, so a refused call leaves an earlier
    // initialisation as it was.
    if (!appId || !*appId)
        return kErrNotInitialised;
    std::string file;
    if (logFolder && *logFolder) {
        QDir().mkpath(QString::fromUtf8(logFolder));
        // The day is read once, at this call, so a run that goes past midnight keeps the name it
        // started with.
        file = std::string(logFolder) + "/kortc_" + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString() + ".log";
    }
    m_n.openLog(file);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_initialised = true;
        m_serviceKey = productId ? productId : "";
    }
    // The application id is logged, never a service key passed as product id.
    m_n.log(std::string("Init app:") + appId + " mode:" + std::to_string(mode) +
            (productId && *productId ? "" : " (no product)"));
    return 0;
}

// Clears the flag alone: the service key, room server and callback stay, and ReadyToEnter()
// refuses until the next Init().
void CloudInputs::Uninit()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_initialised = false;
}

void CloudInputs::SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char* roomServer,
                               const char* loadBalance)
{
    // A std::string must not be built from null, so a missing value becomes empty text.
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    m_n.log("SetServerEnv net:" + s(netType) + " area:" + s(areaCode) + " areaServer:" + s(areaServer) + " room:" +
            s(roomServer) + " lb:" + s(loadBalance));
    std::lock_guard<std::mutex> lock(m_mu);
    // Of the five values this one is kept; the others are just logged.
    m_roomServer = s(roomServer);
}

void CloudInputs::SetCallback(IKoCloudRTCEngineCallback* callback)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_callback = callback;
}

// The pointer is used after the lock is released, so the callback object must outlive a report
// already under way.
IKoCloudRTCEngineCallback* CloudInputs::Callback() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_callback;
}

bool CloudInputs::ReadyToEnter()
{
    bool initialised;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        initialised = m_initialised;
    }
    if (!initialised) {
        m_n.report([](IKoCloudRTCEngineCallback* cb) {
            cb->OnError(kErrNotInitialised, "engine not initialised");
            cb->OnEnterRoom(false, kErrNotInitialised);
        });
    }
    return initialised;
}

std::string CloudInputs::ServiceKey() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_serviceKey;
}

std::string CloudInputs::MediaUrl(std::string* error) const
{
    localcloud::CloudTarget target;
    // An empty address means that no cloud was found; `error` is left to the lookup to fill.
    if (!localcloud::CurrentCloud(target, error))
        return {};
    std::string room;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        room = m_roomServer;
    }
    return MediaUrlFor(target, room);
}

std::string CloudInputs::MediaUrlFor(const localcloud::CloudTarget& target, const std::string& room)
{
    // Only a plain "host:port" is taken; anything else is the cloud's own.
    const bool plain = !room.empty() && room.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"
                                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ.-:[]") == std::string::npos &&
                       room.find(':') != std::string::npos;
    // The local cloud is wherever its port file says now.
    if (!plain || !target.remote)
        return target.wsUrl("/media");
    return std::string(target.tls ? "wss://" : "ws://") + room + "/media";
}

} // namespace kortc
