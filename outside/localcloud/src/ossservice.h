#pragma once
// The board service's object store: upload credentials ("/v1/account/ramupload")
// and the upload parts ("/v1/oss/put"); finished objects are served under
// "/files/".

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CloudServer;
namespace files {
class Incoming;
}

namespace oss {

// A fresh random id of `kind` (62 bits, never one in use): ids tell nothing
// of others' objects. Throws StoreWriteError when none is found.
int64_t NewObjectId(CloudServer& cloud, const std::string& kind);
// Records the stored file `key` as a board file of the session's user,
// customer and meeting; its new id.
int64_t RecordBoardFile(CloudServer& cloud, const Json::Value& session, const std::string& key);
// The board file `fileId` when the session may hand it on: its user's own
// upload, or an upload of the session's meeting while the session's customer
// is one of that meeting's. Empty for any other id, known or not.
std::optional<Json::Value> OwnFile(CloudServer& cloud, const Json::Value& session, int64_t fileId);

// Credentials for one object of a board session's user: "file_id", "end_point"
// (this cloud's loopback address), "bucket", "path", "file_url" and
// "assume_role_response.Credentials" with a security token valid for that
// object only. Returns the answer code (0).
int RamUpload(CloudServer& cloud, const Json::Value& session, const Json::Value& body, Json::Value& reply);
// Lets `token` upload object `object` of `bucket`, published as file `file`,
// counted against board user `user`'s quota.
void Grant(CloudServer& cloud, const std::string& token, const std::string& bucket, const std::string& object,
           const std::string& file, const std::string& user);
// COS-style temporary credentials for object `key` in bucket "local"
// (published as file `key`): "tmp_secret_id", "tmp_secret_key", "token",
// "bucket", "region", "key", "start_time" and "expired_time" (30 minutes on).
void CosCredentials(CloudServer& cloud, const std::string& key, const std::string& user, Json::Value& reply);
// One part {bucket, object, token, offset, data (Base64), last}: appended at
// its offset; the last part publishes the object under its file name.
// 0, 40100 for a token not issued for the object, 40000 for a bad part,
// 41300 past the object's size cap or its user's quota.
// A body with the data in it is refused: parts come streamed into `part`
// (uploadbody.h), which the second form appends whole or not at all.
int PutPart(CloudServer& cloud, const Json::Value& body, Json::Value& reply);
int PutPart(CloudServer& cloud, const Json::Value& body, files::Incoming& part, Json::Value& reply);

} // namespace oss
} // namespace localcloud
