/*
 * Holds the whiteboard pages by page id and passes input, queries, element records and drawing to
 * the page concerned. Three routes lead to a page: the zero id stands for the current one, an
 * explicit page id is looked up in _pages, and an element id goes through _obj_pages, which the
 * attach calls fill as records arrive. Within this code only SelectPage creates pages and changes
 * the current one; records for a page that does not exist yet are logged and dropped. Render
 * remembers the view it last drew in full, so a later dirty frame may redraw just a region.
 */
#include "sketchpad/sketchpadtable.h"

#include "graphics/graphcontext.h"
#include "model/datadump.h"
#include "model/freehandlines.h"
#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>
#include <platform/com_types.h>

using Util::Format::FormatW;

namespace {

// Render picks between the plain and the Layered value of each color by asking IsLayeredWnd about
// the host window.
constexpr uint32_t kClearColor = 0xEFF0F5FFu;
constexpr uint32_t kClearColorLayered = 0x00000000u;
constexpr uint32_t kSurroundPage = 0xF7F7F7FFu;
constexpr uint32_t kSurroundPageLayered = 0xFFFFFF01u;
constexpr uint32_t kSurroundNoPage = 0xB0B0B0FFu;
constexpr uint32_t kSurroundNoPageLayered = 0xB0B0B001u;

// Returns a temporary string, so the c_str() of the result is good only inside the call expression
// that uses it.
std::wstring Tag(const wchar_t* op) { return std::wstring(L"CSketchpadTable::") + op; }

uint64_t NowMs() { return Util::Tick::GetTickCount64(); }

} // namespace

// Joins board and page with an underscore: board 12, page 3 gives "12_3".
std::wstring FormatPageID(const wid_t& sid)
{
    return FormatW(L"%llu_%lu", static_cast<unsigned long long>(sid.board), static_cast<unsigned long>(sid.page));
}

// Registers itself as the current table. The border made here is shared by the pages GetPage
// creates and has an element id of its own, which belongs to no single page.
CSketchpadTable::CSketchpadTable()
{
    SetCurSketchpadTable(this);
    _cur_page_id = wid_t();
    if (!_thick_border)
        _thick_border = std::make_shared<CThickBorder>(GetAutoObjectID());
}

CSketchpadTable::~CSketchpadTable()
{
    // Unregisters only itself: if another table has been registered since, that one stays current.
    if (GetCurSketchpadTable() == this)
        SetCurSketchpadTable(nullptr);
    // Elements end their author tips as they go: the pages go before the tips.
    _cur_page = nullptr;
    _pages.clear();
    _obj_pages.clear();
    _thick_border.reset();
}

// Looks a page up and, with a nonzero create, makes it when missing. Creating does not select:
// _cur_page_id stays as it was.
std::shared_ptr<CSketchpadPage> CSketchpadTable::GetPage(const wid_t& sid, const int32_t& create)
{
    // A zero id means the current page. Before the first selection that is zero too, and the
    // result is null even when create is set, so no page is ever stored under the zero id.
    const wid_t id = sid.IsZero() ? _cur_page_id : sid;
    if (id.IsZero())
        return nullptr;
    const auto it = _pages.find(id);
    if (it != _pages.end())
        return it->second;
    if (!create)
        return nullptr;
    // The page gets the shared border and the address of _author_tips, which is why the table must
    // outlive the use its pages make of the tips.
    auto page = std::make_shared<CSketchpadPage>(id, _thick_border, &_author_tips);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::GetPage", L"create page error: wid=%s", FormatPageID(id).c_str());
        return nullptr;
    }
    _pages.emplace(id, page);
    return page;
}

std::shared_ptr<ISketchpadPage> CSketchpadTable::GetPageByObj(const IntermediateObjectID& ioi)
{
    return FindPageByObj(ioi);
}

// Finds the page an element was attached to, never creating one; null for an id that was not
// attached.
std::shared_ptr<CSketchpadPage> CSketchpadTable::FindPageByObj(const IntermediateObjectID& ioi)
{
    // The border is shared between pages, so its id resolves to whichever page is current at the
    // time of the call.
    if (_thick_border && ioi == _thick_border->GetId())
        return GetPage(wid_t(), 0);
    const auto it = _obj_pages.find(ioi);
    if (it == _obj_pages.end())
        return nullptr;
    return GetPage(it->second, 0);
}

