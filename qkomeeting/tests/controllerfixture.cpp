#include "controllerfixture.h"

#include "qglobaldata.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>

#include <komeetingdll/sdksignal.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>

void RecordingRoom::InitRoom(const stMsgContent& joined, bool dual)
{
    ++inits;
    dualScreen = dual;
    joinedMeetingId = joined.request_id;
}

void RecordingRoom::ReJoinMeeting(const stMsgContent& joined)
{
    ++rejoins;
    joinedMeetingId = joined.request_id;
}

ModalAnswerer::ModalAnswerer(const char* className, int result)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this, className, result] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (!d || !d->isVisible() || (className ? !w->inherits(className) : !d->isModal()))
                continue;
            for (QLabel* l : d->findChildren<QLabel*>())
                texts += l->text();
            d->done(result);
        }
    });
    m_timer.start(5);
}

void ControllerTest::SetUp()
{
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(name);
    CGlobal& g = CGlobal::Instance();
    CGlobal::m_startType = 0;
    g.SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":900000000,"t":999999999}])"));
    account.Install();
    SetSessions(0, 0, 0, 0);

    signal = &CKoSignalHelper::GetInstance();
    m_savedAdapter = signal->m_pSignal;
    signal->m_pSignal = &adapter;
    signal->m_strUserRoomId = "555000111";
    signal->m_n_status = 1;
    signal->m_bUserInfoReceived = false;
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_START);
    QGlobalData::Instance()->m_bShareCodeSharing = false;
    QGlobalData::Instance()->m_bExitAPP = false;
    TipHook::Clear();

    MakeController(Surroundings());
}

MeetingController::Surroundings ControllerTest::Surroundings()
{
    MeetingController::Surroundings s;
    s.schedule = [this](int ms, std::function<void()> task) { scheduled.emplace_back(ms, std::move(task)); };
    s.tickTimer = false;
    s.anonymousLoginWaitMs = 200;
    s.appExit = [this] { ++appExits; };
    return s;
}

void ControllerTest::MakeController(MeetingController::Surroundings surroundings)
{
    mc.reset();
    mc = std::make_unique<MeetingController>(std::move(surroundings));
    mc->SetMeetingRoomFactory([this] {
        auto* room = new RecordingRoom;
        rooms.emplace_back(room);
        return room;
    });
}

void ControllerTest::TearDown()
{
    // Configuration fetches the flows started write into the middle layer
    // when they end: let them end before its state is reset.
    QSignalSpy finished(SDKSignal::GetInstance(), &SDKSignal::sigSignalGetSysCfgFinish);
    for (int seen = -1, rounds = 0; seen != finished.count() && rounds < 30; ++rounds) {
        seen = finished.count();
        SpinUntil([] { return false; }, 100);
    }
    komeeting_test::WaitForSysConfigStore();
    mc.reset();
    for (QPointer<RecordingRoom>& room : rooms)
        delete room.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    signal->m_pSignal = m_savedAdapter;
    CGlobal::m_startType = 0;
    QGlobalData::Instance()->m_bExitAPP = false;
}

void ControllerTest::RunScheduled(int upToMs)
{
    std::vector<std::pair<int, std::function<void()>>> due;
    auto it = std::stable_partition(scheduled.begin(), scheduled.end(),
                                    [upToMs](const auto& task) { return task.first > upToMs; });
    due.assign(std::make_move_iterator(it), std::make_move_iterator(scheduled.end()));
    scheduled.erase(it, scheduled.end());
    for (auto& task : due)
        task.second();
}

QStringList ControllerTest::TipTexts() const
{
    return TipHook::Texts();
}

void ControllerTest::SetSessions(int userState, int userCloud, int anonState, int anonCloud)
{
    account.userState = userState;
    account.userCloudType = userCloud;
    account.anonState = anonState;
    account.anonCloudType = anonCloud;
}
