#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include "komeetingdll/komeetingdll_global.h"

// One caption of the caption bar.
struct KOMEETINGDLL_EXPORT tagSubtitleV2Item {
    QString qstrMsgCh;
    QString qstrMsgEn;
    QString qstrWordID;
    qint64 i64TS = 0;
    QString qstrReserved;
    QString qstrUserID;
    QString qstrName;
    int iReserved = 0;
};

// Caption state shared by the client's windows: the stored caption display
// settings, run-time caption and summary flags, and the caption items (at
// most 3000, oldest out first) behind pMutexSubtitle. Never instantiated.
class KOMEETINGDLL_EXPORT CGlobalSubtitleData final {
public:
    CGlobalSubtitleData() = delete;

    static void LoadSubtitleConfig();
    static void SaveSubtitleConfig();
    static void UpdateSubtitleItem(tagSubtitleV2Item& item);
    static void CleanV2SubtitleMap();
    static void CopyMapSubtitleItems(QMap<QString, tagSubtitleV2Item>& out);
    static void CopySubtitleIDVector(QVector<QString>& out);
    // Live containers without the lock: for the caption bar's own thread.
    static QMap<QString, tagSubtitleV2Item>* GetSubtitleMapPtr();
    static QVector<QString>* GetSubtitleIDVectorPtr();
    static int GetSubtitleItemCount();
    static int GetSubtitleHeight();
    static bool IsSportV2Subtitle();
    static void ResetV2SubtitleParam();

    // stored in sys_swtich_cfg.ini
    static int iSrcLanguageType; // 0 Chinese, 1 English
    static int iPosition;
    static int iShowScreenType;
    static int iFontSizeType;
    static bool bOpenDulLanguage;

    static int iShowItemNum;
    static qint64 i64DisplayStayMS;
    static int iSubtitleTitle;
    static int iSmallHeight;
    static int iMiddleHeight;
    static int iLargeHeight;
    static bool bOpenV2Subtitle;
    static bool bShowSubtitleTip;
    static QString qstrOpenSubtitleTip;
    static qint64 i64ShowTipMS;
    static bool bCheckLangChange;
    static bool bSelfTranslateRight;
    static bool bSelfSummaryRight;
    static bool bOpenAISummary;
    static QString qstrAISummary;
    static bool bAISummaryStream;
    static bool bAISummaryFlowEnd;
    static qint64 nAISummaryRoundId; // ms since 1970 when the round started
    static QMap<qint64, QString> mapAISummaryInfo;
    static QMutex* pMutexSubtitle;

private:
    static QMap<QString, tagSubtitleV2Item> mapSubtitleV2Items;
    static QVector<QString> vecSubtitleID;
};
