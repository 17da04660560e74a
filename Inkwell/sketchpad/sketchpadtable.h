#pragma once
// The pages of the board on the sketchpad thread. While it lives it is the
// thread's page table: the worker, input entry, host window and elements
// reach pages through it. Pages are made only by SelectPage; every other
// operation that names a missing page logs and answers its failure value.
// Pages and element registrations are never erased while the table lives.

#include "model/authortips.h"
#include "sketchpad/seams.h"
#include "sketchpad/sketchpadpage.h"

#include <Common/xdata/records.h>
#include <Inkwell/meetinghub.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// "%llu_%lu": board, page.
std::wstring FormatPageID(const wid_t& sid);

class CSketchpadTable : public ISketchpadTable {
public:
    CSketchpadTable();
    ~CSketchpadTable() override;
    CSketchpadTable(const CSketchpadTable&) = delete;
    CSketchpadTable& operator=(const CSketchpadTable&) = delete;

    // The empty id stands for the current page; a page is made only when create is set.
    std::shared_ptr<CSketchpadPage> GetPage(const wid_t& sid, const int32_t& create);
    std::shared_ptr<ISketchpadPage> GetPageByObj(const IntermediateObjectID& ioi) override;
    std::shared_ptr<CSketchpadPage> FindPageByObj(const IntermediateObjectID& ioi);
    // The element's page (by the element first), registering the element there.
    std::shared_ptr<CSketchpadPage> AttachPage(const wid_t& sid, const IntermediateObjectID& ioi);
    void GetCurPageID(wid_t& sid, std::wstring* bkg_path);
    wid_t GetPageID(const IntermediateObjectID& ioi);
    int IsCurrentPage(const IntermediateObjectID& ioi);
    const std::shared_ptr<CElementBase>& GetThickBorder() const { return _thick_border; }
    size_t GetPageCount() const { return _pages.size(); }

    // 0 the current page again, 1 an existing page, WB_S_PAGE_CREATED a new
    // one, E_FAIL or E_OUTOFMEMORY.
    long SelectPage(const wid_t& sid, const uint32_t& mft, const float& clip_width, const float& clip_height,
                    const uint32_t& image_mode, const wchar_t* local_path, const wchar_t* thumb_path);
    // The board window's paint: 1 when the drawing calls succeeded.
    int Render(const uint32_t& op_type, const uint32_t& is_dirty);
    // Appends the pages to "<prefix>_ui.txt" (UTF-16LE, no byte-order mark).
    void DoDump(const wchar_t* prefix);
    void SuppressTips(const int32_t& suppress);
    CAuthorTips& GetAuthorTips() { return _author_tips; }

