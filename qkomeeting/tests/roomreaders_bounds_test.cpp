// The room's readers of roommates' and the server's texts: a text whose
// object names a member twice (Qt 5 would leak the first value reading it)
// and one nested deeper than the outside reader takes are refused by every
// reader, as no text at all would be.
#include "chatrecord.h"
#include "checkinentry.h"
#include "groupdiscussionrecords.h"
#include "jsontext.h"
#include "meetingroomrules.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& part, size_t n)
{
    std::string out;
    out.reserve(part.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

struct Reader {
    const char* name;
    // A text the reader takes, and the same with a hostile part in it.
    std::string good;
    std::function<std::string(const std::string& hostile)> spoil;
    std::function<bool(const std::string& text)> takes;
};

std::vector<Reader> Readers()
{
    return {
        {"a sign-in entry", R"({"nick":"Ann","type":1})",
         [](const std::string& h) { return R"({"nick":"Ann","type":1,"x":)" + h + "}"; },
         [](const std::string& t) {
             CheckInItemInfo item;
             return checkin::ParseEntry(QString::fromStdString(t), item, 0);
         }},
        {"the discussion rights", R"({"auth":"a","discuss_status":1})",
         [](const std::string& h) { return R"({"auth":"a","discuss_status":1,"x":)" + h + "}"; },
         [](const std::string& t) {
             GroupDiscussAuth auth;
             return groupdiscuss::ApplyAuthText(QByteArray::fromStdString(t), auth);
         }},
        {"the polling rule", R"({"polling_duration":5})",
         [](const std::string& h) { return R"({"polling_duration":5,"x":)" + h + "}"; },
         [](const std::string& t) {
             bool ok = false;
             PollingPeriodMs(QString::fromStdString(t), &ok);
             return ok;
         }},
        {"a comment switch", R"({"current_edit_control":2})",
         [](const std::string& h) { return R"({"current_edit_control":2,"x":)" + h + "}"; },
         [](const std::string& t) {
             Json::Value root;
             return ParseJsonText(QString::fromStdString(t), root);
         }},
        {"a chat record", R"({"message":"hi","type":1})",
         [](const std::string& h) { return R"({"message":"hi","type":1,"x":)" + h + "}"; },
         [](const std::string& t) {
             return chatrecord::Decode(QByteArray::fromStdString(t).toBase64().toStdString()).ok;
         }},
    };
}

TEST(RoomReadersBounds, EachReaderRefusesRepeatedMembersDeepAndLongTexts)
{
    struct Hostile {
        const char* what;
        std::string value; // placed as the member "x" of the good text
    };
    const std::vector<Hostile> hostile = {
        {"an object naming an array member twice", R"({"k":[1],"k":2})"},
        {"an object naming an object member twice", R"({"k":{"a":1},"k":{"b":2}})"},
        {"a member of the record itself twice", R"(1,"x":[2])"},
        {"arrays 100,000 deep", Repeat("[", 100000) + Repeat("]", 100000)},
        {"objects 100,000 deep", Repeat("{\"a\":", 100000) + "1" + Repeat("}", 100000)},
    };
    for (const Reader& r : Readers()) {
        EXPECT_TRUE(r.takes(r.good)) << r.name << " takes a plain text";
        for (const Hostile& h : hostile)
            EXPECT_FALSE(r.takes(r.spoil(h.value))) << r.name << ": " << h.what;
    }
}

} // namespace
