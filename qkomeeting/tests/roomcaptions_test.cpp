// The room's captions on their own: a plain side frame with its panel area
// and a recording host in place of the room's size and tool bar.
#include "roomcaptions.h"

#include "contactwgt.h"
#include "captionrightwgt.h"
#include "dlgaisummary.h"
#include "meetingroomsidewnd.h"
#include "qglobaldata.h"
#include "roommessagetable.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QBoxLayout>
#include <QFrame>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Drives RoomCaptions without a real meeting room and checks where the caption column, the side
// window and the summary appear. A recording host takes the room's place: tests set its answers
// (fixed room, screen mode, microphone, translation right), then call RoomCaptions, route a
// message id or emit a hub signal, and compare the recorded calls and widget visibility.
// RoomCaptions is handed ownership of the host while the fixture keeps a raw pointer to it. The
// caption switch and the hub are process-wide, so SetUp turns the switch on and TearDown turns it
// off again.
class RecordingCaptionsHost : public RoomCaptionsHost {
public:
    bool RoomFixed() const override { return fixed; }
    int ScreenMode() const override { return mode; }
    void ClosePanelsForColumn() override { ++panelsClosed; }
    void WidenRoomForColumn(bool widen) override { widened.push_back(widen); }
    bool LocalMicOpen() const override { return micOpen; }
    // Stays null even after CreateCaptionStrip, so stripsMade counts the requests and no strip
    // widget is ever built here.
    DlgV2SubtitleArea* CaptionStrip() const override { return nullptr; }
    void CreateCaptionStrip() override { ++stripsMade; }
    bool TranslationRight() const override { return translation; }
    void ResizeRoomForSideWnd(bool show) override { sideResized.push_back(show); }

    bool fixed = false;
    int mode = 1;
    bool micOpen = true;
    bool translation = false;
    int panelsClosed = 0;
    int stripsMade = 0;
    // Kept as a list, not a count, because order and direction matter: {true, false} means widened
    // once, then narrowed once.
    std::vector<bool> widened;
    std::vector<bool> sideResized;
};

class RoomCaptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The spare widget has the stretch and the column a fixed 300, so the column's width does
        // not depend on the room's.
        room.resize(900, 600);
        auto* row = new QHBoxLayout(&room);
        row->addWidget(new QWidget(&room), 1);
        column = new QFrame(&room);
        column->setFixedWidth(300);
        row->addWidget(column);
        panels = new QWidget(column);
        // Hidden explicitly before room.show(), since Qt shows a parent's children with it unless
        // they were hidden by hand. Each test so starts with no side frame.
        column->hide();
        room.show();
        auto owned = std::make_unique<RecordingCaptionsHost>();
        // The raw pointer has to be taken before the move empties `owned`.
        host = owned.get();
        captions = std::make_unique<RoomCaptions>(&room, std::move(owned), RoomCaptions::Widgets{column, panels, &room});
        CGlobal::Instance().m_bOpenSubtitles = true;
        // The own video control has to exist before the next line names it, as the pointer is used
        // without a check.
        QGlobalData::Instance()->CreateMyVideoCtrl();
        QGlobalData::Instance()->GetMyVideoCtrl()->SetName(QStringLiteral("Me"));
    }
    void TearDown() override
    {
        // Ends RoomCaptions while the room and its frames still stand; `host` must not be used
        // after this.
        captions.reset();
        CGlobal::Instance().m_bOpenSubtitles = false;
    }
    // Panel() may be null before the column was first shown, so it is tested first. Qt's
    // isVisible() is also false when an ancestor is hidden.
    bool ColumnShown() const { return captions->Panel() && captions->Panel()->isVisible() && column->isVisible(); }
    // Runs the concern's row for `msg` the way the room's table does; the
    // holder frees the payload as the receiver must.
    bool Route(int msg, uintptr_t w, uintptr_t l)
    {
        // Adopted before the lookup, so the payload has an owner even when no row matches and
        // false is returned.
        const KoMsgPayload payload = KoMsgPayload::Adopt(msg, w, l);
        for (const RoomCaptions::Row& row : RoomCaptions::MessageRows())
            if (row.first == msg) {
                row.second(*captions, payload);
                return true;
            }
        return false;
    }

    QWidget room;
    QFrame* column = nullptr;
    QWidget* panels = nullptr;
    RecordingCaptionsHost* host = nullptr;
    // Declared after the room, so it is destroyed before the room even if TearDown did not reset
    // it.
    std::unique_ptr<RoomCaptions> captions;
};

} // namespace

