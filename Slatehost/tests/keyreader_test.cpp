/*
 * Feeds ReadBoardKey prepared bytes through a real pipe and checks its verdict, the key it returns
 * and the wording of its refusals. The bytes are written before the read starts, on the same
 * thread, so each input has to fit in the pipe's buffer. One test runs a table of inputs with the
 * writer closed; the other holds the writer open to reach the time limit.
 */
#include "keyreader.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

using namespace slatehost;

namespace {

// A pipe holding the given bytes; closed for writing unless keepOpen.
struct Pipe {
    int rd = -1, wr = -1;
    Pipe(const std::string& bytes, bool keepOpen)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        rd = fds[0];
        wr = fds[1];
        if (!bytes.empty() && ::write(wr, bytes.data(), bytes.size()) != ssize_t(bytes.size()))
            ADD_FAILURE() << "short write";
        // With the writer closed, a read past the last byte sees end of input instead of blocking.
        if (!keepOpen) {
            ::close(wr);
            wr = -1;
        }
    }
    ~Pipe()
    {
        if (rd >= 0)
            ::close(rd);
        if (wr >= 0)
            ::close(wr);
    }
};

// key is compared on refusals too, so a refused line must leave it empty; reasonPart is checked
// only when ok is false.
struct KeyCase {
    const char* name;
    std::string bytes;
    bool keepOpen;
    bool ok;
    std::string key;
    std::string reasonPart;
};

TEST(KeyReaderTest, LineTable)
{
    const std::string k1024(1024, 'k');
    // The limit leaves out the newline: 1024 bytes plus "\n" pass, 1025 plus "\n" do not. The
    // "ab\x01" literal is split because the hex escape would otherwise take in the "c".
    const std::vector<KeyCase> cases = {
        {"plain key", "s3cr3t\n", false, true, "s3cr3t", ""},
        {"only the first line", "abc\ndef\n", false, true, "abc", ""},
        {"1024 bytes", k1024 + "\n", false, true, k1024, ""},
        {"1025 bytes", k1024 + "k\n", false, false, "", "longer than 1024"},
        {"empty input", "", false, false, "", "end of input"},
        {"no newline", "abc", false, false, "", "end of input"},
        {"empty line", "\n", false, false, "", "empty key line"},
        {"control byte", "ab\x01" "c\n", false, false, "", "control byte"},
        {"carriage return", "abc\r\n", false, false, "", "control byte"},
        {"high bytes pass", "\xe5\xaf\x86\n", false, true, "\xe5\xaf\x86", ""},
    };
    for (const KeyCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Pipe p(tc.bytes, tc.keepOpen);
        ASSERT_GE(p.rd, 0);
        const KeyReading r = ReadBoardKey(p.rd, 2000);
        EXPECT_EQ(r.ok, tc.ok) << r.reason;
        EXPECT_EQ(r.key, tc.key);
        if (!tc.ok) {
            EXPECT_NE(r.reason.find(tc.reasonPart), std::string::npos) << r.reason;
            // The reason never repeats what was read.
            if (tc.bytes.size() > 2) {
                // Shorter inputs are skipped: for "" the search would match at position 0 and fail
                // the check.
                EXPECT_EQ(r.reason.find(tc.bytes.substr(0, 3)), std::string::npos);
            }
        }
    }
}

TEST(KeyReaderTest, SilenceEndsAtTheLimit)
{
    Pipe p("abc", true); // writer still open, no newline ever comes
    ASSERT_GE(p.rd, 0);
    const KeyReading r = ReadBoardKey(p.rd, 50);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("within 50 ms"), std::string::npos) << r.reason;
}

} // namespace
