/*
 * Installs a factory callback that builds a movie or music element for the two media types and,
 * for other types, logs an error and answers a null pointer.
 */
#include "playback/playbackregistry.h"

#include "playback/playbackmoive.h"
#include "playback/playbackmusic.h"

#include <Common/log.h>

void RegisterPlaybackElements()
{
    // The lambda captures nothing, so it stays valid after this function returns.
    SetPlaybackElementFactory([](const int32_t& type, const wid_t& sid, const IntermediateObjectID& ioi,
                                 CAuthorTips* tips) -> std::shared_ptr<CElementBase> {
        if (type == ELEM_MOIVE)
            return std::make_shared<CPlaybackMoive>(sid, ioi, tips);
        if (type == ELEM_MUSIC)
            return std::make_shared<CPlaybackMusic>(sid, ioi, tips);
        Util::Log::Error(L"RegisterPlaybackElements", L"no playback element of type %d", static_cast<int>(type));
        return nullptr;
    });
}
