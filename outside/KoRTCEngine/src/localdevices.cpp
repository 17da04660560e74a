/*
 * Holds the current device table and answers from it which devices exist and which are chosen. The
 * first question that needs the table reads it through ReadOnce; later ones use the stored copy
 * until Rescan replaces it. A change seen by the watch is posted as a task that rescans, and
 * Rescan compares old and new tables and reports the differences once its locks are free. Choices
 * are kept as ids apart from the table, so they outlast a rescan.
 */
#include "localdevices.h"

#include "soundsteps.h"

namespace kortc {

const char* DeviceCollection::GetDeviceName(uint32_t index)
{
    return index < m_entries.size() ? m_entries[index].name.c_str() : "";
}

const char* DeviceCollection::GetDeviceId(uint32_t index)
{
    return index < m_entries.size() ? m_entries[index].id.c_str() : "";
}

bool DeviceCollection::GetDeviceCaps(const char* deviceId, uint32_t& count, const KoCloudRTCCameraCapability*& entries)
{
    count = 0;
    entries = nullptr;
    for (const DeviceEntry& e : m_entries) {
        // A device without capabilities still counts as found: true with a count of 0 and null
        // entries. False means that the id is null or not in this list. The entries belong to this
        // collection and live as long as it does.
        if (deviceId && e.id == deviceId) {
            count = uint32_t(e.caps.size());
            entries = e.caps.empty() ? nullptr : e.caps.data();
            return true;
        }
    }
    return false;
}

LocalDevices::LocalDevices(Neighbours neighbours) : m_n(std::move(neighbours)) {}

LocalDevices::~LocalDevices() { StopWatch(); }

namespace {
const std::vector<DeviceEntry>& Entries(const DeviceTable& table, TagKoCloudRTCDeviceType type)
{
    // Any type other than microphone or speaker falls to the cameras, here and in LatestLocked.
    return type == KoDevice_Mic ? table.mics : type == KoDevice_Speaker ? table.speakers : table.cameras;
}

bool SameDevices(const std::vector<DeviceEntry>& a, const std::vector<DeviceEntry>& b)
{
    if (a.size() != b.size())
        return false;
    // Compared place by place on id and name, so the same devices in another order make a new
    // list.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].name != b[i].name)
            return false;
    }
    return true;
}

bool Has(const std::vector<DeviceEntry>& list, const std::string& id)
{
    for (const DeviceEntry& e : list) {
        if (e.id == id)
            return true;
    }
    return false;
}
} // namespace

std::shared_ptr<DeviceCollection>& LocalDevices::LatestLocked(TagKoCloudRTCDeviceType type)
{
    return type == KoDevice_Mic ? m_mics : type == KoDevice_Speaker ? m_speakers : m_cameras;
}

IKoCloudRTCDeviceCollection* LocalDevices::List(TagKoCloudRTCDeviceType type)
{
    Read();
    std::lock_guard<std::mutex> lock(m_mu);
    const std::vector<DeviceEntry>& now = Entries(m_table, type);
    std::shared_ptr<DeviceCollection>& latest = LatestLocked(type);
    // The caller gets a bare pointer that this object owns. A replaced list therefore moves to
    // m_retired instead of being freed, and an unchanged one is handed out again so that repeated
    // calls do not pile up lists.
    if (!latest || !SameDevices(latest->entries(), now)) {
        if (latest)
            m_retired.push_back(latest);
        latest = std::make_shared<DeviceCollection>(now);
    }
    return latest.get();
}

void LocalDevices::Choose(TagKoCloudRTCDeviceType type, const char* id)
{
    // The id is stored without a look at the table; ChooseDevice matches it against the devices
    // each time a choice is asked for.
    const std::string chosen = id ? id : "";
    m_n.log((type == KoDevice_Mic ? "mic " : type == KoDevice_Speaker ? "speaker " : "camera ") + chosen);
    std::lock_guard<std::mutex> lock(m_mu);
    (type == KoDevice_Mic ? m_micId : type == KoDevice_Speaker ? m_speakerId : m_cameraId) = chosen;
}

