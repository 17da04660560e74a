/*
 * Loads and caches pictures on demand, keeps numbered pixel bitmaps for callers to fill, shares
 * text layouts through counted handles, and copies target pixels into frames or JPEG files.
 * Picture requests, whether by id or for a size, end in GetImage by path, which loads when the
 * bitmap is missing. A layout is found by its key, and a handle's id leads back to that key, so
 * layouts and layout_ids must change together. Whether a layout entry may go is judged from handle
 * use counts, so one extra copy of a handle changes what Release decides.
 */
#include "graphics/d2d1objmgr.h"

#include <Common/clockmeter.h>
#include <Common/framepool.h>
#include <Common/log.h>
#include <platform/draw/imagefile.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// As a signed HRESULT this is negative, so the hr < 0 tests treat it as a failure.
constexpr HRESULT kNotLoaded = static_cast<HRESULT>(0x80070002u); // file not found
// Monotonic time: only differences between two calls mean anything, not the value itself.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Frames exported on this thread.
thread_local int64_t exportCounter = 0;

} // namespace

CD2D1ObjMgr::~CD2D1ObjMgr()
{
    ReleaseAll();
}

std::shared_ptr<const QImage> CD2D1ObjMgr::GetImage(const wchar_t* path, HRESULT* result)
{
    if (result)
        *result = S_OK;
    if (!path)
        return nullptr;
    // Creates the entry before loading. If the load fails, it stays with a null bitmap, so the
    // next call for this path tries again.
    BitmapEntry& entry = bitmaps[path];
    if (!entry.bitmap) {
        QImage image;
        HRESULT hr = LoadBitmapFromFile(path, kmdraw::RenderTarget::MaximumBitmapSize(), image);
        if (hr == E_OUTOFMEMORY) {
            Util::Log::Info(L"CD2D1ObjMgr", L"GetImage, LoadBitmapFromFile outofmemory, then clear mem, filepath: %s\n",
                            path);
            // Drops only the cache's references; a bitmap a caller still holds stays alive.
            // Entries are reset rather than erased, which keeps the reference entry valid for the
            // second and last attempt.
            for (auto& item : bitmaps)
                item.second.bitmap.reset();
            hr = LoadBitmapFromFile(path, kmdraw::RenderTarget::MaximumBitmapSize(), image);
        }
        if (hr < 0) {
            Util::Log::Info(L"CD2D1ObjMgr", L"GetImage, LoadBitmapFromFile hr: 0x%x, filepath: %s\n", hr, path);
            if (result)
                *result = hr;
            return nullptr;
        }
        // The size is kept apart from the bitmap so that it survives a clear; a reload sets it
        // anew.
        entry.size = QSizeF(image.size());
        entry.bitmap = std::make_shared<const QImage>(std::move(image));
        if (entry.size.width() == 0 || entry.size.height() == 0)
            Util::Log::Info(L"CD2D1ObjMgr", L"GetImage, LoadBitmapFromFile filepath: %s, width: %.3f, height: %.3f\n",
                            path, entry.size.width(), entry.size.height());
    }
    return entry.bitmap;
}

std::shared_ptr<const QImage> CD2D1ObjMgr::GetImage(const uint32_t* id, HRESULT* result)
{
    auto it = id ? aliases.find(*id) : aliases.end();
    if (it == aliases.end())
        return nullptr;
    return GetImage(it->second.c_str(), result);
}

HRESULT CD2D1ObjMgr::AliasImage(const uint32_t* id, const wchar_t* path)
{
    if (!id || !path)
        return E_INVALIDARG;
    // For an id already registered, the path argument is ignored and the first path is loaded
    // instead.
    auto it = aliases.find(*id);
    if (it == aliases.end())
        it = aliases.emplace(*id, path).first;
    HRESULT hr = S_OK;
    // Loads at once so that the caller learns of a failure here. The alias stays even then, and a
    // later request by id tries the load again.
    GetImage(it->second.c_str(), &hr);
    return hr;
}

