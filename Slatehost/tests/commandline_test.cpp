/*
 * Checks how a command line becomes a start record, a start mode or a refusal, and what the
 * argument log shows of it. Each test takes the complete line from RoomLine(), changes single
 * places or the count, and looks at the result. Index 0 holds the program's path, so an index in
 * the vector equals the number of the value. The table tests name the current row with
 * SCOPED_TRACE. ApplyPrivateAddresses writes to the shared ServerConfig, so the test that calls it
 * resets that for each row.
 */
#include "commandlinecases.h"

#include <Common/serverconfig.h>
#include <platform/msgbus.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

using namespace slatehost;

namespace {

using namespace cltest;

// Returns a fresh vector of 26 strings, the path and 25 values, which a test may change freely.
std::vector<std::string> RoomLine()
{
    return RoomLineOf("/opt/km/Slatehost");
}

TEST(CommandLineTest, EveryPositionLandsInItsField)
{
    auto args = RoomLine();
    // A real id is needed here, because the placeholder "guid" would leave strUserId empty.
    args[15] = "user-77";
    const CommandLine cl = Parse(args);
    ASSERT_EQ(cl.mode, StartMode::Board) << cl.error;
    const KoBoardStartParm& p = cl.parm;
    EXPECT_EQ(p.strSavePath, "record/whiteboard");
    EXPECT_EQ(p.isTV, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.hwndRoom), kLiveRoom);
    EXPECT_EQ(p.strRoomCode, "123456789");
    EXPECT_EQ(p.strServiceId, "svc-1");
    // The parser only notes that value 6 was the placeholder. strPadding stays empty until RunHost
    // has read the key.
    EXPECT_TRUE(cl.keyPlaceholder);
    EXPECT_TRUE(p.strPadding.empty());
    EXPECT_EQ(p.isInitiator, 1);
    EXPECT_EQ(p.isCommentable, 1);
    EXPECT_EQ(p.isSharable, 0);
    EXPECT_EQ(p.isExitable, 1);
    EXPECT_EQ(p.nickname, "706331");
    EXPECT_EQ(p.isAnnotate, 0);
    EXPECT_EQ(p.screenNo, 0);
    EXPECT_TRUE(p.bIsKochat);
    EXPECT_EQ(p.strUserId, "user-77");
    EXPECT_EQ(p.version, "5.2.1");
    EXPECT_EQ(p.versionName, "5021");
    EXPECT_EQ(p.strClientMutex, "KoMeeting");
    EXPECT_EQ(p.isPrivate, 0);
    EXPECT_EQ(p.isV1, 0);
    EXPECT_EQ(p.deviceType, 2);
    EXPECT_EQ(p.deviceId, "dev-9");   // value 22
    EXPECT_EQ(p.customerId, "cust-3"); // value 23
    EXPECT_EQ(p.appenv, 2);
    EXPECT_EQ(p.hwndUnderlay, nullptr);
}

// One changed value in an otherwise good line. Where board is false the line must be refused with
// an error text and check is never called, so it may be null.
struct ValueCase {
    const char* name;
    size_t pos;
    std::string value;
    bool board;                 // the line is taken
    std::function<bool(const CommandLine&)> check;
};