void LocalDevices::UseDefault(TagKoCloudRTCDeviceType type)
{
    if (type != KoDevice_Mic && type != KoDevice_Speaker)
        return;
    m_n.log(type == KoDevice_Mic ? "mic default" : "speaker default");
    std::lock_guard<std::mutex> lock(m_mu);
    (type == KoDevice_Mic ? m_micId : m_speakerId).clear();
}

const char* LocalDevices::DefaultId(int kind)
{
    if (kind != 0 && kind != 1)
        return "";
    Read();
    std::lock_guard<std::mutex> lock(m_mu);
    // Copied out of the table because a rescan may replace that at any time. The returned pointer
    // holds until the next call for the same kind, which writes this string again.
    m_defaultId[kind] = kind == 0 ? m_table.defaultMic : m_table.defaultSpeaker;
    return m_defaultId[kind].c_str();
}

void LocalDevices::Read() { ReadOnce(true); }

void LocalDevices::ReadOnce(bool watch)
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_loaded)
            return;
    }
    // Taken after m_mu was let go, since m_readMu has to come first where both are held. Threads
    // that arrive during a reading wait here, then find m_loaded set below and leave.
    std::lock_guard<std::mutex> reading(m_readMu);
    {
        // Another reading may have come first.
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_loaded)
            return;
    }
    const std::string file = m_n.tableFile();
    // The slow reading runs without m_mu, so Present or HdmiSignal can still answer meanwhile.
    DeviceTable table = m_n.read(file);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_table = std::move(table);
        m_loaded = true;
    }
    if (watch)
        WatchLocked(file);
}

void LocalDevices::WatchLocked(const std::string& file)
{
    // A table file changes only when the host says so; the machine's own
    // devices come and go by themselves, and SDL tells.
    if (m_watch || m_watchStopped || !file.empty())
        return;
    // The callback only sets a flag and posts a task. It takes neither lock, as it may come on any
    // thread, even while m_readMu is held here.
    m_watch = m_n.watch([this] {
        // Several devices often come at once: one reading covers them.
        if (m_rescanPending.exchange(true))
            return;
        m_n.post([this] {
            // Cleared before the reading: a change that comes during it posts another rescan
            // instead of being lost.
            m_rescanPending = false;
            m_n.forget();
            Rescan();
        });
    });
}

void LocalDevices::StopWatch()
{
    std::shared_ptr<void> watch;
    {
        std::lock_guard<std::mutex> reading(m_readMu);
        // Set under the same lock that WatchLocked needs, so a reading that finishes later cannot
        // start a new watch.
        m_watchStopped = true;
        watch = std::move(m_watch);
    }
    // Its last word may be on its way: ended without the lock.
    watch.reset();
}

void LocalDevices::Rescan()
{
    struct Change {
        std::string id;
        TagKoCloudRTCDeviceType type;
        TagKoCloudRTCDeviceState state;
    };
    std::vector<Change> changes;
    bool hdmiWas = false, hdmiNow = false;
    {
        std::lock_guard<std::mutex> reading(m_readMu);
        const std::string file = m_n.tableFile();
        DeviceTable fresh = m_n.read(file);
        {
            std::lock_guard<std::mutex> lock(m_mu);
            // Only a table read before gives something to compare; a first reading reports no
            // devices as added. From {a, b} to {b, c} it notes a as removed and c as added, while
            // a new name under the same id is no change.
            if (m_loaded) {
                for (TagKoCloudRTCDeviceType type : {KoDevice_Mic, KoDevice_Speaker, KoDevice_Camera}) {
                    const std::vector<DeviceEntry>& before = Entries(m_table, type);
                    const std::vector<DeviceEntry>& after = Entries(fresh, type);
                    for (const DeviceEntry& e : before) {
                        if (!Has(after, e.id))
                            changes.push_back({e.id, type, KoDeviceState_Removed});
                    }
                    for (const DeviceEntry& e : after) {
                        if (!Has(before, e.id))
                            changes.push_back({e.id, type, KoDeviceState_Added});
                    }
                }
            }
            // Both values are taken before fresh is moved into m_table. Before a first reading the
            // signal counts as absent, so one found then is reported.
            hdmiWas = m_loaded && m_table.hdmi && m_table.hdmiSignal;
            hdmiNow = fresh.hdmi && fresh.hdmiSignal;
            m_table = std::move(fresh);
            m_loaded = true;
        }
        WatchLocked(file);
    }
    // Both locks are free by now, so the receivers may call back into List or Present without a
    // deadlock.
    if (hdmiWas != hdmiNow)
        m_n.hdmiSignal(hdmiNow);
    for (const Change& c : changes)
        m_n.changed(c.id, c.type, c.state);
}

