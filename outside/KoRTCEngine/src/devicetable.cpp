/*
 * Builds the table of cameras, microphones and speakers the engine works with, either from a JSON
 * file or from the running system. LoadDeviceTable() picks the source: a named file goes through
 * ParseDeviceTable() and ReadEntries(), an empty name through ScanSystemDevices(). ChooseDevice()
 * later resolves a wanted id against one of the lists. The functions keep no state, so each load
 * gives a fresh table.
 */
#include "devicetable.h"
#include "systemsound.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kortc {

namespace {

// Reads one list of the table. A value that is missing or of the wrong type becomes Qt's default
// (empty text, 0, false), so a bad field does not spoil the rest of its entry.
std::vector<DeviceEntry> ReadEntries(const QJsonArray& list)
{
    std::vector<DeviceEntry> out;
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        DeviceEntry e;
        e.name = o.value(QStringLiteral("name")).toString().toStdString();
        e.id = o.value(QStringLiteral("id")).toString().toStdString();
        // The id is what ChooseDevice() matches, so an entry without one could not be asked for.
        // An array element that is no object ends here too.
        if (e.id.empty())
            continue;
        for (const QJsonValue& c : o.value(QStringLiteral("caps")).toArray()) {
            // An index past the end reads as 0: [1280,720] gives a capability of 1280x720 with 0
            // fps.
            const QJsonArray a = c.toArray();
            KoCloudRTCCameraCapability cap{};
            cap.width = uint16_t(a.at(0).toInt());
            cap.height = uint16_t(a.at(1).toInt());
            cap.fps = uint16_t(a.at(2).toInt());
            cap.pixelFormat = uint16_t(KoPixel_I420);
            e.caps.push_back(cap);
        }
        e.file = o.value(QStringLiteral("file")).toString().toStdString();
        e.times = o.value(QStringLiteral("times")).toString().toStdString();
        e.v4l2 = o.value(QStringLiteral("v4l2")).toString().toStdString();
        e.broken = o.value(QStringLiteral("broken")).toBool();
        e.clip = o.value(QStringLiteral("picture")).toString() == QLatin1String("clip");
        // Out of range values are pulled to the nearest limit: a delay of 5000 becomes 1000, one
        // of -20 becomes 0, and a gain of 1.5 becomes 1.0.
        e.echoDelayMs = qBound(0, o.value(QStringLiteral("echoDelayMs")).toInt(), 1000);
        e.echoGain = qBound(0.0, o.value(QStringLiteral("echoGain")).toDouble(), 1.0);
        out.push_back(std::move(e));
    }
    return out;
}

// An unreadable file and an empty one both give an empty string. Trimming drops the newline that
// ends a sysfs value.
QString ReadText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

} // namespace

// `ok` may be null. Text that does not parse, or whose top level is no object, gives the default
// table; a missing list just stays empty.
DeviceTable ParseDeviceTable(const std::string& json, bool* ok)
{
    DeviceTable t;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        if (ok)
            *ok = false;
        return t;
    }
    const QJsonObject o = doc.object();
    t.cameras = ReadEntries(o.value(QStringLiteral("cameras")).toArray());
    t.mics = ReadEntries(o.value(QStringLiteral("mics")).toArray());
    t.speakers = ReadEntries(o.value(QStringLiteral("speakers")).toArray());
    t.defaultMic = o.value(QStringLiteral("defaultMic")).toString().toStdString();
    t.defaultSpeaker = o.value(QStringLiteral("defaultSpeaker")).toString().toStdString();
    t.micLevel = qBound(0, o.value(QStringLiteral("micLevel")).toInt(), 100);
    // The object's presence makes the input exist and "signal" says whether something is plugged
    // in: {} gives an input without signal, while a plain true gives no input at all.
    if (o.value(QStringLiteral("hdmi")).isObject()) {
        t.hdmi = true;
        t.hdmiSignal = o.value(QStringLiteral("hdmi")).toObject().value(QStringLiteral("signal")).toBool();
    }
    if (ok)
        *ok = true;
    return t;
}

DeviceTable ScanSystemDevices()
{
    DeviceTable t;
    const QDir v4l(QStringLiteral("/sys/class/video4linux"));
    // Sorted as text, so video10 comes before video2. The order matters because ChooseDevice()
    // falls back to the first entry.
    for (const QString& node : v4l.entryList(QStringList{QStringLiteral("video*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        DeviceEntry e;
        e.id = ("/dev/" + node).toStdString();
        e.v4l2 = e.id;
        e.name = ReadText(v4l.filePath(node + QStringLiteral("/name"))).toStdString();
        // Without a readable name the node's own, such as video0, is shown.
        if (e.name.empty())
            e.name = node.toStdString();
        e.system = true;
        t.cameras.push_back(std::move(e));
    }
    // Sound devices as SDL names them (the first is the system's default).
    for (const bool capture : {true, false}) {
        for (const std::string& name : SystemSoundDevices(capture)) {
            DeviceEntry e;
            e.name = name;
            // The name doubles as the id, so of two devices with the same name ChooseDevice()
            // finds the first.
            e.id = name;
            e.system = true;
            (capture ? t.mics : t.speakers).push_back(std::move(e));
        }
    }
    if (!t.mics.empty())
        t.defaultMic = t.mics.front().id;
    if (!t.speakers.empty())
        t.defaultSpeaker = t.speakers.front().id;
    return t;
}

// With entries a and b, id "gone" and fallback "b" give b; if neither is known, a is returned, so
// the result may be another device than the one wanted. The pointer leads into `list` and is valid
// only while that list lives unchanged.
const DeviceEntry* ChooseDevice(const std::vector<DeviceEntry>& list, const std::string& id, const std::string& fallback)
{
    for (const std::string& want : {id, fallback}) {
        for (const DeviceEntry& e : list) {
            if (!want.empty() && e.id == want)
                return &e;
        }
    }
    return list.empty() ? nullptr : &list.front();
}

DeviceTable LoadDeviceTable(const std::string& tableFile)
{
    if (tableFile.empty())
        return ScanSystemDevices();
    // Qt converts the name from the system's file name encoding, which need not be UTF-8.
    QFile f(QFile::decodeName(QByteArray::fromStdString(tableFile)));
    if (!f.open(QIODevice::ReadOnly))
        return DeviceTable();
    // No `ok` is asked for, so the caller cannot tell a malformed file from one without devices.
    return ParseDeviceTable(f.readAll().toStdString(), nullptr);
}

} // namespace kortc
