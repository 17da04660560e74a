#include "boardrelay.h"

#include "cloudserver.h"
#include "storedfiles.h"

#include "wire/jsonread.h"
#include "wire/boardrights.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>
#include <mutex>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr int kOk = 0;
constexpr int kNotInRoom = 1002;
constexpr int kBadRequest = 1003;
constexpr int kNoRight = 1004; // the sender's role does not allow the change
constexpr int kStoreFailed = 1000; // the change could not be stored (a full disk)
// Batches beyond these many are handed out as files in the file-list members.
constexpr size_t kInlineBatches = 8;
constexpr size_t kBatchesPerFile = 5;
constexpr size_t kBatchLimit = 20000;

std::string PageKey(const std::string& room, int64_t board, int64_t page)
{
    return room + "|" + std::to_string(board) + "|" + std::to_string(page);
}

// Each record handed out names the sender the cloud took it from, as its
// "sender" member; whatever a caller put there is never passed on.
void StampRecords(Json::Value& records, const std::string& sender)
{
    for (auto& r : records) {
        if (!r.isObject())
            continue;
        if (sender.empty())
            r.removeMember("sender");
        else
            r["sender"] = sender;
    }
}

// A stored text (snapshot array, page description object) with its sender.
std::string Stamped(const std::string& text, const std::string& sender)
{
    Json::Value parsed;
    if (text.empty() || !ParseJsonText(text, parsed))
        return text;
    if (parsed.isArray()) {
        StampRecords(parsed, sender);
    } else if (parsed.isObject()) {
        Json::Value one(Json::arrayValue);
        one.append(parsed);
        StampRecords(one, sender);
        parsed = one[0];
    } else {
        return text;
    }
    return ToJsonText(parsed);
}

// The batches (JSON arrays) stored for a page with a time stamp in [from, to],
// and beside them who sent each one.
Json::Value BatchesBetween(const Json::Value& page, int64_t from, int64_t to, int64_t* lastTs,
                           Json::Value* senders = nullptr)
{
    Json::Value out(Json::arrayValue);
    if (senders)
        *senders = Json::Value(Json::arrayValue);
    for (const auto& b : jr::Array(page, "batches")) {
        const int64_t ts = jr::Int(b, "ts");
        if (ts < from || ts > to)
            continue;
        Json::Value batch;
        if (ParseJsonText(jr::ScalarText(b, "content"), batch) && batch.isArray()) {
            const std::string sender = jr::ScalarText(b, "sender");
            StampRecords(batch, sender);
            out.append(batch);
            if (senders)
                senders->append(sender);
            if (lastTs && ts > *lastTs)
                *lastTs = ts;
        }
    }
    return out;
}

// The file-list form: the newest batches inline, the older ones one batch
// per line in files served under /files/.
void SplitIntoFiles(CloudServer& cloud, const Json::Value& batches, const Json::Value& senders, const PageFiles& owner,
                    Json::Value& reply)
{
    const size_t n = batches.size();
    const size_t inlineFrom = n > kInlineBatches ? n - kInlineBatches : 0;
    Json::Value cache(Json::arrayValue);
    Json::Value cacheSenders(Json::arrayValue);
    for (size_t i = inlineFrom; i < n; ++i) {
        cache.append(batches[static_cast<Json::ArrayIndex>(i)]);
        cacheSenders.append(jr::AsScalarText(jr::Element(senders, static_cast<Json::ArrayIndex>(i))));
    }
    reply["vector_cache_senders"] = cacheSenders;
    Json::Value files(Json::arrayValue);
    std::error_code ignored;
    std::filesystem::create_directories(cloud.folder() + "/files", ignored);
    for (size_t first = 0; first < inlineFrom; first += kBatchesPerFile) {
        std::string text;
        for (size_t i = first; i < inlineFrom && i < first + kBatchesPerFile; ++i)
            text += ToJsonText(batches[static_cast<Json::ArrayIndex>(i)]) + "\n\n";
        // Random names, read through the signed links this answer hands out.
        const std::string name = files::NewName(".txt");
        try {
            files::Record(cloud, name, "", 0, owner.meeting);
        } catch (const StoreWriteError&) {
            reply["Result"] = kStoreFailed; // part of the page would be missing
            return;
        }
        std::ofstream out(cloud.folder() + "/files/" + name, std::ios::binary | std::ios::trunc);
        out << text;
        if (out)
            files.append(files::Link(cloud, name, owner.holder));
    }
    reply["vector_cache_list"] = cache.empty() ? std::string() : ToJsonText(cache);
    reply["vector_cdn_list"] = ToJsonText(files);
}

