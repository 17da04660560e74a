#pragma once
// The author-name tips of elements other participants are working on: one
// per participant, dropped 2000 ms after it first appeared. Owns the thread's
// name and colour caches. Tips are kept, not painted.

#include "model/colorcache.h"
#include "model/elementbase.h"
#include "model/namecache.h"

#include <Common/threadpool.h>

#include <cstdint>
#include <map>
#include <vector>

struct AuthorTip {
    uint32_t uid = 0;
    std::vector<Rect3D> rects;
    int64_t shown_at = 0; // ms
    int32_t shown = 0;
    int32_t finished = 0;
    int32_t kind = 0; // 1 laser pointer, 2 any other element
};

struct ObjTypeKeyLess {
    bool operator()(const ObjTypeKey& a, const ObjTypeKey& b) const
    {
        return a.type != b.type ? a.type < b.type : a.ioi < b.ioi;
    }
};

class CAuthorTips {
public:
    static constexpr int64_t kTipLifeMs = 2000;
    static constexpr unsigned int kTimerMs = 200;

    CAuthorTips();
    CAuthorTips(const CAuthorTips&) = delete;
    CAuthorTips& operator=(const CAuthorTips&) = delete;
    virtual ~CAuthorTips();

    void UpdateTip(const ObjTypeKey& key, const uint32_t& uid, const Rect3D& rect, const int32_t& kind);
    void FinishTip(const ObjTypeKey& key, const uint32_t& uid, const Rect3D& rect);
    void Draw(const ElemDrawParam& param);
    void SetDisabled(const int32_t& disabled) { _disabled = disabled; }
    AuthorTip* FindTip(const ObjTypeKey& key, bool create);
    void OnTimer();
    void RefreshTip(const ObjTypeKey& key, bool force);
    void OnNameArrived(uint32_t uid);

    // The name shown for a tip: the participant's, or a placeholder while it is fetched.
    const std::wstring& GetTipText() const { return _last_text; }
    size_t GetTipCount() const { return _tips.size(); }
    CNameCache& GetNameCache() { return _names; }
    CColorCache& GetColorCache() { return _colors; }

private:
    int32_t _disabled = 0;
    std::map<ObjTypeKey, AuthorTip, ObjTypeKeyLess> _tips;
    ThreadPoolV4::CTaskTimerHelper _timer;
    CNameCache _names;
    CColorCache _colors;
    std::wstring _last_text;
};
