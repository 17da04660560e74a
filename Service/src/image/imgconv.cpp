/*
 * Re-encodes JPEG pictures at quality 70, or copies the file, on one worker task per request.
 * Start launches a worker, posts the two paths to it and records the request in m_table. The
 * worker's OnConvertRequest runs ImageCovert, posts the outcome back and ends its loop;
 * OnConvertResult then finds the record by worker id, removes it and calls the callback. Stopping
 * a request removes its record too, so a result that still arrives matches nothing. The one
 * converter is built on first use and destroyed by Exit.
 */
#include <Service/imgconv.h>

#include "core/imgconvclass.h"
#include "imgconvimp.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/sysinfo.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/xdatatask.h>
#include <Common/xdata/xdatautil.h>
#include <CxImage/ximage.h>
#include <platform/com_types.h>
#include <platform/errors.h>
#include <platform/folders.h>
#include <platform/text.h>

#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

namespace Aux::ImgConv {

namespace {

constexpr uint16_t kConvertRequest = 12;
constexpr uint16_t kConvertResult = 13;

// Reads two bytes, high byte first, as JPEG stores both markers and segment lengths: 0xFF then
// 0xD8 gives 0xFFD8. The value 0 is also returned at the end of the file, so callers must test ok.
uint16_t ReadMarker(std::FILE* f, bool& ok)
{
    const int hi = std::fgetc(f);
    const int lo = std::fgetc(f);
    ok = hi != EOF && lo != EOF;
    return ok ? static_cast<uint16_t>((hi << 8) | lo) : 0;
}

// Gives null both for missing data and for data of another type. The pointer is borrowed from data
// and must not be released here.
IXData* PayloadOf(const ThreadPoolV4::task_data_ptr& data)
{
    auto* wrapped = dynamic_cast<Util::XData::task_data_ixdata*>(data.get());
    return wrapped ? static_cast<IXData*>(*wrapped) : nullptr;
}

// One running request. The callback is not owned; its destructor removes every entry that names
// it, so no entry keeps a pointer to a destroyed callback.
struct ConvEntry {
    uint64_t worker = 0;
    std::wstring src_file;
    std::wstring dst_file;
    CImgConvCallback* callback = nullptr;
};

// No lock guards m_table, so Start, the two stop methods and OnConvertResult must not run at the
// same time.
class CImgConvImp {
public:
    CImgConvImp()
    {
        Service::PrepareImgConvClass();
        ThreadPoolV4::RegMsgSink(
            kConvertResult,
            [](const uint64_t& sender, const uint16_t&, const ThreadPoolV4::task_data_ptr& data,
               const ThreadPoolV4::task_data_ptr&) { OnConvertResult(sender, data); },
            nullptr);
    }
    virtual ~CImgConvImp() { ThreadPoolV4::UnregMsgSink(kConvertResult); }

    // The worker has to exist first because its id is the address the request is posted to. The
    // record is added only after the post succeeds, so a failed start leaves nothing in m_table
    // and out is not written.
    int32_t Start(const wchar_t* src, const wchar_t* dst, CImgConvCallback* callback, uint64_t* out)
    {
        uint64_t worker = 0;
        if (ThreadPoolV4::AddManagedTask(Service::kImgConvClass, L"", nullptr, WorkThreadRoutinue, worker) != 0)
            return E_FAIL;
        IXData* request = nullptr;
        if (!Util::XData::CreateIXData(&request, 0))
            return E_FAIL;
        const uint64_t id = ++m_lastId;
        Util::XData::SetIXDataStr(request, L"src_file", CString(src ? src : L""));
        Util::XData::SetIXDataStr(request, L"dst_file", CString(dst ? dst : L""));
        Util::XData::SetIXDataU64(request, L"task_id", id);
        const auto posted = Util::XData::PostMsg(worker, kConvertRequest, request, 0, nullptr);
        // Drops the reference made by CreateIXData, whether or not the post succeeded.
        request->Release();
        if (posted != 0) {
            // The worker would wait for ever: end it.
            ThreadPoolV4::DelManagedTaskCalledByMainThread(worker, ThreadPoolV4::DelTaskMode(1));
            return E_FAIL;
        }
        m_table[id] = ConvEntry{worker, src ? src : L"", dst ? dst : L"", callback};
        if (out)
            *out = id;
        return 0;
    }

    // Returns 1 for an id that is unknown, already finished or already stopped, and 0 when a
    // request was removed.
    int32_t StopById(uint64_t id)
    {
        auto it = m_table.find(id);
        if (it == m_table.end())
            return 1;
        const uint64_t worker = it->second.worker;
        m_table.erase(it);
        ThreadPoolV4::DelManagedTaskCalledByMainThread(worker, ThreadPoolV4::DelTaskMode(1));
        return 0;
    }

