// The upload records table.

#include "uploadlogfiledb.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <sqlite3.h>

namespace komeetingsvc {
namespace {

// Leaves id, trytimes and msg at the defaults of UploadRecord. Insert returns only success or
// failure, so tests that need the id read it back with SelectAll.
UploadRecord record(int begintime, std::wstring segments, std::wstring oks)
{
    UploadRecord r;
    r.begintime = begintime;
    r.segments = std::move(segments);
    r.oks = std::move(oks);
    return r;
}

TEST(UploadLogfileDB, TableHasTheColumnsInOrder)
{
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path());
    sqlite3* raw = nullptr;
    // sqlite3_open creates a missing file by itself, so success here proves nothing about the
    // table. The column comparison below does.
    ASSERT_EQ(sqlite3_open((dir.path() + "/uploadlogfile.db").c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA table_info(uploadlogfile)", -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> columns;
    // table_info gives one row per column in table order, with the name in field 1 and the
    // declared type in field 2. The text is copied because the next step invalidates the pointers.
    while (sqlite3_step(st) == SQLITE_ROW)
        columns.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) + " "
                          + reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
    // Must come before the close: sqlite3_close refuses with SQLITE_BUSY while a statement is
    // still open.
    sqlite3_finalize(st);
    sqlite3_close(raw);
    const std::vector<std::string> expected = {"id INTEGER", "begintime INTEGER", "trytimes INTEGER",
                                               "msg varchar(2048)", "segments varchar(102400)", "oks varchar(1024)"};
    EXPECT_EQ(columns, expected);
}

TEST(UploadLogfileDB, RowsRoundTripInIdOrder)
{
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path());
    std::vector<UploadRecord> rows;
    EXPECT_TRUE(db.SelectAll(rows)); // empty table: true, nothing added
    EXPECT_TRUE(rows.empty());

    // Pasted unescaped into a statement, the single quote would end the literal early. Getting the
    // same text back shows it was handled as data.
    const std::wstring tricky = L"/data/it's here/a\"b'; drop table uploadlogfile; --.7z";
    ASSERT_TRUE(db.Insert(record(100, tricky, L"0")));
    // Three segments and three flags, both split by '|'. The Chinese characters check that wide
    // text survives storage.
    ASSERT_TRUE(db.Insert(record(200, L"/u/p.7z.001|/u/p.7z.002|/u/会议.7z.003", L"0|0|0")));
    ASSERT_TRUE(db.SelectAll(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_LT(rows[0].id, rows[1].id);
    EXPECT_EQ(rows[0].begintime, 100);
    // record() sets neither trytimes nor msg, so these two lines check what an untouched field
    // reads back as.
    EXPECT_EQ(rows[0].trytimes, 0);
    EXPECT_EQ(rows[0].msg, L"");
    EXPECT_EQ(rows[0].segments, tricky);
    EXPECT_EQ(rows[0].oks, L"0");
    EXPECT_EQ(rows[1].segments, L"/u/p.7z.001|/u/p.7z.002|/u/会议.7z.003");
    EXPECT_EQ(rows[1].oks, L"0|0|0");
}

TEST(UploadLogfileDB, UpdatesAndDeletes)
{
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path());
    ASSERT_TRUE(db.Insert(record(5, L"/a.7z.001|/a.7z.002", L"0|0")));
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    const int id = rows.at(0).id;

    EXPECT_TRUE(db.AddTries(id, 1));
    // Tries add up: 1 + 2 gives the 3 expected below, where overwriting would leave 2.
    EXPECT_TRUE(db.AddTries(id, 2));
    EXPECT_TRUE(db.AddTries(id + 100, 1)); // a missing id changes nothing and is no failure
    EXPECT_TRUE(db.SetSegments(id, L"", L""));
    // Cleared so that the size check counts this read alone.
    rows.clear();
    ASSERT_TRUE(db.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trytimes, 3);
    EXPECT_EQ(rows[0].segments, L"");
    EXPECT_EQ(rows[0].oks, L"");

    EXPECT_TRUE(db.Delete(id));
    rows.clear();
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_TRUE(rows.empty());
}

TEST(UploadLogfileDB, InsertWaitsForAnotherConnectionsLock)
{
    // The three threads share the file; an insert that met a lock and gave up
    // would leave packed volumes that are never uploaded.
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() + "/uploadlogfile.db").c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, not at a first write, so the writer thread cannot get in
    // ahead of it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> done {false};
    bool inserted = false;
    // Insert blocks while the lock is held, so it needs its own thread, leaving this one free to
    // release the lock.
    std::thread writer([&] {
        inserted = db.Insert(record(1, L"/v.7z", L"0"));
        done = true;
    });
    // Held well below the wait limit of 5 s, then released.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // The join also makes the plain bool inserted readable here without a race.
    writer.join();
    sqlite3_close(other);
    EXPECT_TRUE(inserted);
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
}

TEST(UploadLogfileDB, EveryOperationFailsWithoutItsFolder)
{
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path() + "/missing");
    std::vector<UploadRecord> rows;
    EXPECT_FALSE(db.Insert(record(1, L"/x", L"0")));
    EXPECT_FALSE(db.SelectAll(rows));
    // Unlike a missing id, which counts as success, an unreachable database must return false.
    EXPECT_FALSE(db.AddTries(1, 1));
    EXPECT_FALSE(db.SetSegments(1, L"", L""));
    EXPECT_FALSE(db.Delete(1));
}

TEST(UploadLogfileDB, FolderMadeAfterStartIsUsed)
{
    km::test::TempDir dir;
    UploadLogfileDB db(dir.path() + "/later");
    // Created after the constructor has run, so the insert passes only if the file and table can
    // still be made on later use.
    std::filesystem::create_directories(dir.path() + "/later");
    EXPECT_TRUE(db.Insert(record(1, L"/x.7z", L"0")));
    std::vector<UploadRecord> rows;
    ASSERT_TRUE(db.SelectAll(rows));
    EXPECT_EQ(rows.size(), 1u);
}

} // namespace
} // namespace komeetingsvc
