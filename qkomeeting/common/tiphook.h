#pragma once
// Test-only record of every tip and box the client opens: which opener,
// the text, the time-out, the parent given and the window chosen to place it
// over. Built only into the tests' copy of the client core.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

struct TipRecord {
    QString opener;             // e.g. "showTip", "showTipMeetingRoom"
    QString text;
    int timeoutMs = 0;
    QPointer<QWidget> parent;   // as passed by the caller
    QPointer<QWidget> placedOver; // the window the tip was placed over
    QPointer<QWidget> tip;      // the tip or box itself
};

namespace TipHook {
void Record(const TipRecord& record);
QList<TipRecord> Records();
// The texts of the records, in order.
QStringList Texts();
void Clear();
} // namespace TipHook
