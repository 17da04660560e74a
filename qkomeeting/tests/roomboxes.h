#pragma once
// The question boxes a room opened, read back through the tip record.
#include "dlgtormsgbox.h"
#include "tiphook.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

// The last single-answer box opened over the room, if still there.
inline DlgTORMsgBox* LastBox()
{
    const QList<TipRecord> records = TipHook::Records();
    for (int i = records.size() - 1; i >= 0; --i)
        if (records[i].opener == QLatin1String("ShowSingleMsgBoxOn"))
            return qobject_cast<DlgTORMsgBox*>(records[i].tip.data());
    return nullptr;
}

// A box's label texts, each followed by '|'; empty without a box.
inline QString BoxText(const QWidget* box)
{
    QString all;
    if (box)
        for (QLabel* l : box->findChildren<QLabel*>())
            all += l->text() + QLatin1Char('|');
    return all;
}