TEST_F(RoomCaptionsTest, TheColumnTakesThePanelsPlaceAndWidensTheRoomOnlyWhenItComes)
{
    // With the column still hidden this only marks the panels as shown: they would appear together
    // with the column unless ShowPanel hides them.
    panels->show();
    captions->ShowPanel(true);
    ASSERT_NE(captions->Panel(), nullptr);
    EXPECT_EQ(captions->Panel()->parentWidget(), column);
    EXPECT_TRUE(ColumnShown());
    EXPECT_FALSE(panels->isVisible()) << "the attendee and chat panels give way";
    // The column is 300 wide, so the panel is 298 wide and leaves one pixel free on the left,
    // right and top.
    EXPECT_EQ(captions->Panel()->geometry(), QRect(1, 1, column->width() - 2, column->height()));
    EXPECT_EQ(host->widened, std::vector<bool>{true});
    EXPECT_EQ(host->panelsClosed, 0) << "the panels' frame was hidden: nothing docked to close";

    // Shown again: no second widening.
    captions->ShowPanel(true);
    EXPECT_EQ(host->widened, std::vector<bool>{true});
    captions->ShowPanel(false);
    EXPECT_FALSE(column->isVisible());
    EXPECT_FALSE(captions->Panel()->isVisible());
    EXPECT_EQ(host->widened, (std::vector<bool>{true, false}));
    // Hidden already: the room keeps its size.
    captions->ShowPanel(false);
    EXPECT_EQ(host->widened, (std::vector<bool>{true, false}));
}

TEST_F(RoomCaptionsTest, DockedPanelsCloseAndAFixedRoomKeepsItsSize)
{
    // Both the frame and the panels are up before captions open, which is the docked case: one
    // close request and no widening.
    column->show();
    panels->show();
    captions->ShowPanel(true);
    EXPECT_EQ(host->panelsClosed, 1);
    EXPECT_TRUE(host->widened.empty()) << "the side frame already shows: its width is in the room";
    captions->ShowPanel(false);

    host->fixed = true;
    // Drops whatever the ShowPanel(false) above recorded, so the last check covers only the show
    // and hide in a fixed room.
    host->widened.clear();
    captions->ShowPanel(true);
    EXPECT_TRUE(ColumnShown());
    captions->ShowPanel(false);
    EXPECT_TRUE(host->widened.empty());
}

TEST_F(RoomCaptionsTest, TheScreenModeAndTheCaptionSwitchDecideTheColumn)
{
    struct Case {
        bool captionsOn;
        int mode;
        bool shown;
    };
    // Modes 1, 3 and 10 keep the column; 4, 8 and 9 take it away. The last case fails on the
    // switch alone, since mode 1 would allow it.
    const Case cases[] = {{true, 1, true}, {true, 3, true}, {true, 4, false}, {true, 8, false},
                          {true, 9, false}, {true, 10, true}, {false, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "captions " << c.captionsOn << " mode " << c.mode);
        // Clears the column left by the previous case, so that no result carries over.
        captions->ShowPanel(false);
        CGlobal::Instance().m_bOpenSubtitles = c.captionsOn;
        host->mode = c.mode;
        // Shown first where it can be, so that the update has to take it away.
        host->mode = 1;
        captions->ShowPanel(true);
        host->mode = c.mode;
        // For {true, 4, false}: the column came up in mode 1, the mode is now 4, and this call has
        // to hide it.
        captions->UpdatePanel();
        EXPECT_EQ(ColumnShown(), c.shown);
    }
}

