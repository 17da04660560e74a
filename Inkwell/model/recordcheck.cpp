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
    // No stamp: the operator the record names, else its author.
    return action.op_uid != 0 ? action.op_uid : action.ioi.uid;
}

namespace {

bool SenderMayMake(uint32_t sender, const IntermediateActionBase& action, bool privileged)
{
    // Cursors and magnifiers are each user's own, whoever sends.
    if (action.iat == IT_CURSOR || action.iat == IT_MAGNIFIER)
        return action.ioi.uid == sender;
    if (action.iat == IT_MEDIA) {
        const auto* media = dynamic_cast<const IntermediateActionMoive*>(&action);
        const bool own = action.ioi.uid == sender && (!media || media->owner == 0 || media->owner == sender);
        return own || privileged;
    }
    if (action.iat == IT_MEDIALIST) {
        // A play list is its owner's, as the media in it are.
        const auto* list = dynamic_cast<const IntermediateActionMediaList*>(&action);
        const bool own = action.ioi.uid == sender && (!list || list->owner == 0 || list->owner == sender);
        return own || privileged;
    }
    if (IsAuthoredRecordKind(action.iat))
        return action.ioi.uid == sender || privileged;
    if (privileged)
        return true;
    if (action.iat == IT_CLEAR) {
        // Only the sender's own elements (type 1) are free to clear.
        const auto* clear = dynamic_cast<const IntermediateActionClear*>(&action);
        return clear && clear->clearType == 1;
    }
    if (action.iat == IT_REMOVE) {
        const auto* remove = dynamic_cast<const IntermediateActionRemove*>(&action);
        return remove && remove->rmId.uid == sender;
    }
    // Moving another user's element is an edit of it, as removing is.
    if (action.iat == IT_MOVE) {
        const auto* move = dynamic_cast<const IntermediateActionMove*>(&action);
        return move && move->moveId.uid == sender;
    }
    return true;
}

} // namespace

RecordVerdict CheckReceivedRecord(uint32_t stamp, IntermediateActionBase& action, const RecordPrivilege& privileged)
{
    if (stamp != 0 && action.op_uid != 0 && action.op_uid != stamp)
        return RecordVerdict::ForgedSender;
    const uint32_t sender = RecordSender(stamp, action);
    if (sender == 0)
        return RecordVerdict::ForgedSender;
    if (!SenderMayMake(sender, action, privileged && privileged(sender)))
        return RecordVerdict::NoRight;
    action.op_uid = sender;
    return RecordVerdict::Accepted;
}

RecordVerdict CheckReceivedObject(uint32_t stamp, const IntermediateObjectBase& object,
                                  const RecordPrivilege& privileged)
{
    if (stamp == 0)
        return RecordVerdict::Accepted; // a store that names no sender: nothing to hold it against
    if (privileged && privileged(stamp))
        return RecordVerdict::Accepted;
    return object.ioi.uid == stamp ? RecordVerdict::Accepted : RecordVerdict::NoRight;
}

const wchar_t* RecordVerdictName(RecordVerdict verdict)
{
    switch (verdict) {
    case RecordVerdict::Accepted: return L"accepted";
    case RecordVerdict::ForgedSender: return L"forged sender";
    case RecordVerdict::NoRight: return L"no right";
    }
    return L"";
}
