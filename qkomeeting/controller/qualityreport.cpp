/*
 * Turns media engine statistics and machine figures into a compact JSON report, and limits how
 * often one may be sent. Local and remote engine records are first brought to one stream shape,
 * which BuildQualityReport then nests beside the machine and network figures. Building keeps no
 * state between calls; the pacer's last report time is the only value that lives on, and it is
 * atomic so that concurrent callers can compete for one slot.
 */
#include "qualityreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>


namespace {

// The id is passed separately because FromLocal leaves the stream's own id empty.
QJsonObject StreamObject(const QualityStream& s, const std::string& id)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), QString::fromStdString(id));
    o.insert(QStringLiteral("abr"), s.abr);
    o.insert(QStringLiteral("vbr"), s.vbr);
    o.insert(QStringLiteral("avl"), s.avl);
    o.insert(QStringLiteral("lr"), s.lr);
    o.insert(QStringLiteral("vw"), s.vw);
    o.insert(QStringLiteral("vh"), s.vh);
    o.insert(QStringLiteral("vfps"), s.vfps);
    return o;
}

} // namespace

// The figures both kinds of engine record carry under the same names.
template <typename Record>
QualityStream CommonFigures(const Record& s, int loss)
{
    QualityStream q;
    q.abr = s.audioBitrate;
    q.vbr = s.videoBitrate;
    q.avl = int(s.audioLevel);
    q.lr = loss;
    q.vw = s.width;
    q.vh = s.height;
    q.vfps = s.frameRate;
    return q;
}

QualityStream QualityStream::FromLocal(const KoCloudRTCLocalStatistics& s)
{
    return CommonFigures(s, s.upLoss);
}

QualityStream QualityStream::FromRemote(const KoCloudRTCRemoteStatistics& s)
{
    QualityStream q = CommonFigures(s, s.finalLoss);
    // The length is bounded by the array, so an id that fills it without a terminating zero is not
    // read past its end.
    q.id.assign(s.userId, strnlen(s.userId, sizeof(s.userId)));
    return q;
}

QString CpuClockText(const QString& processorName)
{
    // For "CPU @ 2.50GHz" the rest is " 2.50GHz", cut at the unit to " 2.50" and trimmed to
    // "2.50". Without a unit, everything after the sign is kept.
    const int at = processorName.indexOf(QLatin1Char('@'));
    if (at < 0)
        return QString();
    QString rest = processorName.mid(at + 1);
    const int unit = rest.indexOf(QLatin1String("GHz"), 0, Qt::CaseInsensitive);
    if (unit >= 0)
        rest.truncate(unit);
    return rest.trimmed();
}

QByteArray BuildQualityReport(const QualityFigures& f, const std::string& from, const std::string& to,
                              const QString& msgId, int64_t msgTimeMs)
{
    bool ok = false;
    const double ghz = f.cpuClockGHz.toDouble(&ok);
    QJsonObject g;
    // Gigahertz become whole megahertz: "2.50" gives 2500. Empty or non-numeric text gives 0.
    g.insert(QStringLiteral("cf"), ok ? int(ghz * 1000) : 0);
    g.insert(QStringLiteral("cc"), f.cpuCores);
    g.insert(QStringLiteral("cu"), f.cpuProcess);
    // The load of everything else: 40 in total with 15 for this client gives 25. The floor of 0
    // covers a client figure above the total.
    g.insert(QStringLiteral("cl"), std::max(0, f.cpuSystem - f.cpuProcess));
    g.insert(QStringLiteral("ma"), f.memTotalMB);
    g.insert(QStringLiteral("mu"), f.memProcessMB);
    g.insert(QStringLiteral("ml"), std::max(0, f.memUsedMB - f.memProcessMB));
    g.insert(QStringLiteral("bwu"), f.bandwidthUp);
    g.insert(QStringLiteral("bwd"), f.bandwidthDown);
    g.insert(QStringLiteral("lru"), f.lossUp);
    g.insert(QStringLiteral("lrd"), f.lossDown);
    g.insert(QStringLiteral("d"), f.delayMs);
    g.insert(QStringLiteral("nt"), f.netType);

    // Each user goes in front: the list ends up by user id, descending.
    QJsonArray mds;
    for (const auto& [userId, stream] : f.remoteMain) {
        // Streams of users no longer in the present set are left out.
        if (userId.empty() || !f.present.count(userId))
            continue;
        mds.prepend(StreamObject(stream, userId));
    }

    QJsonObject ss;
    // One's own share wins if both flags are set; with neither, "ss" stays an empty object.
    if (f.selfSharing) {
        ss = StreamObject(f.localSub, from);
        ss.insert(QStringLiteral("u"), true);
    } else if (f.otherSharing) {
        ss = StreamObject(f.remoteSub, from);
        ss.insert(QStringLiteral("u"), false);
    }

    QJsonObject ctx;
    ctx.insert(QStringLiteral("g"), g);
    ctx.insert(QStringLiteral("mus"), StreamObject(f.localMain, from));
    ctx.insert(QStringLiteral("mds"), mds);
    ctx.insert(QStringLiteral("ss"), ss);

    QJsonObject report;
    report.insert(QStringLiteral("identifier"), QStringLiteral("meeting.quality.report"));
    report.insert(QStringLiteral("from"), QString::fromStdString(from));
    report.insert(QStringLiteral("to"), QString::fromStdString(to));
    report.insert(QStringLiteral("msgId"), msgId);
    report.insert(QStringLiteral("msgTime"), QJsonValue(qint64(msgTimeMs)));
    report.insert(QStringLiteral("msgCtx"), ctx);
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

QualityReportPacer& QualityReportPacer::Process()
{
    static QualityReportPacer pacer;
    return pacer;
}

bool QualityReportPacer::TryTake(int64_t nowMs)
{
    int64_t last = m_lastMs.load();
    // A failed exchange reloads the last time and the interval is tested again, so of several
    // callers with the same time only one succeeds. After a report at 10000, 14999 is refused and
    // 15000 accepted.
    while (nowMs - last >= kIntervalMs) {
        if (m_lastMs.compare_exchange_weak(last, nowMs))
            return true;
    }
    return false;
}