TEST_F(RoomCaptionsTest, TheLocalSentenceReachesTheColumnThroughItsIdWhileTheMicrophoneIsOpen)
{
    EXPECT_TRUE(RoomMessageTable::IsRoomMessage(WM_SUBTITLE_SENTENCE));
    EXPECT_TRUE(RoomMessageTable::IsRoomMessage(WM_CUSTOMER_MESSAGE_BROADCAST));
    const std::u16string text = u"大家好";
    // No column yet: nothing to write to.
    captions->OnSubtitleSentence(text.c_str(), 5);
    captions->ShowPanel(true);
    host->micOpen = false;
    captions->OnSubtitleSentence(text.c_str(), 6);
    // Sentence 6 came while the microphone was closed and is dropped, not kept for later.
    EXPECT_TRUE(captions->Panel()->Keys().empty());
    host->micOpen = true;
    // The text comes as the speech side posts it: UTF-16, zero-terminated.
    char16_t* posted = new char16_t[text.size() + 1];
    // Three characters and the terminator make 4 units, 8 bytes; c_str() guarantees that the
    // terminator is there to copy.
    std::memcpy(posted, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    // The first parameter carries the text's address and the second the sentence's key. Route
    // takes the array over, so the test does not delete it.
    ASSERT_TRUE(Route(WM_SUBTITLE_SENTENCE, reinterpret_cast<uintptr_t>(posted), 7));
    // Only 7 is listed, which also proves that 5, sent before the column existed, was not written
    // later.
    EXPECT_EQ(captions->Panel()->Keys(), std::vector<int>{7});
}

TEST_F(RoomCaptionsTest, TheAssistantStripIsMadeWhenCaptionsOpenWithTheTranslationRight)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Emitted on the hub instead of calling `captions`, so this also covers the connection
    // RoomCaptions makes for itself.
    emit hub->sigOpenV2Subtitle(true, false);
    EXPECT_EQ(host->stripsMade, 0) << "no translation right";
    host->translation = true;
    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_EQ(host->stripsMade, 0) << "closing makes none";
    emit hub->sigOpenV2Subtitle(true, true);
    EXPECT_EQ(host->stripsMade, 1);
}

TEST_F(RoomCaptionsTest, TheSideWindowStandsInTheSideFramesRowAndTheRoomWidensForIt)
{
    // The side window is asked for only after this call, which the later ShowSideWnd and
    // HideSideWnd build on.
    captions->InitSideWidgets();
    MeetingRoomSideWnd* side = captions->SideWnd();
    ASSERT_NE(side, nullptr);
    EXPECT_FALSE(side->isVisible());
    captions->ShowSideWnd();
    EXPECT_TRUE(side->isVisible());
    EXPECT_EQ(side->parentWidget(), &room);
    // indexOf() gives -1 for a widget outside the layout, so 0 or more means it stands in the row.
    // After the hide the same call must be negative: the window leaves the row and is not just
    // invisible.
    EXPECT_GE(room.layout()->indexOf(side), 0) << "in the side frame's row";
    EXPECT_EQ(side->width(), 319);
    EXPECT_EQ(host->sideResized, std::vector<bool>{true});
    captions->HideSideWnd(false);
    EXPECT_FALSE(side->isVisible());
    EXPECT_LT(room.layout()->indexOf(side), 0);
    EXPECT_EQ(host->sideResized, (std::vector<bool>{true, false}));

    // A shown side frame gives the window its place: the room keeps its width.
    column->show();
    host->sideResized.clear();
    captions->ShowSideWnd();
    EXPECT_FALSE(column->isVisible());
    EXPECT_TRUE(side->isVisible());
    EXPECT_TRUE(host->sideResized.empty());
}

TEST_F(RoomCaptionsTest, TheSummaryOpensBesideTheVideoOrInItsDialogWhenTheRoomIsFixed)
{
    captions->InitSideWidgets();
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        // The pass before left either the side window or the dialog open. Both are put away so
        // that the signal alone decides what shows.
        captions->HideSideWnd(true);
        captions->AISummaryDialog()->hide();
        host->fixed = fixed;
        emit QGlobalData::Instance()->sigClickAISummary(true);
        // The two checks are opposites: a free room gives the side window and no dialog, a fixed
        // room the dialog and no side window.
        EXPECT_EQ(captions->IsAISummaryVisible(), fixed);
        EXPECT_EQ(captions->SideWnd()->isVisible(), !fixed);
    }
}
