#pragma once
// Hosts for a room frame's concerns a test does not look at, the tool
// bar's reserved row read back from the video column, and a plain widget
// in place of the room for a frame to stand in.
#include "roomframe.h"

#include "qglobaldata.h"
#include "testenv.h"

#include <testsupport/temphome.h>

#include <QLayout>
#include <QSpacerItem>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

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

// The room: a plain widget with its outer column; the local participant
// shares nothing at the start and at the end.
class PlainRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QGlobalData::Instance()->CreateMyVideoCtrl();
        QGlobalData::Instance()->SetMySelfShare(false);
        room = std::make_unique<QWidget>();
        outer = new QVBoxLayout(room.get());
    }
    void TearDown() override
    {
        QGlobalData::Instance()->SetMySelfShare(false);
        room.reset();
    }
    // The frame over the video `area` of `column`, answering to `host` only.
    RoomFrame* MakeFrame(QVBoxLayout* column, QWidget* area, MeetingRoomMinDialog* mini,
                         std::unique_ptr<RoomFrameHost> host)
    {
        return new RoomFrame(room.get(), outer, column, area, mini,
                             {std::move(host), std::make_unique<NoLayouts>(),
                              std::make_unique<NoMenus>()});
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<QWidget> room;
    QVBoxLayout* outer = nullptr;
};
