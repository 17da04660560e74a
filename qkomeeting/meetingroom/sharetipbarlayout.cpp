#include "sharetipbarlayout.h"

#include <algorithm>
#include <cstdlib>

QString ShareTipCounterText(const QString& prefix, int count)
{
    return count > 99 ? prefix + QStringLiteral("99+") : prefix + QString::number(count);
}

ShareTipSegments ComputeShareTipSegments(int tipTextWidth, int applyNum, int msgNum,
                                         const std::function<int(const QString&)>& measure)
{
    ShareTipSegments s;
    s.tipWidth = tipTextWidth < 0 ? 130 : tipTextWidth + 32;
    if (applyNum != 0)
        s.applyWidth = measure(ShareTipCounterText(QStringLiteral("申请"), applyNum)) + 56;
    if (msgNum != 0)
        s.msgWidth = measure(ShareTipCounterText(QStringLiteral("消息"), msgNum)) + 56;
    if (s.applyWidth > 0)
        s.applyRect = QRect(s.tipWidth, 0, s.applyWidth, kShareTipBarHeight);
    if (s.msgWidth > 0)
        s.msgRect = QRect(s.tipWidth + s.applyWidth, 0, s.msgWidth, kShareTipBarHeight);
    s.barWidth = s.tipWidth + s.applyWidth + s.msgWidth;
    return s;
}

ShareTipRelease ShareTipReleaseAction(const QPoint& pressGlobal, const QPoint& releaseGlobal, const QPoint& releaseLocal,
                                      const ShareTipSegments& segments, int applyNum, int msgNum)
{
    const QPoint moved = releaseGlobal - pressGlobal;
    if (std::abs(moved.x()) >= kShareTipClickSlop || std::abs(moved.y()) >= kShareTipClickSlop)
        return ShareTipRelease::EndDrag;
    if (applyNum <= 0 && msgNum <= 0)
        return ShareTipRelease::ShowToolBar;
    if (segments.applyRect.contains(releaseLocal))
        return ShareTipRelease::ApplyTip;
    if (segments.msgRect.contains(releaseLocal))
        return ShareTipRelease::MsgTip;
    return ShareTipRelease::ShowToolBar;
}

QPoint ClampShareTipDrag(const QPoint& target, const QRect& desktop, int barWidth, int toolWidth, int toolHeight)
{
    const int left = std::min(0, desktop.left());
    const int top = std::min(0, desktop.top());
    const int right = std::max(0, desktop.right());
    const int bottom = std::max(0, desktop.bottom());
    const int d = toolWidth / 2 - barWidth / 2;
    int x = target.x();
    int y = target.y();
    if (x - d < left)
        x = d + left;
    if (y - toolHeight < top)
        y = toolHeight + top;
    if (right < barWidth + x + d)
        x = right - barWidth - d;
    if (bottom < y + toolHeight + kShareTipBarHeight)
        y = bottom - toolHeight - kShareTipBarHeight;
    return QPoint(x, y);
}