HRESULT CD2D1ObjMgr::GetImageMeta(const wchar_t* path, uint32_t& width, uint32_t& height)
{
    if (!path)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    auto it = bitmaps.find(path);
    // A cleared bitmap is loaded again even though its old size is still stored.
    if (it == bitmaps.end() || !it->second.bitmap) {
        if (!GetImage(path, &hr))
            return hr < 0 ? hr : E_FAIL;
        // GetImage may just have inserted the entry, so the earlier iterator can be the end.
        it = bitmaps.find(path);
    }
    width = static_cast<uint32_t>(it->second.size.width());
    height = static_cast<uint32_t>(it->second.size.height());
    return hr;
}

HRESULT CD2D1ObjMgr::GetImageMeta(const uint32_t* id, uint32_t& width, uint32_t& height)
{
    auto it = id ? aliases.find(*id) : aliases.end();
    if (it == aliases.end())
        return E_FAIL;
    return GetImageMeta(it->second.c_str(), width, height);
}

int CD2D1ObjMgr::DeviceResourceClear()
{
    Util::Log::Info(L"CD2D1ObjMgr", L"DeviceResourceClear");
    for (auto& item : bitmaps)
        item.second.bitmap.reset();
    return 0;
}

int CD2D1ObjMgr::ReleaseAll()
{
    return 0;
}

