// Annotation rights over a whiteboard share: the annotator list (rows,
// scroll bar, names, clicks, departed members, no duplicates), the picker's
// checks, and the rights dialog's layout and requests through the real
// signalling controller with a recording adapter.
#include "controllerfixture.h"
#include "dlgwhiteboardannotationauth.h"
#include "dlgwhiteboardannotationlist.h"
#include "dlgwhiteboardmemberlist.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "qglobaldata.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using List = DlgWhiteBoardAnnotationList;

// Two entries share a row: the first row is 34 px high and every further row adds 46. Seven
// entries need four rows, so 34 + 3 * 46 = 172.
TEST(AnnotationListMeasuresTest, RowsAndScrollBarHandle)
{
    // The view is 110 px high and the handle takes the view's share of the content: six entries
    // give 110 / 126 * 110 = 96.03, cut to 96. A single row gives a flat 120, not the 355 that
    // this formula would yield.
    const struct {
        int n, all, handle;
    } table[] = {
        {1, 34, 120}, {2, 34, 120}, {3, 80, int(1.0 * 110 / 80 * 110)}, {6, 126, 96}, {7, 172, int(1.0 * 110 / 172 * 110)},
    };
    for (const auto& row : table) {
        EXPECT_EQ(List::AllItemHeight(row.n), row.all) << row.n;
        EXPECT_EQ(List::ScrollbarHeight(row.n, 110), row.handle) << row.n;
    }
}

TEST(AnnotationListMeasuresTest, NamesAreCutWithDotsToFit)
{
    QFont font;
    font.setPixelSize(14);
    const QFontMetrics fm(font);
    const QString name = QStringLiteral("Augusta Ada King, Countess of Lovelace");
    // The room is measured with the same font instead of being a fixed number, so the case holds
    // on a machine with other fonts. The dots must fit in it too, so fewer letters than "Augusta
    // Ada" remain.
    const int width = fm.horizontalAdvance(QStringLiteral("Augusta Ada"));
    const QString cut = List::ElideName(name, width, font);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("..."))) << cut.toStdString();
    EXPECT_LE(fm.horizontalAdvance(cut), width);
    // Taking off the three dots must leave a true beginning of the name, so nothing is dropped
    // from its front or middle.
    EXPECT_TRUE(name.startsWith(cut.left(cut.size() - 3)));
    EXPECT_EQ(List::ElideName(QStringLiteral("Ada"), 1000, font), QStringLiteral("Ada"));
    // With no room at all the result is empty, not three dots that would run over the cell.
    EXPECT_EQ(List::ElideName(QStringLiteral("Ada"), 0, font), QString()) << "not one character fits";
}

// Puts three remote attendees and the local user into the global data, which the list, the picker
// and the dialog all read. Choices live in the controls' m_bAnnotateSelected flag, so a test can
// make them without any window.
class AnnotationRightsTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        for (const char* id : {"u-ada", "u-bob", "u-cy"}) {
            auto* ctrl = new CVideoCtrl;
            // Skipping two characters turns "u-ada" into the name "ada".
            ctrl->m_qstrName = QString::fromLatin1(id + 2);
            ctrl->m_strUserId = id;
            ctrl->m_iRole = 3;
            hub->InsertVideoCtrl(id, ctrl);
            people.push_back(ctrl);
        }
        TipHook::Clear();
    }
    void TearDown() override
    {
        // Goes by user id and not through the people vector, since a test may already have removed
        // one of them; deleting that id a second time does no harm here.
        for (const char* id : {"u-ada", "u-bob", "u-cy"})
            hub->DeleteVideoCtrlByUserID(id);
        // The meeting information sits in a singleton that outlives the test, so a limit or mode
        // left here would change the next test's dialogs.
        auto& info = CKoSignalHelper::GetInstance().m_cur_meeting_info;
        info.edit_control_limit = 0;
        info.current_edit_control = 0;
        TipHook::Clear();
        ControllerTest::TearDown();
    }
    void Tick(CVideoCtrl* ctrl, bool on)
    {
        // The signal carries only the control, so the flag has to be set first: whoever receives
        // it can learn from the control alone whether this was a tick or an untick.
        ctrl->m_bAnnotateSelected = on;
        emit hub->sigWBClickAnnotationItemRadioCheck(ctrl);
    }
    std::vector<RecordingAdapter::EventCall> Requests(const std::string& code) const
    {
        // Copies the recorded events with this code in the order they were sent, so a test can
        // count them whatever else the adapter received.
        std::vector<RecordingAdapter::EventCall> out;
        std::copy_if(adapter.events.begin(), adapter.events.end(), std::back_inserter(out),
                     [&](const RecordingAdapter::EventCall& e) { return e.code == code; });
        return out;
    }

    QGlobalData* hub = nullptr;
    // In the order ada, bob, cy. The pointers are borrowed from the global data, so a test that
    // deletes a control there must also clear its entry here.
    std::vector<CVideoCtrl*> people;
};

