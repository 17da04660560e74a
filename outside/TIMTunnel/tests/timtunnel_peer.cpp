// A second process on the same local cloud: logs in to the IM tunnel with
// the id and signature it is given, joins the group, sends each "send <text>"
// line of its input as a board message and prints what happens:
// "login <0|1>", "joined <0|1>", "sent <result>", "reply <code>",
// "msg <sender> <text>".

#include "TIMTunnel/TIMTunnel.h"

#include <iostream>
#include <mutex>
#include <string>

namespace {

std::mutex g_out;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out);
    std::cout << line << std::endl;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); } // ASCII ids

class Peer final : public Util::TIMLogin::ILoginSink, public Util::TIMSession::IMessageSink {
public:
    explicit Peer(std::wstring group) : m_group(std::move(group)) {}
    void OnLogin(bool ok, const wchar_t*) override
    {
        Say(std::string("login ") + (ok ? "1" : "0"));
        if (ok && !Util::TIMLogin::JoinGroup(m_group.c_str()))
            Say("joined 0");
    }
    void OnReconnect(bool, const wchar_t*) override {}
    void OnRelogin(bool, const wchar_t*) override {}
    void OnDisconnected(int code, const wchar_t*) override { Say("disconnected " + std::to_string(code)); }
    void OnConnected() override {}
    void OnUserSigExpired() override {}
    void OnKickout() override {}
    void OnJoinResult(bool ok, const wchar_t*) override { Say(std::string("joined ") + (ok ? "1" : "0")); }
    void OnNetworkWeak(bool) override {}
    void OnNewMessage(Util::TIMSession::MessagePtr m) override
    {
        Say("msg " + m->GetSender() + " " + (m->GetElemCount() > 0 ? m->GetElemText(0) : std::string()));
    }
    void OnReply(int, Util::TIMSession::MessagePtr, int code) override { Say("reply " + std::to_string(code)); }

private:
    std::wstring m_group;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: timtunnel_peer <user id> <signature> <group>\n";
        return 2;
    }
    Peer peer(Wide(argv[3]));
    Util::TIMLogin::AddLoginSink(&peer);
    Util::TIMSession::AddWhiteboardMsgSink(&peer);
    if (!Util::TIMLogin::Login(L"1400000001", L"36862", Wide(argv[1]).c_str(), Wide(argv[2]).c_str())) {
        Say("login 0");
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("send ", 0) != 0)
            continue;
        auto m = Util::TIMSession::CreateMessage();
        m->SetAttribute(Util::TIMSession::ITIMMessage::kAttrOnlineOnly, 1);
        m->SetAttribute(Util::TIMSession::ITIMMessage::kAttrWhiteboard, 1);
        m->AddTextElem(line.substr(5).c_str());
        Say("sent " + std::to_string(Util::TIMSession::SendMessageW(m)));
    }
    Util::TIMLogin::Logout();
    Util::TIMSession::RemWhiteboardMsgSink(&peer);
    Util::TIMLogin::RemLoginSink(&peer);
    return 0;
}
