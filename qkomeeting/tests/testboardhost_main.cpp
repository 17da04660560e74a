// A small whiteboard host for the room's tests: it takes the room's 25
// values and the key line on standard input as the real host does, then
// announces its window and plays a script from KM_TESTHOST_SCRIPT. Each
// thing it receives is appended to "<value 1>/host-report.txt".
//
// Script entries, comma-separated, run after code 1:
//   <code>:<lParam>   post MSG_WB2MT (code 9 is sent and waited for)
//   toast:<text>      CPDATA_TOAST_TEXT (ASCII)
//   snap:<path>:<n>   CPDATA_SNAPSHOT_REQUEST with n windows
//   badsnap:<n>       a snapshot request whose length does not match n
//   hang              stop pumping for good
//   exit:<code>       end with that code
#include <Slatehost/roomprotocol.h>
#include <keyreader.h>
#include <platform/msgbus.h>

#include "hextext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace room = slatehost::room;

namespace {

std::string g_report;

void Report(const std::string& line)
{
    std::ofstream out(g_report, std::ios::app);
    out << line << "\n";
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, sep))
        out.push_back(item);
    return out;
}

LRESULT Handle(HWND, UINT msg, WPARAM w, LPARAM l)
{
    if (msg == room::kMsgMt2Wb) {
        Report("mt2wb " + std::to_string(w) + " " + std::to_string(l));
        return 1;
    }
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        std::string line = "copydata " + std::to_string(cds->dwData) + " " + std::to_string(cds->cbData);
        if (cds->dwData == room::CPDATA_CONTINUE_SIGNAL) {
            if (auto sig = room::DecodeContinueSignal(cds->lpData, cds->cbData))
                line += " " + sig->roomCode + " " + std::to_string(sig->rect.left) + " " +
                        std::to_string(sig->rect.top) + " " + std::to_string(sig->rect.right) + " " +
                        std::to_string(sig->rect.bottom);
        } else if (cds->dwData == room::CPDATA_UPDATE_NICKNAME) {
            line += " " + room::DecodeNickname(cds->lpData, cds->cbData);
        }
        Report(line);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 26)
        return 2;
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    g_report = std::string(argv[1]) + "/host-report.txt";
    for (int i = 1; i < argc; ++i)
        Report("arg " + std::to_string(i) + " " + argv[i]);
    if (std::string(argv[6]) != room::kKeyOnStandardInput) {
        Report("key refused: value 6");
        return 3;
    }
    const slatehost::KeyReading key = slatehost::ReadBoardKey(STDIN_FILENO, 2000);
    slatehost::DetachStandardInput();
    if (!key.ok) {
        Report("key refused: " + key.reason);
        return 3;
    }
    Report("key " + HexText(key.key));

    HWND roomWnd = reinterpret_cast<HWND>(uintptr_t(std::strtoull(argv[3], nullptr, 10)));
    HWND own = platform::RegisterMessageWindow(L"KmTestBoardHost", L"", Handle);
    if (own == nullptr)
        return 4;
    PostMessageW(roomWnd, room::kMsgWb2Mt, room::WB2MT_COMM_WND, LPARAM(reinterpret_cast<uintptr_t>(own)));
    Report("ready");

    const char* script = std::getenv("KM_TESTHOST_SCRIPT");
    for (const std::string& step : Split(script ? script : "", ',')) {
        const std::vector<std::string> parts = Split(step, ':');
        if (parts.empty())
            continue;
        if (parts[0] == "hang") {
            Report("hanging");
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        } else if (parts[0] == "exit" && parts.size() == 2) {
            return std::atoi(parts[1].c_str());
        } else if (parts[0] == "toast" && parts.size() == 2) {
            const std::u16string text(parts[1].begin(), parts[1].end());
            std::vector<uint8_t> bytes = room::EncodeToastText(text);
            COPYDATASTRUCT cds{room::CPDATA_TOAST_TEXT, DWORD(bytes.size()), bytes.data()};
            SendMessageW(roomWnd, WM_COPYDATA, WPARAM(reinterpret_cast<uintptr_t>(own)),
                         LPARAM(reinterpret_cast<intptr_t>(&cds)));
        } else if ((parts[0] == "snap" && parts.size() == 3) || (parts[0] == "badsnap" && parts.size() == 2)) {
            room::SnapshotRequest req;
            req.option = 7;
            req.path = parts[0] == "snap" ? std::u16string(parts[1].begin(), parts[1].end()) : u"/tmp/x.png";
            req.windows.assign(size_t(std::atoi(parts.back().c_str())), 0x1234);
            std::vector<uint8_t> bytes = *room::EncodeSnapshotRequest(req);
            if (parts[0] == "badsnap")
                bytes.resize(bytes.size() + 8); // one window more than the count says
            COPYDATASTRUCT cds{room::CPDATA_SNAPSHOT_REQUEST, DWORD(bytes.size()), bytes.data()};
            SendMessageW(roomWnd, WM_COPYDATA, WPARAM(reinterpret_cast<uintptr_t>(own)),
                         LPARAM(reinterpret_cast<intptr_t>(&cds)));
        } else if (parts.size() == 2) {
            const WPARAM code = WPARAM(std::strtoull(parts[0].c_str(), nullptr, 10));
            const LPARAM arg = LPARAM(std::strtoll(parts[1].c_str(), nullptr, 10));
            if (code == WPARAM(room::WB2MT_CAPTURE_CURSOR))
                SendMessageW(roomWnd, room::kMsgWb2Mt, code, arg);
            else
                PostMessageW(roomWnd, room::kMsgWb2Mt, code, arg);
        }
    }
    Report("script done");
    for (;;)
        platform::PumpMessages(1000);
}