TEST_F(AnnotationRightsTest, ListFollowsTheTicksWithoutDuplicates)
{
    List list(nullptr);
    list.setFixedSize(368, 110);
    ASSERT_EQ(list.GetSelMembers().size(), 1) << "only the add cell";
    Tick(people[0], true);
    Tick(people[0], true); // a second tick without an untick
    Tick(people[1], true);
    // The add cell keeps the first place and the attendees follow in the order of their first
    // tick; the repeated one adds nothing.
    EXPECT_EQ(list.GetSelMembers(), (QList<CVideoCtrl*>{list.AddEntry(), people[0], people[1]}));
    Tick(people[0], false);
    EXPECT_EQ(list.GetSelMembers(), (QList<CVideoCtrl*>{list.AddEntry(), people[1]}));
    (void)list.grab();
    EXPECT_FALSE(list.IsScrollBarShown());
    for (CVideoCtrl* c : people)
        Tick(c, true);
    (void)list.grab();
    // The add cell and three people make four entries, hence two rows: 34 + 46 = 80.
    EXPECT_EQ(list.AllItemHeightNow(), 80);
    EXPECT_FALSE(list.IsScrollBarShown()) << "two rows fit 110 px";
}

TEST_F(AnnotationRightsTest, DepartedMembersLeaveTheList)
{
    List list(nullptr);
    Tick(people[2], true);
    Tick(people[1], true);
    // The global data deletes the control while the list still has it as a chosen entry, so from
    // here on the list must not hand out or read that pointer.
    hub->DeleteVideoCtrlByUserID("u-cy");
    people[2] = nullptr;
    EXPECT_EQ(list.GetSelMembers(), (QList<CVideoCtrl*>{list.AddEntry(), people[1]}))
        << "a departed member is never handed out";
    // The explicit clean-up finds nothing more to drop: the add cell and the one attendee still
    // present remain.
    list.slRemoveOfflineMembers();
    EXPECT_EQ(list.GetSelMembers().size(), 2);
}

TEST_F(AnnotationRightsTest, CellClicksOpenThePickerOrRemoveOnlyByTheButton)
{
    List list(nullptr);
    list.setFixedSize(368, 110);
    Tick(people[0], true);
    (void)list.grab(); // the hit records come with a paint
    // Two columns with a 12 px gap: (368 - 12) / 2 = 178, so the attendee's cell covers x 190 to
    // 367.
    const int w = (368 - 12) / 2;
    const QRect attendeeCell(w + 12, 0, w, 34);
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, attendeeCell.topLeft() + QPoint(10, 17));
    EXPECT_TRUE(people[0]->m_bAnnotateSelected) << "the cell itself does nothing";
    EXPECT_FALSE(list.MemberList()->isVisible());
    // QRect::right() is 367 here, so the press lands at x = 367 - 25 + 9 = 351, inside the remove
    // button at the cell's right end.
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, QPoint(attendeeCell.right() - 25 + 9, 17));
    EXPECT_FALSE(people[0]->m_bAnnotateSelected);
    EXPECT_EQ(list.GetSelMembers().size(), 1);
    (void)list.grab();
    // The point (175, 30) lies close to the lower right corner of the add cell, which spans x 0 to
    // 177 and y 0 to 33. The grab before it renews the hit records after the removal.
    QTest::mousePress(&list, Qt::LeftButton, Qt::NoModifier, QPoint(w - 3, 30));
    EXPECT_TRUE(list.MemberList()->isVisible()) << "the add cell opens the picker anywhere";
}

