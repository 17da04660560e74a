/*
 * Declares two page elements that can exist before their files do. CScaleImage tracks its place
 * and its image size with separate flags, since a record may give the place before the file gives
 * the size. CFixedImage overrides no mouse methods; it is driven by paths, reload claims and
 * activity calls, and its place follows from the clip rectangle.
 */
#pragma once
// Pictures on a page: a placed picture (type 12) that can be dragged,
// resized about its aspect ratio and zoomed with the wheel, and the page's
// background picture (type 1) with its thumbnail and loading animation.

#include "model/elementbase.h"
#include "model/imageindex.h"

#include <map>
#include <string>

class CScaleImage final : public CElementBase, public CImageIndexBase, public CElemCacheBase<IntermediateActionImage> {
public:
    CScaleImage(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);
    ~CScaleImage() override;

    void Dump(std::wstring& text) override;
    void KillFocus() override {}
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state, const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    void MouseWheel(const float& delta) override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    bool UpdateFileState(const wchar_t* path, const int32_t& state) override;
    // Names the cache base outright, since an unqualified call would run this override again
    // without end.
    void FlushActions() override { CElemCacheBase<IntermediateActionImage>::FlushActions(); }
    virtual int QueryExtra() { return 0; }
    virtual void SyncCurrentRect();

    void SetAttr(const IntermediateObjectImage& record, const int32_t& eot);
    void ApplyMove(const int64_t& tick, const Point3D& offset, const int32_t& eot);
    // May set the rectangle but leaves the handles alone, so LayoutHandles has to follow.
    void CalcImageInsertSize();
    void LayoutHandles();

    const Rect3D& GetRawRect() const { return _rt; }
    const std::wstring& GetFilePath() const { return _file_path; }
    bool IsValidPos() const { return _is_valid_pos != 0; }
    bool IsValidImageSize() const { return _is_valid_imgsize != 0; }
    const std::map<uint32_t, Rect3D>& GetHandles() const { return _handles; }

private:
    // Puts p into the action's offset_old as it is and into offset negated.
    void EmitAction(const int32_t& end_flag, const bool& is_undoredo, const bool& is_move, const PointOpt& p);

    std::wstring _file_path;
    // Size in pixels, from which resizing takes its proportions; meaningful only once
    // _is_valid_imgsize is 1.
    Size3D _image_size;
    int32_t _is_valid_pos = 0;
    int32_t _is_valid_imgsize = 0;
    std::string _url;
    // Highest tick taken in by SetAttr or ApplyMove. It does not fall, and local drags and wheel
    // steps do not raise it.
    int64_t _last_tick = 0;
    float _last_scale = 1.0f;
    // Corner rectangles by image number, as of the last LayoutHandles call.
    std::map<uint32_t, Rect3D> _handles;
};

class CFixedImage final : public CElementBase {
public:
    CFixedImage(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);

    void Dump(std::wstring& text) override;
    void StartActivity() override;
    void StopActivity() override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    bool UpdateFileState(const wchar_t* path, const int32_t& state) override;

    void SetAttr(const wchar_t* image_path, const wchar_t* thumb_path);
    int ClaimReload();
    void ResetReload(const int32_t* state);
    std::wstring GetImagePath() const { return _strImageFilePath; }
    void CalcImageInsertSize();

    bool HasPicture() const { return _exist_pic != 0; }
    bool HasThumbnail() const { return _exist_thumb_pic != 0; }
    bool IsLoading() const { return _loading_anim.IsRunning(); }
    const Rect3D& GetRawRect() const { return _rt; }

private:
    bool FitInto(const std::wstring& path, const wchar_t* label, const wchar_t* label2);

    // Once 1 it stays 1, which ends both the measuring and the loading animation.
    int32_t _exist_pic = 0;
    std::wstring _strImageFilePath;
    // Can be 1 together with _exist_pic if the thumbnail came first; Draw then uses the full
    // picture.
    int32_t _exist_thumb_pic = 0;
    std::wstring _strImageFileThumbPath;
    int32_t _reload_claimed = 0;
    CImageAnimation _loading_anim{50, 110, 136};
};

// The largest size of w × h proportions inside box.
Size3D FitSizeKeepRatio(const Size3D& box, const float& w, const float& h);
