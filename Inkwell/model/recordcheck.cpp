/*
 * Decides whether a board record may be applied and remembers who took elements away. A received
 * record goes through CheckReceivedRecord, which settles the sender and then has RecordAllowed map
 * the record to an act, work out the author bit and ask the rights table. TakenAwayLog is fed
 * records in the order they are applied, and its lookup answers the one authorship question a
 * record can't answer itself: whose removal or clear a recover undoes. An id or sender of 0 means
 * "nobody" throughout.
 */
#include "model/recordcheck.h"

bool IsAuthoredRecordKind(uint32_t kind)
{
    switch (kind) {
    case IT_CURSOR:
    case IT_TEXT:
    case IT_LINE:
    case IT_IMAGE:
    case IT_MARKERPEN:
    case IT_MAGNIFIER:
    case IT_DIAGRAM:
        return true;
    default:
        return false;
    }
}

uint32_t RecordSender(uint32_t stamp, const IntermediateActionBase& action)
{
    if (stamp != 0)
        return stamp;
    return action.op_uid != 0 ? action.op_uid : action.ioi.uid;
}

// An empty result means the table has no act for this kind, and RecordAllowed then refuses the
// record. The clear type stays 0 when a record marked IT_CLEAR is not of the clear class.
std::optional<boardrights::Act> RecordAct(const IntermediateActionBase& action)
{
    int clearType = 0;
    if (action.iat == IT_CLEAR) {
        const auto* clear = dynamic_cast<const IntermediateActionClear*>(&action);
        clearType = clear ? clear->clearType : 0;
    }
    const auto act = boardrights::ActOfKind(action.iat, clearType);
    // A moved text or line is judged as Move instead of as drawing; a cursor record keeps its own
    // act even with is_move set. A kind without an act stays without one.
    if (act && action.is_move && IsAuthoredRecordKind(action.iat) && *act != boardrights::Act::Cursor)
        return boardrights::Act::Move;
    return act;
}

uint32_t RecordTargetAuthor(const IntermediateActionBase& action)
{
    // The kind and the class must agree. On a mismatch the answer is 0, which can't equal a
    // sender, because RecordAllowed has turned sender 0 away already.
    switch (action.iat) {
    case IT_REMOVE:
        if (const auto* r = dynamic_cast<const IntermediateActionRemove*>(&action))
            return r->rmId.uid;
        return 0;
    case IT_RECOVER:
        if (const auto* r = dynamic_cast<const IntermediateActionRecover*>(&action))
            return r->redoId.uid;
        return 0;
    case IT_MOVE:
        if (const auto* m = dynamic_cast<const IntermediateActionMove*>(&action))
            return m->moveId.uid;
        return 0;
    case IT_SEL:
        // A selection that names no element author counts as acting on the record's own author.
        if (const auto* s = dynamic_cast<const IntermediateActionSel*>(&action))
            return s->selId.uid != 0 ? s->selId.uid : action.ioi.uid;
        return 0;
    default:
        return action.ioi.uid;
    }
}

namespace {

// Whether `sender` counts as the author of what the record acts on.
bool SenderIsAuthor(uint32_t sender, const IntermediateActionBase& action, boardrights::Act act,
                    const TakenBy& takenBy)
{
    if (act == boardrights::Act::ClearOwn)
        return action.ioi.uid == sender;
    if (act == boardrights::Act::Recover) {
        // An undo is the undone act's: who removed or cleared it may.
        const auto* recover = dynamic_cast<const IntermediateActionRecover*>(&action);
        // If user 5 drew an element and user 7 removed it, takenBy gives 7, so 7 counts as the
        // author of the recover and 5 does not. Without a takenBy lookup nobody does.
        return recover && takenBy && takenBy(recover->redoId) == sender;
    }
    if (RecordTargetAuthor(action) != sender)
        return false;
    // Media and play lists belong to their owner where they name one.
    if (const auto* media = dynamic_cast<const IntermediateActionMoive*>(&action))
        return media->owner == 0 || media->owner == sender;
    if (const auto* list = dynamic_cast<const IntermediateActionMediaList*>(&action))
        return list->owner == 0 || list->owner == sender;
    return true;
}

} // namespace

bool RecordAllowed(uint32_t sender, const IntermediateActionBase& action, const RecordRoles& roles,
                   const TakenBy& takenBy)
{
    if (sender == 0)
        return false;
    const auto act = RecordAct(action);
    if (!act)
        return false;
    boardrights::Sender who = roles ? roles(sender) : boardrights::Sender();
    // Set after the roles lookup, so whatever author bit the lookup returned is overwritten for
    // this record.
    who.author = SenderIsAuthor(sender, action, *act, takenBy);
    return boardrights::May(*act, who);
}

