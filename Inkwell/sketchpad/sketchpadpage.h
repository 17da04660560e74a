#pragma once
// One board page: its elements indexed by id and kept in groups by element
// type, each group in stacking order; drawing in a fixed order of groups;
// the element factory, hit tests and the routing of pointer and key input
// to the element that has the focus; the attribute setters that records
// reach through the page table. Runs on the sketchpad thread only.
//
// Movies and music (types 14, 15) are made by the factory the media player
// registers (SetPlaybackElementFactory); without one their groups stay empty.

#include "graphics/axispolicybase.h"
#include "model/elementbase.h"
#include "model/freehandlines.h"
#include "sketchpad/hitgrid.h"
#include "sketchpad/seams.h"

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CAuthorTips;
class CDiagramBase;
class CFixedImage;
class CLaserPointer;
class CScaleImage;
class CSelObj;
class CTextBox;

// valid: a kind and an id.
bool IsValidDesc(const ElemActiveDesc& desc);

class CSketchpadPage : public ISketchpadPage, public IElementObserver {
public:
    using ObjMap = std::map<IntermediateObjectID, std::shared_ptr<CElementBase>>;
    using Group = std::map<uint64_t, std::shared_ptr<CElementBase>>;

    CSketchpadPage(const wid_t& sid, std::shared_ptr<CElementBase> thick_border, CAuthorTips* tips);
    ~CSketchpadPage() override;
    CSketchpadPage(const CSketchpadPage&) = delete;
    CSketchpadPage& operator=(const CSketchpadPage&) = delete;

    wid_t GetSid() const { return _sid; }
    size_t GetObjCount() const { return _objs.size(); }
    size_t GetObjCountByGroup(const uint32_t& type) const;
    std::shared_ptr<CElementBase> FindElem(const IntermediateObjectID& ioi) const;
    // 1 added or already held (the held one stays), 0 for null.
    int AddElementHelper(std::shared_ptr<CElementBase> elem);
    // Takes the entry off the index and its group; it then points to the next entry.
    void DelElementHelper(ObjMap::iterator& it);
    // 1 moved on top of its group, 0 when the group or the element is not where expected.
    int32_t BringElement2TopInGroup(const int32_t elem_type, std::shared_ptr<CElementBase> elem) override;
    int32_t MoveElem(const std::shared_ptr<IntermediateObjectMove>& move) override;

