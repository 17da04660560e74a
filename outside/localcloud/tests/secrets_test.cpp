// The cloud's secrets cannot be told from its answers: tokens show no linear
// structure over GF(2) (a generator with a linear state, such as xorshift,
// fails at once), the state of a 64-bit xorshift cannot explain a login's
// tokens, and neither the scripting key nor another caller's token follows
// from them.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    return out;
}

// Linear complexity of a bit sequence over GF(2) (Berlekamp-Massey): the
// length of the shortest linear recurrence that produces it. A random
// sequence of n bits has about n / 2.
int LinearComplexity(const std::vector<uint8_t>& bits)
{
    const size_t n = bits.size();
    std::vector<uint8_t> c(n + 1, 0), b(n + 1, 0), t;
    c[0] = b[0] = 1;
    int l = 0;
    int m = -1;
    for (size_t i = 0; i < n; ++i) {
        uint8_t d = bits[i];
        for (int j = 1; j <= l; ++j)
            d ^= c[static_cast<size_t>(j)] & bits[i - static_cast<size_t>(j)];
        if (!d)
            continue;
        t = c;
        const size_t shift = i - static_cast<size_t>(m);
        for (size_t j = 0; j + shift <= n; ++j)
            c[j + shift] ^= b[j];
        if (2 * l <= static_cast<int>(i)) {
            l = static_cast<int>(i) + 1 - l;
            m = static_cast<int>(i);
            b = t;
        }
    }
    return l;
}

// The 64-bit xorshift (13, 7, 17) with one byte (the low bits of the state)
// taken per step, tracked symbolically: each state bit as a mask of the
// unknown first state's bits.
struct SymbolicXorshift {
    std::array<uint64_t, 64> bit{};
    SymbolicXorshift()
    {
        for (int i = 0; i < 64; ++i)
            bit[static_cast<size_t>(i)] = uint64_t(1) << i;
    }
    void shiftXor(int amount, bool left)
    {
        std::array<uint64_t, 64> next = bit;
        for (int i = 0; i < 64; ++i) {
            const int from = left ? i - amount : i + amount;
            if (from >= 0 && from < 64)
                next[static_cast<size_t>(i)] ^= bit[static_cast<size_t>(from)];
        }
        bit = next;
    }
    void step()
    {
        shiftXor(13, true);
        shiftXor(7, false);
        shiftXor(17, true);
    }
};

uint64_t Step(uint64_t s)
{
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
}

// The state one step earlier.
uint64_t Unstep(uint64_t c)
{
    uint64_t b = c;
    for (int i = 0; i < 4; ++i)
        b = c ^ (b << 17);
    uint64_t a = b;
    for (int i = 0; i < 10; ++i)
        a = b ^ (a >> 7);
    uint64_t s = a;
    for (int i = 0; i < 5; ++i)
        s = a ^ (s << 13);
    return s;
}

// Solves for a state that, stepped once per byte, gives `bytes` as the low
// bytes of the states; nothing when no state does.
std::optional<uint64_t> XorshiftStateFor(const std::vector<uint8_t>& bytes)
{
    std::vector<std::pair<uint64_t, uint8_t>> rows; // (mask, value)
    SymbolicXorshift sym;
    for (uint8_t byte : bytes) {
        sym.step();
        for (int b = 0; b < 8; ++b)
            rows.emplace_back(sym.bit[static_cast<size_t>(b)], static_cast<uint8_t>((byte >> b) & 1));
    }
    // Gaussian elimination over GF(2).
    std::array<int, 64> pivotRow{};
    pivotRow.fill(-1);
    size_t r = 0;
    for (int col = 0; col < 64 && r < rows.size(); ++col) {
        size_t p = r;
        while (p < rows.size() && !((rows[p].first >> col) & 1))
            ++p;
        if (p == rows.size())
            continue;
        std::swap(rows[p], rows[r]);
        for (size_t i = 0; i < rows.size(); ++i)
            if (i != r && ((rows[i].first >> col) & 1)) {
                rows[i].first ^= rows[r].first;
                rows[i].second ^= rows[r].second;
            }
        pivotRow[static_cast<size_t>(col)] = static_cast<int>(r++);
    }
    for (size_t i = r; i < rows.size(); ++i)
        if (rows[i].first == 0 && rows[i].second)
            return std::nullopt; // inconsistent: no such state
    uint64_t state = 0;
    for (int col = 0; col < 64; ++col)
        if (pivotRow[static_cast<size_t>(col)] >= 0 && rows[static_cast<size_t>(pivotRow[static_cast<size_t>(col)])].second)
            state |= uint64_t(1) << col;
    // Check it: a free variable set to 0 may not fit.
    uint64_t s = state;
    for (uint8_t byte : bytes) {
        s = Step(s);
        if (static_cast<uint8_t>(s & 0xff) != byte)
            return std::nullopt;
    }
    return state;
}

struct Login {
    std::string access, refresh;
};

