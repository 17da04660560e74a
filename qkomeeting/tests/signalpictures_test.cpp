// The title bar's network-signal pictures are real pictures of the client's
// resources, one per level and one for an unknown level, all different.
#include "roomcontrolsresources.h"
#include "windowtitlewidget.h"

#include <QImage>
#include <QList>

#include <gtest/gtest.h>

TEST(SignalPicturesTest, EveryLevelHasAPictureOfItsOwn)
{
    InitRoomControlsResources();
    QList<QImage> seen;
    for (int level : {1, 2, 3, 4, 5, 0}) {
        SCOPED_TRACE(level);
        const QImage picture(WindowTitleWidget::NetLevelIcon(level));
        ASSERT_FALSE(picture.isNull()) << WindowTitleWidget::NetLevelIcon(level).toStdString();
        EXPECT_GT(picture.width(), 0);
        for (const QImage& other : seen)
            EXPECT_NE(picture, other) << "each level looks different";
        seen << picture;
    }
}
