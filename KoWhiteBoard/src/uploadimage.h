#pragma once

// Uploads one local picture for the board: a converted copy in the user
// image folder goes to object storage, then into the common file cache
// under the name of its URL. Content uploaded before in this session (same
// MD5) is not uploaded again. Upload reports come on library threads and
// are handled on the thread that made the delegate.

#include <Service/imgconv.h>
#include <Service/ossuploadapi.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace kowb {
constexpr unsigned IMAGE_ERR_NO_FILE = 10000000;
constexpr unsigned IMAGE_ERR_FAILED = 10000001;
} // namespace kowb

class CUploadImageDelegate : public OssUploadApi::IUploadFileSink, public Aux::ImgConv::CImgConvCallback {
public:
    CUploadImageDelegate();
    ~CUploadImageDelegate() override;

    void UploadImage(const std::wstring& sourcePath);
    void CancelUpload();
    std::wstring Checksum() const { return m_checksum; }
    std::wstring SourcePath() const { return m_source; }
    std::wstring TargetPath() const { return m_target; }
    bool IsBusy() const { return !m_checksum.empty(); }
    void ClearCache() { m_cache.clear(); }
    // Target file for a source: "<folder>/<name>_<md5>.<ext>".
    static std::wstring TargetFor(const std::wstring& folder, const std::wstring& source, const std::wstring& md5);

    void OnUpLoadFileProgress(uint64_t fileId, std::wstring path, uint64_t sent, uint64_t total,
                              uint64_t third) override;
    void OnUpLoadFileResult(int result, uint64_t fileId, std::wstring path, std::wstring url) override;
    void OnImgConvResult(const int32_t& result, const wchar_t* src, const wchar_t* dst, int width,
                         int height) override;

protected:
    virtual void OnImageUploadStart(const std::wstring& /*source*/, const std::wstring& /*target*/) {}
    virtual void OnImageUploadProgress(const std::wstring&, const std::wstring&, uint64_t, uint64_t) {}
    virtual void OnImageUploadResult(unsigned code, const std::wstring& source, const std::wstring& local,
                                     const std::wstring& url) = 0;

private:
    void Reset();
    void StartConversion();
    void QueueUpload();
    void Here(std::function<void()> fn);

    QObject m_context;
    std::wstring m_checksum;
    std::wstring m_source;
    std::wstring m_target;
    uint64_t m_convTask = 0;
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> m_cache;
};
