#pragma once

// The pure steps of a board start: what KoWhiteBoard::start decides from
// the host's record before anything runs.

#include "globals.h"

#include <KoWhiteBoard/kowhiteboard.h>

#include <QRect>
#include <QString>

#include <string>

namespace kowb {

// Bytes of a nickname written as hex digits, two per byte. Each pair counts
// only its leading hex digits (a pair without any gives 0); a last single
// digit is read alone.
std::string DecodeNicknameHex(const std::string& hex);

// The newer channel (IM relay) serves every annotation and every whiteboard
// of the newer service.
bool UsesImChannel(const KoBoardStartParm& parm);

// Empty version texts become the defaults the service knows.
void ApplyVersionDefaults(KoBoardStartParm& parm);

// The settings record a start builds: a fresh record with the start's flags,
// windows and share rectangle.
WbSettings SettingsFromStart(const KoBoardStartParm& parm);

// A share rectangle the canvas may be moved to: 1..9999 wide and high.
bool IsMovableRect(const RECT& rect);

// A fresh nine-digit room code, 100000000..999999998, from the system's
// random source (codes of independent sessions must not repeat).
std::wstring RandomRoomCode();

// The start record as the start log writes it; the service key is masked.
std::wstring DescribeStart(const KoBoardStartParm& parm);

// The older engine's drawing rectangle: the display's for an annotation, the
// canvas widget's otherwise; an empty one becomes 960 x 540 at its top left.
QRect OlderEngineRect(bool annotate, const QRect& display, const QRect& widget);

// "批注" for an annotation, "白板" for a whiteboard.
QString BoardTypeName(const KoBoardStartParm& parm);

} // namespace kowb