// The author part of a record id ("<uid>_<seq>"), split at its first '_'
// as the boards' reader splits it; empty when it has none.
std::string AuthorOf(const Json::Value& id)
{
    const std::string text = jr::AsText(id);
    const size_t cut = text.find('_');
    return cut == std::string::npos || cut == 0 || cut + 1 >= text.size() ? std::string() : text.substr(0, cut);
}

// A record id as the boards tell elements apart: numbers read as numbers
// ("7_01" is "7_1"); empty when it names no element.
std::string ElementKey(const Json::Value& id)
{
    const std::string author = AuthorOf(id);
    if (author.empty())
        return {};
    auto number = [](const std::string& t) {
        if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos)
            return t;
        return std::to_string(std::strtoull(t.c_str(), nullptr, 10));
    };
    const std::string text = jr::AsText(id);
    return number(author) + "_" + std::to_string(std::strtoull(text.c_str() + author.size() + 1, nullptr, 10));
}

// A user id as a record names it: a number or its text; empty for others
// (a negative number included).
std::string UserText(const Json::Value& v)
{
    if (v.isUInt64())
        return std::to_string(v.asUInt64());
    return jr::AsText(v);
}

bool OwnerIs(const Json::Value& owner, const std::string& user)
{
    // An owner left unset is the record's author.
    if (owner.isNull())
        return true;
    return UserText(owner) == user;
}

bool IsType(const Json::Value& r, const char* name)
{
    return boardrights::SameTypeName(jr::Text(r, "type"), name);
}

// The ids a removal names: each reader build reads one of the two keys.
std::vector<std::string> RemovedKeys(const Json::Value& r)
{
    std::vector<std::string> keys;
    for (const char* key : {"rmId", "rmID"})
        if (!jr::Member(r, key).isNull())
            keys.push_back(ElementKey(jr::Member(r, key)));
    return keys;
}

// Who took each element or clear group of a page away, as far as its
// stored records tell: the sender of the removal that took an element
// away, or of the clear of its own elements that made a group. What a
// recover brings back needs the right of that act.
class TakenAway {
public:
    explicit TakenAway(const Json::Value& page)
    {
        for (const auto& b : jr::Array(page, "batches")) {
            Json::Value batch;
            if (!ParseJsonText(jr::ScalarText(b, "content"), batch) || !batch.isArray())
                continue;
            const std::string sender = jr::ScalarText(b, "sender");
            for (const auto& r : batch)
                apply(r, sender);
        }
    }
    void apply(const Json::Value& r, const std::string& sender)
    {
        if (IsType(r, "remove")) {
            for (const std::string& key : RemovedKeys(r))
                if (!key.empty())
                    m_by.emplace(key, sender); // a second removal of a removed element changes nothing
        } else if (IsType(r, "clear") && jr::Int32(r, "clearType") == 1) {
            const std::string key = ElementKey(jr::Member(r, "ID"));
            if (!key.empty())
                m_by.emplace(key, sender);
        } else if (IsType(r, "recover")) {
            m_by.erase(ElementKey(jr::Member(r, "doId")));
        }
    }
    // Empty when no stored act took it away (a recover of it then needs the
    // right to change anyone's elements).
    std::string by(const std::string& key) const
    {
        const auto it = m_by.find(key);
        return it == m_by.end() ? std::string() : it->second;
    }

private:
    std::map<std::string, std::string> m_by;
};

enum class Verdict { Accepted, Forged, NoRight, Unknown };

// One record of a vector batch sent by `user`: it is of a type the boards
// read, names no operator but its sender, acts under its own id where it
// acts on others' elements, and the board's rights table decides the rest.
Verdict CheckRecord(const Json::Value& r, const std::string& user, const boardrights::Sender& roles,
                    const TakenAway& taken)
{
    if (!r.isObject())
        return Verdict::Unknown;
    const std::string type = jsonread::Text(r, "type");
    const auto act = boardrights::ActOfWireType(type, jsonread::Int32(r, "clearType"));
    if (!act)
        return Verdict::Unknown; // nothing is stored or relayed that no rule judged
    const std::string author = AuthorOf(jsonread::Member(r, "ID"));
    const Json::Value& op = jsonread::Member(r, "op_uid");
    // An operator of 0 is the form's "none named".
    const bool opNamed = !op.isNull() && !(op.isIntegral() && jsonread::AsId(op, -1) == 0);
    if (opNamed && UserText(op) != user)
        return Verdict::Forged;
    using boardrights::Act;
    boardrights::Sender sender = roles;
    switch (*act) {
    case Act::Remove:
    case Act::Recover:
    case Act::ClearOwn:
    case Act::ClearAll: {
        // These are records of their own, under the sender's id.
        if (author != user)
            return Verdict::Forged;
        bool own = true;
        if (*act == Act::Remove) {
            // Every id it names, whichever key a board reads.
            const std::vector<std::string> keys = RemovedKeys(r);
            own = !keys.empty();
            for (const char* key : {"rmId", "rmID"})
                if (!jr::Member(r, key).isNull())
                    own = own && AuthorOf(jr::Member(r, key)) == user;
        } else if (*act == Act::Recover) {
            // The right of the removal or clear it undoes, not of the author
            // of what it brings back.
            own = taken.by(ElementKey(jsonread::Member(r, "doId"))) == user;
        }
        sender.author = own;
        break;
    }
    case Act::Media:
    case Act::MediaList:
        sender.author = author == user && OwnerIs(jsonread::Member(r, "owner"), user);
        break;
    default:
        // An element record under another's id changes, moves or selects
        // that element.
        sender.author = author == user;
        break;
    }
    return boardrights::May(*act, sender) ? Verdict::Accepted : Verdict::NoRight;
}

