#include "multidisplayconfigdlg.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(MultiDisplayTest, WithoutATopologyExtendIsShownAndAChangeIsRefused)
{
    // The session owns the display layout: the system reports no mode.
    ASSERT_EQ(MultiDisplayConfigDlg::GetDisplayMode(), 0);
    QWidget room;
    MultiDisplayConfigDlg dlg(&room);
    EXPECT_FALSE(dlg.pbSwitchMasterandslave->isEnabled()) << "the state rule: mode 2 only";
    dlg.show();
    EXPECT_TRUE(dlg.radioButton->isChecked());
    EXPECT_TRUE(dlg.pbSwitchMasterandslave->isEnabled()) << "the show rule: any mode but 1";

    dlg.radioButton_2->click(); // ask for clone
    EXPECT_FALSE(dlg.isEnabled()) << "busy for 2 s";
    EXPECT_TRUE(dlg.BusyIndicator()->isVisible());
    dlg.UpdateState(); // what the 2 s timer runs
    EXPECT_TRUE(dlg.isEnabled());
    EXPECT_FALSE(dlg.BusyIndicator()->isVisible());
    EXPECT_TRUE(dlg.radioButton->isChecked()) << "the refused change shows as the mode that holds";
    EXPECT_FALSE(dlg.pbSwitchMasterandslave->isEnabled());
}

TEST(MultiDisplayTest, SwapAsksTheRoomAndTheMeetingsEndCloses)
{
    QWidget room;
    MultiDisplayConfigDlg dlg(&room);
    dlg.show();
    QSignalSpy swap(QGlobalData::Instance(), &QGlobalData::sigSwitchPrimaryAndSecondScreen);
    dlg.pbSwitchMasterandslave->click();
    EXPECT_EQ(swap.count(), 1);
    EXPECT_FALSE(dlg.isEnabled());
    dlg.UpdateState();
    EXPECT_TRUE(dlg.isEnabled());
    emit QGlobalData::Instance()->sigShowMainWidget(0, QString());
    EXPECT_FALSE(dlg.isVisible());
    dlg.show();
    dlg.pbClose->click();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(MultiDisplayTest, DragsWithTheLeftButtonUntilItsRelease)
{
    MultiDisplayConfigDlg dlg;
    dlg.show();
    const QPoint start = dlg.pos();
    QMouseEvent rightPress(QEvent::MouseButtonPress, QPointF(5, 5), dlg.mapToGlobal(QPoint(5, 5)), Qt::RightButton,
                           Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &rightPress);
    QMouseEvent move1(QEvent::MouseMove, QPointF(25, 15), dlg.mapToGlobal(QPoint(25, 15)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &move1);
    EXPECT_EQ(dlg.pos(), start) << "a right press starts no drag";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), start + QPoint(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &press);
    QMouseEvent move2(QEvent::MouseMove, QPointF(45, 25), start + QPoint(45, 25), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &move2);
    EXPECT_EQ(dlg.pos(), start + QPoint(40, 20));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(45, 25), start + QPoint(45, 25), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &release);
    QMouseEvent move3(QEvent::MouseMove, QPointF(90, 90), start + QPoint(90, 90), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&dlg, &move3);
    EXPECT_EQ(dlg.pos(), start + QPoint(40, 20)) << "the drag ended with the release";
}
