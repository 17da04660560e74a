#pragma once
// The common alias images (remove icon, handles, media controls, animation
// frames) registered with the thread's drawing context before the first
// element that draws them exists, and the two timed animations.

#include "graphics/graphcontext.h"

#include <Common/threadpool.h>

#include <cstdint>
#include <map>
#include <string>

class CImageIndexBase {
public:
    CImageIndexBase();
    CImageIndexBase(const CImageIndexBase&) = delete;
    CImageIndexBase& operator=(const CImageIndexBase&) = delete;
    virtual ~CImageIndexBase();

    static void InitCommonAliasImage();
    // id → file path, 76 entries.
    static std::map<uint32_t, std::wstring> CommonAliasImages();
    static bool IsCommonAliasImageInit();
};

// The four corner handles (ids 14 left-top, 15 right-top, 16 right-bottom,
// 17 left-bottom) of their pictures' size, each outside its corner of rect
// and touching it with its inner corner; none without a drawing context.
std::map<uint32_t, Rect3D> CornerHandleRects(const Rect3D& rect);

class CImageAnimation : public CImageIndexBase {
public:
    CImageAnimation(const int& interval, const int& first_id, const int& end_id);
    ~CImageAnimation() override;

    void SetRunning(const int& on);
    void Draw(CGraphContext* context, const uint32_t& target, const Point3D& centre);
    void DrawIn(CGraphContext* context, const uint32_t& target, const Rect3D& box);
    uint32_t CurrentImage() const { return _first_id + static_cast<uint32_t>(_frame); }
    bool IsRunning() const { return _running != 0; }

private:
    uint32_t _interval;
    uint32_t _first_id;
    uint32_t _end_id;
    uint64_t _frame = 0;
    uint32_t _running = 0;
    ThreadPoolV4::CTaskTimerHelper _timer;
};

class CTextAnimation : public CImageIndexBase {
public:
    explicit CTextAnimation(const int& interval);
    ~CTextAnimation() override;

    void SetRunning(const int& on);
    void Draw(CGraphContext* context, const uint32_t& target, const std::wstring& text, const uint32_t& flags,
              const void* reserved, const AxisWidthValue& font_size, const uint32_t& color, const Rect3D& box,
              const RoundClip* clip);
    // The string Draw would hand the context now.
    std::wstring VisibleText(const std::wstring& text);

private:
    uint32_t _interval;
    uint64_t _offset = 0;
    uint32_t _running = 0;
    ThreadPoolV4::CTaskTimerHelper _timer;
};
