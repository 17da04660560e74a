#pragma once
// The board's music player (kind 15): a play list of audio items on a page,
// played one at a time, each by a relay element carrying the playback base.
// Only the current item's relay sends its play state; changes of the list
// itself travel as media-list records, at most one per 400 ms. The owner of
// the current item sees the full panel, everyone else a small one while it
// plays or is paused.

#include "model/elementbase.h"
#include "model/imageindex.h"
#include "playback/playbackbase.h"
#include "sketchpad/seams.h"

#include <map>
#include <memory>
#include <string>

class CPlaybackMusic;

// List order: the user id compared as a signed number, then the sequence.
struct MusicItemOrder {
    bool operator()(const IntermediateObjectID& a, const IntermediateObjectID& b) const
    {
        const int32_t ua = static_cast<int32_t>(a.uid), ub = static_cast<int32_t>(b.uid);
        return ua != ub ? ua < ub : a.seq < b.seq;
    }
};

class CPlaybackMusicRelay : public CElementBase, public CPlaybackBase {
public:
    CPlaybackMusicRelay(CPlaybackMusic* list, const wid_t& sid, const IntermediateObjectID& ioi);
    ~CPlaybackMusicRelay() override = default;

    void SetDelOpUid(const uint32_t& uid) override;
    void FlushActions() override { CElemCacheBase<IntermediateActionMoive>::FlushActions(); }
    void Detach() { _list = nullptr; }

    void OnMediaPlayer_ErrorNotify(const HRESULT& hr, const std::wstring& reason) override;
    void OnMediaPlayer_Progress(const std::wstring& uri, const int64_t& position, const uint32_t& seek_seq) override;
    void OnMediaPlayer_MetaCap(const std::wstring& uri, const uint16_t& flags) override;
    void OnMediaPlayer_Bitrate(const std::wstring& uri, const int32_t& bitrate) override;
    void OnMediaPlayer_AttachVideo(const std::wstring& uri, std::shared_ptr<video_frame_pool_t> video,
                                   std::shared_ptr<video_frame_pool_t> subtitle,
                                   std::shared_ptr<audio_frame_pool_t> audio) override;
    void OnMediaPlayer_StateChange() override;

private:
    CPlaybackMusic* _list;
};

// Input codes of the music panel.
enum MusicInputCode : int32_t {
    MIC_PANEL = 0,
    MIC_CLOSE = 21,
    MIC_SEEK = 22,
    MIC_PLAY = 23,
    MIC_VOLUME = 24,
    MIC_VOLUME_POPUP = 25,
    MIC_NO_DEVICE = 27,
    MIC_PREV = 96,
    MIC_NEXT = 97,
    MIC_LIST = 98,
    MIC_ADD = 99,
    MIC_ROW = 100,
    MIC_ROW_DELETE = 300,
    MIC_ROW_PLAY = 500,
};

// Region keys of the music panel.
enum MusicRegion : uint32_t {
    MUR_HEADER = 1,
    MUR_TITLE = 2,
    MUR_CLOSE = 4,
    MUR_PREV = 11,
    MUR_PLAY = 12,
    MUR_NEXT = 13,
    MUR_VOLUME = 21,
    MUR_TIME = 22,
    MUR_SEEK = 23,
    MUR_LIST = 24,
    MUR_NO_DEVICE = 25,
    MUR_VOLUME_POPUP = 81,
};

// kind 1 the position, 2 the duration, 3 both ("pos/dur"); hours appear
// from a duration of 3600 s; 100 hours wrap to 0.
std::wstring FormatPlayTime(const int64_t& position_ms, const int64_t& duration_ms, const int& kind);

