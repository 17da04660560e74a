// The custom-order editor: chips from the participants, the six windows of
// the equal split, the drag record and what drops and hovers do.

#include "dlglayoutaddattendee.h"
#include "layoutcontactframe.h"
#include "qglobaldata.h"
#include "paneltestsupport.h"
#include "testenv.h"
#include "videoctrl.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The hub is a process-wide singleton that outlives a test, so SetUp seeds it and TearDown has to
// put it back. The editor is a member and therefore built before SetUp runs; the chip test calls
// FillAttendees itself to pick up the seeded participants.
class LayoutEditorTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        hub->GetMyVideoCtrl()->m_strUserId = "1_me";
        hub->GetMyVideoCtrl()->m_qstrName = QStringLiteral("Me");
        hub->GetMyVideoCtrl()->m_iRole = 3;
        // Added in the order 3, 2, 4, so a chip list sorted by id can be told from one in
        // insertion order. The roles matter as well: 1 and 2 give a remote user a name suffix, 3
        // gives none.
        AddHubParticipant("3_carl", "Carl", 2);
        AddHubParticipant("2_bea", "Bea", 1);
        AddHubParticipant("4_dan", "Dan", 3);
    }
    void TearDown() override
    {
        // The local user's control is overwritten with a default one instead of being deleted,
        // which keeps the pointer from GetMyVideoCtrl usable. Otherwise its id, name and role
        // would leak into the next test.
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }

    QStringList ChipNames()
    {
        QStringList names;
        for (const LayoutContactFrame* chip : editor.Chips())
            names << chip->m_strName;
        return names;
    }
    QByteArray Record(const QString& id, const QString& name, int colour)
    {
        // No picture is set here, so the drop tests also show that a record without one is
        // accepted.
        LayoutDragRecord r;
        r.userId = id;
        r.name = name;
        r.colorIndex = colour;
        r.hotSpot = QPoint(3, 4);
        return r.Encode();
    }
    QPoint CentreOf(int window)
    {
        // Returns editor coordinates, which DragOverAt and DropRecordAt take. Call OpenLayout(1)
        // first, since it places the windows: window 0 at (12, 41), sized 222 x 192, gives (123,
        // 137).
        const DlgLayoutWindow* w = editor.Windows()[window];
        return w->mapTo(&editor, QPoint(w->width() / 2, w->height() / 2));
    }
    QGlobalData* hub = QGlobalData::Instance();
    DlgLayoutAddAttendee editor;
};

