/*
 * Has a web service translate one text and picks the result out of its JSON reply. Http_Request
 * builds the body and address, waits for the reply and hands it to PickTranslation. A reply
 * without a usable translation ends as an empty string, which callers must expect.
 */
#include <QDebug>

#include <json/json.h>

#include <memory>

#include "komeetingdll/kohttphelper2.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/kospeechhelper.h"
#include "kospeechhelper_internal.h"
#include "outsidejsoncpp.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

std::string speech::PickTranslation(const std::string& replyText, int targetLanguage)
{
    std::string result;
    Json::Value root;
    // An error reply that is an object rather than an array ends here with an empty result.
    if (!OutsideJson::Parse(replyText, root) || !root.isArray())
        return result;
    for (const Json::Value& element : root) {
        if (!element.isObject())
            continue;
        const Json::Value& translations = jr::Member(element, "translations");
        if (!translations.isArray() || translations.empty() || !translations[0].isObject())
            continue;
        // Only the first translation of each element is looked at.
        const Json::Value& first = translations[0];
        if (first["to"].isNull() || !first["to"].isString() || first["text"].isNull() || !first["text"].isString())
            continue;
        const std::string to = jr::ScalarText(first, "to");
        // For [{"translations":[{"to":"en","text":"Hello"}]}] target 1 yields Hello and target 0
        // yields nothing.
        if ((to == "en" && targetLanguage == 1) || (to == "zh-Hans" && targetLanguage == 0))
            result = jr::ScalarText(first, "text");
    }
    return result;
}

std::string CKoSpeechHelper::Http_Request(std::string text, int targetLanguage)
{
    Json::Value item;
    item["Text"] = text;
    // The JSON writer escapes quotes and line breaks in the text. With a single arg call, a "%1"
    // inside the text is not replaced in turn.
    const std::string body = QStringLiteral("[%1]").arg(QString::fromStdString(Json::writeString(Json::StreamWriterBuilder(), item))).toStdString();
    // Address, key and region as the server configuration has them now.
    const std::string base = CKoSignalHelper::GetInstance().GetTranslaterUrl();
    CKoRTCHelper::GetInstance().WriteLog("[Speech]CKoSpeechHelper::Http_Request-Translate url: " + base);
    // The language asked for here must match the code PickTranslation compares with, or the reply
    // is ignored.
    const std::string url = base + (targetLanguage == 1 ? "/translate?api-version=3.0&to=en" : "/translate?api-version=3.0&to=zh-Hans");
    const QString reply = KoHttpHelper2::GetInstance()->sendPostRequest(QString::fromStdString(url), QString::fromStdString(body));
    const std::string replyText = reply.toStdString();
    CKoRTCHelper::GetInstance().WriteLog("[Speech]post strRes:" + replyText);

    const std::string result = speech::PickTranslation(replyText, targetLanguage);
    CKoRTCHelper::GetInstance().WriteLog("[Speech]Http_Request:result_trans_text:" + result);
    return result;
}
