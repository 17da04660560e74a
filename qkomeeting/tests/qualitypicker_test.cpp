#include "quality/dlgqosusersearch.h"
#include "qglobaldata.h"

#include <QFrame>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Attendees of the hub for one test; the list is emptied afterwards.
class QosPickerTest : public ::testing::Test {
protected:
    void TearDown() override { QGlobalData::Instance()->m_vecAttendee.clear(); }
    CVideoCtrl* Add(const char* id, const char* name, bool mic = true, bool camera = true)
    {
        auto ctrl = std::make_unique<CVideoCtrl>();
        ctrl->m_strUserId = id;
        ctrl->m_qstrName = QString::fromUtf8(name);
        ctrl->m_bMicOpen = mic;
        ctrl->m_bCameraOpen = camera;
        QGlobalData::Instance()->m_vecAttendee.append(ctrl.get());
        m_ctrls.push_back(std::move(ctrl));
        return m_ctrls.back().get();
    }
    static QStringList Names(const listAttendeeWgt* list)
    {
        QStringList names;
        for (const QosAttendeeItem& item : list->ShownItems())
            names << item.qstrName;
        return names;
    }
    std::vector<std::unique_ptr<CVideoCtrl>> m_ctrls;
};

} // namespace

TEST_F(QosPickerTest, RowsFollowTheAttendeesAndTheirDevices)
{
    Add("u1", "Alice", true, false);
    CVideoCtrl* bob = Add("u2", "Bob", false, true);
    bob->m_bHasCamera = false;
    CVideoCtrl* carl = Add("u3", "Carl");
    carl->m_bHasMic = false;
    DlgQosUserSearch picker;
    picker.RefreshAttendeeList();
    const QList<QosAttendeeItem> rows = picker.List()->ShownItems();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0].bDefault);
    EXPECT_EQ(rows[0].qstrName, QStringLiteral("默认"));
    EXPECT_TRUE(rows[0].bSelected) << "nothing picked yet: the default row";
    struct Expect {
        int mic, camera;
    };
    const Expect states[] = {{1, 0}, {0, 2}, {2, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i + 1].iMicState, states[i].mic);
        EXPECT_EQ(rows[i + 1].iCameraState, states[i].camera);
    }
    EXPECT_TRUE(picker.GetSelectedAttendee().qstrUserId.isEmpty());
}

TEST_F(QosPickerTest, NamesAreSearchedWithoutRegardToCaseButIdsNever)
{
    Add("carol-id", "ALICE");
    Add("u2", "mAlIk");
    Add("alice-id", "Bob");
    DlgQosUserSearch picker;
    picker.RefreshAttendeeList();
    struct Case {
        const char* text;
        QStringList names;
    };
    const Case cases[] = {
        {"ali", {"ALICE", "mAlIk"}},
        {"LIC", {"ALICE"}},
        {"默", {"默认"}},
        {"carol", {}},
        {"", {"默认", "ALICE", "mAlIk", "Bob"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        picker.lineEditSearch->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Names(picker.List()), c.names);
        EXPECT_EQ(picker.IsClearShown(), *c.text != '\0');
    }
    // A rebuild leaves the filtered rows as they were taken.
    picker.lineEditSearch->setText(QStringLiteral("ali"));
    Add("u4", "Alina");
    picker.RefreshAttendeeList();
    EXPECT_EQ(Names(picker.List()), (QStringList{"ALICE", "mAlIk"}));
}

TEST_F(QosPickerTest, NoResultPaintsTheNoticeAndNoHandle)
{
    Add("u1", "Alice");
    QWidget monitor;
    DlgQosUserSearch picker(&monitor);
    picker.show();
    picker.RefreshAttendeeList();
    picker.lineEditSearch->setText(QStringLiteral("zzz"));
    const QImage image = picker.List()->grab().toImage();
    bool grey = false;
    for (int x = 0; x < image.width() && !grey; ++x)
        for (int y = 0; y < image.height() && !grey; ++y)
            grey = QColor(image.pixel(x, y)) == QColor(QStringLiteral("#AFB1B3"));
    EXPECT_TRUE(grey) << "the grey notice";
    EXPECT_TRUE(picker.List()->HandleRect().isNull());
}

TEST_F(QosPickerTest, APressPicksARowAndClosesThePopup)
{
    Add("u1", "Alice");
    Add("u2", "Bob");
    QWidget monitor;
    DlgQosUserSearch picker(&monitor);
    picker.show();
    picker.RefreshAttendeeList();
    picker.List()->grab(); // rows get their places when painted
    QSignalSpy picked(&picker, &DlgQosUserSearch::sigAttendeeItemSelected);
    QTest::mousePress(picker.List(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 2 * 32 + 10));
    EXPECT_EQ(picked.count(), 1) << "on the press";
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.GetSelectedAttendee().qstrUserId, QStringLiteral("u2"));

    // The picked attendee leaves: the default row is picked again.
    QGlobalData::Instance()->m_vecAttendee.removeLast();
    picker.RefreshAttendeeList();
    EXPECT_TRUE(picker.GetSelectedAttendee().bDefault);
    EXPECT_TRUE(picker.List()->ShownItems()[0].bSelected);
}

TEST_F(QosPickerTest, FrameHeightFollowsTheNumberOfAttendees)
{
    for (const int n : {0, 5, 6, 9}) {
        SCOPED_TRACE(n);
        QGlobalData::Instance()->m_vecAttendee.clear();
        for (int i = 0; i < n; ++i)
            Add("u", "name");
        QWidget monitor;
        DlgQosUserSearch picker(&monitor);
        picker.show();
        EXPECT_EQ(picker.frame->height(), n > 5 ? 364 : 282);
        EXPECT_EQ(picker.List()->height(), n > 5 ? 310 : 230);
        EXPECT_EQ(picker.frame->geometry(), picker.BackgroundFrame()->geometry());
    }
}

TEST_F(QosPickerTest, ScrollingStaysWithinTheContent)
{
    for (int i = 0; i < 19; ++i)
        Add("u", "name"); // 20 rows: 640 px of content
    QWidget monitor;
    DlgQosUserSearch picker(&monitor);
    picker.show();
    listAttendeeWgt* list = picker.List();
    list->setFixedHeight(310);
    picker.RefreshAttendeeList();
    list->grab();
    EXPECT_EQ(list->ContentHeight(), 640);
    EXPECT_EQ(list->HandleLength(), int(310.0 / 640 * 310));
    auto wheel = [list](int angle) {
        QWheelEvent e(QPointF(5, 5), list->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list, &e);
    };
    wheel(-240); // 30 px down
    EXPECT_EQ(list->ScrollOffset(), 30);
    wheel(-8000);
    EXPECT_EQ(list->ScrollOffset(), 640 - 310) << "never past the end";
    wheel(8000);
    EXPECT_EQ(list->ScrollOffset(), 0) << "never above the top";

    // Scrolled by 40 px the press at y 10 hits the second row, not the first.
    wheel(-320);
    list->grab();
    QTest::mousePress(list, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_FALSE(picker.GetSelectedAttendee().bDefault);
}
