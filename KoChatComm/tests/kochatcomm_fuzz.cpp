// libFuzzer entry for what the meeting program hands the chat-app bridge:
// the segment's bytes are read as the bridge's listener reads them and the
// text goes to its handler. Only a text of exactly three fields reaches the
// chat application, and its fields are the text's own.
#include "ckochatcomm.h"
#include "platform/qt/textsegment.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class Recorder final : public IKoMeetingCallback {
public:
    void OnMeetingMessage(std::string a, std::string b, std::string c) override
    {
        ++calls;
        joined = a + ";" + b + ";" + c;
    }
    int calls = 0;
    std::string joined;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Recorder recorder;
    static CKoChatComm* bridge = [] {
        auto* b = new CKoChatComm();
        b->SetMessageCallback(&recorder);
        return b;
    }();
    QString text;
    if (!platform::DecodeSegmentText(QByteArray(reinterpret_cast<const char*>(data), int(size)), text))
        return 0;
    recorder.calls = 0;
    bridge->OnHandleReceiveData(text);
    const bool three = text.count(QLatin1Char(';')) == 2;
    if (recorder.calls != (three ? 1 : 0))
        std::abort();
    if (three && recorder.joined != text.toStdString())
        std::abort();
    return 0;
}
