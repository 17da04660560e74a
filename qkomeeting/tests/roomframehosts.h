#pragma once
// Hosts for a room frame's concerns a test does not look at, and the
// tool bar's reserved row read back from the video column.
#include "roomframe.h"

#include <QLayout>
#include <QSpacerItem>
#include <QString>

class NoMoves : public RoomDisplayMovesHost {
public:
    void FitRoomToScreen() override {}
    void ShowRoomNormal() override {}
};

class NoLayouts : public RoomLayoutDialogsHost {
public:
    void HideToolTip() override {}
    void AttachPopupToShare(QWidget*) override {}
    void LayoutModeChanged() override {}
    bool DockedPanelShown() const override { return false; }
    void PopOutDockedPanel() override {}
    void Notice(const QString&) override {}
};

class NoMenus : public RoomMoreMenusHost {
public:
    void WirePanel(ToolBarMoreWidget*) override {}
    void WireMenu(MoreMenuWidget*) override {}
};

// The height of the first spacer in the column (the tool bar's row), -1
// without one.
inline int ReservedRowHeight(const QLayout* column)
{
    for (int i = 0; i < column->count(); ++i)
        if (QSpacerItem* row = column->itemAt(i)->spacerItem())
            return row->sizeHint().height();
    return -1;
}
