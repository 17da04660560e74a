#include "gallerytask.h"

#include "materialregistry.h"

#include <Common/log.h>
#include <Common/md5.h>
#include <Common/path.h>
#include <Common/wformat.h>
#include <Service/accountapi.h>
#include <platform/text.h>

#include <filesystem>
#include <sys/stat.h>

namespace MaterialUploadApi {

namespace {

constexpr wchar_t kModule[] = L"MaterialUploadApi::CGalleryUploadTask";
constexpr uint32_t kTypeGallery = 2;
// A detail reply that does not answer the material is asked again after this.
constexpr unsigned kDetailRetryMs = 5000;

std::wstring Normalised(const std::wstring& path)
{
    std::error_code ec;
    const auto full = std::filesystem::absolute(platform::WideToUtf8(path), ec).lexically_normal();
    return ec ? std::wstring() : platform::Utf8ToWide(full.string());
}

} // namespace

CGalleryUploadTask::~CGalleryUploadTask()
{
    StopTask(false);
}

bool CGalleryUploadTask::SetMaterialFile(const wchar_t* path, int index)
{
    if (!path || !*path || !IsDone() || index < 0 || static_cast<size_t>(index) > m_pages.size())
        return false;
    if (static_cast<size_t>(index) == m_pages.size())
        m_pages.push_back(std::make_shared<PageInfo>());
    PageInfo& page = *m_pages[static_cast<size_t>(index)];
    page = PageInfo();
    page.source = Normalised(path);
    const std::filesystem::path p(platform::WideToUtf8(page.source));
    page.extension = platform::Utf8ToWide(p.extension().string());
    struct stat st {};
    const bool regular = !page.source.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    page.size = regular ? static_cast<uint64_t>(st.st_size) : ~uint64_t(0);
    m_title = Util::Format::FormatW(L"图片集_%u张.images", static_cast<unsigned>(m_pages.size()));
    return true;
}

bool CGalleryUploadTask::AddMaterialFile(const wchar_t* path)
{
    return SetMaterialFile(path, GetMaterialFileCount());
}

const wchar_t* CGalleryUploadTask::GetMaterialFile(int index)
{
    return index >= 0 && static_cast<size_t>(index) < m_pages.size() ? m_pages[static_cast<size_t>(index)]->source.c_str()
                                                                     : nullptr;
}

uint64_t CGalleryUploadTask::GetMaterialFileSize(int index)
{
    return index >= 0 && static_cast<size_t>(index) < m_pages.size() ? m_pages[static_cast<size_t>(index)]->size : 0;
}

uint64_t CGalleryUploadTask::GetMaterialTotalSize()
{
    uint64_t total = 0;
    for (const auto& page : m_pages)
        total += page->size;
    return total;
}

bool CGalleryUploadTask::StartConversion(PageInfo& page)
{
    return Aux::ImgConv::Start(page.source.c_str(), page.converted.c_str(), this, &page.conversionId) >= 0;
}

bool CGalleryUploadTask::Start()
{
    auto self = Self();
    const unsigned count = static_cast<unsigned>(m_pages.size());
    if (!IsDone()) {
        Util::Log::Fatal(kModule, L"Start: current task not done! file_count=%u", count);
        return false;
    }
    if (m_pages.empty()) {
        Util::Log::Fatal(kModule, L"Start: file is empty!");
        return false;
    }
    auto current = GetCurrentMaterialUploadTask();
    if (current && current != self) {
        Util::Log::Fatal(kModule, L"Start: another task not done! file_count=%u", count);
        return false;
    }
    m_materialId = 0;
    m_addTime = 0;
    m_error = 0;
    m_step = ConvertingPictures;
    const std::wstring folder = Util::Path::GetUserImagePath().GetString();
    for (auto& page : m_pages) {
        page->source = Normalised(page->source);
        std::wstring md5;
        Util::MD5::GetFileMD5Value(page->source, md5);
        const std::filesystem::path source(platform::WideToUtf8(page->source));
        const std::wstring name = platform::Utf8ToWide(source.stem().string()) + L"_" + md5 + page->extension;
        page->converted = Normalised(folder + L"/" + name);
        page->width = page->height = 0;
        page->conversionId = page->fileId = 0;
        page->fileUrl.clear();
    }
    m_index = 0;
    if (!StartConversion(*m_pages[0])) {
        Fail(kErrorUpload);
        return false;
    }
    m_progress = 1;
    m_state = ConvertingPictures;
    SetCurrentTask(self);
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
    return true;
}

void CGalleryUploadTask::OnImgConvResult(const int32_t& result, const wchar_t*, const wchar_t*, int width, int height)
{
    auto self = Self();
    if (m_state != ConvertingPictures || !Current())
        return;
    if (result < 0 || width <= 0 || height <= 0) {
        Fail(kErrorLocal);
        return;
    }
    m_pages[m_index]->width = width;
    m_pages[m_index]->height = height;
    if (m_index + 1 == m_pages.size()) {
        StartPictureUpload();
        return;
    }
    ++m_index;
    if (!StartConversion(*m_pages[m_index])) {
        Fail(kErrorLocal);
        return;
    }
    m_progress = 1 + static_cast<int>(static_cast<double>(m_index + 1) * 30.0 / static_cast<double>(m_pages.size()));
    NotifyTaskProgressChanged(self);
}

void CGalleryUploadTask::StartPictureUpload()
{
    auto self = Self();
    m_step = Uploading;
    m_index = 0;
    if (m_pages.empty() || OssUploadApi::AddUpLoadFile(m_pages[0]->converted, this) != 0) {
        Fail(kErrorUpload);
        return;
    }
    m_progress = 31;
    m_state = Uploading;
    SetCurrentTask(self);
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
}

void CGalleryUploadTask::OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                                              uint64_t)
{
    AtHome([=](CMaterialTaskBase& base) {
        static_cast<CGalleryUploadTask&>(base).UploadProgress(file_id, path, sent, total);
    });
}

