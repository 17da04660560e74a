#pragma once
// The movie element of a board page (kind 14): one movie, or an audio item in
// TRTC music mode, that its owner plays, pauses, seeks, sets in volume,
// moves, resizes and closes while the others follow. Its furniture (caption,
// control bar, centre button, volume popup, corner handles) is laid out in
// screen pixels turned into board units, so it keeps its size on screen at
// every zoom; a loaded video covers the visible board area.

#include "model/elementbase.h"
#include "model/imageindex.h"
#include "playback/playbackbase.h"
#include "sketchpad/seams.h"

#include <Common/framepool.h>

#include <map>
#include <memory>

class CGraphContext;
class CVeinsIndex;

// Hit states of the movie element.
enum MoiveHitState : int32_t {
    EST_MOIVE_MOVE = 0,
    EST_MOIVE_SIZE_LT = 10,
    EST_MOIVE_SIZE_RT = 11,
    EST_MOIVE_SIZE_RB = 12,
    EST_MOIVE_SIZE_LB = 13,
    EST_MOIVE_CAPTION_MINIMIZED = 21,
    EST_MOIVE_PROGRESS = 22,
    EST_MOIVE_PLAY = 23,
    EST_MOIVE_VOLUME = 24,
    EST_MOIVE_VOLUME_POPUP = 25,
    EST_MOIVE_NO_DEVICE = 27,
};

// Region keys of the movie's layout.
enum MoiveRegion : uint32_t {
    MR_CAPTION_ICON = 1,
    MR_TITLE = 2,
    MR_CLOSE_ALT = 3,
    MR_CLOSE = 4,
    MR_AUDIO_CAPTION = 5,
    MR_CENTER = 11,
    MR_WHOLE = 13,
    MR_PLAY = 21,
    MR_POSITION = 22,
    MR_PROGRESS = 23,
    MR_DURATION = 24,
    MR_VOLUME = 25,
    MR_NO_DEVICE = 27,
    MR_STATE = 30,
    MR_VOLUME_POPUP = 41,
};

// "%02d:%02d:%02d" of a position in milliseconds, hours wrapping at 100.
std::wstring FormatMoiveTime(const int64_t& ms);

class CPlaybackMoive : public CElementBase, public CImageIndexBase, public CPlaybackBase, public IPlaybackElement {
public:
    CPlaybackMoive(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);
    ~CPlaybackMoive() override;

    void Dump(std::wstring& text) override;
    bool LButtonDown(const int32_t& state, const PointOpt& point) override;
    void LButtonUp(const int32_t& state, const PointOpt& point) override;
    void KillFocus() override;
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state,
                         const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    void MouseLeave() override;
    void MouseWheel(const float& delta) override;
    void StartActivity() override;
    void StopActivity() override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    bool UpdateFileState(const wchar_t* path, const int32_t& state) override;
    void FlushActions() override;
    void EnableOperate(const int32_t& enable) override;
    bool IsOwnedBySelf() override;
    uint32_t GetOwnerUid() override;
    // 1 unless audio: the popups stay inside the visible board area.
    int IsViewBound();

    virtual int32_t SetMediaAttr(IntermediateObjectMoive* record, const int32_t& operation,
                                 const IntermediateObjectID* media_list_id = nullptr);
    void SetMediaListId(const IntermediateObjectID& id) override;
    virtual void GetMediaListId(IntermediateObjectID& id) const;
    virtual void ClearMediaList();
    void DoSyncSendList(const int32_t& is_clear);

    // What the page asks of its movies: the record is applied on a copy; the
    // play list calls concern the music element and are refused here.
    int SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                     const IntermediateObjectID* extra) override;
    void SyncClearList() override { ClearMediaList(); }
    void SetList(const IntermediateObjectMediaList& list, const int32_t& eot) override;
    int AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem& item) override;
    void CheckSyncTimers() override { CheckStateTimer(); }

    void OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason) override;
    void OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq) override;
    void OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags) override;
    void OnMediaPlayer_Bitrate(const std::wstring& uri, const int32_t& bitrate) override;
    void OnMediaPlayer_AttachVideo(const std::wstring& uri, std::shared_ptr<video_frame_pool_t> video,
                                   std::shared_ptr<video_frame_pool_t> subtitle,
                                   std::shared_ptr<audio_frame_pool_t> audio) override;
    void OnMediaPlayer_StateChange() override;
    void FlushRecords() override;

    // Layout (board units from screen pixels); 0 without a drawing context.
    int UpdateLayout();
    Rect3D CalcWindowRect(int& compact);
    float LayoutCaption(const Rect3D& r, const float& p, Rect3D& icon, Rect3D& title, Rect3D& close);
    Size3D LayoutConsole(const Rect3D& r, const float& p, Rect3D& play, Rect3D& position, Rect3D& progress,
                         Rect3D& duration, Rect3D& volume, Rect3D& no_device, Rect3D& state_text);
    Rect3D LayoutCenterButton(const float& p, const Rect3D& element);
    Size3D GetMinSize(const float& p) const;
    // A volume 0..100 from a point on the open popup's track; false off it.
    bool VolumeFromPoint(const Point3D& point, float& volume);
    // The board size of one screen pixel now (the context's unit / zoom).
    float PixelUnit();

    void OnFrameTimer();
    static int FillVeins(CGraphContext* context, CVeinsIndex& veins, video_frame_image_t* image);

    const std::map<uint32_t, Rect3D>& Regions() const { return _regions; }
    const std::map<uint32_t, Rect3D>& Handles() const { return _handles; }
    const Rect3D& ElementRect() const { return _rt; }
    const Rect3D& WindowRect() const { return _wnd_rect; }
    int64_t DragPosition() const { return _drag_position; }
    uint16_t Volume() const { return _volume; }

private:
    bool IsOwner();
    bool IsMovable();
    bool IsHiddenFromMe();
    Rect3D PopupBound();
    Rect3D VisibleArea();
    bool SeekPositionFromPoint(const Point3D& point, int64_t& position);
    void Redraw();
    void RemoveSelf();
    Size3D TextSize(const wchar_t* sample, const float& line_height, const uint32_t& flags,
                    AxisWidthValue* font_size = nullptr);
    void DrawCaption(const ElemDrawParam& param);
    void DrawConsole(const ElemDrawParam& param);
    void DrawVolumePopup(const ElemDrawParam& param);
    void DrawFocus(const ElemDrawParam& param, const int32_t& focus_state);
    void DrawTextIn(CGraphContext* context, const std::wstring& text, const Rect3D& box, const uint32_t& flags);

    int64_t _drag_position = -1;
    std::shared_ptr<video_frame_pool_t> _video_pool;
    std::shared_ptr<video_frame_image_t> _frame_image;
    std::unique_ptr<CVeinsIndex> _video_veins;
    uint64_t _video_seq = 0;
    Rect3D _wnd_rect;
    IntermediateObjectID _media_list_id;
    ThreadPoolV4::CTaskTimerHelper _frame_timer;
    std::map<uint32_t, Rect3D> _regions;
    std::map<uint32_t, Rect3D> _handles;
    float _last_scale_ratio = 1.0f;
    Size3D _last_unit;
    int _operate_enabled = 1;
};
