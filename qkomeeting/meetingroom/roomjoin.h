#pragma once
// The room's side of a join: the messages and joins held while the room is
// hidden (replayed in their order once it shows), the tiles of a join put
// into the video area one by one, and the group switch's join record that
// waits for the RTC room's exit.
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>

#include <QList>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CVideoCtrl;

// What the join needs of the room around it.
class RoomJoinHost {
public:
    virtual ~RoomJoinHost() = default;
    virtual bool RoomShown() const = 0;
    // The room's own exit is under way.
    virtual bool RoomExiting() const = 0;
    // The room answers message id `msg` at all.
    virtual bool AnswersMessage(int msg) const = 0;
    virtual void HandleMessage(const KoMsgPayload& payload) = 0;
    virtual void Joined(const FullCustomerInfo& joined) = 0;
    // One participant's tile into the video area.
    virtual void AddTile(const std::string& userId, CVideoCtrl* ctrl) = 0;
    // Every tile of the join is in.
    virtual void TilesFilled() = 0;
};

class RoomJoin : public QObject {
    Q_OBJECT
public:
    RoomJoin(QObject* parent, std::unique_ptr<RoomJoinHost> host);
    ~RoomJoin() override;

    static constexpr int kFirstTileMs = 50;
    static constexpr int kNextTileMs = 6;

    // A message for the room: held while the room is hidden (the RTC room's
    // exit still reaches a room its own exit hid), else handled.
    void OnMessage(const KoMsgPayload& payload);
    // A join after held messages waits behind them: true when held.
    bool HoldJoin(const FullCustomerInfo& joined);
    // Once the room shows: what was held, in its order.
    void ReplayHeld();
    int HeldCount() const { return m_held.size(); }

    // The own tile first, then the guests by join time.
    void StartTileFill();
    bool IsFillRunning() const { return m_fillRunning; }
    // Participants' ids ordered by join time, the earlier first, equal times kept in order.
    static std::vector<std::string> TileOrder(std::vector<std::pair<int64_t, std::string>> joins);

    // A group switch's join waits for the RTC room's exit; a leave drops it.
    void KeepGroupJoin(SharedEventRecord record) { m_groupJoin = std::move(record); }
    SharedEventRecord TakeGroupJoin() { return std::exchange(m_groupJoin, nullptr); }
    void ForgetGroupJoin() { m_groupJoin.reset(); }
    const stMsgContent* PendingGroupJoin() const { return m_groupJoin.get(); }

private:
    void FillNextTile(std::vector<std::string> order, size_t next);

    struct Held {
        KoMsgPayload payload;
        std::optional<FullCustomerInfo> joined;
    };
    std::unique_ptr<RoomJoinHost> m_host;
    QList<Held> m_held;
    bool m_fillRunning = false;
    SharedEventRecord m_groupJoin;
};
