#pragma once
// A real meeting room (offscreen, real screen module) over the controller
// fixture's recording signalling adapter: joins from participant records,
// middle-layer messages posted through the listener, tips and requests read
// back. RoomPeopleTest starts empty; RoomFocusTest joins the local user with
// a host (1) and two attendees (2, 3).
#include "controllerfixture.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"

#include "ckosignallistener.h"
#include "qglobaldata.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class RoomPeopleTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        MakeRoom();
    }
    // The room, made with the fixture's `surroundings`.
    void MakeRoom()
    {
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        // The screen module keeps its layout for the whole process: a new
        // room starts in the grid, not in the last room's focus or layout.
        if (void* screen = CGlobal::Instance().m_hScreenMod)
            KOScreen_SetCurMode(screen, 1);
        room->show();
    }
    // A new empty room in place of the one SetUp made, for other `surroundings`.
    void RemakeRoom()
    {
        room.reset();
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        MakeRoom();
    }
    void TearDown() override
    {
        room.reset();
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->m_bRecreateDeviceID = false;
        ControllerTest::TearDown();
    }
    static FullCustomerInfo Self() { return SelfRecord(1); }
    static FullCustomerInfo Other(int id, int identity = 1, const std::string& device = {})
    {
        FullCustomerInfo p = OtherRecord(500 + id, device.empty() ? "dev-" + std::to_string(id) : device,
                                         "P" + std::to_string(id), identity);
        p.join_time = 1000 + id;
        return p;
    }
    static std::string IdOf(const FullCustomerInfo& p)
    {
        return MeetingIdOf(p.customer);
    }
    void Post(int msg, uintptr_t wParam, uintptr_t lParam)
    {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, wParam, lParam);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void PostVideo(const std::string& userId, bool open)
    {
        Post(WM_USER_VIDEO_AVAILABLE, reinterpret_cast<uintptr_t>(NewUserIdArray(userId)), open ? 1 : 0);
    }
    void Join(const std::vector<FullCustomerInfo>& list)
    {
        stMsgContent record;
        record.participants = list;
        record.event_param = "g-912345678";
        room->RunJoinMeeting(&record);
        ASSERT_TRUE(SpinUntil([this] { return !MeetingRoomDialogTestAccess::IsJoinFillRunning(*room); }));
    }

    QGlobalData* hub = nullptr;
    RoomSurroundings surroundings;
    std::unique_ptr<MeetingRoomDialog> room;
};

class RoomFocusTest : public RoomPeopleTest {
protected:
    void SetUp() override
    {
        RoomPeopleTest::SetUp();
        JoinHostAndAttendees();
    }
    void JoinHostAndAttendees()
    {
        FullCustomerInfo host = Other(1);
        host.role = 1;
        Join({Self(), host, Other(2), Other(3)});
        TipHook::Clear();
    }
    // The room made again with other `surroundings`, joined as SetUp joined it.
    void RemakeRoom()
    {
        RoomPeopleTest::RemakeRoom();
        JoinHostAndAttendees();
    }
    CVideoCtrl* Ctrl(int id) { return hub->GetVideoCtrlByUserID(IdOf(Other(id))); }
    void Broadcast(int msg, const CCustomerInfo& acting, const CCustomerInfo& target)
    {
        auto* record = new stMsgContent;
        record->acting = acting;
        record->target = target;
        Post(msg, reinterpret_cast<uintptr_t>(record), 0);
    }
    QStringList Tips() const { return TipHook::Texts(); }
    int Events(const std::string& code) const
    {
        int n = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == code;
        return n;
    }
};
