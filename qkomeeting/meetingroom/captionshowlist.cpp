/*
 * Keeps the list in push order and thins it by speaker, by count and by age. Times are compared
 * only as differences, so pushes and ticks must use the same clock.
 */
#include "captionshowlist.h"

#include <algorithm>

void CaptionShowList::Push(const QString& wordId, qint64 ts, const QString& userId, int maxItems)
{
    for (tagSubtitleShowItem& item : m_items) {
        if (item.strWordID == wordId) {
            // The sentence keeps its place, so the front entry need not have the oldest time.
            item.i64TS = ts;
            return;
        }
    }
    const auto same = std::find_if(m_items.begin(), m_items.end(),
                                   [&](const tagSubtitleShowItem& item) { return item.strUserID == userId; });
    if (same != m_items.end())
        m_items.erase(same);
    // The empty test guards removeFirst when maxItems is 0 or less.
    if (!m_items.isEmpty() && m_items.size() >= maxItems)
        m_items.removeFirst();
    m_items.append({wordId, ts, userId});
}

bool CaptionShowList::AgeTick(qint64 nowMs, qint64 stayMs, bool& tipOn, qint64 tipShownMs)
{
    if (tipOn) {
        if (nowMs - tipShownMs < stayMs)
            return false;
        tipOn = false;
        return true;
    }
    const int before = m_items.size();
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [&](const tagSubtitleShowItem& item) { return nowMs - item.i64TS >= stayMs; }),
                  m_items.end());
    return m_items.size() != before;
}