Verdict CheckBatch(const Json::Value& batch, const std::string& user, const boardrights::Sender& roles,
                   const Json::Value& page)
{
    std::optional<TakenAway> taken;
    for (const auto& r : batch)
        if (r.isObject() && (IsType(r, "recover")))
            taken.emplace(page);
    if (!taken)
        taken.emplace(Json::Value());
    Verdict worst = Verdict::Accepted;
    for (const auto& r : batch) {
        const Verdict v = CheckRecord(r, user, roles, *taken);
        if (v == Verdict::Forged || v == Verdict::Unknown)
            return v;
        if (v == Verdict::NoRight)
            worst = v;
        taken->apply(r, user); // a later record of the batch sees what an earlier one did
    }
    return worst;
}

Json::Value PageGet(CloudServer& cloud, const std::string& room, const Json::Value& data, const PageFiles& owner,
                    Json::Value reply)
{
    int64_t board = jr::Id(data, "WBID");
    int64_t page = jr::Id(data, "PageNO");
    if (board == 0 && page == 0) {
        // The room's current page.
        const auto current = cloud.store().get("boardroom", room);
        if (current) {
            board = jr::Int((*current), "board");
            page = jr::Int((*current), "page");
        }
    }
    const auto stored = cloud.store().get("boardpage", PageKey(room, board, page));
    const Json::Value doc = stored ? *stored : Json::Value(Json::objectValue);
    const std::string desc = Stamped(jr::Text(doc, "desc"), jr::Text(doc, "descSender"));
    const int64_t snapTs = jr::Int(doc, "snapTs");
    reply["CurPage"] = desc;
    reply["CurPageSender"] = jr::Text(doc, "descSender");
    reply["SnapShot"] = Stamped(jr::Text(doc, "snapshot"), jr::Text(doc, "snapSender"));
    reply["SnapShotSender"] = jr::Text(doc, "snapSender");
    reply["TimeStamp"] = static_cast<Json::Int64>(snapTs);
    Json::Value afterSenders;
    const Json::Value after = BatchesBetween(doc, snapTs + 1, INT64_MAX, nullptr, &afterSenders);
    reply["VecList"] = after.empty() ? std::string() : ToJsonText(after);
    reply["VecSenders"] = afterSenders;
    // The other member set: no snapshot, every batch of the page.
    reply["cur_page_info"] = desc;
    Json::Value allSenders;
    const Json::Value all = BatchesBetween(doc, INT64_MIN, INT64_MAX, nullptr, &allSenders);
    SplitIntoFiles(cloud, all, allSenders, owner, reply);
    return reply;
}

Json::Value VectorGet(CloudServer& cloud, const std::string& room, const Json::Value& data, const PageFiles& owner,
                      Json::Value reply)
{
    const int64_t board = jr::Id(data, "WBID");
    const int64_t page = jr::Id(data, "PageNO");
    const int64_t start = jr::Id(data, "Start");
    const auto stored = cloud.store().get("boardpage", PageKey(room, board, page));
    const Json::Value doc = stored ? *stored : Json::Value(Json::objectValue);
    // Nothing new keeps the answer's stamp just below the start, so the
    // asker's next start stays where it is.
    int64_t last = start > 0 ? start - 1 : 0;
    Json::Value senders;
    const Json::Value batches = BatchesBetween(doc, start, INT64_MAX, &last, &senders);
    reply["VecList"] = batches.empty() ? std::string("null\n") : ToJsonText(batches);
    reply["VecSenders"] = senders;
    reply["TimeStamp"] = static_cast<Json::Int64>(last);
    Json::Value marker;
    marker["start"] = static_cast<Json::Int64>(start);
    marker["last"] = static_cast<Json::Int64>(last);
    marker["count"] = batches.size();
    reply["data"] = ToJsonText(marker);
    SplitIntoFiles(cloud, batches, senders, owner, reply);
    return reply;
}

