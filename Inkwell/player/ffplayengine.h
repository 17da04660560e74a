#pragma once
// The stream engine behind the board's media players: free functions around
// a ticket, the handle of one open stream. This build carries no engine:
// opening gives no ticket and every other call answers 0, so a board media
// start ends in a player error. The host worker reaches the engine through
// an FfplayEngine table, which tests point at an engine of their own.

#include <Common/framepool.h>

#include <cstdint>
#include <memory>

using FfplayTicket = void*;

int FfplayLogInit(const wchar_t* path);
FfplayTicket FfplayOpen(const char* uri, std::shared_ptr<video_frame_pool_t> video,
                        std::shared_ptr<video_frame_pool_t> subtitle, std::shared_ptr<audio_frame_pool_t> audio);
// Status: 0 or more running; -1 end, -2 failed, -3 no audio or video stream,
// -4 network, -5 ended but still open.
int FfplayPoll(FfplayTicket ticket, int64_t* duration, uint16_t* flags, int32_t* bitrate);
int FfplayGetSecond(FfplayTicket ticket);
int FfplayGetState(FfplayTicket ticket); // 1: the stream must be opened again
int FfplayResume(FfplayTicket ticket);
int FfplayPause(FfplayTicket ticket);
int FfplaySeek(FfplayTicket ticket, int64_t position_ms);
int FfplayVolume(FfplayTicket ticket, uint16_t volume);
void FfplayStop(FfplayTicket ticket);
int FfplayClose(FfplayTicket ticket);

struct FfplayEngine {
    decltype(&FfplayLogInit) LogInit = &FfplayLogInit;
    decltype(&FfplayOpen) Open = &FfplayOpen;
    decltype(&FfplayPoll) Poll = &FfplayPoll;
    decltype(&FfplayGetSecond) GetSecond = &FfplayGetSecond;
    decltype(&FfplayGetState) GetState = &FfplayGetState;
    decltype(&FfplayResume) Resume = &FfplayResume;
    decltype(&FfplayPause) Pause = &FfplayPause;
    decltype(&FfplaySeek) Seek = &FfplaySeek;
    decltype(&FfplayVolume) Volume = &FfplayVolume;
    decltype(&FfplayStop) Stop = &FfplayStop;
    decltype(&FfplayClose) Close = &FfplayClose;
};
