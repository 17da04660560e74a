#pragma once
// Puts the board's own media elements behind the pages' playback factory:
// movies (element type 14) and the music element (type 15).

void RegisterPlaybackElements();
