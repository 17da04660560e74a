#pragma once

// The imaging kit the whiteboard stack loads pictures with and writes JPEGs
// with: the calls its callers make, over Qt's image classes.

#include <cstdint>
#include <memory>

#define CXIMAGE_API __attribute__((visibility("default")))

enum ENUM_CXIMAGE_FORMATS : uint32_t {
    CXIMAGE_FORMAT_UNKNOWN = 0, // detect from the content
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_GIF = 2,
    CXIMAGE_FORMAT_JPG = 3,
    CXIMAGE_FORMAT_PNG = 4,
};

class CXIMAGE_API CxImage {
public:
    explicit CxImage(uint32_t imageType = CXIMAGE_FORMAT_UNKNOWN);
    ~CxImage();
    CxImage(const CxImage&) = delete;
    CxImage& operator=(const CxImage&) = delete;

    // Paths are wide text (UTF-32 here), converted to the file system's UTF-8.
    bool Load(const wchar_t* fileName, uint32_t imageType = CXIMAGE_FORMAT_UNKNOWN);
    // Writes through "<name>.part" and renames it, so a failure leaves no file.
    bool Save(const wchar_t* fileName, uint32_t imageType);
    bool IsValid() const;
    void SetJpegQuality(uint8_t quality); // 0..100
    uint8_t GetJpegQuality() const;
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
