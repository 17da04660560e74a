/*
 * Gives each engine function a body that ignores its arguments, so callers link and run without an
 * engine.
 */
#include "player/ffplayengine.h"

// No engine is built in: nothing opens, nothing plays.

int FfplayLogInit(const wchar_t*) { return 0; }

FfplayTicket FfplayOpen(const char*, std::shared_ptr<video_frame_pool_t>, std::shared_ptr<video_frame_pool_t>,
                        std::shared_ptr<audio_frame_pool_t>)
{
    return nullptr;
}

// The three out parameters are not written, so a caller must set them before the call.
int FfplayPoll(FfplayTicket, int64_t*, uint16_t*, int32_t*) { return 0; }
int FfplayGetSecond(FfplayTicket) { return 0; }
int FfplayGetState(FfplayTicket) { return 0; }
int FfplayResume(FfplayTicket) { return 0; }
int FfplayPause(FfplayTicket) { return 0; }
int FfplaySeek(FfplayTicket, int64_t) { return 0; }
int FfplayVolume(FfplayTicket, uint16_t) { return 0; }
void FfplayStop(FfplayTicket) {}
int FfplayClose(FfplayTicket) { return 0; }