    // Taking elements off and bringing them back. Removed and cleared
    // elements are kept for a later recover.
    int ClearContent(const std::shared_ptr<IntermediateObjectClear>& clear);
    // 0 handled, 1 the id is not on the page.
    int RemoveElem(const IntermediateObjectID& ioi, const uint32_t* op_uid);
    // 0 handled, 1 nothing to bring back.
    int RecoverElem(const std::shared_ptr<IntermediateObjectRecover>& recover);
    void SetLineOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                       const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    void SetMarkerOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                         const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    void SetTextOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                       const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    void SetImageOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                        const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    void SetDiagramOffset(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                          const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    // Stale laser pointers leave through the page table's remove.
    void WashoutRefreshSeq();
    // 1 when the id is not on the page.
    int PreLocalRemoveItem(const IntermediateObjectID& ioi);
    size_t GetRemovedCount() const { return _removed_objs.size(); }
    size_t GetClearedCount(const IntermediateObjectID& clear_id) const;

    void OnElementChanged(CElementBase& elem, const Rect3D* appended) override;

    // Drawing: 1 drawn, 0 without a drawing context.
    int RenderPre(const uint32_t& op_type);
    // A frame over the kept line layer the last whole frame of this page
    // left in the context: the strokes that changed are brought up to date
    // in the layer, and only the region of back-buffer pixels they (and
    // whatever else may have changed) cover is drawn into a back-buffer pass
    // of its own and given back. False, with nothing drawn, when the frame
    // must be drawn whole.
    bool RenderKept(const uint32_t& op_type, const uint32_t& clear_color, std::vector<RECT>& region,
                    int64_t& post_cost);
    // Whether something on the page may look different from one frame to
    // the next without a change the page hears of (media, text, pictures,
    // shapes, pointers, tips, a loading background): such frames draw the
    // whole back buffer again, over the kept line layer.
    bool HasLiveContent(const uint32_t& op_type);
    int RenderPost(const uint32_t& op_type);
    void RenderGroup(const uint32_t& type, const uint32_t& op_type, CGraphContext* context, const int32_t& pass,
                     const int32_t& defer_active);
    void DoDump(std::wstring& text);
    // The group of an element type, or null (an empty group is taken away).
    const Group* FindGroup(const uint32_t& type) const;

    // Element access; null when missing and not made, or of another class.
    ObjMap::iterator FindOrCreateDiagram(const IntermediateObjectID& ioi, const int32_t& create, const int32_t* kind);
    std::shared_ptr<CElementBase> CreateDiagram(const IntermediateObjectID& ioi, const int32_t& kind);
    std::shared_ptr<CFixedImage> GetFixedImage(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CStrokeLine> GetStrokeLine(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CMarkerPen> GetMarkerPen(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CEraserTrack> GetEraserTrack(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CTextBox> GetTextBox(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CScaleImage> GetScaleImage(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CLaserPointer> GetLaserPointer(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CSelObj> GetSelObj(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CDiagramBase> GetDiagram(const IntermediateObjectID& ioi, const int32_t* kind, const int32_t& create);
    // Movies and the page's one music element, made by the registered
    // playback factory; the empty id names the music element.
    std::shared_ptr<CElementBase> GetMoive(const IntermediateObjectID& ioi, const int32_t& create);
    std::shared_ptr<CElementBase> GetMusic(const IntermediateObjectID& ioi, const int32_t& create);

    // Hit tests. A page with nothing of the kinds asked answers at once,
    // where the caller stands: the pointer moves over empty boards most of
    // the time.
    int HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
    {
        return (_group_bits & HitKinds()) ? HitTestKinds(op_type, point, desc) : 0;
    }
    int HitTestElem(const uint32_t& op_type, const IntermediateObjectID& ioi, const Point3D& point);
    IntermediateObjectID HitTestEditable(const uint32_t& op_type, const Point3D& point)
    {
        return (_group_bits & EditableKinds()) ? HitTestEditableKinds(op_type, point) : IntermediateObjectID();
    }

    // Descriptors.
    void SetActiveDesc(const ElemActiveDesc& desc);
    int GetActiveDesc(ElemActiveDesc& desc, int32_t* editing);
    void SetActiveElem(const ElemActiveDesc& desc, const int32_t& edit);
    void SetHoverDesc(const ElemActiveDesc& desc);
    int GetHoverDesc(ElemActiveDesc& desc);
    void ResetElemState();
    void OnSelected();

    // Input, to the element the descriptor names or to the active one.
    int LButtonDown(const ElemActiveDesc& desc);
    int LButtonDBlick(const ElemActiveDesc& desc);
    void LButtonUp(const ElemActiveDesc& desc);
    int MouseMove(const ElemActiveDesc& desc, int32_t* flags, const Point3D& point, const Size3D& delta);
    int SetCursor(const uint32_t& op_type, const ElemActiveDesc& desc);
    void MouseWheel(const float& delta);
    int KeyDown(const int32_t* vk);
    int CharInput(const uint32_t* ch);
    int KillFocus(const IntermediateObjectID& ioi);
    int GetElemRect(const IntermediateObjectID& ioi, Rect3D& rect);
    int GetElemBoundRect(const IntermediateObjectID& ioi, Rect3D& rect);
    uint8_t InsureInside(const IntermediateObjectID& ioi);
    void FlushActions();
    void EnableOperate(const int32_t& enable);

    // Attribute records.
    void SetLineAttr(const IntermediateObjectID& ioi, const char* color, const PixelRational& width);
    int AddD3DLine(const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point, const int32_t& end,
                   const int32_t& eot);
    void SetMarkerAttr(const IntermediateObjectID& ioi, const char* color, const PixelRational& width);
    int AddD3DMarker(const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point, const int32_t& end,
                     const int32_t& eot);
    void SetEraserAttr(const IntermediateObjectID& ioi, const PixelRational& width);
    // Eraser tracks keep no dots on the page: erasing acts through removes.
    void AddD3DEraser(const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point);
    void SetTextAttr(const IntermediateObjectText& record, const int32_t& eot);
    void GetText(std::wstring& text, const IntermediateObjectID& ioi, AxisWidthValue* font_size);
    void SetDiagramAttr(const IntermediateObjectDiagram& record, const int32_t& eot);
    void UpdateDiagramEndpoint(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                               const PointOpt& point, const int32_t& final);
    void SetImageAttr(const IntermediateObjectImage& record, const int32_t& eot);
    void SetLaserAttr(const IntermediateObjectCursor& record, const int32_t& eot);
    void SetSelAttr(const IntermediateObjectSel& record, const int32_t& eot);

    // The background picture: the first element of group 1.
    IntermediateObjectID GetBkgId() const;
    std::wstring GetBkgPath() const;
    int SetBkgImage(const wchar_t* image_path, const wchar_t* thumb_path);
    int TryMarkBkgDownload();
    void ResetBkgDownload();
    int UpdateFileState(const wchar_t* path, const int32_t& state);

    // Media records; each answers the id of the element it reached (empty: none).
    IntermediateObjectID SetMediaList(const IntermediateObjectMediaList& record, const int32_t& eot);
    IntermediateObjectID AddMusic(const IntermediateObjectID& item_id, const IntermediateMediaItem& item);
    IntermediateObjectID SetMediaAttr(const IntermediateObjectMoive& record, const int32_t& eot,
                                      const IntermediateObjectID* extra);
    void CheckMediaSync();
    int IsIgnoreClip();

    const ElemActiveDesc& ActiveDesc() const { return _active_desc; }
    const ElemActiveDesc& HoverDesc() const { return _hover_desc; }

private:
    template <typename T>
    ObjMap::iterator FindOrCreate(const IntermediateObjectID& ioi, const int32_t& create);
    template <typename T>
    std::shared_ptr<T> GetTyped(const IntermediateObjectID& ioi, const int32_t& create, const int32_t& type);
    std::shared_ptr<CFixedImage> Background() const;
    std::shared_ptr<CElementBase> GetPlayback(const int32_t& type, const IntermediateObjectID& ioi,
                                              const int32_t& create);
    void RemoveOtherLasers(const IntermediateObjectID& ioi);
    void ShowTipOf(const uint32_t& op_uid, const Point3D& point, const IntermediateObjectID& ioi);
    void ClearLinePad();
    // The smallest-area hit of the given groups (first found among equals
    // replaced by a later one of the same area), media first when asked.
    // Nothing on the page goes during the search: the winner is held by its group.
    int HitTestKinds(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc);
    IntermediateObjectID HitTestEditableKinds(const uint32_t& op_type, const Point3D& point);
    // kinds: GroupBits of order (every type of it below kDirectGroups).
    CElementBase* FindHit(const std::initializer_list<uint32_t>& order, const uint32_t kinds, const uint32_t& op_type,
                          const bool& check_tool, const bool& media_first, const Point3D& point,
                          ElemActiveDesc& desc);
    // The stroke group's hit of the smallest area (of equal areas the lowest
    // in the group), or null; hit and hit_area as it was found.
    CElementBase* SearchLines(const Group& lines, const uint32_t& op_type, const Point3D& point,
                              const bool edit_others, ElemActiveDesc& hit, double& hit_area);

    // The kept line layer: what changed in it since the last frame.
    struct LayerChanges {
        std::vector<RECT> region;           // pixels whose strokes are stale
        std::vector<CElementBase*> touched; // strokes to draw anew, wherever they now are
        std::vector<std::pair<Rect3D, PixelRational>> appended; // boxes of segments added at the ends of strokes, with their widths
        CElementBase* single = nullptr;     // the one stroke that changed, when only one did
        IntermediateObjectID single_id;
        bool many = false;
        bool live_removed = false;          // the stroke over the saved base was taken off
    };
    void TrackLayerChange(CElementBase& elem, bool removed);
    // The view a stroke's hit reach depends on, and that reach in it.
    std::array<double, 6> HitViewKey(const CLineBase::HitView* view) const;
    // The view of this search (null: no drawing context), read again only
    // when the axis stamp or the axis size moved; a new view regrows the
    // index when the reach changed and makes every kept stroke test stale.
    const CLineBase::HitView* SearchView(const Group& lines);
    float StrokeReach(const PixelRational& width) const;
    void IndexLine(CElementBase& elem);
    void UnindexLine(CElementBase& elem);
    void ForgetLayer();
    // The back-buffer pixels a stroke covers as the page draws it now.
    bool LineBox(CElementBase& elem, CGraphContext* context, RECT& box);
    bool IsDeferred(const CElementBase& elem, const uint32_t& op_type) const;
    void DrawLine(CElementBase& elem, const ElemDrawParam& param, CGraphContext* context);
    // The active element, tips, media and pointers: what lies over the line layer.
    void RenderAbovePad(const uint32_t& op_type, CGraphContext* context, uint64_t* t7, uint64_t* t8);
    std::string BkgSignature() const;

    wid_t _sid;
    ObjMap _objs;
    std::map<uint32_t, Group> _groups;
    // The groups of the small type numbers by number, null when empty, and
    // a bit for each held: a hit test asks for up to six groups on every
    // pointer move, most of them absent.
    static constexpr uint32_t kDirectGroups = 32;
    std::array<Group*, kDirectGroups> _group_of{};
    uint32_t _group_bits = 0;
    static constexpr uint32_t GroupBits(std::initializer_list<uint32_t> types)
    {
        uint32_t bits = 0;
        for (const uint32_t type : types)
            bits |= type < kDirectGroups ? 1u << type : 0u;
        return bits;
    }
    static constexpr uint32_t HitKinds()
    {
        return GroupBits({ELEM_MOIVE, ELEM_MUSIC, ELEM_DIAGRAM, ELEM_TEXT, ELEM_SCALE_IMAGE, ELEM_LINE});
    }
    static constexpr uint32_t EditableKinds() { return GroupBits({ELEM_DIAGRAM, ELEM_LINE, ELEM_TEXT}); }
    ObjMap _removed_objs;
    std::map<IntermediateObjectID, std::list<std::shared_ptr<CElementBase>>> _cleared_objs;
    ElemActiveDesc _hover_desc;
    ElemActiveDesc _active_desc;
    ScaleParam _scale_param;
    CAuthorTips* _author_tips;
    // Strokes by where they lie; only strokes take the hit index.
    CHitGrid _line_index;
    std::array<double, 6> _hit_view{}; // the view the index's boxes were grown for
    // The last search's view and what it was read under.
    CLineBase::HitView _search_view;
    bool _search_view_ok = false;
    uint64_t _search_stamp = 0;
    uint32_t _search_axis_w = 0, _search_axis_h = 0;
    uint64_t _search_serial = 0; // moves with every view read
    // Each indexed stroke's test as prepared in the view of serial (by index
    // slot; 0: to be prepared), made again after the stroke changed.
    struct KeptHitPrep {
        CLineBase::HitPrep prep;
        uint64_t serial = 0;
        bool ok = false;
    };
    std::vector<KeptHitPrep> _hit_preps;
    struct HitCandidate {
        double area;
        uint64_t order;
        CElementBase* elem;
        uint32_t slot;
        uint32_t line; // 1: a CLineBase, asked in the search's view
    };
    std::vector<HitCandidate> _hit_candidates; // kept between hit tests for its room
    struct FoundHit {
        double area;
        ElemActiveDesc desc;
        CElementBase* elem;
    };
    std::vector<FoundHit> _hit_found; // the same
    LayerChanges _layer;
    CElementBase* _live = nullptr; // drawn over the context's saved pad base
    bool _drawing_whole = false;
    uint32_t _layer_op = 0;
    IntermediateObjectID _layer_active;
    int32_t _layer_active_state = -1;
    std::string _layer_bkg;
};
