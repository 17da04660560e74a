// Messages of the AI assistant: live caption lines and summary chunks for the
// caption and summary windows. They arrive on the assistant library's
// thread; the texts are copied there and handled on the UI thread, where the
// summary window also reads the chunks, so no write overlaps a walk.
#include "meetingcontroller.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <komeetingdll/outsidejson.h>

namespace {

// The object of a body; false when it is not JSON or not an object.
bool ParseBody(const QByteArray& body, QJsonObject& object)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(body, doc);
    if (!parsed || !doc.isObject())
        return false;
    object = doc.object();
    return true;
}

QString StringOf(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

int64_t IntOf(const QJsonObject& o, const char* key)
{
    return int64_t(o.value(QLatin1String(key)).toDouble());
}

} // namespace

// The values come in the assistant library's order: kind (api), group id,
// sender (user id), type, message id, time, body.
void MeetingController::OnAssistantMessage(const char* kind, const char* group, const char* sender, const char*,
                                           const char*, int64_t, const char* body)
{
    // The caller's texts live only during the call.
    const QString kindText = QString::fromUtf8(kind ? kind : "");
    const QString groupText = QString::fromUtf8(group ? group : "");
    const QString senderText = QString::fromUtf8(sender ? sender : "");
    const QByteArray bodyText(body ? body : "");
    QMetaObject::invokeMethod(
        this, [this, kindText, groupText, senderText, bodyText] {
            HandleAssistantMessage(kindText, groupText, senderText, bodyText);
        },
        Qt::QueuedConnection);
}

QString MeetingController::AssistantServiceId()
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    return ver.value(QStringLiteral("assistant/service_id"), QString::fromLatin1(kDefaultAssistantServiceId)).toString();
}

void MeetingController::HandleAssistantMessage(const QString& kind, const QString& group, const QString& sender,
                                               const QByteArray& body)
{
    qInfo() << "MeetingController::OnAssistantMessage" << kind;
    if (kind.contains(QLatin1String("meeting.quality.query"))) {
        // Only the assistant service itself may ask for this client's figures.
        if (sender != AssistantServiceId()) {
            qInfo() << "[APP]quality query refused: not from the assistant service";
            return;
        }
        reportRTCStatistic(sender.toStdString(), group);
        return;
    }
    if (kind.contains(QLatin1String("speech.msg.push")))
        OnSubtitleLine(group, body);
    else if (kind.contains(QLatin1String("summary.msg.push")))
        OnSummaryChunk(body);
}

void MeetingController::OnSubtitleLine(const QString& group, const QByteArray& body)
{
    qInfo().noquote() << "speech.msg.push " << QString::fromUtf8(body);
    QJsonObject o;
    if (!ParseBody(body, o))
        return;
    const QString text = StringOf(o, "msgCtx").trimmed();
    const bool english = group.contains(QLatin1String("en"));
    emit QGlobalData::Instance()->sigShowSubtitleMsg(StringOf(o, "wordId"), StringOf(o, "uuId"), IntOf(o, "msgTime"),
                                                     StringOf(o, "name"), english ? QString() : text,
                                                     english ? text : QString());
}

void MeetingController::OnSummaryChunk(const QByteArray& body)
{
    QJsonObject o;
    if (!ParseBody(body, o))
        return;
    const bool stream = o.value(QLatin1String("stream")).toInt() != 0;
    const bool end = o.value(QLatin1String("end")).toInt() != 0;
    const int64_t roundId = IntOf(o, "roundId");
    const int64_t time = IntOf(o, "msgTime");
    const int result = o.value(QLatin1String("result")).toInt();
    {
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        CGlobalSubtitleData::bAISummaryStream = stream;
        CGlobalSubtitleData::bAISummaryFlowEnd = end;
    }
    const QJsonValue ctx = o.value(QLatin1String("msgCtx"));
    if (!ctx.isString())
        return;
    QString text = ctx.toString();
    if (stream) {
        qInfo() << "summary.msg.push msgCtx=" << text << ",msgTime=" << time;
        // Markdown emphasis, code and heading marks.
        static const QRegularExpression marks(QStringLiteral("(\\*\\*|__|`|#+\\s?)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
        text.remove(marks);
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        if (roundId != CGlobalSubtitleData::nAISummaryRoundId)
            return; // a chunk of an older request
        CGlobalSubtitleData::mapAISummaryInfo.insert(time, text);
    } else {
        qInfo().noquote() << "summary.msg.push " << QString::fromUtf8(body);
    }
    emit QGlobalData::Instance()->sigShowAISummary(text, stream, end, result);
}
