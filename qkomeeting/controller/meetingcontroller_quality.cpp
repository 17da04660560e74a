// Quality reports asked for by the assistant service (meeting.quality.query).
// The series are kept and paced on the UI thread, where the room and the
// sampler write the figures the reports read, so no figure is read while it
// changes.
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qualityreport.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/cglobal.h>

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>

#include <cstring>

namespace {

QString RandomMessageId()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 10; ++i)
        id += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))]);
    return id;
}

QualityFigures CollectFigures()
{
    QGlobalData* hub = QGlobalData::Instance();
    QualityFigures f;
    const QGlobalData::SysInfo& sys = hub->m_stSysInfo;
    f.cpuClockGHz = QString::fromStdString(sys.strCpuClock);
    f.cpuCores = sys.iCpuCores;
    f.cpuSystem = sys.iCpuTotal;
    f.cpuProcess = sys.iCpuApp;
    f.memTotalMB = sys.iMemTotalMB;
    f.memUsedMB = sys.iMemUsedMB;
    f.memProcessMB = sys.iMemAppMB;
    const int32_t* net = hub->m_stNetStats.values;
    f.netType = net[0];
    f.delayMs = net[1];
    f.bandwidthUp = net[2];
    f.bandwidthDown = net[3];
    f.lossUp = net[4];
    f.lossDown = net[5];
    f.localMain = QualityStream::FromLocal(hub->m_stLocalStats[0]);
    f.localSub = QualityStream::FromLocal(hub->m_stLocalStats[1]);
    f.remoteSub = QualityStream::FromRemote(hub->m_stRemoteShareStats);
    for (const auto& [userId, stats] : hub->m_mapRemoteStats)
        f.remoteMain[userId] = QualityStream::FromRemote(stats);
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            f.present.insert(entry.first);
    }
    f.selfSharing = hub->IsMySelfShare();
    f.otherSharing = CGlobal::Instance().IsOtherShareScreen();
    return f;
}

} // namespace

void MeetingController::reportRTCStatistic(const std::string& requester, const QString& group)
{
    const int count = CGlobal::Instance().GetSignalSysCfgQosReportTimes();
    qInfo() << "[APP]quality query from" << QString::fromStdString(requester) << "reports:" << count;
    if (count <= 0) {
        m_mapQualitySeries.erase(requester);
        return;
    }
    // A running series of this requester starts again.
    m_mapQualitySeries[requester] = QualitySeries{count, group};
    if (m_env.qualityPollTimer) {
        // The timer is connected once, with the controller.
        if (!m_qualityTimer.isActive())
            m_qualityTimer.start(kQualityPollMs);
        PumpQualityReports(QDateTime::currentMSecsSinceEpoch());
    }
}

int MeetingController::QualityReportsLeft(const std::string& requester) const
{
    auto it = m_mapQualitySeries.find(requester);
    return it == m_mapQualitySeries.end() ? 0 : it->second.left;
}

void MeetingController::PumpQualityReports(int64_t nowMs)
{
    if (m_mapQualitySeries.empty()) {
        m_qualityTimer.stop();
        return;
    }
    QualityReportPacer& pacer = m_env.qualityPacer ? *m_env.qualityPacer : QualityReportPacer::Process();
    if (!pacer.TryTake(nowMs))
        return;
    const bool joined = m_env.qualityJoined ? m_env.qualityJoined() : CKoAssistantHelper::GetInstance().IsJoined();
    if (!joined) {
        // The window is used up; the series waits for the next one.
        qInfo() << "CKoAssistantHelper::IsJoined = false";
        return;
    }
    // Requesters take turns: the one after the last served, in id order.
    auto it = m_mapQualitySeries.upper_bound(m_strLastQualityRequester);
    if (it == m_mapQualitySeries.end())
        it = m_mapQualitySeries.begin();
    const std::string requester = it->first;
    const QString group = it->second.group;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const std::string myId = me ? me->GetUserId() : std::string();
    const QByteArray text = BuildQualityReport(CollectFigures(), myId, requester, RandomMessageId(), nowMs);
    int result;
    if (m_env.qualitySend) {
        result = m_env.qualitySend(group, text);
    } else {
        char id[32];
        std::memset(id, 0, sizeof(id));
        const QByteArray groupBytes = group.toUtf8();
        result = CKoAssistantHelper::GetInstance().Send(id, "meeting.quality.report", "send", groupBytes.constData(),
                                                       myId.c_str(), text.constData());
    }
    qInfo() << "CKoAssistantHelper::Send(), return:" << result;
    m_strLastQualityRequester = requester;
    // A failed send still counts as one report.
    if (--it->second.left <= 0)
        m_mapQualitySeries.erase(it);
    if (m_mapQualitySeries.empty())
        m_qualityTimer.stop();
}
