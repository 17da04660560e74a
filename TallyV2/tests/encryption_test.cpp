/*
 * Proves that database files written under a key can be read with that key alone, both by the
 * wrapper under test and by the separate sqlcipher shell. The tests build a small people table in
 * a temporary directory, let the writing connection go out of scope, and then try right and wrong
 * keys on the file. Most of them end in one shared helper that takes a path and a key and compares
 * the names read with one expected list. Because the shell is a different program, agreement with
 * it also checks the file format and not just a round trip through the same code.
 */
#include "TallyV2/tallyv2.h"

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// The tests start from paths where no file exists yet, so the first open needs the create flag to
// make one.
constexpr int kCreate = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
constexpr const char* kShell = "/usr/bin/sqlcipher";

// A shell that does not start leaves -1 and no lines, so a check for exit code 0 fails instead of
// passing on an empty result.
struct ShellResult {
    int exitCode = -1;
    std::vector<std::string> lines;
};

// Runs Debian's sqlcipher shell on a file with one line of SQL.
ShellResult shell(const std::string& path, const std::string& sql)
{
    ShellResult r;
    km::test::ChildProcess child(kShell, {"-batch", path, sql});
    if (!child.started())
        return r;
    std::string line;
    while (child.readLine(line, 30000))
        r.lines.push_back(line);
    r.exitCode = child.wait(30000);
    return r;
}

std::string keyPragma(const std::string& key)
{
    std::string quoted;
    for (char c : key)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "PRAGMA key='" + quoted + "'; ";
}

// The fixed order lets the rows be compared with kPeople as a list; without ORDER BY, SQLite
// promises no order.
const std::string kSelect = "SELECT name FROM people ORDER BY id;";

// The ids follow the order of insertion, Ann 1 and Bo 2. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void makePeople(xdb::CSqlite3DB& db)
{
    ASSERT_TRUE(db.Query("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT);"
                         "INSERT INTO people(name) VALUES('Ann');"
                         "INSERT INTO people(name) VALUES('Bo');"));
}

// A failed query comes back as one entry in angle brackets, so the comparison in the caller fails
// and prints the error text.
std::vector<std::string> names(xdb::CSqlite3DB& db)
{
    std::vector<std::string> out;
    xdb::CSqlite3Query q;
    if (!db.Query(q, kSelect.c_str()))
        return {"<" + db.GetLastError().GetErrorText() + ">"};
    // Query has already stepped to the first row, so the loop reads before it advances.
    for (; !q.Eof(); q.NextRow())
        out.push_back(reinterpret_cast<const char*>(q.GetUTF8TextField(0)));
    return out;
}

const std::vector<std::string> kPeople = {"Ann", "Bo"};

// The file opens with its key only: in the shell and through the wrapper.
void expectReadableWithKeyOnly(const std::string& path, const std::string& key)
{
    // With position 0, rfind tests for a prefix: it gives 0 if the file starts with the plain
    // SQLite header and npos otherwise.
    EXPECT_NE(km::test::readFile(path).rfind("SQLite format 3", 0), 0u) << "header in the clear";

    const ShellResult withKey = shell(path, keyPragma(key) + kSelect);
    EXPECT_EQ(withKey.exitCode, 0);
    EXPECT_EQ(withKey.lines, kPeople);
    // No key, an unrelated key, and the right key with one character added, such as s3cretx for
    // s3cret, which would pass if only a prefix were compared.
    for (const std::string& other : {std::string(), std::string("wrong"), key + "x"}) {
        SCOPED_TRACE("shell key '" + other + "'");
        const ShellResult r = shell(path, (other.empty() ? std::string() : keyPragma(other)) + kSelect);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.lines.empty());
    }

    xdb::CSqlite3DB db;
    ASSERT_TRUE(db.Open(path.c_str(), key.c_str(), kCreate));
    EXPECT_EQ(names(db), kPeople);
}

TEST(TallyV2Encryption, EncryptedFileOpensWithItsKeyOnly)
{
    km::test::TempDir dir;
    const std::string path = dir.file("enc.db");
    {
        // The block ends this connection before another process reads the file.
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(path.c_str(), "s3cret", kCreate));
        makePeople(db);
    }
    expectReadableWithKeyOnly(path, "s3cret");

    // A wrong key or none is refused at the first read.
    for (const char* key : {"wrong", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(key ? key : "null");
        xdb::CSqlite3DB db;
        // Open succeeds even with a bad key, since it reads no page; a caller has to run something
        // like TestTable to learn whether the key fits.
        ASSERT_TRUE(db.Open(path.c_str(), key, kCreate));
        EXPECT_FALSE(db.TestTable());
        // Kept in a variable because GetLastError hands an error out once; a second call for the
        // text would give "ok".
        const xdb::CSqlite3Error e = db.GetLastError();
        EXPECT_EQ(e.GetErrorCode(), 1000);
        EXPECT_EQ(e.GetErrorText(), "file is encrypted or is not a database");
        xdb::CSqlite3Query q;
        EXPECT_FALSE(db.Query(q, kSelect.c_str()));
        // Starts as true so that false afterwards shows the failed lookup did set it.
        bool exists = true;
        EXPECT_FALSE(db.IsTableExists("people", exists));
        EXPECT_FALSE(exists);
    }
}