    // Removes every request of this callback before any worker is ended, so the map is not being
    // walked during those calls. Having no match still counts as success. A null callback matches
    // the requests that were started without one.
    int32_t StopByCallback(CImgConvCallback* callback)
    {
        std::vector<uint64_t> workers;
        for (auto it = m_table.begin(); it != m_table.end();) {
            if (it->second.callback == callback) {
                workers.push_back(it->second.worker);
                it = m_table.erase(it);
            } else {
                ++it;
            }
        }
        for (uint64_t worker : workers)
            ThreadPoolV4::DelManagedTaskCalledByMainThread(worker, ThreadPoolV4::DelTaskMode(1));
        return 0;
    }

private:
    // Body of a worker. The request sink must be registered before the loop runs, since the loop
    // is what delivers the posted paths; it returns after OnConvertRequest asks for the exit.
    static void WorkThreadRoutinue(const uint64_t& self, const ThreadPoolV4::task_data_ptr&)
    {
        Util::Log::Info(L"CImgConvImp", L"WorkThreadRoutinue, self_id: %llu", static_cast<unsigned long long>(self));
        ThreadPoolV4::RegMsgSink(kConvertRequest, OnConvertRequest, nullptr);
        ThreadPoolV4::RunBaseLoop({}, {}, 20);
        Util::Log::Info(L"CImgConvImp", L"WorkThreadRoutinue, done");
    }

    // Runs on the worker, so the slow conversion does not hold up the thread that called Start.
    // The reply goes to the sender of the request and carries no request id: OnConvertResult
    // recognises it by the worker it came from.
    static void OnConvertRequest(const uint64_t& sender, const uint16_t&, const ThreadPoolV4::task_data_ptr& data,
                                 const ThreadPoolV4::task_data_ptr&)
    {
        IXData* request = PayloadOf(data);
        CString src, dst;
        Util::XData::GetIXDataStr(request, L"src_file", src);
        Util::XData::GetIXDataStr(request, L"dst_file", dst);
        int width = 0, height = 0;
        const int32_t result = DoImageConv(src.GetString(), dst.GetString(), width, height);
        IXData* reply = nullptr;
        if (Util::XData::CreateIXData(&reply, 0)) {
            // The signed result travels as unsigned and is cast back in OnConvertResult, so a
            // negative code such as E_FAIL arrives unchanged.
            Util::XData::SetIXDataU32(reply, L"result", static_cast<uint32_t>(result));
            Util::XData::SetIXDataI32(reply, L"width", width);
            Util::XData::SetIXDataI32(reply, L"height", height);
            Util::XData::PostMsg(sender, kConvertResult, reply, 0, nullptr);
            reply->Release();
        }
        // Each worker serves a single request, so its loop ends here whatever the result was.
        ThreadPoolV4::SetExitLoop(1);
    }

    // Wraps ImageCovert with logging and turns its bool into 0 or E_FAIL. Both file sizes are read
    // after the attempt, so a target that was not written is logged with size 0.
    static int32_t DoImageConv(const std::wstring& src, const std::wstring& dst, int& width, int& height)
    {
        Util::Log::Info(L"DoImageConv", L"src_file: %s, dst_file: %s", src.c_str(), dst.c_str());
        const uint64_t start = Util::Tick::GetTickCount64();
        const bool ok = ImageCovert(src, dst, width, height);
        Util::Log::Info(L"DoImageConv", L"non_png strImage: %s, ret: %d, %llu->%llu, Cost: %u", src.c_str(), ok ? 1 : 0,
                        static_cast<unsigned long long>(GetFindFileSize(src)),
                        static_cast<unsigned long long>(GetFindFileSize(dst)),
                        static_cast<unsigned>(Util::Tick::GetTickCount64() - start));
        return ok ? 0 : E_FAIL;
    }

    // Defined below ConverterPtr, which it needs to reach the current converter from a static
    // function.
    static void OnConvertResult(const uint64_t& sender, const ThreadPoolV4::task_data_ptr& data);