// Finds the page for an element record and remembers the pairing. An earlier pairing wins over
// sid: if an element was attached to 12_3 and a later record names 12_4, the record still goes to
// 12_3. The page must exist already, otherwise the miss is logged and null returned.
std::shared_ptr<CSketchpadPage> CSketchpadTable::AttachPage(const wid_t& sid, const IntermediateObjectID& ioi)
{
    auto page = FindPageByObj(ioi);
    if (!page) {
        page = GetPage(sid, 0);
        if (!page)
            Util::Log::Error(L"CSketchpadTable::AttachPage", L"GetPage error: wid=%s, ioi=%s",
                             FormatPageID(sid).c_str(), FormatObjID(ioi).c_str());
    }
    // The border id is left out, as a stored entry would tie it to one page. The page's own id is
    // stored instead of sid, because sid may be zero and would then follow the current page
    // around. For an element already known emplace changes nothing.
    if (page && !(_thick_border && ioi == _thick_border->GetId()))
        _obj_pages.emplace(ioi, page->GetSid());
    return page;
}

void CSketchpadTable::GetCurPageID(wid_t& sid, std::wstring* bkg_path)
{
    sid = _cur_page_id;
    // bkg_path is optional, and it keeps its old content when there is no current page.
    if (!bkg_path)
        return;
    if (const auto page = GetPage(wid_t(), 0))
        *bkg_path = page->GetBkgPath();
}

// A zero element id quietly yields the zero page id; an unknown one yields the same but is logged.
wid_t CSketchpadTable::GetPageID(const IntermediateObjectID& ioi)
{
    if (ioi.IsZero())
        return wid_t();
    const auto page = FindPageByObj(ioi);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::GetPageID", L"GetPageByObj error: ioi=%s", FormatObjID(ioi).c_str());
        return wid_t();
    }
    return page->GetSid();
}

// Answers 0 both for an element on another page and for one that is not attached; only the log
// tells the unknown id apart.
int CSketchpadTable::IsCurrentPage(const IntermediateObjectID& ioi)
{
    if (ioi.IsZero())
        return 0;
    const auto page = FindPageByObj(ioi);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::IsCurrentPage", L"GetPageByObj error: ioi=%s", FormatObjID(ioi).c_str());
        return 0;
    }
    return page->GetSid() == _cur_page_id ? 1 : 0;
}

// The ratio belongs to the graph context, not to a page, so SelectPage has to set it again on each
// switch. A missing context is only logged and the selection carries on.
void CSketchpadTable::SetClipRatio(const uint32_t& mft, const uint32_t& image_mode, const float& clip_width,
                                   const float& clip_height)
{
    if (CGraphContext* context = GetCurGraphContext())
        context->SetClipRatio(static_cast<int32_t>(mft), static_cast<int32_t>(image_mode), clip_width, clip_height);
    else
        Util::Log::Error(L"CSketchpadTable::SelectPage", L"ctx is null");
}

// Makes sid the current page, creating it if needed. Returns 0 when it was current already, 1 when
// an existing page was switched to, WB_S_PAGE_CREATED for a new one, and a failure code when no
// page could be had.
long CSketchpadTable::SelectPage(const wid_t& sid, const uint32_t& mft, const float& clip_width,
                                 const float& clip_height, const uint32_t& image_mode, const wchar_t* local_path,
                                 const wchar_t* thumb_path)
{
    constexpr const wchar_t* kTag = L"CSketchpadTable::SelectPage";
    Util::Log::Info(kTag, L"sid: %s, _cur_page_id: %s, clip_width=%f, clip_height=%f", FormatPageID(sid).c_str(),
                    FormatPageID(_cur_page_id).c_str(), static_cast<double>(clip_width),
                    static_cast<double>(clip_height));
    // Selecting the current page again only refreshes its background image; the clip values passed
    // in are not applied. With both ids zero there is no page to refresh, and the call fails.
    if (sid == _cur_page_id) {
        const auto page = GetPage(sid, 0);
        if (!page)
            return static_cast<long>(E_FAIL);
        page->SetBkgImage(local_path, thumb_path);
        return 0;
    }
    // Runs while _cur_page_id still names the page being left, so the first selection, which
    // leaves no page, asks for no redraw.
    if (GetPage(wid_t(), 0))
        if (ISketchpadHostWnd* wnd = GetCurHostWnd())
            wnd->RequestRedraw(1);
    long result = 0;
    auto page = GetPage(sid, 0);
    if (page) {
        result = 1;
    } else {
        page = GetPage(sid, 1);
        if (!page) {
            Util::Log::Error(kTag, L"GetPage error: wid=%s", FormatPageID(sid).c_str());
            return static_cast<long>(E_OUTOFMEMORY);
        }
        // Pairs the background's element id with the page, so lookups by element id find the
        // background like other elements.
        _obj_pages.emplace(page->GetBkgId(), sid);
        SetClipRatio(mft, image_mode, clip_width, clip_height);
        page->SetBkgImage(local_path, thumb_path);
        result = WB_S_PAGE_CREATED;
    }
    // The id and the raw pointer must change together. The pointer owns nothing: the entry in
    // _pages keeps the page alive.
    _cur_page_id = sid;
    _cur_page = page.get();
    page->OnSelected();
    // A page that existed before gets its clip ratio and background after OnSelected, whereas a
    // new page had both set before it.
    if (result == 1) {
        SetClipRatio(mft, image_mode, clip_width, clip_height);
        page->SetBkgImage(local_path, thumb_path);
    }
    return result;
}

