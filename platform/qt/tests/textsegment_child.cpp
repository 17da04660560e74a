// The other process of a text link, for the link's tests:
//   receive <segment> <event> <timeoutMs>  waits for one text, prints
//                                          "text:<utf-8>" and "raw:<hex>"
//   send <segment> <event> <text>          sends one text, prints "sent:<result>"
//                                          and keeps the segment until killed
#include "platform/qt/textsegment.h"

#include "platform/named.h"
#include "platform/sync.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

void quietLog(const QString&) {}

int receive(const QString& segment, const QString& event, DWORD timeoutMs)
{
    platform::TextSegmentReceiver receiver(segment, event, quietLog);
    if (!receiver.createEvent()) {
        std::printf("no-event\n");
        return 3;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!receiver.wait(timeoutMs)) {
        std::printf("timeout\n");
        return 2;
    }
    // The raw frame, mapped before the read: reading tells the sender the
    // text was taken, and it lets the segment go at once.
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, segment.toStdWString().c_str());
    const void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    QString text;
    if (receiver.read(text) != platform::TextSegmentReceiver::Read::Text) {
        std::printf("unreadable\n");
        return 4;
    }
    const QByteArray frame = platform::EncodeSegmentText(text);
    const QByteArray raw = view ? QByteArray(static_cast<const char*>(view), frame.size()) : QByteArray();
    std::printf("text:%s\nraw:%s\n", text.toUtf8().constData(), raw.toHex().constData());
    return 0;
}

int send(const QString& segment, const QString& event, const QString& text)
{
    platform::TextSegmentSender sender(segment, event, quietLog);
    const auto result = sender.send(text);
    std::printf("sent:%d\n", static_cast<int>(result));
    std::fflush(stdout);
    for (;;)
        pause();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "receive") == 0)
        return receive(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), std::stoul(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "send") == 0)
        return send(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    std::fprintf(stderr, "usage: receive <segment> <event> <timeoutMs> | send <segment> <event> <text>\n");
    return 1;
}
