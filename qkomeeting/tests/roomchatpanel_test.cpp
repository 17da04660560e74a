// The room's chat panel on its own: a plain widget for the room with the
// side panel's chat holder, participants in the client's hub.
#include "roomchatpanel.h"

#include "chatrecord.h"
#include "chatwidget.h"
#include "comboboxforchatuserlist.h"
#include "paintcounter.h"
#include "panelparticipants.h"
#include "paneltestsupport.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"

#include <komeetingdll/kortchelper.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds a RoomChatPanel received records, group lines and a save signal, and reads the outcome
// from its ChatWidget's history, target list and signals. SetUp puts the own user and Bob into the
// process-wide hub before it makes the panel, and TearDown takes them out so that the next test
// starts from a fresh hub.
class RoomChatPanelTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        hub->GetMyVideoCtrl()->m_strUserId = "1_me";
        hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Me");
        AddHubParticipant("2_bob", "Bob");
        room.resize(400, 600);
        holder = new QWidget(&room);
        holder->setGeometry(0, 0, 400, 600);
        chat = new RoomChatPanel(&room, holder);
    }
    void TearDown() override
    {
        // The others are deleted, but the own control is overwritten in place with a default one,
        // so the hub's pointer to it stays good.
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }

    QGlobalData* hub = QGlobalData::Instance();
    QWidget room;
    QWidget* holder = nullptr;
    RoomChatPanel* chat = nullptr;
};

TEST_F(RoomChatPanelTest, TheChatFillsItsHolderAndShowsAReceivedRecordUnderItsSendersName)
{
    ChatWidget* widget = chat->Widget();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), holder);
    EXPECT_FALSE(widget->isWindow()) << "a widget of the panel, no dialog of its own";
    ASSERT_NE(holder->layout(), nullptr);
    EXPECT_EQ(holder->layout()->indexOf(widget), 0);

    chat->RefreshTargets(panelparticipants::FromHub());
    // With the own user and Bob in the hub the list has two entries, and Bob is the second.
    ASSERT_EQ(widget->comboBoxName()->count(), 2);
    EXPECT_EQ(widget->comboBoxName()->itemText(1), QStringLiteral("Bob"));

    RTCReceivedMessageRecord record;
    record.qstrMessage = QString::fromStdString(chatrecord::Encode(1, "2_bob", "0", QStringLiteral("hello"), 2));
    record.qstrSender = QStringLiteral("2_bob");
    record.qstrReceiver = QStringLiteral("0");
    chat->OnReceivedRecord(&record);
    // A null record must be ignored: the history size checked next counts the first record only.
    chat->OnReceivedRecord(nullptr);
    // One message makes two history lines, a heading that starts with the sender's name and then
    // the text.
    ASSERT_EQ(widget->History().size(), 2);
    EXPECT_TRUE(widget->History()[0].startsWith(QStringLiteral("Bob"))) << widget->History()[0].toStdString();
    EXPECT_EQ(widget->History()[1], QStringLiteral("hello"));
    // The heading shows "Bob" for the id "2_bob"; that lookup must not be written back into the
    // caller's record.
    EXPECT_EQ(record.qstrSender, QStringLiteral("2_bob")) << "the holder's record stays as it came";
}

TEST_F(RoomChatPanelTest, AGroupsLineCountsAsUnreadUnlessItIsTheUsersOwn)
{
    QSignalSpy unread(chat->Widget(), &ChatWidget::sigHadRecvMessage);
    const std::string plain = "to all groups";
    // AddMessage takes the text Base64-encoded, while the history is expected to hold it decoded.
    const QString text = QString::fromStdString(
        QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
    struct Case {
        bool own;
        int unread;
    } cases[] = {{true, 0}, {false, 1}};
    int lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        // The spy is emptied for each case but the history is not, so `lines` runs on: 2 after the
        // own line, 4 after the other's.
        unread.clear();
        chat->AddMessage(text, QStringLiteral("Host"), QStringLiteral("所有人"), 1, c.own);
        lines += 2;
        ASSERT_EQ(chat->Widget()->History().size(), lines) << "shown either way";
        EXPECT_EQ(chat->Widget()->History().last(), QStringLiteral("to all groups"));
        EXPECT_EQ(unread.count(), c.unread);
    }
}

TEST_F(RoomChatPanelTest, SavingTheHistoryRepaintsTheRoom)
{
    room.show();
    PaintCounter counter;
    QElapsedTimer settle;
    settle.start();
    // Showing the room causes paints of its own. These 200 ms let them pass before the counter is
    // attached, otherwise they would be taken for the repaint under test.
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents();
    room.installEventFilter(&counter);
    emit chat->Widget()->sigSaveChat();
    QElapsedTimer wait;
    wait.start();
    // Ends at the first paint, or after 3 seconds so that a missing repaint fails the test instead
    // of hanging it.
    while (counter.paints == 0 && wait.elapsed() < 3000)
        QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
}

} // namespace
