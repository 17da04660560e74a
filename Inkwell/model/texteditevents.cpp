/*
 * Holds the signals as function-local statics, so a signal is built on the first call to its
 * getter, whichever side calls first, and later calls return the same object.
 */
#include "model/texteditevents.h"

event::common_signal1<IntermediateObjectText*>& GetTextEditBeginEvent()
{
    // The record goes out as a non-const pointer, so a listener can change it; the other signals
    // carry a const id or nothing.
    static event::common_signal1<IntermediateObjectText*> signal;
    return signal;
}

event::common_signal1<const IntermediateObjectID&>& GetTextEditEndEvent()
{
    static event::common_signal1<const IntermediateObjectID&> signal;
    return signal;
}

event::common_signal1<const IntermediateObjectID&>& GetTextEditCancelEvent()
{
    static event::common_signal1<const IntermediateObjectID&> signal;
    return signal;
}

event::common_signal1<const IntermediateObjectID&>& GetTextBoxDestroyedEvent()
{
    static event::common_signal1<const IntermediateObjectID&> signal;
    return signal;
}

event::common_signal1<const IntermediateObjectID&>& GetTextBoxMovedEvent()
{
    static event::common_signal1<const IntermediateObjectID&> signal;
    return signal;
}

event::common_signal0& GetToolBarRelayoutEvent()
{
    static event::common_signal0 signal;
    return signal;
}
