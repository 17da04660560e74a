// libFuzzer entry for the middle layer's parsers of outside input: the
// outside-JSON reader in both forms, server configuration rules, account
// replies, chat-app start data and invitation lists, attendee lists and
// stored protected values. Any input is either refused or handled within bounds
// (run under the sanitizers).
#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/conferenceinfo.h"
#include "komeetingdll/contactinfo.h"
#include "komeetingdll/koaccounthelper.h"
#include "meetingapibridge.h"
#include "account_internal.h"
#include "invitelist.h"
#include "komeetingdll/outsidejson.h"
#include "outsidejsoncpp.h"
#include "testhooks.h"
#include "accountfakelib.h"
#include "crashhandlerbridge.h"

namespace {

CGlobal& Setup()
{
    static CGlobal* global = [] {
        const QString dir = QDir::tempPath() + QStringLiteral("/komeetingdll-fuzz");
        QDir().mkpath(dir + QStringLiteral("/user_data"));
        komeeting_test::SetProgramPath(dir);
        komeeting_test::SetCrashHandlerStarter([](const std::wstring&, const std::wstring&, int) { return false; });
        komeeting_test::SetPrivateRoomRangeSource([](QString&) { return 1000; });
        CGlobal* instance = &CGlobal::Instance();
        static FakeAccountLibrary fake;
        fake.userState = 2;
        fake.Install();
        return instance;
    }();
    return *global;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGlobal& g = Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const QString qtext = QString::fromUtf8(text.data(), int(text.size()));
    (void)g.ParseAudioAlg(text);
    (void)g.ParseSignalSysCfgAutoLogReport(qtext);
    g.parseKochatStartData(text);
    g.parseKochatJoinData(text);
    (void)ContactsFromAttendeeList(text);
    {
        Json::Value v;
        if (OutsideJson::Parse(text, v)) {
            ConferenceInfo c;
            c.BuildFromJson(v);
        }
        QJsonDocument doc;
        (void)OutsideJson::Parse(QByteArray::fromStdString(text), doc);
        Json::Value reply;
        (void)account::ParseReply(text, reply);
    }
    g.SaveCfgTranslationServiceInfo(text);
    (void)InviteListForSignalling(text);
    (void)CGlobal::AesDecryption(qtext);
    (void)CGlobal::IsProtectedText(qtext);
    g.SetSignalSysCfgPrivateRoomRangeJson(qtext);
    (void)g.IsPrivateRoom(QStringLiteral("123456"));
    g.SetSignalSysCfgSelectRoomRangeTips(text.c_str());
    (void)g.GetSignalSysCfgSelectRoomRangeTips(true);
    // The settings writer's thread ends this input's writes before the next
    // input starts: the leak check after an input then sees no other input's
    // work in flight.
    CGlobal::FlushSettings();
    return 0;
}