void LocalDevices::SoundChoice(SoundWish& wish)
{
    Read();
    std::lock_guard<std::mutex> lock(m_mu);
    wish.micLevel = m_table.micLevel;
    const DeviceEntry* m = ChooseDevice(m_table.mics, m_micId, m_table.defaultMic);
    const DeviceEntry* s = ChooseDevice(m_table.speakers, m_speakerId, m_table.defaultSpeaker);
    wish.haveMic = m != nullptr;
    wish.haveSpeaker = s != nullptr;
    // Kept across frames: not allocated again for every frame.
    auto ids = [](const std::vector<DeviceEntry>& entries, std::vector<std::string>& out) {
        out.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            out[i].assign(entries[i].id);
    };
    ids(m_table.mics, wish.micIds);
    ids(m_table.speakers, wish.speakerIds);
    // Without a device the old entry stays in wish, so haveMic and haveSpeaker tell whether mic
    // and speaker count.
    if (m)
        wish.mic = *m;
    if (s)
        wish.speaker = *s;
}

bool LocalDevices::CameraChoice(std::string& node, bool& clip)
{
    Read();
    std::lock_guard<std::mutex> lock(m_mu);
    const DeviceEntry* cam = ChooseDevice(m_table.cameras, m_cameraId, "");
    if (!cam)
        return false;
    node = cam->v4l2;
    clip = cam->clip;
    return true;
}

bool LocalDevices::ClipChosen()
{
    bool loaded;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        loaded = m_loaded;
    }
    // m_mu is released before the host is asked for the file and before Read, which takes that
    // lock itself.
    if (!loaded && !m_n.tableFile().empty())
        Read();
    std::lock_guard<std::mutex> lock(m_mu);
    const DeviceEntry* cam = ChooseDevice(m_table.cameras, m_cameraId, "");
    return cam && cam->clip;
}

bool LocalDevices::AnyCamera()
{
    Read();
    std::lock_guard<std::mutex> lock(m_mu);
    return !m_table.cameras.empty();
}

bool LocalDevices::HdmiInput()
{
    ReadOnce(false);
    std::lock_guard<std::mutex> lock(m_mu);
    return m_table.hdmi;
}

LocalDevices::Now LocalDevices::Present()
{
    // Never starts a reading: until one has been done, both lists are empty and no device is
    // reported.
    std::lock_guard<std::mutex> lock(m_mu);
    Now now;
    now.mic = !m_table.mics.empty();
    now.speaker = !m_table.speakers.empty();
    now.micLevel = m_table.micLevel;
    return now;
}

bool LocalDevices::FindCamera(const std::string& id, DeviceEntry& out)
{
    std::lock_guard<std::mutex> lock(m_mu);
    for (const DeviceEntry& e : m_table.cameras) {
        if (e.id == id) {
            // Handed out as a copy, since a rescan may replace the table once the lock is gone;
            // out stays untouched when no camera has this id.
            out = e;
            return true;
        }
    }
    return false;
}

bool LocalDevices::HdmiSignal()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_table.hdmi && m_table.hdmiSignal;
}

} // namespace kortc
