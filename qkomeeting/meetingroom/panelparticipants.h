#pragma once
// What the side panels (chat, attendees) know of a participant. The room
// feeds these records from its participant controls; the panels never hold
// a control's address, so a control deleted and another made at the same
// address cannot be mistaken for it.

#include <QImage>
#include <QString>

#include <map>
#include <string>
#include <vector>

class CVideoCtrl;
class QPainter;
class QRect;

struct PanelParticipant {
    std::string userId;   // the registry key: "<customer>_<device>", "sharescreen_…", "unjoined_…"
    QString name;
    int role = 3;        // 1 host, 2 admin, above 2 attendee
    int colorIndex = 0;  // the avatar colour, 0..3
};

namespace panelparticipants {

// A share stream's entry or an invited member who has not joined.
bool IsShareStream(const std::string& userId);
bool IsUnjoined(const std::string& userId);

// The hub's participants in key order (the user video map), and the local
// user's id and the name the hub keeps for an id (empty when unknown).
std::vector<PanelParticipant> FromHub();
// The records of a user video map, in its key order (null controls skipped).
std::vector<PanelParticipant> FromMap(const std::map<std::string, CVideoCtrl*>& users);
std::string UserIdOf(const CVideoCtrl* ctrl);
// The local participant (an empty user id before the meeting has one).
PanelParticipant Local();
// The avatar colour of a user id, 0..3, the same wherever it is drawn.
int ColorIndexOf(const std::string& userId);
// An avatar: the picture made round, or without one a circle in the colour
// of the index (0..3) with the text centred in white.
void PaintAvatar(QPainter& painter, const QRect& rect, const QImage& head, int colorIndex, const QString& text,
                 int fontPx);
std::string LocalUserId();
QString NameOf(const std::string& userId);
// A participant's avatar text and small avatar; false when the hub has no
// such participant.
bool AvatarOf(const std::string& userId, QString* shortName, QImage* head);

} // namespace panelparticipants
