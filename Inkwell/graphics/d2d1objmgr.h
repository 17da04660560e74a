#pragma once
// The drawing context's cache of what outlives a pass: pictures by path (and
// numeric alias ids standing for paths), veins (video-frame bitmaps), text
// formats and text layouts with their handles. Plus the pixel moves between
// targets, frames and files. Runs on the context's thread, without locks.

#include "graphics/textlayoutcache.h"

#include <platform/com_types.h>
#include <platform/draw/rendertarget.h>
#include <platform/draw/textlayout.h>

#include <Common/xdata/geometry.h>

#include <QImage>

#include <map>
#include <memory>
#include <string>

class video_frame_image_t;

struct BitmapEntry {
    QSizeF size;
    std::shared_ptr<const QImage> bitmap; // null while not loaded
};

class CD2D1ObjMgr final : public CTextLayourMgr {
public:
    CD2D1ObjMgr() = default;
    ~CD2D1ObjMgr() override;
    CD2D1ObjMgr(const CD2D1ObjMgr&) = delete;
    CD2D1ObjMgr& operator=(const CD2D1ObjMgr&) = delete;

    // Pictures. The first registration of an id keeps its path.
    HRESULT AliasImage(const uint32_t* id, const wchar_t* path);
    std::shared_ptr<const QImage> GetImage(const wchar_t* path, HRESULT* result);
    std::shared_ptr<const QImage> GetImage(const uint32_t* id, HRESULT* result);
    HRESULT GetImageMeta(const wchar_t* path, uint32_t& width, uint32_t& height);
    HRESULT GetImageMeta(const uint32_t* id, uint32_t& width, uint32_t& height);
    // Drops every loaded bitmap; paths, sizes and id registrations stay, so
    // images drawn by id keep working after a clear.
    int DeviceResourceClear();
    int ReleaseAll();

    // Veins: 32-bit premultiplied BGRA bitmaps under indexes from 1.
    int AllocVeins(uint32_t* index, const uint32_t* width, const uint32_t* height);
    int FreeVeins(const uint32_t& index);
    int HasVeins(const uint32_t& index);
    QImage* GetVeins(const uint32_t& index);
    QImage* FillVeins(const uint32_t& index, const void* pixels, const uint32_t& width, const uint32_t& height);
    int GetVeinsMeta(const uint32_t& index, uint32_t& width, uint32_t& height);

    // The text-layout cache. Formats are shared: callers never change one.
    std::shared_ptr<kmdraw::TextFormat> GetTextFormat(const TextFormatKey& key);
    // The cached layout of the key (made on first use); the handle is set to
    // the entry's, releasing the entry the handle held before.
    std::shared_ptr<kmdraw::TextLayout> GetTextLayout(const std::wstring& text, const float& max_width,
                                                      const float& max_height, const TextFormatKey& format,
                                                      std::shared_ptr<CTextLayourID>& handle);
    // The layout behind a handle; scale NaN: itself, else its variant with
    // box and font multiplied by scale.
    std::shared_ptr<kmdraw::TextLayout> GetDWTextLayoutObj(const std::shared_ptr<CTextLayourID>& id,
                                                           const float* scale);
    void ReleaseTextLayout(const uint64_t& id) override;
    // The release for a handle in hand.
    void ReleaseLayoutEntry(const std::shared_ptr<CTextLayourID>& handle);

    size_t LayoutCount() const { return layouts.size(); }
    size_t TextFormatCount() const { return formats.size(); }

private:
    long OutsideHolders(const std::shared_ptr<CTextLayourID>& handle) const;
    void Release(uint64_t id, long allowed);

    std::map<uint32_t, std::wstring> aliases;
    std::map<std::wstring, BitmapEntry> bitmaps;
    uint32_t veins_counter = 0;
    std::map<uint32_t, QImage> veins;
    std::map<TextFormatKey, std::shared_ptr<kmdraw::TextFormat>> formats;
    uint64_t layout_counter = 0;
    std::map<uint64_t, TextLayoutKey> layout_ids;
    std::map<TextLayoutKey, TextLayoutEntry> layouts;
};

// Decodes a picture for a target whose largest bitmap side is max_side.
HRESULT LoadBitmapFromFile(const wchar_t* path, int max_side, QImage& out);
// Copies region (target units, scaled by dpi/96) of target into frame as BGRA
// rows; the frame's width and height are made even.
HRESULT ExportRenderTargetToBGRA(const kmdraw::RenderTarget& target, const Rect3D& region, const float* dpi_x,
                                 const float* dpi_y, video_frame_image_t* frame);
// Writes region of target as a JPEG file, its size as computed.
HRESULT SaveBitmapToFile(const kmdraw::RenderTarget& target, const Rect3D& region, const float* dpi_x,
                         const float* dpi_y, const wchar_t* path);
// Draws bitmap into destination; a destination thinner than 0.001 draws nothing.
HRESULT DrawBitmapByDevice(kmdraw::RenderTarget& target, const QImage& bitmap, const QRectF& destination,
                           float opacity, kmdraw::Interpolation mode, const QRectF* source);
