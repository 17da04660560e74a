#pragma once
// The quality report a client sends to the assistant service when it asks
// (meeting.quality.query): the machine's load, the network and the figures
// of the media streams, as one compact JSON text. The figures are a copy
// taken by the caller; building the text reads nothing else.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

struct QualityStream {
    std::string id;
    int abr = 0;  // audio bitrate, kbps
    int vbr = 0;  // video bitrate, kbps
    int avl = 0;  // audio level
    int lr = 0;   // loss rate, %
    int vw = 0;   // video width
    int vh = 0;   // video height
    int vfps = 0; // frame rate

    static QualityStream FromLocal(const KoCloudRTCLocalStatistics& s);
    static QualityStream FromRemote(const KoCloudRTCRemoteStatistics& s);
};

struct QualityFigures {
    // the system sample
    QString cpuClockGHz; // e.g. "3.20"; empty when the processor name has none
    int cpuCores = 0;
    int cpuSystem = 0;  // % of the whole machine
    int cpuProcess = 0; // % of this client
    int memTotalMB = 0;
    int memUsedMB = 0;    // the whole machine
    int memProcessMB = 0; // this client's private memory
    // the last network figures
    int netType = 0; // 0 none, 1 wired, else wireless
    int delayMs = 0;
    int bandwidthUp = 0;
    int bandwidthDown = 0;
    int lossUp = 0;
    int lossDown = 0;
    // the streams
    QualityStream localMain;
    std::map<std::string, QualityStream> remoteMain; // by user id
    std::set<std::string> present;                  // user ids still in the meeting
    bool selfSharing = false;
    bool otherSharing = false;
    QualityStream localSub;  // own screen share
    QualityStream remoteSub; // another participant's screen share
};

// The clock part of a processor name ("... @ 3.20GHz" gives "3.20"); empty
// when the name has none.
QString CpuClockText(const QString& processorName);

// One report from `from` (this participant's user id) to `to` (the asking
// service's id); keys in sorted order, compact.
QByteArray BuildQualityReport(const QualityFigures& figures, const std::string& from, const std::string& to,
                              const QString& msgId, int64_t msgTimeMs);

// At most one report per kIntervalMs through one pacer, whichever requester
// it goes to; the controllers share the process's.
class QualityReportPacer {
public:
    static constexpr int64_t kIntervalMs = 5000;
    static QualityReportPacer& Process();
    // True, with `nowMs` kept as the last report time, when at least
    // kIntervalMs have passed since the last one.
    bool TryTake(int64_t nowMs);
private:
    std::atomic<int64_t> m_lastMs{0};
};
