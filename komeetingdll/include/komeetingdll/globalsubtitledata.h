#pragma once

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "komeetingdll/komeetingdll_global.h"

// Caption settings of the media session. Minimal form for the middle-layer
// core: the statics the start-up creates and the loader it calls; the media
// session's own issue fills in the caption settings.
class KOMEETINGDLL_EXPORT CGlobalSubtitleData final {
public:
    static void LoadSubtitleConfig();

    static QMutex* pMutexSubtitle;
    static QString qstrOpenSubtitleTip;
    static QString qstrAISummary;
    static QMap<QString, QString> mapAISummaryInfo;
    static qint64 nAISummaryRoundId; // ms since 1970 when the round started
    static bool bAISummaryFlowEnd;
    static bool bOpenV2Subtitle;
    static int iSrcLanguageType; // 0 Chinese, 1 English
    static bool bOpenDulLanguage;
    static QMap<QString, QString> mapSubtitleV2Items;
    static QStringList vecSubtitleID;
    // How many times the loader ran (the start-up runs it once).
    static int s_iLoadCount;
};
