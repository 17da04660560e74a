#include "kochatcommtestrecords.h"

namespace kochattest {

const char kTestUserId[] = "5f3c2a9b8e7d6c1f0a4b3e2d";

namespace {

// Sample values only; the pictures are never fetched.
constexpr char kAppId[] = "100235";
constexpr char kAvatarUrl[] = "http://127.0.0.1/kochat/avatar.png";
constexpr char kPersonName[] = "测试用户";
constexpr int kLoopPersons = 20;
constexpr char kFixedPerson[] = R"({"avatarUrl":"http://127.0.0.1/kochat/helper.png","name":"会议助手","openId":"o9d41c7e"})";

// The answer's persons list name before avatar, as the chat application does.
constexpr const char* kAnswerPersons[][2] = {
    {"张伟", "a01"}, {"王芳", "a02"}, {"李娜", "a03"}, {"刘洋", "a04"},
    {"陈静", "a05"}, {"杨磊", "a06"}, {"赵敏", "a07"}, {"黄勇", "a08"},
};

} // namespace

std::string BuildStartRecord()
{
    std::string persons;
    for (int i = 0; i < kLoopPersons; ++i) {
        persons += std::string(R"({"avatarUrl":")") + kAvatarUrl + R"(","name":")" + kPersonName + R"(","openId":")" +
                   std::to_string(i) + R"("},)";
    }
    persons += kFixedPerson;
    return R"({"type":"11000","value":{"persons":[)" + persons + "]}}";
}

std::string JoinRecord()
{
    return std::string(R"({"appId":")") + kAppId +
           R"(","msg":{"type":"11002","value":{"meetingId":"8826","globalMeetingId":"1-8826-7031458927364510283","pwd":"5937"}}})";
}

std::string AnswerRecord()
{
    std::string persons;
    for (const auto& person : kAnswerPersons) {
        if (!persons.empty())
            persons += ',';
        persons += std::string(R"({"name":")") + person[0] + R"(","avatarUrl":")" + kAvatarUrl + R"(","openId":")" +
                   person[1] + R"("})";
    }
    return std::string(R"({"appId":")") + kAppId + R"(","msg":{"type":"11001","value":{"persons":[)" + persons + "]}}}";
}

bool WantsAnswer(const std::string& strThird) { return strThird.find("10000") != std::string::npos; }

} // namespace kochattest
