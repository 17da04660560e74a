#pragma once
// The ground of the tests that run real host processes: the local cloud with
// the board meeting, a bus window playing the meeting room, the meeting
// client's lock, and the host started from its own copy.

#include "boardroom.h"

#include <Slatehost/roomprotocol.h>
#include <wire/boardsignature.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <platform/msgbus.h>
#include <platform/process.h>
#include <platform/sync.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>


// The older host's tests run this fixture against their own program.
#ifndef SLATEHOST_PROGRAM
#define SLATEHOST_PROGRAM "Slatehost"
#define SLATEHOST_LOG "slatehost.log"
#endif

namespace hosttest {

namespace room = slatehost::room;


inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every file under the folder holding the text, the cloud's own folder aside.
inline std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text)
{
    std::vector<std::string> hits;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string p = it->path().string();
        if (p.find("localcloud") != std::string::npos || !it->is_regular_file(ec))
            continue;
        // The log writes UTF-16LE; other files UTF-8.
        std::string wide;
        for (char c : text) {
            wide.push_back(c);
            wide.push_back('\0');
        }
        const std::string bytes = ReadAll(p);
        if (bytes.find(text) != std::string::npos || bytes.find(wide) != std::string::npos)
            hits.push_back(p);
    }
    return hits;
}

inline bool LogHolds(const std::string& folder, const std::string& text)
{
    for (const auto& p : FilesHolding(folder, text))
        if (p.find(".log") != std::string::npos)
            return true;
    return false;
}

// The host's log says the board shows its first page and the last change of
// its operation state turned it on.
inline bool BoardTakesInput(const std::string& log)
{
    const size_t operate = log.rfind("EnableOperate _enable:");
    if (operate == std::string::npos || log.find("setCurPageNo: 1") == std::string::npos)
        return false;
    // "EnableOperate _enable: <before>, enable: <now>"
    const size_t now = log.find(", enable: ", operate);
    return now != std::string::npos && log.compare(now + 10, 1, "1") == 0;
}

struct Report {
    WPARAM code;
    LPARAM arg;
};

class HostProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Json::Value meeting;
        meeting["meeting_id"] = kMeeting;
        // The board key of an attendee of its own (no account has id 1).
        localcloud::AddBoardKey(meeting, 1, kBoardKey);
        ASSERT_TRUE(m_script->put("meeting", kMeeting, meeting));
        m_room = platform::RegisterMessageWindow(L"KoMeetingRoom", L"room", [this](HWND, UINT msg, WPARAM wp, LPARAM lp) {
            if (msg == room::kMsgWb2Mt)
                m_reports.push_back({wp, lp});
            return LRESULT(0);
        });
        ASSERT_NE(m_room, nullptr);
        m_client = CreateMutexW(nullptr, TRUE, L"KoMeeting");
        ASSERT_NE(m_client, nullptr);
    }
    void TearDown() override
    {
        if (m_client)
            CloseHandle(m_client);
        if (m_room)
            DestroyWindow(m_room);
    }

    std::vector<std::string> roomLine(const std::string& roomCode = kMeeting)
    {
        return RoomLine(std::to_string(reinterpret_cast<uintptr_t>(m_room)), roomCode);
    }

    // The host logs beside its program file: each test runs its own copy.
    std::string hostCopy()
    {
        if (m_exe.empty()) {
            m_exe = m_bin.file(SLATEHOST_PROGRAM);
            std::filesystem::copy_file(km::test::binDir() + "/" SLATEHOST_PROGRAM, m_exe);
            ::setenv("LD_LIBRARY_PATH", km::test::binDir().c_str(), 1);
            // Only read by sanitizer builds: outside libraries' own leaks.
            ::setenv("LSAN_OPTIONS", "suppressions=" SLATEHOST_LSAN_SUPP, 1);
        }
        return m_exe;
    }

    platform::Process start(const std::vector<std::string>& values, const std::optional<std::string>& input)
    {
        std::vector<std::wstring> args;
        for (const auto& v : values)
            args.push_back(W(v));
        platform::ProcessOptions opt;
        opt.standardInput = input;
        return platform::StartProcess(W(hostCopy()), args, opt);
    }

    static int waitExit(platform::Process& p, DWORD ms = 15000)
    {
        if (WaitForSingleObject(p.handle(), ms) != WAIT_OBJECT_0)
            return -1000;
        DWORD code = 0;
        GetExitCodeProcess(p.handle(), &code);
        return int(code);
    }

    // The host's log as plain text, for failure messages.
    std::string hostLog()
    {
        const std::string bytes = ReadAll(m_bin.path() + "/Log/WhiteBoard/" SLATEHOST_LOG);
        std::string text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }

    template <typename Pred>
    bool pumpUntil(Pred pred, int limitMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end)
                return pred();
            platform::PumpMessages(5);
        }
        return true;
    }

    bool reported(WPARAM code) const
    {
        for (const Report& r : m_reports)
            if (r.code == code)
                return true;
        return false;
    }

    km::test::TempHome m_home;
    km::test::TempDir m_bin;
    std::string m_exe;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    HWND m_room = nullptr;
    HANDLE m_client = nullptr;
    std::vector<Report> m_reports;
};

} // namespace hosttest