// The index is both input and output. A vein of the same size is kept with its pixels; otherwise
// it is erased and a new number is handed out. With veins_counter at 5, resizing vein 3 erases 3
// and sets the index to 6. If the new image can't be allocated, the old vein is already gone and
// the index is unchanged.
int CD2D1ObjMgr::AllocVeins(uint32_t* index, const uint32_t* width, const uint32_t* height)
{
    if (!index || !width || !height)
        return E_INVALIDARG;
    auto it = veins.find(*index);
    if (it != veins.end()) {
        if (static_cast<uint32_t>(it->second.width()) == *width &&
            static_cast<uint32_t>(it->second.height()) == *height)
            return 1;
        veins.erase(it);
    }
    QImage image;
    // A zero side stores a null image under a valid index; FillVeins can give it a size later.
    if (*width && *height) {
        image = QImage(static_cast<int>(*width), static_cast<int>(*height), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return E_OUTOFMEMORY;
        // A new QImage has uninitialised pixels.
        image.fill(Qt::transparent);
    }
    ++veins_counter;
    veins[veins_counter] = std::move(image);
    *index = veins_counter;
    return 1;
}

int CD2D1ObjMgr::FreeVeins(const uint32_t& index)
{
    veins.erase(index);
    return 1;
}

int CD2D1ObjMgr::HasVeins(const uint32_t& index)
{
    return veins.count(index) ? 1 : 0;
}

// The pointer refers into the map: it survives changes to other veins but dangles once this one is
// freed or reallocated under a new index.
QImage* CD2D1ObjMgr::GetVeins(const uint32_t& index)
{
    auto it = veins.find(index);
    if (it == veins.end()) {
        Util::Log::Info(L"CVideoImage", L"GetVeins, NotFound idx: %u", index);
        return nullptr;
    }
    return &it->second;
}

// Replaces the pixels, and the size if it differs, under the same index. With null pixels or a
// zero side it changes nothing and just returns the image.
QImage* CD2D1ObjMgr::FillVeins(const uint32_t& index, const void* pixels, const uint32_t& width,
                               const uint32_t& height)
{
    auto it = veins.find(index);
    if (it == veins.end()) {
        Util::Log::Info(L"CVideoImage", L"FillVeins, NotFound idx: %u", index);
        return nullptr;
    }
    QImage& image = it->second;
    if (pixels && width && height) {
        if (static_cast<uint32_t>(image.width()) != width || static_cast<uint32_t>(image.height()) != height) {
            // Built separately, so a failed allocation leaves the old picture in place.
            QImage made(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
            if (made.isNull())
                return nullptr;
            image = std::move(made);
        }
        // The source must hold width * height * 4 bytes without row padding: at width 1920, row 2
        // starts at byte 15360. The size_t casts keep large offsets from wrapping at 32 bits.
        const auto* source = static_cast<const uint8_t*>(pixels);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(image.scanLine(static_cast<int>(row)), source + static_cast<size_t>(row) * width * 4,
                        static_cast<size_t>(width) * 4);
    }
    return &image;
}

int CD2D1ObjMgr::GetVeinsMeta(const uint32_t& index, uint32_t& width, uint32_t& height)
{
    auto it = veins.find(index);
    if (it == veins.end()) {
        Util::Log::Info(L"CVideoImage", L"GetVeinsMeta, NotFound idx: %u", index);
        return 0;
    }
    width = static_cast<uint32_t>(it->second.width());
    height = static_cast<uint32_t>(it->second.height());
    return 1;
}

std::shared_ptr<kmdraw::TextFormat> CD2D1ObjMgr::GetTextFormat(const TextFormatKey& key)
{
    auto it = formats.find(key);
    if (it != formats.end())
        return it->second;
    // Written as a negated comparison so that NaN is refused too, along with zero and negative
    // sizes.
    if (!(key.size > 0) || !std::isfinite(key.size))
        return nullptr;
    auto format = std::make_shared<kmdraw::TextFormat>();
    // Family and locale are the same for every format; only the key's size, weight, style and
    // stretch vary.
    format->family = QStringLiteral("Arial");
    format->locale = QStringLiteral("zh-cn");
    format->size = key.size;
    format->weight = key.weight;
    format->style = key.style;
    format->stretch = key.stretch;
    formats.emplace(key, format);
    return format;
}

std::shared_ptr<kmdraw::TextLayout> CD2D1ObjMgr::GetTextLayout(const std::wstring& text, const float& max_width,
                                                               const float& max_height, const TextFormatKey& format_key,
                                                               std::shared_ptr<CTextLayourID>& holder)
{
    // Box and format are part of the key, so the same text in another box gets its own entry.
    TextLayoutKey key;
    key.text = text;
    key.max_width = max_width;
    key.max_height = max_height;
    key.format = format_key;
    auto it = layouts.find(key);
    if (it == layouts.end()) {
        // On a refused format nothing is cached and the holder keeps its old handle.
        auto format = GetTextFormat(format_key);
        if (!format)
            return nullptr;
        TextLayoutEntry entry;
        entry.layout = std::make_shared<kmdraw::TextLayout>(text, *format, max_width, max_height);
        // Ids start at 1, which leaves 0 free to mean no layout in Release.
        ++layout_counter;
        entry.handle = std::make_shared<CTextLayourID>(layout_counter, this);
        layout_ids[layout_counter] = key;
        it = layouts.emplace(key, entry).first;
    }
    // Copied before the release below, which may erase entries from the map.
    const auto layout = it->second.layout;
    const auto own = it->second.handle;
    // Must run while holder still has the old handle, since Release allows for exactly that one
    // reference.
    if (holder && holder->GetID() != own->GetID())
        ReleaseLayoutEntry(holder);
    holder = own;
    return layout;
}

std::shared_ptr<kmdraw::TextLayout> CD2D1ObjMgr::GetDWTextLayoutObj(const std::shared_ptr<CTextLayourID>& id,
                                                                    const float* scale)
{
    if (!id)
        return nullptr;
    auto key = layout_ids.find(id->GetID());
    if (key == layout_ids.end())
        return nullptr;
    auto it = layouts.find(key->second);
    if (it == layouts.end() || !it->second.layout)
        return nullptr;
    if (!scale || std::isnan(*scale))
        return it->second.layout;
    // A copy, because GetTextLayout can insert and erase entries while the key is still needed.
    const TextLayoutKey base = it->second.layout ? key->second : TextLayoutKey();
    // Passing the previous variant as holder makes GetTextLayout release the old scale's layout
    // when the scale changes; at an unchanged scale the same entry is found and nothing is
    // released.
    std::shared_ptr<CTextLayourID> variant = it->second.variant;
    // Font and box scale together: size 12 in a 200 x 50 box at scale 1.5 becomes size 18 in 300 x
    // 75.
    TextFormatKey scaled = base.format;
    scaled.size *= *scale;
    auto layout = GetTextLayout(base.text, base.max_width * *scale, base.max_height * *scale, scaled, variant);
    // The base entry may have moved in the map: look it up again.
    auto again = layouts.find(base);
    // A null layout, as from scale 0 whose font size is refused, leaves the previous variant
    // recorded.
    if (again != layouts.end() && layout) {
        again->second.variant_scale = *scale;
        again->second.variant = variant;
    }
    return layout;
}

// Counts references to a handle from outside the cache, including local copies in running methods,
// which callers must allow for. It walks all the layouts, so its cost grows with the cache.
long CD2D1ObjMgr::OutsideHolders(const std::shared_ptr<CTextLayourID>& handle) const
{
    long inside = 1; // the entry's own handle
    for (const auto& item : layouts)
        if (item.second.variant == handle)
            ++inside;
    return handle.use_count() - inside;
}

void CD2D1ObjMgr::ReleaseTextLayout(const uint64_t& id)
{
    // The releasing holder still holds its handle.
    Release(id, 1);
}

void CD2D1ObjMgr::ReleaseLayoutEntry(const std::shared_ptr<CTextLayourID>& handle)
{
    if (handle)
        Release(handle->GetID(), 1);
}

// Erases the entry unless more than allowed outside references remain. With one element holding
// the handle, use_count is 2, minus 1 inside gives 1, and the entry goes; with two elements it
// gives 2 and the entry stays.
void CD2D1ObjMgr::Release(uint64_t id, long allowed)
{
    auto key = layout_ids.find(id);
    if (id == 0 || key == layout_ids.end())
        return;
    auto it = layouts.find(key->second);
    if (it == layouts.end())
        return;
    // This copy keeps the variant's handle alive after the base entry is erased, so its id can
    // still be read for the nested release.
    const std::shared_ptr<CTextLayourID> variant = it->second.variant;
    if (variant) {
        // Our local copy counts as one holder outside the entry.
        if (OutsideHolders(variant) > 1)
            return;
        // The entry's handle is still shared by another element: keep all.
        if (OutsideHolders(it->second.handle) > allowed)
            return;
        // Erased before the nested call so that this entry no longer counts as an inside holder of
        // the variant.
        layouts.erase(it);
        layout_ids.erase(key);
        // The one allowed reference is now the local copy above.
        Release(variant->GetID(), 1);
        return;
    }
    if (OutsideHolders(it->second.handle) > allowed)
        return;
    layouts.erase(it);
    layout_ids.erase(key);
}

HRESULT LoadBitmapFromFile(const wchar_t* path, int max_side, QImage& out)
{
    if (!path)
        return E_INVALIDARG;
    const int status = kmdraw::LoadImageFile(path, max_side, out);
    // Kept apart from other failures because GetImage answers this code by clearing its bitmaps
    // and retrying; every other negative status becomes kNotLoaded.
    if (status == -14)
        return E_OUTOFMEMORY;
    if (status < 0) {
        Util::Log::Info(L"LoadBitmapFromFile", L"CreateDecoderFromFilename Failed, hr: 0x%x, uri: %s", kNotLoaded,
                        path);
        return kNotLoaded;
    }
    return S_OK;
}

namespace {
QRect PixelRegion(const Rect3D& region, float dpi_x, float dpi_y, bool even)
{
    const int w = static_cast<int>(region.right - region.left);
    const int h = static_cast<int>(region.bottom - region.top);
    int pw = static_cast<int>(static_cast<float>(w) * dpi_x / 96.0f);
    int ph = static_cast<int>(static_cast<float>(h) * dpi_y / 96.0f);
    if (even) {
        // Clears the lowest bit, so a side of 1 pixel becomes 0 and the export refuses it.
        pw &= ~1;
        ph &= ~1;
    }
    const int x0 = static_cast<int>(region.left * dpi_x / 96.0f);
    const int y0 = static_cast<int>(region.top * dpi_y / 96.0f);
    return QRect(x0, y0, pw, ph);
}
} // namespace

HRESULT ExportRenderTargetToBGRA(const kmdraw::RenderTarget& target, const Rect3D& region, const float* dpi_x,
                                 const float* dpi_y, video_frame_image_t* frame)
{
    const int64_t t0 = NowMs();
    if (!frame || !target.IsValid())
        return E_INVALIDARG;
    // A null dpi counts as 96, one pixel per unit.
    const QRect r = PixelRegion(region, dpi_x ? *dpi_x : 96.0f, dpi_y ? *dpi_y : 96.0f, true);
    if (r.width() <= 0 || r.height() <= 0)
        return E_INVALIDARG;
    // Pixels outside the target read as transparent, as a copy of a region
    // past the bitmap's edge leaves them.
    QImage part(r.width(), r.height(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels of part are read.
        QPainter painter(&part);
        // Source mode copies colour and alpha as they are instead of blending them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), target.Image(), r);
    }
    const int64_t t1 = NowMs();
    // Widened first so that the product is computed in 64 bits; 1920 x 1080 gives 8294400 bytes.
    const uint64_t bytes = static_cast<uint64_t>(r.width()) * r.height() * 4;
    // Must succeed before the buffer is written; on failure neither the fields below nor the
    // counter change.
    if (!frame->CheckSize(bytes, static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()))) {
        Util::Log::Info(L"ExportRenderTargetToBGRA", L"new Failed: %u", static_cast<unsigned>(bytes));
        return E_OUTOFMEMORY;
    }
    frame->width = static_cast<uint32_t>(r.width());
    frame->height = static_cast<uint32_t>(r.height());
    frame->format = FrameFormatBGRA;
    // Numbers the successful exports of this thread from 1, so frames exported on different
    // threads can carry equal values.
    frame->pts = ++exportCounter;
    frame->tick = UtilClockMeter::LocalTimeMeter::GetCurrentClock();
    const size_t rowBytes = static_cast<size_t>(r.width()) * 4;
    // Rows are packed in the frame with no padding between them.
    for (int row = 0; row < r.height(); ++row)
        std::memcpy(frame->buffer + row * rowBytes, part.constScanLine(row), rowBytes);
    const int64_t t2 = NowMs();
    // The first figure is the milliseconds spent drawing the region, the fifth those spent on the
    // size check and row copy; the others are fixed zeros.
    Util::Log::Info(L"ExportRenderTargetToBGRA", L"Frame_XXX begin, seq: %lld, stamp: %lld, (%u, %u, %u, %u, %u, %u)",
                    static_cast<long long>(frame->pts), static_cast<long long>(frame->tick),
                    static_cast<unsigned>(t1 - t0), 0u, 0u, 0u, static_cast<unsigned>(t2 - t1), 0u);
    return S_OK;
}

HRESULT SaveBitmapToFile(const kmdraw::RenderTarget& target, const Rect3D& region, const float* dpi_x,
                         const float* dpi_y, const wchar_t* path)
{
    if (!path || !target.IsValid())
        return E_INVALIDARG;
    // Odd sizes are kept here, unlike in the frame export.
    const QRect r = PixelRegion(region, dpi_x ? *dpi_x : 96.0f, dpi_y ? *dpi_y : 96.0f, false);
    if (!kmdraw::SaveJpeg(target.Image(), r, path)) {
        Util::Log::Info(L"SaveBitmapToFile", L"pFEncode->WriteSource, hr: 0x%x\n", E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT DrawBitmapByDevice(kmdraw::RenderTarget& target, const QImage& bitmap, const QRectF& destination,
                           float opacity, kmdraw::Interpolation mode, const QRectF* source)
{
    // An empty or inverted destination is logged and reported as success, so the caller does not
    // see it as a drawing error.
    if (destination.right() <= destination.left() + 0.001 || destination.bottom() <= destination.top() + 0.001) {
        Util::Log::Info(L"DrawBitmapByDevice", L"destinationRectangle: %f - %f - %f - %f", destination.left(),
                        destination.top(), destination.right(), destination.bottom());
        return S_OK;
    }
    target.DrawBitmap(bitmap, destination, opacity, mode, source ? *source : QRectF());
    return S_OK;
}