    // To the current page.
    int LButtonDown(const ElemActiveDesc& desc);
    int LButtonDBlick(const ElemActiveDesc& desc);
    void LButtonUp(const ElemActiveDesc& desc);
    int MouseMoveFocus(const ElemActiveDesc& desc, int32_t* flags, const Point3D& point, const Size3D& delta);
    int UpdateElemCursor(const uint32_t& op_type, const ElemActiveDesc& desc);
    void WheelActive(const float& delta);
    int HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc);
    int HitTestElem(const uint32_t& op_type, const IntermediateObjectID& ioi, const Point3D& point);
    IntermediateObjectID EraserHit(const uint32_t& op_type, const Point3D& point);
    int NeedRetryBkg();
    void EnableOperate(const int32_t& enable);
    void ClearActiveState();
    int GetActiveElem(ElemActiveDesc& desc, int32_t* editing) override;
    void SetActiveElem(const ElemActiveDesc& desc, const int32_t& edit) override;
    void SetHoverElem(const ElemActiveDesc& desc);
    int GetHoverElem(ElemActiveDesc& desc);
    int GetElemRect(const IntermediateObjectID& ioi, Rect3D& rect);
    int GetElemBoundRect(const IntermediateObjectID& ioi, Rect3D& rect);
    std::wstring GetElemText(const IntermediateObjectID& ioi, AxisWidthValue* font_size);
    int KeyDownActive(const int32_t* vk);
    int CharActive(const uint32_t* ch);
    uint8_t InsureInside(const IntermediateObjectID& ioi);
    int IsIgnoreClip();
    size_t GetObjCountByGroup(const uint32_t& type);
    void UpdateFileState(const wchar_t* path, const int32_t& state);
    void FlushActions();
    void WashoutRefreshSeq();
    void RecoverElem(const std::shared_ptr<IntermediateObjectRecover>& recover);
    void MoveItem(const std::shared_ptr<IntermediateObjectMove>& move);
    // Never the page's background picture.
    int32_t RemoveElem(const IntermediateObjectID& ioi, const uint32_t& op_uid) override;

    // By page id.
    long ClearContent(const wid_t& sid, const std::shared_ptr<IntermediateObjectClear>& clear);
    void ResetBkgDownload(const wid_t& sid);
    void CheckMediaSync(const wid_t& sid);
    // The media element reached is registered on the page.
    void SetMediaList(const wid_t& sid, const IntermediateObjectMediaList& record, const int32_t& eot);
    void AddMusic(const wid_t& sid, const IntermediateObjectID& item_id, const IntermediateMediaItem& item);
    void SetMediaAttr(const wid_t& sid, const IntermediateObjectMoive& record, const int32_t& eot,
                      const IntermediateObjectID* extra);

    // By page id, the element's page first (see AttachPage).
    void SetTextAttr(const wid_t& sid, const IntermediateObjectText& record, const int32_t& eot);
    void SetLaserAttr(const wid_t& sid, const IntermediateObjectCursor& record, const int32_t& eot);
    void SetDiagramAttr(const wid_t& sid, const IntermediateObjectDiagram& record, const int32_t& eot);
    int SetLineAttr(const wid_t& sid, const IntermediateObjectID& ioi, const char* color, const PixelRational& width);
    int SetMarkerAttr(const wid_t& sid, const IntermediateObjectID& ioi, const char* color,
                      const PixelRational& width);
    int SetEraserAttr(const wid_t& sid, const IntermediateObjectID& ioi, const PixelRational& width);
    int AddD3DLine(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point,
                   const int32_t& end, const int32_t& eot);
    int AddD3DMarker(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point,
                     const int32_t& end, const int32_t& eot);
    int AddD3DEraser(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick, const Point3D& point);
    void SetLineOffset(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                       const Point3D& offset, const int32_t& step_a, const int32_t& step_b);
    void SetMarkerOffset(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                         const uint32_t& op_uid, const Point3D& offset, const int32_t& step_a,
                         const int32_t& step_b);
    void SetImageAttr(const wid_t& sid, const IntermediateObjectImage& record, const int32_t& eot);
    void SetSelAttr(const wid_t& sid, const IntermediateObjectSel& record, const int32_t& eot);

    // By element id.
    void UpdateDiagramEndpoint(const IntermediateObjectID& ioi, const int64_t& tick, const uint32_t& op_uid,
                               const PointOpt& point, const int32_t& final);
    void PreLocalRemoveItem(const IntermediateObjectID& ioi);

private:
    std::shared_ptr<CSketchpadPage> CurrentPage(const wchar_t* op, const bool& log_wid);
    // The current page for a call that neither keeps it nor can end it (the
    // hit tests, asked on every pointer move): no look-up, no shared pointer.
    CSketchpadPage* CurrentPageHere() const { return _cur_page; }
    std::shared_ptr<CSketchpadPage> Attach(const wchar_t* op, const wid_t& sid, const IntermediateObjectID& ioi,
                                           const wchar_t* sep = L":");
    void SetClipRatio(const uint32_t& mft, const uint32_t& image_mode, const float& clip_width,
                      const float& clip_height);

    // What the kept layers in the context show: a page as drawn in a view.
    std::vector<double> ViewKey(CGraphContext* context, bool layered) const;

    wid_t _cur_page_id;
    // The page of _cur_page_id; pages live as long as the table.
    CSketchpadPage* _cur_page = nullptr;
    bool _kept = false;
    wid_t _kept_page;
    uint64_t _kept_generation = 0;
    std::vector<double> _kept_view;
    std::map<wid_t, std::shared_ptr<CSketchpadPage>> _pages;
    std::map<IntermediateObjectID, wid_t> _obj_pages;
    std::shared_ptr<CElementBase> _thick_border;
    CAuthorTips _author_tips;
};
