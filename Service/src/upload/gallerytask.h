/*
 * Declares the upload task that treats several pictures as one material. Conversion and transfer
 * results arrive through the two callback interfaces it implements, and m_pages with m_index
 * record which page the work has reached. State, progress, registration and the detail poll come
 * from CMaterialTaskBase, while the file accessors are overridden to work by page.
 */
#pragma once

// A picture-set material: each picture converted, then uploaded, then one
// AddMaterial listing them all and one detail request.

#include "materialtask.h"

#include <Service/imgconv.h>
#include <Service/ossuploadapi.h>

#include <vector>

namespace MaterialUploadApi {

class CGalleryUploadTask final : public CMaterialTaskBase,
                                 public Aux::ImgConv::CImgConvCallback,
                                 public OssUploadApi::IUploadFileSink {
public:
    struct PageInfo {
        std::wstring source;
        std::wstring converted;
        std::wstring extension; // with its dot
        uint64_t size = 0;
        int width = 0;
        int height = 0;
        uint64_t conversionId = 0;
        uint64_t fileId = 0;
        std::wstring fileUrl;
    };

    using CMaterialTaskBase::CMaterialTaskBase;
    ~CGalleryUploadTask() override;

    bool Start() override;
    int GetMaterialType() override { return 2; }
    uint32_t GetMaterialCategory() override { return 1; }
    // A fixed word, not the extension of a picture: IsImageMaterial compares with exactly this
    // text, so both must change together.
    const wchar_t* GetMaterialExtension() const override { return L"images"; }
    // Empty because the set has no single address; each page keeps its own in fileUrl.
    const wchar_t* GetMaterialFileUrl() override { return L""; }
    // GetMaterialDuration returns this count too, so a set of 12 pictures reports a duration of
    // 12.
    uint32_t GetMaterialPageCount() const override { return static_cast<uint32_t>(m_pages.size()); }
    bool SetMaterialFile(const wchar_t* path, int index) override;
    bool AddMaterialFile(const wchar_t* path) override;
    const wchar_t* GetMaterialFile(int index) override;
    int GetMaterialFileCount() override { return static_cast<int>(m_pages.size()); }
    uint64_t GetMaterialFileSize(int index) override;
    uint64_t GetMaterialTotalSize() override;

    void OnImgConvResult(const int32_t& result, const wchar_t* src_file, const wchar_t* dst_file, int width,
                         int height) override;
    void OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                              uint64_t third) override;
    void OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring url) override;

private:
    // With 3 pages, indexes 0 to 2 are current and 3 is past the end; an empty list has no current
    // page.
    bool Current() const { return m_index < m_pages.size(); }
    bool StartConversion(PageInfo& page);
    void StartPictureUpload();
    void UploadProgress(uint64_t file_id, const std::wstring& path, uint64_t sent, uint64_t total);
    void UploadResult(int result, uint64_t file_id, const std::wstring& path, const std::wstring& url);
    void RegisterMaterial();
    void OnRegisterReply(int code, IXData* reply);
    void OnDetailReply(int code, IXData* reply) override;
    // StopTask calls this only in the ConvertingPictures and Uploading states, before it sets
    // Cancelled.
    void StopTransfer() override;

    // Shared pointers keep a PageInfo at the same address when the vector grows.
    std::vector<std::shared_ptr<PageInfo>> m_pages;
    size_t m_index = 0;
};

} // namespace MaterialUploadApi