// Draws the current page into the layers when is_dirty is set, then presents the surface in either
// case; a clean frame just presents what is there. Returns 1 unless the last HRESULT is negative,
// and also 1 when there is no graph context and so nothing to do.
int CSketchpadTable::Render(const uint32_t& op_type, const uint32_t& is_dirty)
{
    const uint64_t start = NowMs();
    int64_t post_cost = 0;
    int64_t present_cost = 0;
    int32_t code = 0;
    if (CGraphContext* context = GetCurGraphContext()) {
        const bool layered = IsLayeredWnd(GetCurHostHwnd());
        const auto page = GetPage(wid_t(), 0);
        const uint32_t clear = layered ? kClearColorLayered : kClearColor;
        // Over the kept layers when they still show this page in this view:
        // only the changed region is drawn and presented.
        bool regional = false;
        std::vector<RECT> region;
        // The kept layers count only if page, layer generation and view key all equal those of the
        // last full draw. Switching from 12_3 to 12_4, for instance, fails the page test and leads
        // to a full draw.
        if (is_dirty && page && _kept && context->KeepsLayers() && _kept_page == page->GetSid() &&
            _kept_generation == context->LayerGeneration() && _kept_view == ViewKey(context, layered)) {
            // RenderKept may still decline by returning false, and the full draw below then takes
            // over. When it accepts but reports an empty region, EndDraw is skipped.
            regional = page->RenderKept(op_type, clear, region, post_cost);
            if (regional && !region.empty())
                code = context->EndDraw(1);
        }
        // Full draw. Without a page the layers are still cleared, so nothing of an earlier page
        // remains in them.
        if (is_dirty && !regional) {
            code = context->BeginDraw(1, clear);
            if (page) {
                page->RenderPre(op_type);
                const uint64_t post_start = NowMs();
                page->RenderPost(op_type);
                post_cost = static_cast<int64_t>(NowMs() - post_start);
            }
            code = context->EndDraw(1);
            // Records what the layers now show. With no page, a failed EndDraw or a context that
            // does not keep its layers, _kept turns false and the next dirty frame is drawn in
            // full. A regional draw leaves these fields alone, since it ran only because they
            // matched.
            _kept = page && code >= 0 && context->KeepsLayers();
            if (_kept) {
                _kept_page = page->GetSid();
                _kept_generation = context->LayerGeneration();
                _kept_view = ViewKey(context, layered);
            }
        }
        // Four cases: a layered window with a page gets 0xFFFFFF01, for example, and a plain
        // window without one gets 0xB0B0B0FF.
        const uint32_t surround =
            page ? (layered ? kSurroundPageLayered : kSurroundPage) : (layered ? kSurroundNoPageLayered : kSurroundNoPage);
        const uint64_t present_start = NowMs();
        // Only a regional draw may present just its region; a full draw or a clean frame presents
        // the whole surface.
        code = regional ? context->RenderSurfaceIn(surround, 1.0f, region) : context->RenderSurface(surround, 1.0f, nullptr);
        present_cost = static_cast<int64_t>(NowMs() - present_start);
    }
    Util::Log::Info(L"CSketchpadTable",
                    L"Render, wot: %d, is_dirty: %d, hr: 0x%x, Total_Cost: %lld, post_cost: %lld, present_cost: %lld",
                    static_cast<int>(op_type), static_cast<int>(is_dirty), static_cast<unsigned>(code),
                    static_cast<long long>(NowMs() - start), static_cast<long long>(post_cost),
                    static_cast<long long>(present_cost));
    return code >= 0 ? 1 : 0;
}

