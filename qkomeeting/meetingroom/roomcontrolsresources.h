#pragma once
// The room controls' pictures and style sheets live in the client core's
// resources; call before their first use.
void InitRoomControlsResources();
