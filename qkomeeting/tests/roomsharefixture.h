#pragma once
// A shown room with the recording engine over the real controller, as the
// room's own-share tests use it; every share state it may leave is reset.
#include "controllerfixture.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "recordingrtc.h"
#include "thisclient.h"

#include "qglobaldata.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

class RoomShareFixture : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        rtc = std::make_unique<RecordingRtc>();
        hub = QGlobalData::Instance();
        room = std::make_unique<MeetingRoomDialog>(nullptr, surroundings);
        room->InitChildDlg();
        room->show();
        TipHook::Clear();
    }
    void TearDown() override
    {
        room.reset();
        rtc.reset();
        ShareManager::GetInstance().Reset();
        hub->SetMySelfShare(false);
        hub->m_bShareCodeSharing = false;
        hub->DeleteAllVideoCtrls();
        EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_START);
        CGlobal& global = CGlobal::Instance();
        global.SetOtherShareScreen(false);
        global.SetOtherShareBoard(false);
        global.m_iNetType = 1;
        CKoSignalHelper& s = CKoSignalHelper::GetInstance();
        s.m_cur_meeting_info.all_share_desktop = 0;
        s.m_cur_meeting_info.screen_share = CCustomerInfo();
        s.m_cur_meeting_info.window_share = CCustomerInfo();
        s.m_cur_meeting_info.board_share = CCustomerInfo();
        s.m_nShareType = 0;
        s.m_shareCustomer = CCustomerInfo();
        if (mc)
            mc->SetShareCodeParam(QString(), false);
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    static CCustomerInfo Me() { return ThisClient(); }
    static CCustomerInfo Someone() { return AnotherClient(); }
    QStringList Tips() const { return TipHook::Texts(); }
    int Events(const std::string& code) const
    {
        return int(std::count_if(adapter.events.begin(), adapter.events.end(),
                                 [&](const RecordingAdapter::EventCall& e) { return e.code == code; }));
    }

    std::unique_ptr<RecordingRtc> rtc;
    QGlobalData* hub = nullptr;
    // What SetUp's room is made with.
    RoomSurroundings surroundings;
    std::unique_ptr<MeetingRoomDialog> room;
};