// Packs what the kept layers depend on into one vector, so Render can compare two views with a
// single ==. The comparison is exact: the smallest change of scale or origin, or the layered entry
// going from 0.0 to 1.0, forces a full draw. A new setting that affects how a page looks has to be
// added here, or stale layers would be reused. context must not be null.
std::vector<double> CSketchpadTable::ViewKey(CGraphContext* context, bool layered) const
{
    ScaleParam scale;
    context->GetScaleParam(scale);
    const Rect3D clip = context->GetClipRect();
    const Rect3D board = context->GetAxisRect(0);
    const RECT pixels = context->SurfacePixels();
    return {scale.scale,
            scale.origin.x,
            scale.origin.y,
            clip.left,
            clip.top,
            clip.right,
            clip.bottom,
            board.left,
            board.top,
            board.right,
            board.bottom,
            static_cast<double>(pixels.right),
            static_cast<double>(pixels.bottom),
            static_cast<double>(GetAxisWidth()),
            static_cast<double>(GetAxisHeight()),
            layered ? 1.0 : 0.0,
            CMeetingHub::GetWhiteboardSettings().bIsInitiator ? 1.0 : 0.0};
}

// Collects the whole dump in memory, pages included, and hands it over in a single write at the
// end.
void CSketchpadTable::DoDump(const wchar_t* prefix)
{
    LogElapsedInfo(L"CSketchpadTable", L"DoDump, file_path: %s", prefix ? prefix : L"");
    // A null or empty prefix leaves only the log line above and writes no dump.
    if (!prefix || !*prefix)
        return;
    // A prefix of "room" gives "room_ui.txt".
    const std::wstring path = std::wstring(prefix) + L"_ui.txt";
    std::wstring text = DumpHeaderLine();
    text += FormatW(L"_cur_page_id: %llu-%u\n", static_cast<unsigned long long>(_cur_page_id.board),
                    _cur_page_id.page);
    for (const auto& entry : _pages) {
        text += FormatW(L"\t sid: %llu_%u\n", static_cast<unsigned long long>(entry.first.board), entry.first.page);
        if (entry.second)
            entry.second->DoDump(text);
    }
    if (!AppendUtf16LeText(path, text))
        LogElapsedInfo(L"CSketchpadTable", L"DoDump, CreateFile Failed, file_path: %s", path.c_str());
}

// One call reaches the tips of every page, as the pages were all given the address of this same
// object.
void CSketchpadTable::SuppressTips(const int32_t& suppress)
{
    _author_tips.SetDisabled(suppress);
}

// To the current page.

std::shared_ptr<CSketchpadPage> CSketchpadTable::CurrentPage(const wchar_t* op, const bool& log_wid)
{
    // The zero id picks the current page. Having none is normal before the first selection, so
    // callers choose through log_wid whether it is worth an error line. The shared pointer
    // returned keeps the page alive while the caller works on it.
    auto page = GetPage(wid_t(), 0);
    if (!page && log_wid)
        Util::Log::Error(Tag(op).c_str(), L"GetPage error: wid=%s", FormatPageID(_cur_page_id).c_str());
    return page;
}

// A press without a page is logged and answered with 0; the release and the mouse moves below pass
// false and stay silent.
int CSketchpadTable::LButtonDown(const ElemActiveDesc& desc)
{
    const auto page = CurrentPage(L"LButtonDown", true);
    return page ? page->LButtonDown(desc) : 0;
}

int CSketchpadTable::LButtonDBlick(const ElemActiveDesc& desc)
{
    const auto page = CurrentPage(L"LButtonDBlick", true);
    return page ? page->LButtonDBlick(desc) : 0;
}

void CSketchpadTable::LButtonUp(const ElemActiveDesc& desc)
{
    if (const auto page = CurrentPage(L"LButtonUp", false))
        page->LButtonUp(desc);
}

