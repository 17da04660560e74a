#pragma once
// The shared question box that is on screen now, or null.

#include "msgboxes.h"

#include <QApplication>

inline DlgTORMsgBox* VisibleSharedBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<DlgTORMsgBox*>(w))
            if (b->isVisible())
                return b;
    return nullptr;
}