TEST_F(AnnotationRightsTest, PickerChecksTheChoiceAndTheLimit)
{
    DlgWhiteBoardMemberList picker(nullptr);
    picker.show();
    picker.OkButton()->click();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("请至少添加一个参会者")});
    EXPECT_TRUE(picker.isVisible());
    // Two remote choices exceed a limit of 1 and are refused. Once one is taken back, the count
    // equals the limit and OK closes the picker, so the limit itself is still allowed.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.edit_control_limit = 1;
    people[0]->m_bAnnotateSelected = true;
    people[1]->m_bAnnotateSelected = true;
    hub->GetMyVideoCtrl()->m_bAnnotateSelected = true; // the local user is never counted
    EXPECT_EQ(DlgWhiteBoardMemberList::SelectedRemoteCount(), 2);
    // The hook keeps collecting, so without this the comparison below would also see the first
    // tip.
    TipHook::Clear();
    picker.OkButton()->click();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("超过最大可选择数量")});
    EXPECT_TRUE(picker.isVisible());
    people[1]->m_bAnnotateSelected = false;
    picker.OkButton()->click();
    EXPECT_FALSE(picker.isVisible());
    // The choices are flags on the shared controls and stay set after the picker has closed, so
    // they are taken back by hand.
    hub->GetMyVideoCtrl()->m_bAnnotateSelected = false;
    people[0]->m_bAnnotateSelected = false;

    picker.show();
    // The clear button is an action inside the edit and is attached only while there is text, so
    // its presence is asked for anew at each check.
    const auto hasClear = [&] { return picker.SearchEdit()->actions().contains(picker.ClearAction()); };
    QSignalSpy search(hub, &QGlobalData::sigSearchAttendeeListByText);
    picker.SearchEdit()->setText(QStringLiteral("ad"));
    EXPECT_TRUE(hasClear());
    picker.ClearAction()->trigger();
    EXPECT_TRUE(picker.SearchEdit()->text().isEmpty());
    EXPECT_FALSE(hasClear());
    // One search comes from setting "ad" and one from the clearing, so the list is filtered again
    // once the edit is empty.
    ASSERT_EQ(search.count(), 2);
    EXPECT_EQ(search.at(0).at(0).toString(), QStringLiteral("ad"));
}

// Both windows move with a left-button drag and stay put when the cursor
// moves with no button held.
TEST_F(AnnotationRightsTest, BothWindowsFollowALeftButtonDrag)
{
    DlgWhiteBoardAnnotationAuth auth(nullptr);
    DlgWhiteBoardMemberList picker(nullptr);
    for (QWidget* window : {static_cast<QWidget*>(&auth), static_cast<QWidget*>(&picker)}) {
        window->move(200, 150);
        window->show();
        const QPoint start = window->pos();
        // Builds the event by hand to choose the global position freely while the local one stays
        // at (5, 5). sendEvent delivers it before returning, so the event may live on the stack
        // and the window's position can be checked at once.
        auto send = [window](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(5, 5), QPointF(global), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &e);
        };
        send(QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton, Qt::LeftButton);
        // A move has no button of its own; what counts for the drag is the set of buttons held.
        send(QEvent::MouseMove, {430, 320}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(window->pos(), start + QPoint(30, 20)) << window->metaObject()->className();
        send(QEvent::MouseMove, {425, 330}, Qt::NoButton, Qt::LeftButton);
        // From (430, 320) to (425, 330) is -5 and +10, which turns the offset (30, 20) into (25,
        // 30).
        EXPECT_EQ(window->pos(), start + QPoint(25, 30)) << "each move counts from the last";
        send(QEvent::MouseMove, {500, 500}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window->pos(), start + QPoint(25, 30)) << "no button held: no move";
        window->hide();
    }
}

