#include "komeetingdll/globalsubtitledata.h"

#include <QDebug>

QMutex* CGlobalSubtitleData::pMutexSubtitle = nullptr;
QString CGlobalSubtitleData::qstrOpenSubtitleTip = QStringLiteral("您已开启字幕，砚川译识别仅供参考");
QString CGlobalSubtitleData::qstrAISummary;
QMap<QString, QString> CGlobalSubtitleData::mapAISummaryInfo;
qint64 CGlobalSubtitleData::nAISummaryRoundId = 0;
bool CGlobalSubtitleData::bAISummaryFlowEnd = false;
bool CGlobalSubtitleData::bOpenV2Subtitle = false;
int CGlobalSubtitleData::iSrcLanguageType = 0;
bool CGlobalSubtitleData::bOpenDulLanguage = false;
QMap<QString, QString> CGlobalSubtitleData::mapSubtitleV2Items;
QStringList CGlobalSubtitleData::vecSubtitleID;
int CGlobalSubtitleData::s_iLoadCount = 0;

void CGlobalSubtitleData::LoadSubtitleConfig()
{
    ++s_iLoadCount;
    qDebug() << "[MID]LoadSubtitleConfig: caption settings belong to the media session, none loaded yet";
}
