// The worker's upload of packed log files: attempts, deletion, the ".zip"
// rule, name order; and the sort running on the worker thread.

#include "qglobaldata.h"
#include "testenv.h"
#include "threadcallsignalsdk.h"

#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// ClientFixture is a base class here, so it is constructed before each test body and destroyed
// after it.
class WorkerTest : public ::testing::Test, public ClientFixture {};

TEST_F(WorkerTest, UploadAttemptsTable)
{
    // The count includes the successful try: {7, 7, 0} takes three. In the last row the 0 in sixth
    // place is never reached, because five tries are the limit. The package is gone in every row,
    // sent or not.
    const struct {
        std::vector<int> results; // what the upload answers, in turn
        int attempts;
        bool fileLeft;
    } cases[] = {
        {{0}, 1, false},
        {{7, 7, 0}, 3, false},
        {{1, 2, 3, 4, 5, 0}, 5, false}, // the fifth failure deletes it unsent
    };
    for (const auto& c : cases) {
        km::test::TempDir dir;
        const QString folder = QString::fromStdString(dir.path());
        km::test::writeFile(dir.file("pkg.zip.001"), "x");
        size_t call = 0;
        QStringList paths;
        ThreadCallSignalSDK worker([&](const QString& path) {
            paths << path;
            // Stays on the last answer once the list is used up, so a surplus try shows as a wrong
            // count instead of a read past the end.
            return c.results[std::min(call++, c.results.size() - 1)];
        });
        EXPECT_EQ(worker.CheckUploadIn(folder), c.attempts);
        EXPECT_EQ(QFile::exists(folder + QStringLiteral("/pkg.zip.001")), c.fileLeft);
        ASSERT_FALSE(paths.isEmpty());
        EXPECT_EQ(paths[0], folder + QStringLiteral("/pkg.zip.001"));
    }
}

TEST_F(WorkerTest, PackagesGoOnePerCheckInNameOrder)
{
    km::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Created out of name order, so sending b.zip first would fail the test. "a.zip.part" counts
    // as a package although ".zip" is not its ending; notes.txt does not and must survive.
    for (const char* name : {"b.zip", "a.zip.part", "notes.txt"})
        km::test::writeFile(dir.file(name), "x");
    QStringList uploaded;
    ThreadCallSignalSDK worker([&](const QString& path) {
        uploaded << QFileInfo(path).fileName();
        return 0;
    });
    EXPECT_EQ(worker.CheckUploadIn(folder), 1);
    EXPECT_EQ(worker.CheckUploadIn(folder), 1);
    EXPECT_EQ(worker.CheckUploadIn(folder), 0); // nothing left: crash markers are tidied instead
    EXPECT_EQ(uploaded, (QStringList {QStringLiteral("a.zip.part"), QStringLiteral("b.zip")}));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes.txt")));
}

TEST_F(WorkerTest, SortRunsOnTheWorkerThread)
{
    ThreadCallSignalSDK worker([](const QString&) { return 0; });
    worker.start();
    QGlobalData* hub = QGlobalData::Instance();
    QThread* sortThread = nullptr;
    // Destroyed before sortThread, which cuts the connection while the variable the lambda writes
    // to still exists.
    QObject context;
    // A direct connection runs the lambda in the thread that emits the signal, which is what is
    // measured; a queued one would report the thread context lives in.
    QObject::connect(hub, &QGlobalData::sigUpdateAttendeeWidget, &context,
                     [&] { sortThread = QThread::currentThread(); }, Qt::DirectConnection);
    emit hub->sigUpdateVectorSort();
    ASSERT_TRUE(SpinUntil([&] { return sortThread != nullptr; }));
    EXPECT_EQ(sortThread, &worker);
}

} // namespace