int CSketchpadTable::MouseMoveFocus(const ElemActiveDesc& desc, int32_t* flags, const Point3D& point,
                                    const Size3D& delta)
{
    const auto page = CurrentPage(L"MouseMoveFocus", false);
    return page ? page->MouseMove(desc, flags, point, delta) : 0;
}

int CSketchpadTable::UpdateElemCursor(const uint32_t& op_type, const ElemActiveDesc& desc)
{
    const auto page = CurrentPage(L"UpdateElemCursor", false);
    return page ? page->SetCursor(op_type, desc) : 0;
}

void CSketchpadTable::WheelActive(const float& delta)
{
    if (const auto page = CurrentPage(L"WheelActive", false))
        page->MouseWheel(delta);
}

int CSketchpadTable::HitTest(const uint32_t& op_type, const Point3D& point, ElemActiveDesc& desc)
{
    // Takes a bare pointer, not the shared one CurrentPage returns, so this path holds no
    // reference to the page during the test. EraserHit does the same.
    CSketchpadPage* page = CurrentPageHere();
    return page ? page->HitTest(op_type, point, desc) : 0;
}

int CSketchpadTable::HitTestElem(const uint32_t& op_type, const IntermediateObjectID& ioi, const Point3D& point)
{
    const auto page = CurrentPage(L"HitTestElem", false);
    // Having no page gives -1 here, while the neighbouring queries give 0.
    return page ? page->HitTestElem(op_type, ioi, point) : -1;
}

IntermediateObjectID CSketchpadTable::EraserHit(const uint32_t& op_type, const Point3D& point)
{
    CSketchpadPage* page = CurrentPageHere();
    return page ? page->HitTestEditable(op_type, point) : IntermediateObjectID();
}

int CSketchpadTable::NeedRetryBkg()
{
    const auto page = CurrentPage(L"NeedRetryBkg", false);
    // Not a pure query: it goes through the page's TryMarkBkgDownload. ResetBkgDownload is the
    // matching call by page id.
    return page ? page->TryMarkBkgDownload() : 0;
}

void CSketchpadTable::EnableOperate(const int32_t& enable)
{
    if (const auto page = CurrentPage(L"EnableOperate", false))
        page->EnableOperate(enable);
}

void CSketchpadTable::ClearActiveState()
{
    if (const auto page = CurrentPage(L"ClearActiveState", false))
        page->ResetElemState();
}

// Without a page the result is 0 and neither desc nor editing is written, so callers must check
// the result before reading them. GetHoverElem, GetElemRect and GetElemBoundRect treat their
// outputs the same way.
int CSketchpadTable::GetActiveElem(ElemActiveDesc& desc, int32_t* editing)
{
    const auto page = CurrentPage(L"GetActiveElem", false);
    return page ? page->GetActiveDesc(desc, editing) : 0;
}

void CSketchpadTable::SetActiveElem(const ElemActiveDesc& desc, const int32_t& edit)
{
    if (const auto page = CurrentPage(L"SetActiveElem", false))
        page->SetActiveElem(desc, edit);
}

void CSketchpadTable::SetHoverElem(const ElemActiveDesc& desc)
{
    if (const auto page = CurrentPage(L"SetHoverElem", false))
        page->SetHoverDesc(desc);
}

int CSketchpadTable::GetHoverElem(ElemActiveDesc& desc)
{
    const auto page = CurrentPage(L"GetHoverElem", false);
    return page ? page->GetHoverDesc(desc) : 0;
}

int CSketchpadTable::GetElemRect(const IntermediateObjectID& ioi, Rect3D& rect)
{
    const auto page = CurrentPage(L"GetElemRect", false);
    return page ? page->GetElemRect(ioi, rect) : 0;
}

int CSketchpadTable::GetElemBoundRect(const IntermediateObjectID& ioi, Rect3D& rect)
{
    const auto page = CurrentPage(L"GetElemBoundRect", false);
    return page ? page->GetElemBoundRect(ioi, rect) : 0;
}

// Returns an empty string when there is no page, and font_size then keeps the value the caller
// gave it.
std::wstring CSketchpadTable::GetElemText(const IntermediateObjectID& ioi, AxisWidthValue* font_size)
{
    std::wstring text;
    if (const auto page = CurrentPage(L"GetElemText", false))
        page->GetText(text, ioi, font_size);
    return text;
}