TEST_F(AnnotationRightsTest, LayoutByModeAndTheRequestOfEachShowing)
{
    auto& info = CKoSignalHelper::GetInstance().m_cur_meeting_info;
    DlgWhiteBoardAnnotationAuth dialog(nullptr);
    const struct {
        int mode;
        const char* code;
        int noOtherY;
        bool listShown;
    } table[] = {{2, "030704", 166, false}, {0, "030702", 166, false}, {1, "030703", 288, true}};
    // The dialog already exists at this point, so its annotator list hears the ticks through the
    // signal.
    Tick(people[0], true);
    Tick(people[1], true);
    for (const auto& row : table) {
        // The mode must stand before the dialog is shown, because the showing picks the selected
        // option and sends the request that belongs to it.
        info.current_edit_control = row.mode;
        adapter.events.clear();
        dialog.show();
        EXPECT_EQ(dialog.ButtonAll()->y(), 70);
        EXPECT_EQ(dialog.ButtonPart()->y(), 118);
        // The options are 48 px apart: 70, 118, 166. With the annotator list open below the second
        // one, the last moves down by 122 to 288.
        EXPECT_EQ(dialog.ButtonNoOther()->y(), row.noOtherY) << row.mode;
        EXPECT_EQ(dialog.AnnotationList()->isVisible(), row.listShown) << row.mode;
        const auto sent = Requests(row.code);
        ASSERT_EQ(sent.size(), 1u) << row.code;
        if (row.mode == 1) {
            EXPECT_EQ(sent[0].board_users, 2u) << "the two chosen attendees, never the add cell";
        }
        QPushButton* chosen = dialog.SelectedButton();
        // The mark starts 60 px before the right edge of the chosen button and is centred as an
        // item 20 px high.
        EXPECT_EQ(dialog.SelectMark()->pos(),
                  QPoint(chosen->x() + chosen->width() - 60, chosen->y() + (chosen->height() - 20) / 2));
        dialog.hide();
    }
    Tick(people[0], false);
    Tick(people[1], false);
}

TEST_F(AnnotationRightsTest, LimitGreysAllAttendeesAndOkNeedsSomebody)
{
    auto& info = CKoSignalHelper::GetInstance().m_cur_meeting_info;
    info.edit_control_limit = 3;
    info.current_edit_control = 0;
    DlgWhiteBoardAnnotationAuth dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.ButtonAll()->isEnabled());
    EXPECT_EQ(dialog.ButtonAll()->property("css").toString(), QStringLiteral("Limit"));
    // Calls the slot directly, because click() does nothing on a disabled button and would not
    // show that the slot itself refuses the choice.
    dialog.on_pushButtonAll_clicked();
    EXPECT_EQ(dialog.SelectedButton(), dialog.ButtonNoOther()) << "a click on the grey option changes nothing";

    // Showing the dialog has already sent a request; it is dropped so that the checks below see
    // only what the clicks send.
    adapter.events.clear();
    dialog.ButtonPart()->click();
    dialog.OkButton()->click();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("请至少添加一个参会者")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(adapter.events.empty()) << "nothing is sent";

    // Cancel goes back to the option of the last showing; OK sends it.
    dialog.CancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.SelectedButton(), dialog.ButtonNoOther());
    EXPECT_TRUE(adapter.events.empty());
}

TEST_F(AnnotationRightsTest, TheRoomShowsTheDialogWhenTheHostAsks)
{
    GiveAnonymousSession();
    MeetingRoomDialog room;
    room.InitChildDlg();
    // InitChildDlg has built the dialog but left it hidden; only the board's signal brings it up.
    ASSERT_NE(MeetingRoomDialogTestAccess::Annotation(room).AuthDialog(), nullptr);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Annotation(room).AuthDialog()->isVisible());
    emit room.Board().sigShowAnnotationAuth();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Annotation(room).AuthDialog()->isVisible());
}

} // namespace
