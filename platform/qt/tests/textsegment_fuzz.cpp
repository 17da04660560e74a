// Fuzz target for the text segment as another process leaves it: the bytes
// are put into a real named segment of that size (whole pages, as a sender
// makes it), and the receiver reads it. What it reads as a text encodes back
// to the segment's leading bytes; anything else is refused.
#include "platform/qt/textsegment.h"

#include "platform/named.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > KM_FUZZ_MAX_LEN)
        return 0;
    static const QString name = QStringLiteral("km_textsegment_fuzz");
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size),
                                        name.toStdWString().c_str());
    if (!mapping)
        std::abort();
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!view)
        std::abort();
    // A fresh segment each time (the last holder's close removes it): the
    // page's bytes past the input are zeros.
    std::memcpy(view, data, size);
    platform::TextSegmentReceiver receiver(name, QStringLiteral("km_textsegment_fuzz_event"), [](const QString&) {});
    QString text;
    const auto result = receiver.read(text);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    if (result == platform::TextSegmentReceiver::Read::Text) {
        const QByteArray again = platform::EncodeSegmentText(text);
        if (again.size() > int(size) ? !again.startsWith(bytes) : !bytes.startsWith(again))
            std::abort();
    } else if (!text.isEmpty()) {
        std::abort();
    }
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return 0;
}