Json::Value Operation(CloudServer& cloud, const std::string& room, const std::string& user, const PageRights& rights,
                      const Json::Value& data, Json::Value reply)
{
    const int64_t board = jr::Id(data, "WBID");
    const int64_t page = jr::Id(data, "PageNO");
    // A stamp from the future would hide every later record of the page.
    const int64_t ts = std::min<int64_t>(jr::Id(data, "TimeStamp"), CloudServer::nowMs());
    const std::string type = jr::Text(data, "Type");
    boardrights::Sender roles;
    roles.presenter = rights.presenter;
    // Switches and snapshots are checked now, when they are made: the page
    // stored stays the room's whoever holds the board later.
    const bool allowed = type == "vector"       ? rights.mayDraw
                         : type == "snapshot"   ? boardrights::May(boardrights::Act::Snapshot, roles)
                         : type == "switchpage" ? boardrights::May(boardrights::Act::PageSwitch, roles)
                                                : false;
    if ((type == "vector" || type == "snapshot" || type == "switchpage") && !allowed) {
        reply["Result"] = kNoRight;
        return reply;
    }
    const std::string content = jr::Text(data, "Content");
    Json::Value parsed;
    if (content.empty() || !ParseJsonText(content, parsed)) {
        reply["Result"] = kBadRequest;
        return reply;
    }
    const std::string key = PageKey(room, board, page);
    auto stored = cloud.store().get("boardpage", key);
    Json::Value doc = stored ? *stored : Json::Value(Json::objectValue);
    // The whole batch is refused for one record the sender may not make:
    // the receivers apply a batch as one.
    if (type == "vector" && parsed.isArray()) {
        const Verdict v = CheckBatch(parsed, user, roles, doc);
        if (v != Verdict::Accepted) {
            reply["Result"] = v == Verdict::Unknown ? kBadRequest : kNoRight;
            return reply;
        }
    }
    if (type == "vector" && parsed.isArray()) {
        Json::Value entry;
        entry["ts"] = static_cast<Json::Int64>(ts);
        entry["content"] = content;
        entry["sender"] = user;
        Json::Value& batches = doc["batches"];
        if (!batches.isArray())
            batches = Json::Value(Json::arrayValue);
        batches.append(entry);
        if (batches.size() > kBatchLimit) {
            Json::Value trimmed(Json::arrayValue);
            for (Json::ArrayIndex i = batches.size() - kBatchLimit; i < batches.size(); ++i)
                trimmed.append(batches[i]);
            batches = trimmed;
        }
    } else if (type == "snapshot" && parsed.isArray()) {
        doc["snapshot"] = content;
        doc["snapTs"] = static_cast<Json::Int64>(ts);
        doc["snapSender"] = user;
    } else if (type == "switchpage" && parsed.isObject()) {
        doc["desc"] = content;
        doc["descSender"] = user;
        Json::Value current;
        current["board"] = static_cast<Json::Int64>(board);
        current["page"] = static_cast<Json::Int64>(page);
        current["sender"] = user;
        StoreBatch batch;
        batch.put("boardroom", room, current);
        batch.put("boardpage", key, doc);
        if (!cloud.store().commit(batch))
            reply["Result"] = kStoreFailed;
        return reply;
    } else {
        reply["Result"] = kBadRequest;
        return reply;
    }
    if (!cloud.store().put("boardpage", key, doc))
        reply["Result"] = kStoreFailed;
    return reply;
}

} // namespace

bool IsBoardPageCommand(const std::string& cmd)
{
    return cmd == "room.board.page.get" || cmd == "room.board.vector.get" || cmd == "room.board.operation";
}

Json::Value AnswerBoardPageCommand(CloudServer& cloud, const std::string& room, const std::string& user,
                                   const PageRights& rights, const std::string& cmd, const Json::Value& data,
                                   const PageFiles& files)
{
    Json::Value reply;
    reply["CMDNO"] = cmd;
    reply["Result"] = kOk;
    if (room.empty()) {
        reply["Result"] = kNotInRoom;
        return reply;
    }
    // One lock for the read, change and write of a page's document.
    std::lock_guard<MeetingLocks> lock(cloud.meetingLock());
    if (cmd == "room.board.page.get")
        return PageGet(cloud, room, data, files, reply);
    if (cmd == "room.board.vector.get")
        return VectorGet(cloud, room, data, files, reply);
    return Operation(cloud, room, user, rights, data, reply);
}

} // namespace localcloud