void CGalleryUploadTask::UploadProgress(uint64_t file_id, const std::wstring& path, uint64_t sent, uint64_t total)
{
    auto self = Self();
    if (m_state != Uploading || !Current() || _wcsicmp(path.c_str(), m_pages[m_index]->converted.c_str()) != 0 ||
        total == 0)
        return;
    m_pages[m_index]->fileId = file_id;
    const double n = static_cast<double>(m_pages.size());
    m_progress = static_cast<int>(31.0 + static_cast<double>(m_index) * 60.0 / n +
                                  static_cast<double>(std::min(sent, total)) / static_cast<double>(total) * 60.0 / n);
    NotifyTaskProgressChanged(self);
}

void CGalleryUploadTask::OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring url)
{
    AtHome([=](CMaterialTaskBase& base) {
        static_cast<CGalleryUploadTask&>(base).UploadResult(result, file_id, path, url);
    });
}

void CGalleryUploadTask::UploadResult(int result, uint64_t file_id, const std::wstring& path, const std::wstring& url)
{
    auto self = Self();
    if (m_state != Uploading || !Current() || _wcsicmp(path.c_str(), m_pages[m_index]->converted.c_str()) != 0)
        return;
    if (result != 0) {
        Fail(kErrorLocal);
        return;
    }
    m_pages[m_index]->fileId = file_id;
    m_pages[m_index]->fileUrl = url;
    if (m_index + 1 == m_pages.size()) {
        RegisterMaterial();
        return;
    }
    ++m_index;
    if (OssUploadApi::AddUpLoadFile(m_pages[m_index]->converted, this) != 0) {
        Fail(kErrorLocal);
        return;
    }
    m_progress = 31 + static_cast<int>(static_cast<double>(m_index + 1) * 60.0 / static_cast<double>(m_pages.size()));
    NotifyTaskProgressChanged(self);
}

void CGalleryUploadTask::RegisterMaterial()
{
    AccountApi::AddMaterialRequest body = BeginRegistering(kTypeGallery, 0);
    for (const auto& page : m_pages) {
        AccountApi::AddMaterialRequest::ImagesEntry image;
        image.Assign(Util::XData::ValueBase::CreateObject(0));
        image.SetFileId(page->fileId);
        image.SetFileUrl(page->fileUrl.c_str());
        image.SetWidth(static_cast<uint32_t>(page->width));
        image.SetHeight(static_cast<uint32_t>(page->height));
        body.AppendImages(image);
    }
    AccountApi::AddMaterial(m_token.c_str(), body, Weakly(&CGalleryUploadTask::OnRegisterReply));
}

void CGalleryUploadTask::OnRegisterReply(int code, IXData* reply)
{
    if (m_state != Registering || m_materialId != 0 || !TakeMaterialId(code, reply))
        return;
    // One detail request confirms the material; the gallery stays current.
    m_step = ServerConverting;
    m_state = ServerConverting;
    QueryMaterialDetail();
}

void CGalleryUploadTask::OnDetailReply(int, IXData* reply)
{
    if (m_state != ServerConverting || m_materialId == 0 || !DetailMatches(reply, kDetailRetryMs))
        return;
    if (m_addTime == 0)
        m_addTime = AccountApi::GetMaterialDetailResponse(reply).GetAddTime();
    Succeed();
}

void CGalleryUploadTask::StopTransfer()
{
    if (m_state == ConvertingPictures)
        Aux::ImgConv::Stop(static_cast<Aux::ImgConv::CImgConvCallback*>(this));
    else if (Current())
        OssUploadApi::StopUploadFile(m_pages[m_index]->converted, this, ThreadPoolV4::DelTaskForceAndWait);
}

std::shared_ptr<IMaterialUploadTask> CreateGalleryUploadTask(const wchar_t* token, uint64_t corpId,
                                                             const wchar_t* roomCode)
{
    return std::make_shared<CGalleryUploadTask>(NextTaskId(), token, corpId, roomCode);
}

} // namespace MaterialUploadApi