int CSketchpadTable::KeyDownActive(const int32_t* vk)
{
    const auto page = CurrentPage(L"KeyDownActive", false);
    return page ? page->KeyDown(vk) : 0;
}

int CSketchpadTable::CharActive(const uint32_t* ch)
{
    const auto page = CurrentPage(L"CharActive", false);
    return page ? page->CharInput(ch) : 0;
}

uint8_t CSketchpadTable::InsureInside(const IntermediateObjectID& ioi)
{
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::InsureInside", L"GetPage error: ioi=%s", FormatObjID(ioi).c_str());
        return 0;
    }
    return page->InsureInside(ioi);
}

int CSketchpadTable::IsIgnoreClip()
{
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::IsIgnoreClip", L"GetPage error");
        return 0;
    }
    return page->IsIgnoreClip();
}

size_t CSketchpadTable::GetObjCountByGroup(const uint32_t& type)
{
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::GetObjCountByGroup", L"GethPage error");
        return 0;
    }
    return page->GetObjCountByGroup(type);
}

void CSketchpadTable::UpdateFileState(const wchar_t* path, const int32_t& state)
{
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::UpdateFileState", L"GetPage error");
        return;
    }
    page->UpdateFileState(path, state);
}

void CSketchpadTable::FlushActions()
{
    if (const auto page = CurrentPage(L"FlushActions", false))
        page->FlushActions();
}

void CSketchpadTable::WashoutRefreshSeq()
{
    if (const auto page = CurrentPage(L"WashoutRefreshSeq", false))
        page->WashoutRefreshSeq();
}

void CSketchpadTable::RecoverElem(const std::shared_ptr<IntermediateObjectRecover>& recover)
{
    // recover may be null as far as the log line goes, but it is handed to the page unchecked.
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::RecoverElem", L"GetPage error: ioi=%s",
                         recover ? FormatObjID(recover->ioi).c_str() : L"");
        return;
    }
    page->RecoverElem(recover);
}

void CSketchpadTable::MoveItem(const std::shared_ptr<IntermediateObjectMove>& move)
{
    // A null move is logged with an empty id and type 0, then passed on like any other.
    Util::Log::Info(L"CSketchpadTable::MoveItem", L"moveID: %s, moveType: %d",
                    move ? FormatObjID(move->moveId).c_str() : L"", move ? static_cast<int>(move->moveFor) : 0);
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::MoveItem", L"GetPage error!");
        return;
    }
    page->MoveElem(move);
}

// Works on the current page only, whichever page the element was attached to. Having no page gives
// 1.
int32_t CSketchpadTable::RemoveElem(const IntermediateObjectID& ioi, const uint32_t& op_uid)
{
    const auto page = GetPage(wid_t(), 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::RemoveElem", L"GetPage error: ioi=%s", FormatObjID(ioi).c_str());
        return 1;
    }
    // The background is an element with an id too, but it is not removable: the request is ignored
    // and answered with 0.
    if (ioi == page->GetBkgId())
        return 0;
    // The pairing in _obj_pages is left in place here, so a later record with the same id is still
    // sent to the page it was first attached to.
    return page->RemoveElem(ioi, &op_uid);
}

// By page id.

long CSketchpadTable::ClearContent(const wid_t& sid, const std::shared_ptr<IntermediateObjectClear>& clear)
{
    // As in the other calls by page id, a zero sid means the current page, and a page that does
    // not exist is not created.
    const auto page = GetPage(sid, 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::ClearContent", L"GetPage error: wid=%s", FormatPageID(sid).c_str());
        return WB_E_NO_PAGE;
    }
    return page->ClearContent(clear);
}

void CSketchpadTable::ResetBkgDownload(const wid_t& sid)
{
    if (const auto page = GetPage(sid, 0))
        page->ResetBkgDownload();
}

void CSketchpadTable::CheckMediaSync(const wid_t& sid)
{
    const auto page = GetPage(sid, 0);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::CheckMediaSync", L"GetPage error: wid=%s", FormatPageID(sid).c_str());
        return;
    }
    page->CheckMediaSync();
}

