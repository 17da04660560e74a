/*
 * Charges what a guest stores to the address that made the guest, and undoes it when the guest
 * goes. RecordCreator notes the address under "guestfrom"; ChargeStored copies it into the guest's
 * "gueststore" record beside the names and the byte count; RemoveStored reads that record to
 * delete the files and refund the same total. One mutex covers the changes to the records of all
 * guests.
 */
#include "guests.h"

#include "cloudnet.h"
#include "cloudserver.h"

#include "wire/jsonread.h"

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace localcloud::guests {

namespace {

namespace jr = jsonread;

std::mutex g_recordMutex; // a guest's record is read, changed and written in one step

std::string totalKey(const std::string& creator)
{
    return "guests/" + creator;
}

// Names are joined to a folder before unlink, so each must stay a single entry inside it.
bool isSafeName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

std::string CreatorKey()
{
    const std::string peer = CloudServer::requestPeer();
    return peer.empty() ? std::string("local") : PeerKey(peer);
}

void RecordCreator(StoreBatch& batch, int64_t customer)
{
    // Nothing is stored until the caller commits, so the address lands together with the batch's
    // other writes.
    batch.put("guestfrom", std::to_string(customer), Json::Value(CreatorKey()));
}

files::Charged ChargeStored(CloudServer& cloud, int64_t customer, long long bytes, Kind kind, const std::string& name)
{
    if (customer <= 0)
        return files::Charged::Ok;
    const std::string id = std::to_string(customer);
    const auto account = cloud.store().get("account", id);
    if (!account || !jr::Bool(*account, "anonymous"))
        return files::Charged::Ok;
    std::lock_guard<std::mutex> lock(g_recordMutex);
    Json::Value record = cloud.store().get("gueststore", id).value_or(Json::Value(Json::objectValue));
    if (!record.isObject())
        record = Json::Value(Json::objectValue);
    // A guest made before its maker was recorded counts where it stores from.
    std::string creator = jr::Text(record, "from");
    // Once "from" is in the record it decides, so later charges and the refund meet the same total
    // even if the guest's address changes.
    if (creator.empty()) {
        const auto from = cloud.store().get("guestfrom", id);
        creator = from ? jr::AsScalarText(*from) : std::string();
    }
    if (creator.empty())
        creator = CreatorKey();
    const char* list = kind == Kind::Log ? "logs" : "objects";
    bool listed = false;
    for (const auto& n : jr::Array(record, list))
        listed = listed || jr::AsScalarText(n) == name;
    // Logs and objects share the limit: with 600 logs and 400 objects a new name is refused, while
    // a listed name may still be stored again and only adds bytes.
    if (!listed && static_cast<int>(jr::Array(record, "logs").size() + jr::Array(record, "objects").size()) >=
                       kMaxStoredPerGuest)
        return files::Charged::OverLimit;
    // The total is charged before the record is written, so a failed write below has to give the
    // bytes back.
    const files::Charged charged = files::Charge(cloud, totalKey(creator), bytes, cloud.options().guestStoredPerAddressBytes);
    if (charged != files::Charged::Ok)
        return charged;
    record["from"] = creator;
    record["bytes"] = static_cast<Json::Int64>(jr::Int(record, "bytes") + bytes);
    if (!listed)
        record[list].append(name);
    if (!cloud.store().put("gueststore", id, record)) {
        files::Refund(cloud, totalKey(creator), bytes);
        return files::Charged::StoreFailed;
    }
    return files::Charged::Ok;
}

void RemoveStored(CloudServer& cloud, int64_t customer)
{
    const std::string id = std::to_string(customer);
    std::lock_guard<std::mutex> lock(g_recordMutex);
    const auto record = cloud.store().get("gueststore", id);
    if (record) {
        // The folder goes only if it is empty after the listed logs are unlinked, as rmdir refuses
        // any other.
        const std::string logs = cloud.folder() + "/uploads/" + id;
        for (const auto& n : jr::Array(*record, "logs"))
            if (isSafeName(jr::AsScalarText(n)))
                ::unlink((logs + "/" + jr::AsScalarText(n)).c_str());
        ::rmdir(logs.c_str());
        for (const auto& n : jr::Array(*record, "objects")) {
            const std::string name = jr::AsScalarText(n);
            if (!isSafeName(name))
                continue;
            ::unlink((cloud.folder() + "/files/" + name).c_str());
            ::unlink((cloud.folder() + "/ossparts/" + name).c_str());
            cloud.store().remove("storedfile", name);
        }
        // Returning here keeps the record, which still holds the creator and byte count that a
        // later refund needs.
        if (!files::Refund(cloud, totalKey(jr::Text(*record, "from")), jr::Int(*record, "bytes")))
            return; // a full disk: the next purge tries again
    }
    StoreBatch batch;
    // Both documents go in one transaction. A guest that stored nothing has only the address to
    // forget.
    batch.remove("gueststore", id);
    batch.remove("guestfrom", id);
    if (!cloud.store().commit(batch))
        std::fprintf(stderr, "localcloud: could not forget what guest %s stored\n", id.c_str());
}

} // namespace localcloud::guests
