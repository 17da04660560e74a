#pragma once
// The process-wide signals between text boxes and the board host window:
// editing begins or ends, a box moved or goes away, and the host window's
// redraw pass. Raised and connected on the board's thread.

// Qt's emit macro would break the helper's emit member.
#pragma push_macro("emit")
#undef emit
#include <Common/event.h>
#pragma pop_macro("emit")
#include <Common/xdata/records.h>

event::common_signal1<IntermediateObjectText*>& GetTextEditBeginEvent();
event::common_signal1<const IntermediateObjectID&>& GetTextEditEndEvent();
// Nothing raises it; listeners treat it as the end of editing.
event::common_signal1<const IntermediateObjectID&>& GetTextEditCancelEvent();
event::common_signal1<const IntermediateObjectID&>& GetTextBoxDestroyedEvent();
event::common_signal1<const IntermediateObjectID&>& GetTextBoxMovedEvent();
event::common_signal0& GetToolBarRelayoutEvent();
