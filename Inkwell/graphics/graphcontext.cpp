/*
 * Stores the pending page-switch notice and ties one veins entry to the life of a CVeinsIndex,
 * from allocation in its constructor to release in its destructor.
 */
#include "graphics/graphcontext.h"

CGraphContext::~CGraphContext() = default;

int32_t CGraphContext::GetPageSwitchNotice(uint64_t* board, uint32_t* page) const
{
    if (board)
        *board = _board_no;
    if (page)
        *page = _page_no;
    return _pending;
}

CGraphContext& CGraphContext::SetPageSwitchNotice(int32_t flag, const uint64_t* board, const uint32_t* page)
{
    // The flag is replaced on each call, while a null board or page leaves the earlier number
    // standing.
    _pending = flag;
    if (board)
        _board_no = *board;
    if (page)
        _page_no = *page;
    return *this;
}

CVeinsIndex::CVeinsIndex(CGraphContext* context) : _context(context)
{
    if (_context)
        _context->AllocVeins(_index, 0, 0);
}

CVeinsIndex::~CVeinsIndex()
{
    // The context must outlive this handle, which still calls it here.
    if (_context)
        _context->FreeVeins(_index);
    _context = nullptr;
    _index = 0;
}

bool CVeinsIndex::Fill(const uint32_t& width, const uint32_t& height)
{
    if (!_context)
        return false;
    return _context->AllocVeins(_index, width, height) >= 0;
}