// The page of a media record, or the failure line of the operation.
static std::shared_ptr<CSketchpadPage> MediaPage(CSketchpadTable& table, const wchar_t* op, const wid_t& sid,
                                                 const IntermediateObjectID& ioi)
{
    // Looks only at the page id and ignores any earlier pairing of ioi, unlike Attach below. The
    // id serves the log line.
    auto page = table.GetPage(sid, 0);
    if (!page)
        Util::Log::Error(op, L"GetPage error: wid=%s, ioi=%s", FormatPageID(sid).c_str(), FormatObjID(ioi).c_str());
    return page;
}

void CSketchpadTable::SetMediaList(const wid_t& sid, const IntermediateObjectMediaList& record, const int32_t& eot)
{
    if (const auto page = MediaPage(*this, L"CSketchpadTable::SetMediaList", sid, record.ioi)) {
        // The page decides which element the record ends up in, so the id it returns is attached,
        // not the one in the record. A zero id means there is nothing to attach. AddMusic and
        // SetMediaAttr follow the same steps.
        const IntermediateObjectID id = page->SetMediaList(record, eot);
        if (!id.IsZero())
            AttachPage(sid, id);
    }
}

void CSketchpadTable::AddMusic(const wid_t& sid, const IntermediateObjectID& item_id, const IntermediateMediaItem& item)
{
    if (const auto page = MediaPage(*this, L"CSketchpadTable::AddMusic", sid, item_id)) {
        const IntermediateObjectID id = page->AddMusic(item_id, item);
        if (!id.IsZero())
            AttachPage(sid, id);
    }
}

void CSketchpadTable::SetMediaAttr(const wid_t& sid, const IntermediateObjectMoive& record, const int32_t& eot,
                                   const IntermediateObjectID* extra)
{
    if (const auto page = MediaPage(*this, L"CSketchpadTable::SetMediaAttr", sid, record.ioi)) {
        const IntermediateObjectID id = page->SetMediaAttr(record, eot, extra);
        if (!id.IsZero())
            AttachPage(sid, id);
    }
}

// AttachPage plus an error line that names the operation. A miss therefore logs twice: first the
// failed page lookup, then the operation that needed it. sep goes straight after the word "error",
// so "!" produces "AttachPage error! wid=...".
std::shared_ptr<CSketchpadPage> CSketchpadTable::Attach(const wchar_t* op, const wid_t& sid,
                                                        const IntermediateObjectID& ioi, const wchar_t* sep)
{
    auto page = AttachPage(sid, ioi);
    if (!page)
        Util::Log::Error(Tag(op).c_str(), L"AttachPage error%s wid=%s, ioi=%s", sep, FormatPageID(sid).c_str(),
                         FormatObjID(ioi).c_str());
    return page;
}

// The element is paired with its page before the record is applied, so calls that carry only an
// element id can find it from then on.
void CSketchpadTable::SetTextAttr(const wid_t& sid, const IntermediateObjectText& record, const int32_t& eot)
{
    if (const auto page = Attach(L"SetTextAttr", sid, record.ioi))
        page->SetTextAttr(record, eot);
}

void CSketchpadTable::SetLaserAttr(const wid_t& sid, const IntermediateObjectCursor& record, const int32_t& eot)
{
    if (const auto page = Attach(L"SetLaserAttr", sid, record.ioi))
        page->SetLaserAttr(record, eot);
}

void CSketchpadTable::SetDiagramAttr(const wid_t& sid, const IntermediateObjectDiagram& record, const int32_t& eot)
{
    if (const auto page = Attach(L"SetDiagramAttr", sid, record.ioi))
        page->SetDiagramAttr(record, eot);
}

int CSketchpadTable::SetLineAttr(const wid_t& sid, const IntermediateObjectID& ioi, const char* color,
                                 const PixelRational& width)
{
    const auto page = Attach(L"SetLineAttr", sid, ioi);
    // The comma expression discards whatever the page call yields: 1 says that the page was found
    // and the call made, not that the attribute took effect. The marker, eraser and AddD3D methods
    // below report in the same way.
    return page ? (page->SetLineAttr(ioi, color, width), 1) : 0;
}

int CSketchpadTable::SetMarkerAttr(const wid_t& sid, const IntermediateObjectID& ioi, const char* color,
                                   const PixelRational& width)
{
    const auto page = Attach(L"SetMarkerAttr", sid, ioi);
    return page ? (page->SetMarkerAttr(ioi, color, width), 1) : 0;
}

