#pragma once
// The local share tip bar's measures apart from its widget: the counter
// texts, the segments' widths and hit areas, what a release means, and the
// bounds that keep the bar and its tool bar on the desktop.

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

constexpr int kShareTipBarHeight = 28;
// A release nearer than this to its press, in both directions, is a click.
constexpr int kShareTipClickSlop = 8;

// "申请%1" / "消息%1", or the prefix with "99+" above 99.
QString ShareTipCounterText(const QString& prefix, int count);

struct ShareTipSegments {
    int tipWidth = 0;
    int applyWidth = 0; // 0: no request segment
    int msgWidth = 0;   // 0: no message segment
    QRect applyRect;    // hit areas, empty when the segment is absent
    QRect msgRect;
    int barWidth = 0;
};

// tipTextWidth: the measured width of the tip text when another user's
// share is watched (the tip segment is then text + 32), or -1 for the bar's
// own share (130). measure gives a counter text's width (segments are text
// + 56).
ShareTipSegments ComputeShareTipSegments(int tipTextWidth, int applyNum, int msgNum,
                                         const std::function<int(const QString&)>& measure);

enum class ShareTipRelease { ShowToolBar, ApplyTip, MsgTip, EndDrag };
// What a left-button release does: a drag beyond the slop ends the drag; a
// click without counters or outside both segments shows the tool bar.
ShareTipRelease ShareTipReleaseAction(const QPoint& pressGlobal, const QPoint& releaseGlobal, const QPoint& releaseLocal,
                                      const ShareTipSegments& segments, int applyNum, int msgNum);

// The bar's place for a drag target so that the bar and the tool bar beside
// it stay within desktop (the union of the screens and the origin, Qt's
// inclusive right and bottom).
QPoint ClampShareTipDrag(const QPoint& target, const QRect& desktop, int barWidth, int toolWidth, int toolHeight);