TEST(CommandLineTest, ValueTable)
{
    // The room must be the full handle of a live window: its low 32 bits alone, or the handle plus
    // one, are refused.
    const std::string handle = std::to_string(kLiveRoom);
    // Value 2 is read leniently: "abc" gives 0 and "12xy" gives 12. The other integer rows allow
    // leading blanks, a sign and trailing text but need a digit and a result that fits 32 bits, so
    // "1abc" gives 1 while "abc", an empty value and 2147483648 are refused. Value 25 must be a
    // number although it is not kept. A wrong value 6 still parses as a board start; RunHost
    // refuses it later.
    const std::vector<ValueCase> cases = {
        {"room code placeholder", 4, "no_room_code", true, [](auto& c) { return c.parm.strRoomCode.empty(); }},
        {"room code near placeholder", 4, "No_room_code", true,
         [](auto& c) { return c.parm.strRoomCode == "No_room_code"; }},
        {"guid placeholder", 15, "guid", true, [](auto& c) { return c.parm.strUserId.empty(); }},
        {"kochat exact", 14, "kochat", true, [](auto& c) { return c.parm.bIsKochat; }},
        {"Kochat capital", 14, "Kochat", true, [](auto& c) { return !c.parm.bIsKochat; }},
        {"kochat no", 14, "no", true, [](auto& c) { return !c.parm.bIsKochat; }},
        {"underlay discarded", 25, "123456", true, [](auto& c) { return c.parm.hwndUnderlay == nullptr; }},
        {"underlay not a number", 25, "zz", false, nullptr},
        {"tv atoi text", 2, "abc", true, [](auto& c) { return c.parm.isTV == 0; }},
        {"tv atoi prefix", 2, "12xy", true, [](auto& c) { return c.parm.isTV == 12; }},
        {"int blanks and sign", 13, "  -3", true, [](auto& c) { return c.parm.screenNo == -3; }},
        {"int trailing text", 7, "1abc", true, [](auto& c) { return c.parm.isInitiator == 1; }},
        {"int no digits", 8, "abc", false, nullptr},
        {"int empty", 9, "", false, nullptr},
        {"int over 32 bits", 24, "2147483648", false, nullptr},
        {"int lowest", 24, "-2147483648", true, [](auto& c) { return c.parm.appenv == INT32_MIN; }},
        {"device type bad", 21, "x", false, nullptr},
        {"room as full handle", 3, handle, true,
         [](auto& c) { return reinterpret_cast<uintptr_t>(c.parm.hwndRoom) == kLiveRoom; }},
        {"room low half only", 3, std::to_string(kLiveRoom & 0xFFFFFFFFu), false, nullptr},
        {"room abc", 3, "abc", false, nullptr},
        {"room negative", 3, "-1", false, nullptr},
        {"room dead window", 3, std::to_string(kLiveRoom + 1), false, nullptr},
        {"key placeholder missing", 6, "secret", true, [](auto& c) { return !c.keyPlaceholder; }},
    };
    for (const ValueCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        auto args = RoomLine();
        args[tc.pos] = tc.value;
        const CommandLine cl = Parse(args);
        if (!tc.board) {
            EXPECT_EQ(cl.mode, StartMode::Invalid);
            EXPECT_FALSE(cl.error.empty());
            continue;
        }
        // ASSERT leaves the whole test, later rows included, so check never runs on a refused
        // line.
        ASSERT_EQ(cl.mode, StartMode::Board) << cl.error;
        EXPECT_TRUE(tc.check(cl));
    }
}

TEST(CommandLineTest, CountsDecideTheMode)
{
    for (size_t count = 1; count <= 29; ++count) {
        SCOPED_TRACE(count);
        auto args = RoomLine();
        // Shortens the line for counts up to 25, leaves it as it is at 26, and fills the places
        // from 26 on with "no_private_ip" above that. At 29 the line holds one value more than the
        // two addresses and is still taken.
        args.resize(count, "no_private_ip");
        const CommandLine cl = Parse(args);
        // The count includes the program's path, so 25 strings are only 24 values and are refused.
        // The bounds match testFormArgs 7 and values 25 in kCurrentHost; a change there needs a
        // change here.
        if (count <= 7)
            EXPECT_EQ(cl.mode, StartMode::TestForm);
        else if (count <= 25)
            EXPECT_EQ(cl.mode, StartMode::Invalid);
        else
            EXPECT_EQ(cl.mode, StartMode::Board);
    }
}

// isPrivate replaces value 19 and extra is appended as values 26 and 27. The fields flag, http and
// cdn are what ServerConfig must hold afterwards; stored is what the start record must hold.
struct PrivateCase {
    const char* name;
    const char* isPrivate;
    std::vector<std::string> extra; // values 26, 27
    int flag;
    std::string http, cdn, stored;
};

