// The assistant's groups: joined again when the assistant connects (2205),
// the meeting's quality group (2228) and its caption and summary groups
// (2229). After a reconnection the summary is asked for again from its
// start once the summary group is joined; that wait ends with the meeting.
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <komeetingdll/outsidejson.h>

namespace {

// The parameters' object; false when the text does not parse. A valid text
// that is not an object gives an empty object (every key absent).
bool ParamObject(const stMsgContent& record, QJsonObject& object)
{
    QJsonDocument doc;
    if (!OutsideJson::Parse(QByteArray::fromStdString(record.event_param), doc))
        return false;
    object = doc.object();
    return true;
}

QString Text(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

bool CaptionLanguageWanted(int language)
{
    return CGlobalSubtitleData::iSrcLanguageType == language || CGlobalSubtitleData::bOpenDulLanguage;
}

} // namespace

void MeetingController::OnAssistantConnected()
{
    qDebug() << "IM_CONNECT_SUCCESS";
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    if (!assistant.m_qstrSummaryGroupId.isEmpty() && !assistant.m_bSummaryJoined)
        QGlobalFunc::AssistJoinGroup(assistant.m_qstrSummaryGroupId, e_im_group_summary);
    if (!CGlobalSubtitleData::bAISummaryFlowEnd) {
        // A newer wait replaces an older one.
        const unsigned generation = ++m_summaryRefreshGeneration;
        Schedule(kSummaryPollMs, [this, generation] { PollSummaryJoined(generation); });
    }
    if (CGlobalSubtitleData::bOpenV2Subtitle) {
        if (!assistant.m_qstrZhGroupId.isEmpty() && CaptionLanguageWanted(0) && !assistant.m_bZhJoined)
            QGlobalFunc::AssistJoinGroup(assistant.m_qstrZhGroupId, e_im_group_zh);
        if (!assistant.m_qstrEnGroupId.isEmpty() && CaptionLanguageWanted(1) && !assistant.m_bEnJoined)
            QGlobalFunc::AssistJoinGroup(assistant.m_qstrEnGroupId, e_im_group_en);
    }
}

void MeetingController::PollSummaryJoined(unsigned generation)
{
    if (generation != m_summaryRefreshGeneration)
        return; // the meeting ended or a newer wait took over
    if (!CKoAssistantHelper::GetInstance().m_bSummaryJoined) {
        Schedule(kSummaryPollMs, [this, generation] { PollSummaryJoined(generation); });
        return;
    }
    {
        // The summary window reads it from its own thread.
        QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
        CGlobalSubtitleData::qstrAISummary.clear();
    }
    emit QGlobalData::Instance()->sigAISummaryAgain();
    CKoSignalHelper::GetInstance().UpdateGetAISummary();
}

void MeetingController::EndSummaryRefresh()
{
    ++m_summaryRefreshGeneration;
}

void MeetingController::OnReceiveQualityGroup(const stMsgContent& record)
{
    QJsonObject object;
    if (!ParamObject(record, object))
        return;
    const QString groupId = Text(object, "group_id");
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    if (!assistant.IsConnected())
        assistant.Connect();
    qDebug() << "AssistJoinGroup: quality_group_id=" << groupId;
    QGlobalFunc::SetAssistantInfo(Text(object, "business_tag"), Text(object, "guid"), Text(object, "userId"));
    assistant.m_bQualityJoined = false;
    QGlobalFunc::AssistJoinGroup(groupId, e_im_group_quality);
}

void MeetingController::OnQualityGroupSummary(const stMsgContent& record)
{
    QJsonObject object;
    if (!ParamObject(record, object))
        return;
    const QJsonObject groups = object.value(QStringLiteral("groups")).toObject();
    const QString zh = Text(groups, "zh");
    const QString en = Text(groups, "en");
    const QString summary = Text(groups, "summary");
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    if (!assistant.IsConnected())
        assistant.Connect();
    QGlobalFunc::SetAssistantInfo(Text(object, "business_tag"), Text(object, "guid"), Text(object, "user_id"));
    if (!zh.isEmpty())
        assistant.m_qstrZhGroupId = zh;
    if (!en.isEmpty())
        assistant.m_qstrEnGroupId = en;
    if (!summary.isEmpty())
        assistant.m_qstrSummaryGroupId = summary;

    if (!summary.isEmpty()) {
        assistant.m_bSummaryJoined = false;
        QGlobalFunc::AssistJoinGroup(summary, e_im_group_summary);
    }
    if (CGlobalSubtitleData::bOpenV2Subtitle) {
        if (!zh.isEmpty() && CaptionLanguageWanted(0)) {
            assistant.m_bZhJoined = false;
            QGlobalFunc::AssistJoinGroup(zh, e_im_group_zh);
        }
        if (!en.isEmpty() && CaptionLanguageWanted(1)) {
            assistant.m_bEnJoined = false;
            QGlobalFunc::AssistJoinGroup(en, e_im_group_en);
        }
        if (IsMyMicOpen())
            assistant.TestConnectAudio();
        return;
    }
    QGlobalFunc::AssistLeaveGroup(assistant.m_qstrZhGroupId);
    QGlobalFunc::AssistLeaveGroup(assistant.m_qstrEnGroupId);
}