TEST(TallyV2Encryption, RekeyedFileTakesTheNewKeyOnly)
{
    km::test::TempDir dir;
    const std::string path = dir.file("rekey.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(path.c_str(), "old", kCreate));
        makePeople(db);
        ASSERT_TRUE(db.Query("PRAGMA rekey='new key'"));
        EXPECT_EQ(names(db), kPeople); // still usable after the change
    }
    expectReadableWithKeyOnly(path, "new key");
    xdb::CSqlite3DB old;
    ASSERT_TRUE(old.Open(path.c_str(), "old", kCreate));
    EXPECT_FALSE(old.TestTable());
}

// Write copies a database into a file under the given key, whatever the
// source's own encryption; Load reads it back with that key only.
TEST(TallyV2Encryption, WriteAndLoadBetweenPlainAndEncrypted)
{
    km::test::TempDir dir;
    // An empty targetKey asks for a plain file.
    struct Case {
        const char* name;
        const char* sourceKey; // null: a plain in-memory source
        const char* targetKey;
    };
    const Case cases[] = {
        {"plain memory to encrypted", nullptr, "k1"},
        {"encrypted to encrypted, same key", "k1", "k1"},
        {"encrypted to encrypted, other key", "k1", "other"},
        {"key with a quote", nullptr, "it's"},
        {"encrypted to plain", "k1", ""},
    };
    const std::string encryptedSource = dir.file("source.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(encryptedSource.c_str(), "k1", kCreate));
        makePeople(db);
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file name per case, target0.db, target1.db and so on, keeps a case from meeting a
        // file that an earlier one wrote under another key.
        const std::string target = dir.file("target" + std::to_string(n++) + ".db");
        xdb::CSqlite3DB source;
        if (c.sourceKey) {
            ASSERT_TRUE(source.Load(encryptedSource.c_str(), c.sourceKey, kCreate));
        } else {
            ASSERT_TRUE(source.Open(kCreate));
            makePeople(source);
        }
        ASSERT_EQ(names(source), kPeople);
        // The streamed GetLastError runs only if the assertion fails, so on success it does not
        // use up the state checked next.
        ASSERT_TRUE(source.Write(target.c_str(), c.targetKey, kCreate)) << source.GetLastError().GetErrorText();
        EXPECT_EQ(source.GetLastError().GetErrorCode(), 0);
        EXPECT_EQ(names(source), kPeople); // the source is unchanged

        if (*c.targetKey) {
            expectReadableWithKeyOnly(target, c.targetKey);
        } else {
            const ShellResult plain = shell(target, kSelect);
            EXPECT_EQ(plain.exitCode, 0);
            EXPECT_EQ(plain.lines, kPeople);
        }
        // A new object is needed because Load refuses one that is already open.
        xdb::CSqlite3DB loaded;
        ASSERT_TRUE(loaded.Load(target.c_str(), c.targetKey, kCreate));
        EXPECT_EQ(names(loaded), kPeople);
    }
}

TEST(TallyV2Encryption, LoadWithTheWrongKeyFails)
{
    km::test::TempDir dir;
    const std::string path = dir.file("enc.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(path.c_str(), "right", kCreate));
        makePeople(db);
    }
    for (const char* key : {"wrong", ""}) {
        SCOPED_TRACE(key);
        xdb::CSqlite3DB db;
        // Unlike Open, Load has to read the pages it copies, so a bad key already fails here.
        EXPECT_FALSE(db.Load(path.c_str(), key, kCreate));
        const xdb::CSqlite3Error e = db.GetLastError();
        EXPECT_EQ(e.GetErrorCode(), 1000);
        EXPECT_EQ(e.GetErrorText(), "file is encrypted or is not a database");
        bool exists = true;
        EXPECT_TRUE(db.IsTableExists("people", exists)); // nothing was copied in
        EXPECT_FALSE(exists);
    }
}

TEST(TallyV2Encryption, WriteRefusesAnExistingFileUnderAnotherKey)
{
    km::test::TempDir dir;
    const std::string path = dir.file("enc.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(path.c_str(), "right", kCreate));
        makePeople(db);
    }
    xdb::CSqlite3DB mem;
    ASSERT_TRUE(mem.Open(kCreate));
    // The source has no people table, so a copy that went through would cost the file the names
    // that the last check reads.
    ASSERT_TRUE(mem.Query("CREATE TABLE other(a)"));
    EXPECT_FALSE(mem.Write(path.c_str(), "wrong", kCreate));
    EXPECT_EQ(mem.GetLastError().GetErrorCode(), 1000);
    expectReadableWithKeyOnly(path, "right"); // untouched
}

// The round trip a profile store makes: load, change, write back.
TEST(TallyV2Encryption, LoadChangeWriteBack)
{
    km::test::TempDir dir;
    const std::string path = dir.file("profile.db");
    {
        xdb::CSqlite3DB db;
        ASSERT_TRUE(db.Open(path.c_str(), "pk", kCreate));
        ASSERT_TRUE(db.Query("CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO people(name) VALUES('Ann');"));
    }
    {
        xdb::CSqlite3DB mem;
        ASSERT_TRUE(mem.Load(path.c_str(), "pk", kCreate));
        // Bo exists only in memory until Write, so finding both names in the file proves that the
        // change was stored.
        ASSERT_TRUE(mem.Query("INSERT INTO people(name) VALUES('Bo')"));
        ASSERT_TRUE(mem.Write(path.c_str(), "pk", kCreate));
    }
    expectReadableWithKeyOnly(path, "pk");
}

} // namespace
