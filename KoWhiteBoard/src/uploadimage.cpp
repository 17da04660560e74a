/*
 * Carries one picture at a time through conversion, upload and a move into the common cache, then
 * reports the outcome to the derived class. The target path identifies the job: a report whose
 * path differs from m_target is dropped. Finished jobs are remembered by content checksum, and
 * Reset clears the job's fields but not that memory.
 */
#include "uploadimage.h"

#include <Common/md5.h>
#include <Common/path.h>
#include <platform/text.h>

#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <cstdio>

namespace {
bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return platform::EqualNoCase(a, b);
}
} // namespace

CUploadImageDelegate::CUploadImageDelegate() = default;

// The derived class is already destroyed here, so conversion and upload are stopped before a
// report could reach its overrides.
CUploadImageDelegate::~CUploadImageDelegate()
{
    Aux::ImgConv::Stop(this);
    if (!m_target.empty())
        OssUploadApi::StopUploadFile(m_target, this, ThreadPoolV4::DelTaskForceAndWait);
}

// The last dot separates the extension: folder "img", source "C:\pics\cat.v2.png" and checksum
// "ab12" give "img/cat.v2_ab12.png". A slash is looked for only if there is no backslash.
std::wstring CUploadImageDelegate::TargetFor(const std::wstring& folder, const std::wstring& source,
                                             const std::wstring& md5)
{
    size_t slash = source.find_last_of(L"\\");
    if (slash == std::wstring::npos)
        slash = source.find_last_of(L'/');
    const std::wstring file = slash == std::wstring::npos ? source : source.substr(slash + 1);
    const size_t dot = file.rfind(L'.');
    const std::wstring name = dot == std::wstring::npos ? file : file.substr(0, dot);
    const std::wstring ext = dot == std::wstring::npos ? std::wstring() : file.substr(dot + 1);
    return folder + L"/" + name + L"_" + md5 + L"." + ext;
}

void CUploadImageDelegate::Here(std::function<void()> fn)
{
    if (QThread::currentThread() == m_context.thread())
        fn();
    else
        QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection);
}

// Runs after the result callback, whose arguments refer to these fields. A new upload started
// inside that callback would therefore lose its state.
void CUploadImageDelegate::Reset()
{
    m_checksum.clear();
    m_source.clear();
    m_target.clear();
    m_convTask = 0;
}

// Call it only when IsBusy is false, since a new job overwrites the fields of the current one.
void CUploadImageDelegate::UploadImage(const std::wstring& sourcePath)
{
    if (!Util::Path::IsFileExist(sourcePath)) {
        OnImageUploadResult(kowb::IMAGE_ERR_NO_FILE, sourcePath, L"", L"");
        Reset();
        return;
    }
    std::wstring md5;
    Util::MD5::GetFileMD5Value(sourcePath, md5);
    m_checksum = md5;
    m_source = sourcePath;
    m_target = TargetFor(Util::Path::GetUserImagePath().GetString(), sourcePath, md5);
    auto cached = m_cache.find(md5);
    // The checksum covers content, so a renamed copy also hits. The local file is checked again
    // because it may have been deleted since.
    if (cached != m_cache.end() && !cached->second.second.empty() && Util::Path::IsFileExist(cached->second.first)) {
        OnImageUploadResult(0, m_source, cached->second.first, cached->second.second);
        Reset();
        return;
    }
    StartConversion();
    OnImageUploadStart(m_source, m_target);
}

void CUploadImageDelegate::StartConversion()
{
    if (Aux::ImgConv::Start(m_source.c_str(), m_target.c_str(), this, &m_convTask) < 0) {
        OnImageUploadResult(kowb::IMAGE_ERR_FAILED, m_source, m_target, L"");
        Reset();
    }
}

void CUploadImageDelegate::OnImgConvResult(const int32_t& result, const wchar_t*, const wchar_t* dst, int, int)
{
    const std::wstring path = dst ? dst : L"";
    if (!SamePath(path, m_target))
        return;
    // The conversion has ended, so CancelUpload must not try to stop it.
    m_convTask = 0;
    if (result >= 0 && Util::Path::IsFileExist(m_target)) {
        QueueUpload();
        return;
    }
    OnImageUploadResult(kowb::IMAGE_ERR_FAILED, m_source, m_target, L"");
    Reset();
}

void CUploadImageDelegate::QueueUpload()
{
    if (OssUploadApi::AddUpLoadFile(m_target, this) != 0) {
        OnImageUploadResult(kowb::IMAGE_ERR_FAILED, m_source, m_target, L"");
        Reset();
    }
}

void CUploadImageDelegate::OnUpLoadFileProgress(uint64_t, std::wstring path, uint64_t sent, uint64_t total, uint64_t)
{
    Here([this, path, sent, total] {
        // Compared inside Here because m_target belongs to the delegate's thread. The sent count
        // is capped: 1050 of 1000 is reported as 1000.
        if (SamePath(path, m_target))
            OnImageUploadProgress(m_source, m_target, std::min(sent, total), total);
    });
}

void CUploadImageDelegate::OnUpLoadFileResult(int result, uint64_t, std::wstring path, std::wstring url)
{
    Here([this, result, path, url] {
        if (!SamePath(path, m_target))
            return;
        if (result != 0) {
            OnImageUploadResult(kowb::IMAGE_ERR_FAILED, m_source, m_target, url);
            Reset();
            return;
        }
        const std::wstring local = Util::Path::GetCommonFilePath(url);
        // QFile::rename does not overwrite, so an older file under this name has to go first.
        QFile::remove(QString::fromStdWString(local));
        if (QFile::rename(QString::fromStdWString(m_target), QString::fromStdWString(local))) {
            // Stored only once the file is in place, so the entry names a path that existed.
            m_cache[m_checksum] = {local, url};
            OnImageUploadResult(0, m_source, local, url);
        } else {
            OnImageUploadResult(kowb::IMAGE_ERR_FAILED, m_source, m_target, url);
        }
        Reset();
    });
}

// Ends the job without a result callback. The target is cleared last because stopping the upload
// needs it; after that, reports still queued for its path no longer match.
void CUploadImageDelegate::CancelUpload()
{
    if (m_convTask) {
        Aux::ImgConv::Stop(m_convTask);
        m_convTask = 0;
    }
    if (!m_target.empty())
        OssUploadApi::StopUploadFile(m_target, this, ThreadPoolV4::DelTaskForceAndWait);
    m_target.clear();
}
