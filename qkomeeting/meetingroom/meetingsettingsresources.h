#pragma once
// What the room's settings windows share: their style sheets (call before
// their first use) and the drop-down look of their choice boxes.

class MeetingRoomCombox;

void InitMeetingSettingsResources();
// A frameless, translucent list window of its own; presses stay in the box.
void GiveSettingsPopupView(MeetingRoomCombox* box);
