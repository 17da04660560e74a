// A second board client for the two-process test: logs in with the token in
// argv[1], joins room argv[2], sends one "room.board.preview.change" that
// claims to come from user argv[3] (the room is not its to lead), then
// reports the first "room.board.started" it receives.
// Lines: "ready", "refused <Result>" (or "answered 0"), "got <MsgSeq> <SenderID>";
// exit 0, or 1 on a failure.

#include <ZedUdidudOre/zedudidudore.h>

#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/xdata/xdatautil.h>
#include <platform/text.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// Gathers what main waits on: the reply counter, the failure counter, the last Result and the flag
// for the push. Run polls these between dispatch passes.
class Peer final : public Aux::CSCenter::CConnectSink, public Aux::S2CCenter::CS2CenterSink {
public:
    int replies = 0;
    int failures = 0;
    // Starts nonzero so that a check for 0 cannot pass before a reply has set it.
    long long lastResult = -1;
    bool got = false;
    void OnConnectResult(const int& errCode) override { failures += errCode != 0; }
    void OnMsgEchoResult(const int&) override {}
    int CanSendCmd(const wchar_t*) override { return 1; }
    void OnMsgCome(IXData* n) override
    {
        CString sender;
        Util::XData::GetIXDataStr(n, L"SenderID", sender);
        std::printf("got %lld %s\n", static_cast<long long>(Util::XData::GetINT64(n, L"MsgSeq", 0, 1, nullptr)),
                    platform::WideToUtf8(sender.GetString()).c_str());
        // Output to a pipe is held in a buffer, so without the flush the process reading it could
        // see the line only at exit.
        std::fflush(stdout);
        got = true;
    }
};

// Turns the helper's reply and timeout events into counts on the Peer. The Peer is held by
// reference, so it has to outlive this object; main declares it first for that.
class Replies final : public CLifeValidBase {
public:
    explicit Replies(Peer& peer) : m_peer(peer)
    {
        sink.evtRecvReply.AddHandler(this, &Replies::onReply);
        sink.evtTimeout.AddHandler(this, &Replies::onTimeout);
    }
    ~Replies() override
    {
        sink.evtRecvReply.RemoveHandlers(this);
        sink.evtTimeout.RemoveHandlers(this);
    }
    void onReply(IXData* reply, IXData*)
    {
        // Counts replies without looking at which command they answer. That works because main
        // sends a command only after the reply to the one before, so 1, 2 and 3 stand for connect,
        // join and preview.
        ++m_peer.replies;
        m_peer.lastResult = Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr);
    }
    void onTimeout(IXData*) { ++m_peer.failures; }
    // Builds a tree with CMDNO and one key, sends it and returns the helper's result, which main
    // reads as 0 for not sent. The reference from CreateIXData is released here on either path.
    int send(const std::wstring& cmd, const std::wstring& key, const std::wstring& value, bool force)
    {
        IXData* tree = nullptr;
        Util::XData::CreateIXData(&tree, 0);
        Util::XData::SetIXDataStr(tree, L"CMDNO", cmd.c_str());
        Util::XData::SetIXDataStr(tree, key.c_str(), value.c_str());
        const int ok = force ? sink.SendForce(tree) : sink.Send(tree, nullptr);
        tree->Release();
        return ok;
    }
    CCSSinkHelper sink;

private:
    Peer& m_peer;
};

template <typename Pred>
bool Run(Peer& peer, Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        // The predicate is tested first, so a condition already met wins over a failure. Failures
        // are not reset, so one from an earlier step also ends a later wait.
        if (peer.failures || std::chrono::steady_clock::now() >= end)
            return false;
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const std::wstring token = platform::Utf8ToWide(argv[1]);
    const std::wstring room = platform::Utf8ToWide(argv[2]);
    const std::wstring claimed = platform::Utf8ToWide(argv[3]);
    Peer peer;
    Replies commands(peer);
    // Registered before the connection starts, so a push that follows the join at once still finds
    // its sink.
    Aux::S2CCenter::RegSink(L"room.board.started", &peer);
    commands.send(L"connect", L"Token", token, true);
    if (!Aux::CSCenter::LWS_StartConn(ServerConfig::Helper::GetWssUrl(), &peer) ||
        !Run(peer, [&] { return peer.replies == 1; }) || peer.lastResult != 0)
        return 1;
    if (!commands.send(L"room.join", L"RoomCode", room, false) || !Run(peer, [&] { return peer.replies == 2; }) ||
        peer.lastResult != 0)
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    // A refusal is a valid outcome here: a nonzero Result is printed and the run goes on. Only a
    // failed send or a missing reply ends it.
    if (!commands.send(L"room.board.preview.change", L"SenderID", claimed, false) ||
        !Run(peer, [&] { return peer.replies == 3; }))
        return 1;
    std::printf(peer.lastResult != 0 ? "refused %lld\n" : "answered %lld\n", peer.lastResult);
    std::fflush(stdout);
    const bool ok = Run(peer, [&] { return peer.got; });
    Aux::S2CCenter::UnRegSink(L"room.board.started", &peer);
    Aux::CSCenter::DoExit();
    return ok ? 0 : 1;
}
