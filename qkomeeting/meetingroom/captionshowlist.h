// The sentences the floating caption bar shows: a short list of ids, one
// per speaker, oldest first, aged out a while after their last push.
#pragma once

#include <QString>
#include <QVector>

struct tagSubtitleShowItem {
    QString strWordID;
    qint64 i64TS = 0;
    QString strUserID;
};

class CaptionShowList {
public:
    // One push: a shown sentence takes the new time; otherwise the
    // speaker's earlier sentence leaves, then the oldest while the list is
    // full, and the sentence is appended.
    void Push(const QString& wordId, qint64 ts, const QString& userId, int maxItems);

    // One tick of the age timer. While the opening tip is on only the tip
    // ages; otherwise sentences older than `stayMs` leave. True when
    // something changed (the bar repaints).
    bool AgeTick(qint64 nowMs, qint64 stayMs, bool& tipOn, qint64 tipShownMs);

    void Clear() { m_items.clear(); }
    const QVector<tagSubtitleShowItem>& Items() const { return m_items; }

private:
    QVector<tagSubtitleShowItem> m_items;
};