int CSketchpadTable::SetEraserAttr(const wid_t& sid, const IntermediateObjectID& ioi, const PixelRational& width)
{
    const auto page = Attach(L"SetEraserAttr", sid, ioi);
    return page ? (page->SetEraserAttr(ioi, width), 1) : 0;
}

int CSketchpadTable::AddD3DLine(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                                const Point3D& point, const int32_t& end, const int32_t& eot)
{
    const auto page = Attach(L"AddD3DLine", sid, ioi);
    return page ? (page->AddD3DLine(ioi, tick, point, end, eot), 1) : 0;
}

int CSketchpadTable::AddD3DMarker(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                                  const Point3D& point, const int32_t& end, const int32_t& eot)
{
    const auto page = Attach(L"AddD3DMarker", sid, ioi);
    return page ? (page->AddD3DMarker(ioi, tick, point, end, eot), 1) : 0;
}

int CSketchpadTable::AddD3DEraser(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                                  const Point3D& point)
{
    const auto page = Attach(L"AddD3DEraser", sid, ioi);
    return page ? (page->AddD3DEraser(ioi, tick, point), 1) : 0;
}

void CSketchpadTable::SetLineOffset(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                                    const uint32_t& op_uid, const Point3D& offset, const int32_t& step_a,
                                    const int32_t& step_b)
{
    if (const auto page = Attach(L"SetLineOffset", sid, ioi, L"!"))
        page->SetLineOffset(ioi, tick, op_uid, offset, step_a, step_b);
}

void CSketchpadTable::SetMarkerOffset(const wid_t& sid, const IntermediateObjectID& ioi, const int64_t& tick,
                                      const uint32_t& op_uid, const Point3D& offset, const int32_t& step_a,
                                      const int32_t& step_b)
{
    if (const auto page = Attach(L"SetMarkerOffset", sid, ioi))
        page->SetMarkerOffset(ioi, tick, op_uid, offset, step_a, step_b);
}

void CSketchpadTable::SetImageAttr(const wid_t& sid, const IntermediateObjectImage& record, const int32_t& eot)
{
    // Calls AttachPage directly instead of Attach so that the error line can include eot;
    // SetSelAttr does so to add selId as well.
    const auto page = AttachPage(sid, record.ioi);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::SetImageAttr", L"AttachPage error! wid=%s, ioi=%s, eot=%d",
                         FormatPageID(sid).c_str(), FormatObjID(record.ioi).c_str(), eot);
        return;
    }
    page->SetImageAttr(record, eot);
}

void CSketchpadTable::SetSelAttr(const wid_t& sid, const IntermediateObjectSel& record, const int32_t& eot)
{
    const auto page = AttachPage(sid, record.ioi);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::SetSelAttr", L"AttachPage error! wid=%s, ioi=%s, selId=%s, eot=%d",
                         FormatPageID(sid).c_str(), FormatObjID(record.ioi).c_str(),
                         FormatObjID(record.selId).c_str(), eot);
        return;
    }
    page->SetSelAttr(record, eot);
}

// By element id.

void CSketchpadTable::UpdateDiagramEndpoint(const IntermediateObjectID& ioi, const int64_t& tick,
                                            const uint32_t& op_uid, const PointOpt& point, const int32_t& final)
{
    // No page id comes with this call, so the element must have been attached by an earlier
    // record; otherwise the update is logged and dropped.
    const auto page = FindPageByObj(ioi);
    if (!page) {
        Util::Log::Error(L"CSketchpadTable::UpdateDiagramEndpoint", L"GetPageByObj error: ioi=%s",
                         FormatObjID(ioi).c_str());
        return;
    }
    page->UpdateDiagramEndpoint(ioi, tick, op_uid, point, final);
}

void CSketchpadTable::PreLocalRemoveItem(const IntermediateObjectID& ioi)
{
    Util::Log::Info(L"CSketchpadTable", L"PreLocalRemoveItem, ioi: %u_%llu", ioi.uid,
                    static_cast<unsigned long long>(ioi.seq));
    // Finds the page through the element, so it also reaches a page that is not current, unlike
    // RemoveElem. The background is skipped here as well, and an unknown id is ignored without an
    // error line.
    const auto page = FindPageByObj(ioi);
    if (page && ioi != page->GetBkgId())
        page->PreLocalRemoveItem(ioi);
}
