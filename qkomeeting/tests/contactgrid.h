#pragma once
// Reads the attendee grid of a detail page back: circles per row and the
// number of empty cells.

#include "contactwgt.h"

#include <QGridLayout>
#include <QList>
#include <QScrollArea>

inline QList<int> ContactGridRows(QScrollArea* area, int* fillers)
{
    QList<int> rows;
    *fillers = 0;
    QWidget* container = area && area->widget() ? area->widget()->findChild<QWidget*>(QStringLiteral("contactContainer"))
                                                : nullptr;
    if (!container)
        return rows;
    auto* grid = qobject_cast<QGridLayout*>(container->layout());
    for (int r = 0; r < grid->rowCount(); ++r) {
        int n = 0;
        for (int c = 0; c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            if (item && qobject_cast<ContactWgt*>(item->widget()))
                ++n;
            else if (item && item->widget())
                ++*fillers;
        }
        if (n)
            rows << n;
    }
    return rows;
}
