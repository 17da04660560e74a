// The recording bar against the engine stand-in's real screen recording on
// an X server: the file appears and grows, and a stop from the room ends
// it even within the first five seconds.
#include "quality/recordfloatbar.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

TEST(RecordBarScreenTest, TheFileGrowsUntilTheRoomStopsIt)
{
    km::test::TempHome home;
    ClientFixture client;
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    // A room whose picture keeps changing, so the file has much to take.
    QLabel room;
    room.resize(640, 360);
    room.show();
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, &room, [&room] {
        QImage picture(room.size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = QRandomGenerator::global()->generate();
        }
        room.setPixmap(QPixmap::fromImage(picture));
    });
    noise.start(50);
    auto* bar = new RecordFloatBar(&room);
    bar->show();
    bar->Play();
    ASSERT_TRUE(bar->IsRunning());
    const QString path = bar->RecordPath();
    auto size = [&path] {
        QFileInfo info(path);
        info.refresh();
        return info.exists() ? info.size() : -1;
    };
    auto engineLog = [&client] {
        QString text;
        for (const QFileInfo& f : QDir(client.ProgramDir() + QStringLiteral("/log")).entryInfoList({"kortc_*"})) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text.toStdString();
    };
    ASSERT_TRUE(SpinUntil([&] { return size() > 0; }, 10000)) << path.toStdString() << "\n" << engineLog();
    const qint64 first = size();
    EXPECT_TRUE(SpinUntil([&] { return size() > first; }, 10000)) << "the file grows";

    // Leaving within five seconds (the picture keeps changing: a recording
    // still running would keep the file growing): the engine stops, the file is finished.
    bar->StopRecord(false);
    EXPECT_FALSE(bar->isVisible());
    SpinUntil([] { return false; }, 500);
    const qint64 finished = size();
    SpinUntil([] { return false; }, 800);
    EXPECT_EQ(size(), finished) << "no longer recording";
    noise.stop();
    CGlobal::Instance().SetStoreMinFreeSpace(5120);
}