TEST(LayoutDragRecordTest, RoundTripAndCutRecords)
{
    LayoutDragRecord r;
    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    r.picture = picture;
    r.hotSpot = QPoint(7, 3);
    r.userId = QStringLiteral("10086_dev");
    r.name = QStringLiteral("张三(主持人)");
    r.colorIndex = 2;
    const QByteArray bytes = r.Encode();
    LayoutDragRecord back;
    ASSERT_TRUE(LayoutDragRecord::Decode(bytes, &back));
    EXPECT_EQ(back.picture.size(), QSize(20, 10));
    EXPECT_EQ(back.picture.toImage().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(back.hotSpot, r.hotSpot);
    EXPECT_EQ(back.userId, r.userId);
    EXPECT_EQ(back.name, r.name);
    EXPECT_EQ(back.colorIndex, 2);
    // Nothing at all, four bytes, and everything but the last two bytes: Decode has to report
    // failure wherever the record ends early.
    for (int cut : {0, 4, bytes.size() - 2}) {
        LayoutDragRecord partial;
        EXPECT_FALSE(LayoutDragRecord::Decode(bytes.left(cut), &partial)) << cut;
    }
}

TEST_F(LayoutEditorTest, ChipsStartWithTheLocalUserAndFollowTheMap)
{
    editor.FillAttendees();
    // The local user leads although "1_me" is not in the added set; the rest follow by id, 2, 3,
    // 4, not in the order SetUp added them.
    EXPECT_EQ(ChipNames(), (QStringList{QStringLiteral("Me(我)"), QStringLiteral("Bea(主持人)"),
                                        QStringLiteral("Carl(管理员)"), QStringLiteral("Dan")}));
    EXPECT_EQ(editor.Chips()[1]->m_strUserId, QStringLiteral("2_bea"));
    // As host, the local user loses the "me" suffix and gets the host suffix in its place; the two
    // are not combined.
    hub->GetMyVideoCtrl()->m_iRole = 1;
    AddHubParticipant("5_eve", "Eve", 3);
    // A QPointer turns null when its object is destroyed. No event loop runs between here and the
    // check, so the old chips must be deleted inside FillAttendees itself.
    QPointer<LayoutContactFrame> old = editor.Chips()[0];
    editor.FillAttendees();
    EXPECT_TRUE(old.isNull()) << "earlier chips are gone";
    EXPECT_EQ(ChipNames().first(), QStringLiteral("Me(主持人)"));
    EXPECT_EQ(ChipNames().last(), QStringLiteral("Eve"));
}

TEST_F(LayoutEditorTest, EqualSplitPlacesSixWindows)
{
    editor.OpenLayout(2);
    // isHidden reads the window's own hidden state. isVisible would be false here anyway, because
    // the editor has not been shown yet.
    for (const DlgLayoutWindow* w : editor.Windows())
        EXPECT_TRUE(w->isHidden()) << "other modes place nothing";
    // The room shows the editor, then opens the layout.
    editor.show();
    editor.OpenLayout(1);
    for (int i = 0; i < 8; ++i) {
        const DlgLayoutWindow* w = editor.Windows()[i];
        EXPECT_EQ(w->objectName(), QStringLiteral("LayoutWindow%1").arg(i));
        // Eight windows exist, but the equal split uses six; 6 and 7 stay hidden.
        if (i >= 6) {
            EXPECT_TRUE(w->isHidden());
            continue;
        }
        EXPECT_FALSE(w->isHidden());
        // Three columns with a pitch of 226 (222 wide plus a gap of 4) and rows with a pitch of
        // 196 (192 plus 4). Window 4 is column 1, row 1, so it sits at (238, 237).
        EXPECT_EQ(w->geometry(), QRect((i % 3) * 226 + 12, (i / 3) * 196 + 41, 222, 192)) << i;
    }
    const DlgLayoutWindow* w = editor.Windows()[0];
    EXPECT_EQ(w->deleteBar()->geometry(), QRect(0, 164, 222, 28));
    // Centred across the window: 93 + 36 + 93 = 222. The delete bar above ends flush with the
    // bottom edge, 164 + 28 = 192.
    EXPECT_EQ(w->labelColor()->geometry(), QRect(93, 68, 36, 36));
    EXPECT_EQ(w->labelNickName()->geometry(), QRect(0, 114, 222, 31));
    EXPECT_EQ(w->labelNickName()->text(), QStringLiteral("待添加"));
}

TEST_F(LayoutEditorTest, DropsFillReplaceAndOutlineTheWindowUnderTheCursor)
{
    editor.OpenLayout(1);
    editor.DragOverAt(CentreOf(4));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(editor.Windows()[i]->frame()->styleSheet().contains(QStringLiteral("#5998FF")), i == 4) << i;

    const QByteArray bea = Record(QStringLiteral("2_bea"), QStringLiteral("Bea(主持人)"), 1);
    EXPECT_TRUE(editor.DropRecordAt(CentreOf(0), bea));
    EXPECT_TRUE(editor.DropRecordAt(CentreOf(2), bea)) << "one attendee may fill several windows";
    // (5, 5) lies left of and above window 0, whose corner is at (12, 41).
    EXPECT_FALSE(editor.DropRecordAt(QPoint(5, 5), bea)) << "outside every window";
    for (int i : {0, 2}) {
        const DlgLayoutWindow* w = editor.Windows()[i];
        EXPECT_TRUE(w->IsFilled());
        EXPECT_EQ(w->UserId(), QStringLiteral("2_bea"));
        EXPECT_EQ(w->labelNickName()->text(), QStringLiteral("Bea(主持人)"));
        // The avatar shows the first letter of the name, and its colour comes from the record's
        // index: 1 gives #76AAFF here, 3 gives #C36DF1 below.
        EXPECT_EQ(w->label()->text(), QStringLiteral("B"));
        EXPECT_TRUE(w->labelColor()->styleSheet().contains(QStringLiteral("#76AAFF")));
    }
    EXPECT_TRUE(editor.DropRecordAt(CentreOf(2), Record(QStringLiteral("4_dan"), QStringLiteral("Dan"), 3)));
    EXPECT_EQ(editor.Windows()[2]->labelNickName()->text(), QStringLiteral("Dan"));
    EXPECT_TRUE(editor.Windows()[2]->labelColor()->styleSheet().contains(QStringLiteral("#C36DF1")));
    EXPECT_FALSE(editor.DropRecordAt(CentreOf(1), QByteArray("\x01", 1))) << "a cut record fills nothing";
    EXPECT_FALSE(editor.Windows()[1]->IsFilled());
}

TEST_F(LayoutEditorTest, DropsOfOtherFormatsOrSourcesChangeNothing)
{
    editor.OpenLayout(1);
    QMimeData other;
    other.setText(QStringLiteral("x"));
    QDragEnterEvent enterOther(CentreOf(0), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &enterOther);
    EXPECT_FALSE(enterOther.isAccepted());

    QMimeData ours;
    ours.setData(QString::fromLatin1(DlgLayoutAddAttendee::kMimeType),
                 Record(QStringLiteral("2_bea"), QStringLiteral("Bea"), 1));
    QDragEnterEvent enter(CentreOf(0), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "another source's drag is accepted";
    // No QDrag is running, so the event's source is null and cannot be the editor. DropRecordAt
    // takes the same kind of record without looking at a source.
    QDropEvent drop(CentreOf(0), Qt::CopyAction, &ours, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&editor, &drop);
    EXPECT_FALSE(editor.Windows()[0]->IsFilled()) << "but its drop changes nothing";
}

TEST_F(LayoutEditorTest, HoverMarksOnlyFilledWindowsAndButtonsHide)
{
    editor.OpenLayout(1);
    DlgLayoutWindow* empty = editor.Windows()[1];
    const QString before = empty->frame()->styleSheet();
    empty->SetHover(true);
    EXPECT_EQ(empty->frame()->styleSheet(), before);
    EXPECT_TRUE(empty->deleteBar()->isHidden());

    ASSERT_TRUE(editor.DropRecordAt(CentreOf(0), Record(QStringLiteral("2_bea"), QStringLiteral("Bea"), 1)));
    DlgLayoutWindow* filled = editor.Windows()[0];
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(filled, &enter);
    EXPECT_TRUE(filled->frame()->styleSheet().contains(QStringLiteral("#E24C4C")));
    EXPECT_FALSE(filled->deleteBar()->isHidden());
    filled->deleteBar()->click();
    EXPECT_TRUE(filled->IsFilled()) << "the delete bar has no action";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(filled, &leave);
    EXPECT_TRUE(filled->deleteBar()->isHidden());

    // Closing by whichever button hides the editor and keeps its windows filled. It is shown again
    // for each button, or the later checks would pass on an editor that was already hidden.
    for (QPushButton* b : {editor.pushButtonComfirm(), editor.pushButtonCancel(), editor.pushButtonClose()}) {
        editor.show();
        b->click();
        EXPECT_FALSE(editor.isVisible());
        EXPECT_TRUE(filled->IsFilled());
    }
}

} // namespace