class CPlaybackMusic : public CElementBase,
                       public CImageIndexBase,
                       public CElemCacheBase<IntermediateActionMediaList>,
                       public IPlaybackElement {
public:
    using Relays = std::map<IntermediateObjectID, std::shared_ptr<CPlaybackMusicRelay>, MusicItemOrder>;

    CPlaybackMusic(const wid_t& sid, const IntermediateObjectID& ioi, CAuthorTips* tips);
    ~CPlaybackMusic() override;

    void Dump(std::wstring& text) override;
    void SetDelOpUid(const uint32_t& uid) override;
    bool LButtonDown(const int32_t& state, const PointOpt& point) override;
    bool LButtonDBlick(const int32_t& state, const PointOpt& point) override;
    void LButtonUp(const int32_t& state, const PointOpt& point) override;
    void KillFocus() override;
    bool MouseMove_Focus(const int32_t& button, const Point3D& point, const int32_t& state,
                         const Size3D& delta) override;
    void SetCursor(const uint32_t& op_type, const int32_t& state) override;
    void MouseLeave() override;
    void StartActivity() override;
    void StopActivity() override;
    bool HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc) override;
    void Draw(const ElemDrawParam& param, const int32_t& focus_state, const int32_t& hover_state) override;
    void FlushActions() override;
    void EnableOperate(const int32_t& enable) override;
    int IsViewBound() { return 1; }

    virtual int SetList(IntermediateObjectMediaList* record, const int& reserved1, const int& reserved2);
    // The same for a list record of a known sender: refused (0) unless the
    // sender owns the list it names and no item of someone else is in it,
    // unless the sender's role allows it.
    int SetListFrom(IntermediateObjectMediaList* record, const uint32_t& sender, const bool& role_allows);
    int AddMusic(const IntermediateObjectID& id, const IntermediateMediaItem& item) override;
    virtual int SetAttr(IntermediateObjectMoive* record, const int& operation);
    // A media record of a known sender, checked as the playback base does.
    int SetAttrFrom(IntermediateObjectMoive* record, const int& operation, const uint32_t& sender,
                    const bool& role_allows);
    virtual void RefreshItemTimers();

    // What the page asks of its music element: records and lists are applied
    // on copies; the movie list calls concern movies and are ignored here.
    int SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                     const IntermediateObjectID* extra) override;
    void SetMediaListId(const IntermediateObjectID& list_id) override;
    void SyncClearList() override {}
    void SetList(const IntermediateObjectMediaList& list, const int32_t& eot) override;
    void CheckSyncTimers() override { RefreshItemTimers(); }

    virtual void OnMediaPlayer_ErrorNotify(const IntermediateObjectID& id, const HRESULT& hr,
                                           const std::wstring& reason);
    virtual int OnMediaPlayer_Progress(const IntermediateObjectID& id, const std::wstring& uri,
                                       const int64_t& position, const uint32_t& seek_seq);
    virtual void OnMediaPlayer_MetaCap(const IntermediateObjectID& id, const std::wstring& uri, const uint16_t& flags);
    virtual void OnMediaPlayer_Bitrate(const IntermediateObjectID& id, const std::wstring& uri,
                                       const int32_t& bitrate);
    virtual void OnMediaPlayer_AttachVideo(const IntermediateObjectID& id, const std::wstring& uri,
                                           std::shared_ptr<video_frame_pool_t> video,
                                           std::shared_ptr<video_frame_pool_t> subtitle,
                                           std::shared_ptr<audio_frame_pool_t> audio);
    virtual void OnMediaPlayer_StateChange(const IntermediateObjectID& id);

    void SelectItem(const IntermediateObjectID& id);
    std::shared_ptr<CPlaybackMusicRelay> GetCurRelay() const;
    std::shared_ptr<CPlaybackMusicRelay> GetPrevRelay() const;
    std::shared_ptr<CPlaybackMusicRelay> GetNextRelay() const;
    IntermediateObjectID ItemKeyOfCode(const int32_t& code) const;
    int PlayItemOfCode(const int32_t& code);
    void DeleteItemOfCode(const int32_t& code);
    // The user id of every item when it is the current user; else 0.
    uint32_t GetListOwner() const;
    void DoSyncSendList(const uint32_t& owner);
    void DoSyncSendList2(const uint32_t& owner, const IntermediateObjectID& id, const IntermediateMediaItem& item);

    // Panel geometry; 0 without a drawing context or a current item.
    int UpdateLayout();
    bool VolumeFromPoint(const Point3D& point, float& volume);
    bool SeekPositionFromPoint(const Point3D& point, int64_t& position);
    float PixelUnit();

    const Relays& GetRelays() const { return _relays; }
    const IntermediateObjectID& GetCurrentItem() const { return _current; }
    const std::map<uint32_t, Rect3D>& Regions() const { return _regions; }
    const Rect3D& PanelRect() const { return _rt; }
    int64_t DragPosition() const { return _drag_position; }
    int IsListExpanded() const { return _list_expanded; }
    bool IsAnimating() const { return _playing_animation.IsRunning(); }

private:
    std::shared_ptr<CPlaybackMusicRelay> MakeRelay(const IntermediateObjectID& id);
    std::shared_ptr<IntermediateObjectMoive> FirstRecord(const IntermediateObjectID& id,
                                                         const IntermediateMediaItem& item, const int64_t& tick,
                                                         const uint32_t& owner);
    std::shared_ptr<IntermediateActionMediaList> BuildList(const uint32_t& owner);
    void DropRelay(const IntermediateObjectID& id);
    void RemoveWholeElement();
    bool IsCurrentOwner() const;
    void Redraw();
    Rect3D ViewRect();
    void DrawTextIn(CGraphContext* context, const std::wstring& text, const Rect3D& box, const uint32_t& flags,
                    const uint32_t& color, const float& font_line);
    void DrawOwnerPanel(CGraphContext* context);
    void DrawList(CGraphContext* context);
    void DrawSmallPanel(CGraphContext* context);
    void DrawVolumePopup(CGraphContext* context);

    wid_t _page;
    int64_t _drag_position = -1;
    int _list_expanded = 1;
    CImageAnimation _playing_animation;
    CTextAnimation _title_marquee;
    std::map<uint32_t, Rect3D> _regions;
    float _last_scale_ratio = 1.0f;
    Size3D _last_unit;
    Relays _relays;
    IntermediateObjectID _current;
};