    uint64_t m_lastId = 0;
    std::map<uint64_t, ConvEntry> m_table;

};

std::unique_ptr<CImgConvImp>& ConverterPtr()
{
    // Never destroyed at exit: its end belongs to the library's exit calls.
    static auto* converter = new std::unique_ptr<CImgConvImp>();
    return *converter;
}
// Builds the converter when there is none, also after Exit. Ids then start again from 1, because
// the counter lives in the object.
CImgConvImp* Converter()
{
    auto& c = ConverterPtr();
    if (!c)
        c = std::make_unique<CImgConvImp>();
    return c.get();
}

void CImgConvImp::OnConvertResult(const uint64_t& sender, const ThreadPoolV4::task_data_ptr& data)
{
    // Uses ConverterPtr rather than Converter, so a result arriving after Exit is dropped instead
    // of building a new converter.
    CImgConvImp* self = ConverterPtr().get();
    IXData* reply = PayloadOf(data);
    if (!self || !reply)
        return;
    uint32_t result = 0;
    int32_t width = 0, height = 0;
    Util::XData::GetIXDataU32(reply, L"result", result);
    Util::XData::GetIXDataI32(reply, L"width", width);
    Util::XData::GetIXDataI32(reply, L"height", height);
    for (auto it = self->m_table.begin(); it != self->m_table.end(); ++it) {
        if (it->second.worker != sender)
            continue;
        // Copied because the erase below destroys the element. The record is gone before the
        // callback runs, so the callback may start or stop requests; the method returns right
        // after it and does not touch the iterator or the converter again.
        const ConvEntry entry = it->second;
        self->m_table.erase(it);
        ThreadPoolV4::DelManagedTaskCalledByMainThread(entry.worker, ThreadPoolV4::DelTaskMode(1));
        if (entry.callback)
            entry.callback->OnImgConvResult(static_cast<int32_t>(result), entry.src_file.c_str(),
                                            entry.dst_file.c_str(), width, height);
        return;
    }
}

} // namespace

// Walks the segments from the current position of the file until a frame marker decides. For the
// bytes FF D8, FF E0, 00 10 it passes the start marker, reads length 16, skips 14 bytes and
// expects the next marker there. Anything unexpected ends the walk with false: a PNG file fails on
// its first two bytes, 0x8950.
bool IsReencodableJpeg(std::FILE* f)
{
    for (;;) {
        bool ok = false;
        const uint16_t marker = ReadMarker(f, ok);
        if (!ok)
            return false;
        // The start-of-image and restart markers have no length field, so the next marker follows
        // directly.
        if (marker == 0xFFD8 || (marker >= 0xFFD0 && marker <= 0xFFD7))
            continue;
        if (marker == 0xFFC0 || marker == 0xFFC2)
            return true;
        const bool segment = marker == 0xFFC4 || marker == 0xFFDA || marker == 0xFFDB || marker == 0xFFDD ||
                             marker == 0xFFFE || (marker >= 0xFFE0 && marker <= 0xFFEF);
        if (!segment)
            return false;
        // The length counts its own two bytes, which are already read; hence the minus 2 below. A
        // length under 2 is invalid and would move the position backwards.
        const uint16_t length = ReadMarker(f, ok);
        if (!ok || length < 2 || std::fseek(f, static_cast<long>(length) - 2, SEEK_CUR) != 0)
            return false;
    }
}

uint64_t GetFindFileSize(const std::wstring& path)
{
    struct stat st {};
    return ::stat(platform::WideToUtf8(path).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Tries three ways in order: keep an existing target, re-encode a suitable JPEG, copy the file. A
// candidate that CxImage cannot load still gets copied, but a failed Save is final.
bool ImageCovert(const std::wstring& src, const std::wstring& dst, int& width, int& height)
{
    width = height = 0;
    uint32_t w = 0, h = 0;
    // With a target already there the source is not opened at all. The size is read from the
    // target, and an unreadable one makes the call fail.
    if (Util::Path::IsRegularFile(CString(dst.c_str()))) {
        const int read = Util::Tools::GetImageWidthHeight(CString(dst.c_str()), w, h);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        return read != 0;
    }
    std::FILE* f = std::fopen(platform::WideToUtf8(src).c_str(), "rb");
    if (!f) {
        Util::Log::Info(L"DoImageConv", L"ImageCovert: %s, _tfopen: %d", src.c_str(), errno);
        return false;
    }
    const bool candidate = IsReencodableJpeg(f);
    // Closed before Load or CopyFileW opens the same file by its path.
    std::fclose(f);
    if (candidate) {
        CxImage image(CXIMAGE_FORMAT_UNKNOWN);
        if (image.Load(src.c_str(), CXIMAGE_FORMAT_UNKNOWN) && image.IsValid()) {
            image.SetJpegQuality(70);
            width = static_cast<int>(image.GetWidth());
            height = static_cast<int>(image.GetHeight());
            return image.Save(dst.c_str(), CXIMAGE_FORMAT_JPG);
        }
        Util::Log::Info(L"DoImageConv", L"ImageCovert: %s, image.Load Failed", src.c_str());
    }
    // The return value is not tested: a file whose size cannot be read is still copied.
    Util::Tools::GetImageWidthHeight(CString(src.c_str()), w, h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // FALSE lets the copy replace an existing file.
    if (!::CopyFileW(src.c_str(), dst.c_str(), FALSE)) {
        Util::Log::Info(L"DoImageConv", L"ImageCovert: %s, CopyFile: 0x%x", src.c_str(), GetLastError());
        return false;
    }
    return true;
}

CImgConvCallback::~CImgConvCallback()
{
    // Without a converter there is nothing to stop (and none is made for it).
    if (ConverterPtr())
        ConverterPtr()->StopByCallback(this);
}

int32_t Start(const wchar_t* src_file, const wchar_t* dst_file, CImgConvCallback* callback, uint64_t* task_id)
{
    return Converter()->Start(src_file, dst_file, callback, task_id);
}

// An unknown id gives 1. When there is no converter, this call builds one first.
int32_t Stop(const uint64_t& task_id)
{
    return Converter()->StopById(task_id);
}

int32_t Stop(CImgConvCallback* callback)
{
    return Converter()->StopByCallback(callback);
}

// Destroying the converter also unregisters its result sink. A later Start builds a new one.
void Exit()
{
    ConverterPtr().reset();
}

} // namespace Aux::ImgConv
