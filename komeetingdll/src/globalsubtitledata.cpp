#include "komeetingdll/globalsubtitledata.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSettings>

#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kosignalhelper.h"

namespace {
constexpr int kMaxItems = 3000;

QString SettingsFile()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_swtich_cfg.ini");
}
} // namespace

int CGlobalSubtitleData::iSrcLanguageType = 0;
int CGlobalSubtitleData::iPosition = 0;
int CGlobalSubtitleData::iShowScreenType = 0;
int CGlobalSubtitleData::iFontSizeType = 16;
bool CGlobalSubtitleData::bOpenDulLanguage = false;
int CGlobalSubtitleData::iShowItemNum = 2;
qint64 CGlobalSubtitleData::i64DisplayStayMS = 10000;
int CGlobalSubtitleData::iSubtitleTitle = 36;
int CGlobalSubtitleData::iSmallHeight = 112;
int CGlobalSubtitleData::iMiddleHeight = 136;
int CGlobalSubtitleData::iLargeHeight = 160;
bool CGlobalSubtitleData::bOpenV2Subtitle = false;
bool CGlobalSubtitleData::bShowSubtitleTip = false;
QString CGlobalSubtitleData::qstrOpenSubtitleTip = QStringLiteral("您已开启字幕，砚川译识别仅供参考");
qint64 CGlobalSubtitleData::i64ShowTipMS = 0;
bool CGlobalSubtitleData::bCheckLangChange = false;
bool CGlobalSubtitleData::bSelfTranslateRight = false;
bool CGlobalSubtitleData::bSelfSummaryRight = false;
bool CGlobalSubtitleData::bOpenAISummary = false;
QString CGlobalSubtitleData::qstrAISummary;
bool CGlobalSubtitleData::bAISummaryStream = false;
bool CGlobalSubtitleData::bAISummaryFlowEnd = true;
qint64 CGlobalSubtitleData::nAISummaryRoundId = 0;
QMap<qint64, QString> CGlobalSubtitleData::mapAISummaryInfo;
QMutex* CGlobalSubtitleData::pMutexSubtitle = nullptr;
QMap<QString, tagSubtitleV2Item> CGlobalSubtitleData::mapSubtitleV2Items;
QVector<QString> CGlobalSubtitleData::vecSubtitleID;

void CGlobalSubtitleData::LoadSubtitleConfig()
{
    QSettings s(SettingsFile(), QSettings::IniFormat);
    iSrcLanguageType = s.value(QStringLiteral("Subtitle/iSrcLanguageType"), 0).toInt();
    iPosition = s.value(QStringLiteral("Subtitle/iPosition"), 0).toInt();
    iShowScreenType = s.value(QStringLiteral("Subtitle/iShowScreenType"), 0).toInt();
    iFontSizeType = s.value(QStringLiteral("Subtitle/iFontSizeType"), 16).toInt();
    bOpenDulLanguage = s.value(QStringLiteral("Subtitle/bOpenDulLanguage"), false).toBool();
}

void CGlobalSubtitleData::SaveSubtitleConfig()
{
    const QString file = SettingsFile();
    std::thread writer([file] {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("Subtitle/iSrcLanguageType"), iSrcLanguageType);
        s.setValue(QStringLiteral("Subtitle/iPosition"), iPosition);
        s.setValue(QStringLiteral("Subtitle/iShowScreenType"), iShowScreenType);
        s.setValue(QStringLiteral("Subtitle/iFontSizeType"), iFontSizeType);
        s.setValue(QStringLiteral("Subtitle/bOpenDulLanguage"), bOpenDulLanguage);
    });
    writer.join();
}

void CGlobalSubtitleData::UpdateSubtitleItem(tagSubtitleV2Item& item)
{
    QMutexLocker lock(pMutexSubtitle);
    auto it = mapSubtitleV2Items.find(item.qstrWordID);
    if (it == mapSubtitleV2Items.end()) {
        vecSubtitleID.append(item.qstrWordID);
        mapSubtitleV2Items.insert(item.qstrWordID, item);
    } else if (!item.qstrMsgCh.isEmpty()) {
        it->qstrMsgCh = item.qstrMsgCh;
    } else if (!item.qstrMsgEn.isEmpty()) {
        it->qstrMsgEn = item.qstrMsgEn;
    }
    if (vecSubtitleID.size() > kMaxItems) {
        const QString oldest = vecSubtitleID.takeFirst();
        mapSubtitleV2Items.remove(oldest);
        qDebug() << "del id:" << oldest;
    }
}

void CGlobalSubtitleData::CleanV2SubtitleMap()
{
    QMutexLocker lock(pMutexSubtitle);
    mapSubtitleV2Items.clear();
    vecSubtitleID.clear();
}

void CGlobalSubtitleData::CopyMapSubtitleItems(QMap<QString, tagSubtitleV2Item>& out)
{
    QMutexLocker lock(pMutexSubtitle);
    out = mapSubtitleV2Items;
}

void CGlobalSubtitleData::CopySubtitleIDVector(QVector<QString>& out)
{
    QMutexLocker lock(pMutexSubtitle);
    out = vecSubtitleID;
}

QMap<QString, tagSubtitleV2Item>* CGlobalSubtitleData::GetSubtitleMapPtr() { return &mapSubtitleV2Items; }
QVector<QString>* CGlobalSubtitleData::GetSubtitleIDVectorPtr() { return &vecSubtitleID; }
int CGlobalSubtitleData::GetSubtitleItemCount() { return mapSubtitleV2Items.size(); }

int CGlobalSubtitleData::GetSubtitleHeight()
{
    switch (iFontSizeType) {
    case 20:
        return iMiddleHeight;
    case 24:
        return iLargeHeight;
    default:
        return iSmallHeight;
    }
}

bool CGlobalSubtitleData::IsSportV2Subtitle()
{
    return CGlobal::Instance().IsPrivateRoom(QString::fromStdString(CKoSignalHelper::GetInstance().GetCurrentMeetingId()));
}

void CGlobalSubtitleData::ResetV2SubtitleParam()
{
    QMutexLocker lock(pMutexSubtitle);
    bOpenV2Subtitle = false;
    bShowSubtitleTip = false;
    bOpenAISummary = false;
    qstrAISummary.clear();
    bCheckLangChange = false;
    CleanV2SubtitleMap();
    bAISummaryStream = false;
    bAISummaryFlowEnd = true;
    nAISummaryRoundId = 0;
    mapAISummaryInfo.clear();
}