RecordVerdict CheckReceivedRecord(uint32_t stamp, IntermediateActionBase& action, const RecordRoles& roles,
                                  const TakenBy& takenBy)
{
    if (stamp == 0)
        return RecordVerdict::Unstamped;
    // An operator of 0 makes no claim and passes; any other value must equal the stamp.
    if (action.op_uid != 0 && action.op_uid != stamp)
        return RecordVerdict::ForgedSender;
    if (!RecordAllowed(stamp, action, roles, takenBy))
        return RecordVerdict::NoRight;
    // Written only on acceptance, so a refused record keeps the operator it came with. Code that
    // runs later can rely on op_uid being the stamp.
    action.op_uid = stamp;
    return RecordVerdict::Accepted;
}

RecordVerdict CheckReceivedObject(uint32_t stamp, const IntermediateObjectBase& object, const RecordRoles& roles)
{
    if (stamp == 0)
        return RecordVerdict::Unstamped;
    const boardrights::Sender sender = roles ? roles(stamp) : boardrights::Sender();
    if (boardrights::May(boardrights::Act::Snapshot, sender))
        return RecordVerdict::Accepted;
    return object.ioi.uid == stamp ? RecordVerdict::Accepted : RecordVerdict::NoRight;
}

const wchar_t* RecordVerdictName(RecordVerdict verdict)
{
    switch (verdict) {
    case RecordVerdict::Accepted: return L"accepted";
    case RecordVerdict::ForgedSender: return L"forged sender";
    case RecordVerdict::NoRight: return L"no right";
    case RecordVerdict::Unstamped: return L"no sender";
    }
    return L"";
}

// In m_by a user id means "taken by", 0 means "on the page", and a missing id means the log never
// saw it, in which case m_clearAllBy answers.
void TakenAwayLog::Apply(const IntermediateActionBase& action, uint32_t sender)
{
    if (sender == 0)
        return;
    // Taking away what is gone already changes nothing.
    auto take = [&](const IntermediateObjectID& id) {
        // The first taker stays. If 7 removed an element and 9 removes it again, the entry remains
        // 7. For an unseen id after a clear of everything by 4, a removal by 9 still records 4.
        const auto it = m_by.find(id);
        if (it == m_by.end())
            m_by.emplace(id, m_clearAllBy != 0 ? m_clearAllBy : sender);
        else if (it->second == 0)
            it->second = sender;
    };
    if (const auto* remove = dynamic_cast<const IntermediateActionRemove*>(&action)) {
        if (!remove->rmId.IsZero())
            take(remove->rmId);
    } else if (const auto* clear = dynamic_cast<const IntermediateActionClear*>(&action)) {
        // A clear of everything takes each element there; any other makes a
        // group under the clear's own id.
        if (clear->clearType == -1) {
            // Only elements on the page change hands; those taken earlier keep their taker. Unseen
            // ids stay with the first user who cleared everything.
            for (auto& [id, by] : m_by)
                if (by == 0)
                    by = sender;
            if (m_clearAllBy == 0)
                m_clearAllBy = sender;
        } else if (!clear->ioi.IsZero()) {
            m_by[clear->ioi] = sender;
        }
    } else if (const auto* recover = dynamic_cast<const IntermediateActionRecover*>(&action)) {
        // An explicit 0 rather than an erased entry: with the entry gone, By would fall back to
        // m_clearAllBy and report the element as still taken.
        m_by[recover->redoId] = 0; // back on the page
    } else if (IsAuthoredRecordKind(action.iat) && !action.ioi.IsZero()) {
        // emplace leaves an existing entry alone, so a further record for a removed element does
        // not mark it as back.
        m_by.emplace(action.ioi, 0); // drawn: on the page, whatever was cleared before
    }
}

uint32_t TakenAwayLog::By(const IntermediateObjectID& id) const
{
    const auto it = m_by.find(id);
    return it != m_by.end() ? it->second : m_clearAllBy;
}

// The returned function holds a pointer to this log, so the log must outlive it, and it sees
// records applied after it was made. An entry of 0 is an answer too and does not fall through to
// `earlier`.
TakenBy TakenAwayLog::Over(TakenBy earlier) const
{
    return [this, earlier = std::move(earlier)](const IntermediateObjectID& id) -> uint32_t {
        if (m_by.count(id) || m_clearAllBy != 0)
            return By(id);
        return earlier ? earlier(id) : 0u;
    };
}
