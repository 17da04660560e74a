// The asks between this client and the host as one part of the room, on
// their own: a plain widget in place of the room and a recording host for
// each of the three parts.
#include "roomasks.h"

#include "applylistwidget.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "roomboxes.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

class HandsHost : public RoomHandsHost {
public:
    explicit HandsHost(Calls& calls) : m_calls(calls) {}
    void ParticipantChanged(CVideoCtrl*, int kind) override { m_calls.push_back("hands changed " + std::to_string(kind)); }
    void Notice(const QString& text) override { m_calls.push_back("hands notice " + text.toStdString()); }
    bool AttendeePanelOpen() const override { return false; }
    void OpenAttendeePanel(bool requestPage) override
    {
        m_calls.push_back(requestPage ? "hands open request page" : "hands open panel");
    }
    QPoint AttendeeButtonAnchor() const override { return {300, 500}; }
    bool ToolBarShown() const override { return true; }
    void ShowToolBar() override { m_calls.push_back("hands show bar"); }
    QPoint HandUpNoticeAnchor() const override { return {320, 440}; }

private:
    Calls& m_calls;
};

class RequestsHost : public RoomRequestsHost {
public:
    explicit RequestsHost(Calls& calls) : m_calls(calls) {}
    void Tip(const QString& text) override { m_calls.push_back("requests tip " + text.toStdString()); }
    void HideToolTip() override { m_calls.push_back("requests hide tip"); }
    void AnnounceRequest() override { m_calls.push_back("requests announce"); }
    void SetHelpRequested(bool) override { m_calls.push_back("requests help"); }
    void GroupHelpBroadcast(const stMsgContent*) override { m_calls.push_back("requests group help"); }
    bool IsRecording() const override { return false; }
    void StartRecording(const QString&) override { m_calls.push_back("requests record"); }
    void SpeakGranted() override { m_calls.push_back("requests speak"); }

private:
    Calls& m_calls;
};

class HostActionsHost : public RoomHostActionsHost {
public:
    explicit HostActionsHost(Calls& calls) : m_calls(calls) {}
    void Notice(const QString& text) override { m_calls.push_back("actions notice " + text.toStdString()); }
    void HideToolTip() override { m_calls.push_back("actions hide tip"); }
    void CloseCameraForHost() override { m_calls.push_back("actions close camera"); }
    void OpenCamera() override { m_calls.push_back("actions open camera"); }
    void OpenMic() override { m_calls.push_back("actions open mic"); }
    QString DisplayName(const std::string& userId) const override { return QString::fromStdString(userId); }
    void ParticipantChanged(CVideoCtrl*, int kind) override { m_calls.push_back("actions changed " + std::to_string(kind)); }
    void SwitchMicrophone(bool open, bool) override { m_calls.push_back(open ? "actions mic on" : "actions mic off"); }
    void SetLocalCamera(bool open) override { m_calls.push_back(open ? "actions camera on" : "actions camera off"); }

private:
    Calls& m_calls;
};

class RoomAsksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        DlgTORMsgBox::CloseAll();
        BlankSelf();
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        frame = new ResizeableWindowWidget(room.get());
        dot = new QLabel(room.get());
        tab = new QPushButton(room.get());
        asks = new RoomAsks(room.get(),
                            {std::make_unique<HandsHost>(calls), std::make_unique<RequestsHost>(calls),
                             std::make_unique<HostActionsHost>(calls)},
                            {frame, dot, tab});
    }
    void TearDown() override
    {
        DlgTORMsgBox::CloseAll();
        room.reset();
        *QGlobalData::Instance()->GetMyVideoCtrl() = CVideoCtrl();
        TipHook::Clear();
    }

    Calls calls;
    std::unique_ptr<QWidget> room;
    ResizeableWindowWidget* frame = nullptr;
    QLabel* dot = nullptr;
    QPushButton* tab = nullptr;
    RoomAsks* asks = nullptr;
};

TEST_F(RoomAsksTest, EachPartAnswersToItsOwnHostAndPage)
{
    asks->Hands().ShowHandUpNotice();
    QPushButton* notice = asks->Hands().HandUpNoticeButton();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->parentWidget(), room.get());
    EXPECT_EQ(notice->pos(), QPoint(320 - notice->width() / 2, 440));
    notice->click();

    QGlobalData::Instance()->GetMyVideoCtrl()->SetOpenCamera(true);
    asks->HostActions().OnHostCloseCamera();

    EXPECT_EQ(calls, (Calls{"hands show bar", "hands open request page", "actions notice 主持人关闭了您的摄像头",
                            "actions close camera"}));
    // The request list fills the page's frame it was given.
    ApplyListWidget* list = asks->Requests().List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(frame->isAncestorOf(list));
}

TEST_F(RoomAsksTest, AHostsDeviceRequestOpensTheDeviceOnlyWhenTheUserAgrees)
{
    const struct {
        const char* button;
        bool opened;
    } cases[] = {{"pushButtonOK", true}, {"pushButtonCancel", false}};
    CCustomerInfo asker;
    asker.customer_id = 901;
    asker.device_id = "asks-host";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TipHook::Clear();
        int opens = 0;
        asks->HostActions().AskForDevice(QStringLiteral("主持人请求打开您的麦克风"), "[test]", asker, [&] { ++opens; },
                                         &CKoSignalHelper::AgreeHostOrAdminOpenMic,
                                         &CKoSignalHelper::RefuseHostOrAdminOpenMic);
        DlgTORMsgBox* box = LastBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TipHook::Records().last().parent.data(), room.get());
        box->findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(opens, c.opened ? 1 : 0);
    }
}

TEST_F(RoomAsksTest, ThePartsGoBeforeTheHostsTheyReferTo)
{
    QPointer<RoomHands> hands(&asks->Hands());
    QPointer<RoomRequests> requests(&asks->Requests());
    QPointer<RoomHostActions> actions(&asks->HostActions());
    delete asks;
    asks = nullptr;
    EXPECT_TRUE(hands.isNull());
    EXPECT_TRUE(requests.isNull());
    EXPECT_TRUE(actions.isNull());
}

} // namespace
