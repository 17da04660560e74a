#pragma once
// A host widget with the room's records handed straight to its copy-data
// handler; the start values begin as an initiator's on screen 5.

#include "demowidget.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class DemoWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KoBoardStartParm p;
        p.isInitiator = 1;
        p.screenNo = 5;
        p.strRoomCode = "before";
        board().SetWhiteboardStartParam(p);
    }
    static KoWhiteBoard& board() { return KoWhiteBoard::instance(); }

    int send(uint64_t type, const std::vector<uint8_t>& bytes)
    {
        COPYDATASTRUCT cds;
        cds.dwData = ULONG_PTR(type);
        cds.cbData = DWORD(bytes.size());
        cds.lpData = const_cast<uint8_t*>(bytes.data());
        return widget.OnReceiveKoMeetingCpData(0, &cds);
    }

    km::test::TempHome home;
    slatehost::DemoWidget widget;
};