Login Anonymous(const std::string& device)
{
    Json::Value body;
    body["device_id"] = device;
    Json::Value reply;
    Login l;
    if (localcloud::PostJson("/account/anonymous", body, reply, 10000) == 200) {
        l.access = reply["response"].get("accessToken", "").asString();
        l.refresh = reply["response"].get("refreshToken", "").asString();
    }
    return l;
}

class CloudSecrets : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_server.start(&error)) << error;
    }
    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
};

TEST_F(CloudSecrets, SuccessiveTokensShowNoLinearStructure)
{
    // Every login draws the same number of secrets, so with a generator of
    // linear state each bit position of the tokens, login after login,
    // follows a recurrence no longer than the state (64 bits for xorshift).
    constexpr int kLogins = 400;
    std::vector<std::vector<uint8_t>> tokens; // access then refresh bytes, per login
    for (int i = 0; i < kLogins; ++i) {
        const Login l = Anonymous("dev-secret-" + std::to_string(i));
        ASSERT_EQ(l.access.size(), 32u) << i;
        ASSERT_EQ(l.refresh.size(), 32u) << i;
        std::vector<uint8_t> bytes = FromHex(l.access);
        const std::vector<uint8_t> more = FromHex(l.refresh);
        bytes.insert(bytes.end(), more.begin(), more.end());
        tokens.push_back(bytes);
    }
    int lowest = kLogins;
    for (size_t byte = 0; byte < tokens[0].size(); ++byte) {
        for (int b = 0; b < 8; ++b) {
            std::vector<uint8_t> bits;
            for (const auto& t : tokens)
                bits.push_back(static_cast<uint8_t>((t[byte] >> b) & 1));
            lowest = std::min(lowest, LinearComplexity(bits));
        }
    }
    // The linear complexity of a random sequence of n bits stays within a few of n / 2.
    EXPECT_GT(lowest, kLogins / 2 - 20) << "a bit position of the tokens follows a short linear recurrence";
}

TEST_F(CloudSecrets, NoXorshiftStateExplainsALoginAndTheKeyFollowsFromNoToken)
{
    std::ifstream in(localcloud::DefaultDataFolder() + "/localcloud.key");
    std::string key;
    in >> key;
    ASSERT_EQ(key.size(), 32u);
    const std::vector<uint8_t> keyBytes = FromHex(key);

    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const Login l = Anonymous("dev-state-" + std::to_string(i));
        std::vector<uint8_t> bytes = FromHex(l.access);
        const std::vector<uint8_t> refresh = FromHex(l.refresh);
        bytes.insert(bytes.end(), refresh.begin(), refresh.end());
        ASSERT_EQ(bytes.size(), 32u);
        const auto state = XorshiftStateFor(bytes);
        EXPECT_FALSE(state.has_value()) << "the login's tokens are the output of one xorshift state";
        if (!state)
            continue;
        // The attack: the key was drawn some steps before; the next caller's
        // token some steps after.
        const Login next = Anonymous("dev-next-" + std::to_string(i));
        const std::vector<uint8_t> nextBytes = FromHex(next.access);
        // Walk back and forth from the solved state and compare what it gives
        // with the key and with the next caller's token.
        bool keyFound = false;
        bool nextFound = false;
        for (int back = 1; back <= 4096 && !keyFound; ++back) {
            uint64_t s = *state;
            for (int k = 0; k < back; ++k)
                s = Unstep(s);
            uint64_t t = s;
            std::vector<uint8_t> produced;
            for (size_t k = 0; k < keyBytes.size(); ++k) {
                t = Step(t);
                produced.push_back(static_cast<uint8_t>(t & 0xff));
            }
            keyFound = produced == keyBytes;
        }
        uint64_t t = *state;
        for (size_t k = 0; k < bytes.size(); ++k)
            t = Step(t);
        for (int ahead = 0; ahead < 4096 && !nextFound; ++ahead) {
            uint64_t u = t;
            std::vector<uint8_t> produced;
            for (size_t k = 0; k < nextBytes.size(); ++k) {
                u = Step(u);
                produced.push_back(static_cast<uint8_t>(u & 0xff));
            }
            nextFound = produced == nextBytes;
            t = Step(t);
        }
        EXPECT_FALSE(keyFound) << "the scripting key follows from a login's tokens";
        EXPECT_FALSE(nextFound) << "the next caller's token follows from a login's tokens";
    }
}

// The solver itself finds the state of a real xorshift stream, so its
// "no state" above means something.
TEST(XorshiftSolver, RecoversTheStateOfARealStream)
{
    uint64_t s = 0x9e3779b97f4a7c15ULL;
    const uint64_t start = s;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 32; ++i) {
        s = Step(s);
        bytes.push_back(static_cast<uint8_t>(s & 0xff));
    }
    const auto found = XorshiftStateFor(bytes);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, start);
    EXPECT_EQ(Unstep(Step(start)), start);
    std::vector<uint8_t> bits;
    uint64_t t = start;
    for (int i = 0; i < 1000; ++i) {
        t = Step(t);
        bits.push_back(static_cast<uint8_t>(t & 1));
    }
    EXPECT_LE(LinearComplexity(bits), 64);
}

} // namespace