TEST(CommandLineTest, PrivateAddressTable)
{
    const std::vector<PrivateCase> cases = {
        {"private, 26 none", "1", {"no_private_ip"}, 0, "", "", "no_private_ip"},
        {"private, 26 none, 27 address", "1", {"no_private_ip", "127.0.0.1:9443"}, 1, "", "127.0.0.1:9443",
         "no_private_ip"},
        {"private, 26 address", "1", {"127.0.0.2:443"}, 1, "127.0.0.2:443", "127.0.0.2:443", "127.0.0.2:443"},
        {"private, both", "1", {"127.0.0.2:443", "127.0.0.3:80"}, 1, "127.0.0.2:443", "127.0.0.3:80",
         "127.0.0.2:443"},
        {"private, 27 none", "1", {"127.0.0.2:443", "no_private_ip"}, 1, "127.0.0.2:443", "127.0.0.2:443",
         "127.0.0.2:443"},
        {"not private, both ignored", "0", {"127.0.0.2:443", "127.0.0.3:80"}, 0, "", "", ""},
        {"private, nothing further", "1", {}, 0, "", "", ""},
    };
    for (const PrivateCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The addresses start empty and the flag starts at 1, the opposite of what some rows
        // expect, so a flag of 0 proves that ApplyPrivateAddresses cleared it and no row passes on
        // what the row before left behind.
        ServerConfig::SetPrivateHttpIpAndPort(L"");
        ServerConfig::SetPrivateCdnIpAndPort(L"");
        ServerConfig::SetIsPrivateIpAndPort(1);
        auto args = RoomLine();
        args[19] = tc.isPrivate;
        for (const auto& e : tc.extra)
            args.push_back(e);
        const CommandLine cl = Parse(args);
        ASSERT_EQ(cl.mode, StartMode::Board) << cl.error;
        ApplyPrivateAddresses(cl);
        EXPECT_EQ(ServerConfig::GetIsPrivateIpAndPort(), tc.flag);
        EXPECT_EQ(QString::fromWCharArray(ServerConfig::GetPrivateHttpIpAndPort().GetString()).toStdString(),
                  tc.http);
        EXPECT_EQ(QString::fromWCharArray(ServerConfig::GetPrivateCdnIpAndPort().GetString()).toStdString(),
                  tc.cdn);
        EXPECT_EQ(cl.parm.strPrivateAddr, tc.stored);
    }
}

TEST(CommandLineTest, ArgumentLogMasksTheKeyPlace)
{
    auto args = RoomLine();
    args[6] = "real-key-bytes";
    const auto lines = ArgumentLogLines(args);
    // The program's path gets no line, so 26 strings give 25 lines and value 6 stands at index 5.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "argv[1]=record/whiteboard");
    EXPECT_EQ(lines[5], "argv[6]=***");
    EXPECT_EQ(lines[24], "argv[25]=0");
    // Searches every line, so the bytes may not turn up under another value either.
    for (const auto& l : lines)
        EXPECT_EQ(l.find("real-key-bytes"), std::string::npos);
}

TEST(CommandLineTest, RealBusWindowIsLiveAndDestroyedOneIsNot)
{
    km::test::TempHome home;
    HWND w = platform::RegisterMessageWindow(L"SlatehostTestRoom", L"room", [](HWND, UINT, WPARAM, LPARAM) {
        return LRESULT(0);
    });
    ASSERT_NE(w, nullptr);
    const uint64_t h = reinterpret_cast<uintptr_t>(w);
    // Asks the real IsWindow, as RunHost does, so the handle has to belong to a window that exists
    // at that moment.
    auto isLive = [](uint64_t v) { return IsWindow(reinterpret_cast<HWND>(uintptr_t(v))) != FALSE; };
    auto args = RoomLine();
    args[3] = std::to_string(h);
    EXPECT_EQ(ParseCommandLine(args, isLive).mode, StartMode::Board);
    DestroyWindow(w);
    // The line is the same as before and only the window is gone, so the refusal can come only
    // from the live check.
    EXPECT_EQ(ParseCommandLine(args, isLive).mode, StartMode::Invalid);
}

} // namespace
