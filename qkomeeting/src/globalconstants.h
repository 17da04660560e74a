#pragma once
// Texts and colours every window of the client may use.

#include <QColor>
#include <QString>

// Shown in place of a summary that came back empty or when captions failed.
inline const QString g_qstrAISummaryTooShort = QStringLiteral("请您多说一些会议内容，再使用AI总结");
// Shown in place of a summary whose request failed.
inline const QString g_qstrAISummaryFailed = QStringLiteral("获取总结失败，请重新操作");
// Fill of the initial's circle that stands in for a missing head image, by
// the person's colour index (QGlobalData::GetHeadColorIndex).
inline const QColor g_colorHeadCircle[4] = {
    QColor(112, 98, 248, 255),
    QColor(94, 176, 242, 255),
    QColor(95, 203, 146, 255),
    QColor(195, 109, 241, 255),
};
