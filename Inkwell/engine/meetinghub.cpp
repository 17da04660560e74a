#include <Inkwell/meetinghub.h>

#include "sketchpad/threadcontext.h"

#include <Common/log.h>
#include <Common/wformat.h>

#include <chrono>
#include <cstdarg>
#include <mutex>

CMeetingHandler* CMeetingHub::_call_back = nullptr;
_WhiteboardSettings_ CMeetingHub::_whiteboardSettings = [] {
    _WhiteboardSettings_ settings;
    settings.shareRect = RECT{0, 0, 0, 0};
    return settings;
}();
CMeetingHub* CMeetingHub::_registered = nullptr;

CMeetingHandler::~CMeetingHandler() = default;

CMeetingHub* CMeetingHub::Instance()
{
    return _registered;
}

CMeetingHandler* CMeetingHub::GetMeetingHandler()
{
    return _call_back;
}

void CMeetingHub::SetMeetingHandler(CMeetingHandler* handler)
{
    _call_back = handler;
}

_WhiteboardSettings_ CMeetingHub::GetWhiteboardSettings()
{
    return _whiteboardSettings;
}

void CMeetingHub::SetWhiteboardSettings(const _WhiteboardSettings_& settings)
{
    // Applying the share rectangle to a running board joins with the engine.
    _whiteboardSettings = settings;
}

IntermediateObjectID CMeetingHub::GetAutoIncrID()
{
    return GetAutoObjectID();
}

void CMeetingHub::RegisterHub(CMeetingHub* hub)
{
    _registered = hub;
}

void CMeetingHub::UnregisterHub(CMeetingHub* hub)
{
    if (_registered == hub)
        _registered = nullptr;
}

void LogElapsedInfo(const wchar_t* tag, const wchar_t* format, ...)
{
    static const auto base = std::chrono::steady_clock::now();
    va_list args;
    va_start(args, format);
    const std::wstring message = Util::Format::VFormatW(format, args);
    va_end(args);
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - base).count();
    Util::Log::Info(tag, L"(%lld)%s", elapsed, message.c_str());
}

AxisWidthValue MakeAxisWidthValue(int value)
{
    return AxisWidthValue(static_cast<float>(value), GetAxisWidth());
}
