/*
 * Turns participant controls into plain value records for the side panels and answers questions
 * about user ids. RecordOf copies the fields for both FromMap and Local, so a record carries no
 * control pointer. FromHub and AvatarOf hold the hub's m_mutexUserVideo while they read; the other
 * functions take no lock themselves.
 */
#include "panelparticipants.h"

#include "common/utility.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <QMutexLocker>
#include <QPainter>

#include <functional>

namespace panelparticipants {

// The marker counts anywhere in the id, not just at its start.
bool IsShareStream(const std::string& userId)
{
    return userId.find("sharescreen_") != std::string::npos;
}

bool IsUnjoined(const std::string& userId)
{
    return userId.find("unjoined_") != std::string::npos;
}

namespace {

// Dereferences ctrl without a test, so callers check for null first. The id comes from the caller:
// the map key in FromMap, the control's own id in Local.
PanelParticipant RecordOf(const std::string& userId, const CVideoCtrl* ctrl)
{
    return {userId, ctrl->GetName(), ctrl->m_iRole, ColorIndexOf(userId)};
}

} // namespace

void PaintAvatar(QPainter& painter, const QRect& rect, const QImage& head, int colorIndex, const QString& text,
                 int fontPx)
{
    static const QColor colors[] = {QColor(112, 98, 248), QColor(94, 176, 242), QColor(95, 203, 146),
                                    QColor(195, 109, 241)};
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    if (head.isNull()) {
        painter.setPen(Qt::NoPen);
        // Clamps the index to the four-colour table: -1 gives 0 and 7 gives 3.
        painter.setBrush(colors[qBound(0, colorIndex, 3)]);
        painter.drawEllipse(rect);
        painter.setPen(QColor(QStringLiteral("#FFFFFF")));
        painter.setFont(GetYaHeiFont(fontPx));
        painter.drawText(rect, Qt::AlignCenter, text);
    } else {
        // Works on a converted copy, because MakeRoundImage changes its argument and the caller's
        // picture must stay as it is.
        QImage round = head.convertToFormat(QImage::Format_ARGB32);
        QGlobalFunc::MakeRoundImage(round);
        painter.drawImage(rect, round);
    }
    painter.restore();
}

// The hash is unsigned, so the remainder is 0 to 3. std::hash need not give the same value in
// another run, so the index should not be stored.
int ColorIndexOf(const std::string& userId)
{
    return static_cast<int>(std::hash<std::string>()(userId) % 4);
}

std::vector<PanelParticipant> FromMap(const std::map<std::string, CVideoCtrl*>& users)
{
    std::vector<PanelParticipant> out;
    for (const auto& entry : users) {
        if (entry.second)
            out.push_back(RecordOf(entry.first, entry.second));
    }
    return out;
}

PanelParticipant Local()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? RecordOf(me->m_strUserId, me) : PanelParticipant();
}

std::vector<PanelParticipant> FromHub()
{
    QGlobalData* hub = QGlobalData::Instance();
    // Held until the records are built, as FromMap walks the map and reads the controls without
    // locking.
    QMutexLocker lock(&hub->m_mutexUserVideo);
    return FromMap(hub->m_UserVideoMap);
}

std::string UserIdOf(const CVideoCtrl* ctrl)
{
    return ctrl ? ctrl->m_strUserId : std::string();
}

std::string LocalUserId()
{
    const CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->m_strUserId : std::string();
}

QString NameOf(const std::string& userId)
{
    return QGlobalData::Instance()->GetUserNameByUserID(QString::fromStdString(userId));
}

// Either output pointer may be null to skip that part. When false is returned, both outputs are
// left untouched.
bool AvatarOf(const std::string& userId, QString* shortName, QImage* head)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (!ctrl)
        return false;
    if (shortName)
        *shortName = ctrl->GetName().left(1);
    if (head)
        *head = ctrl->m_imgHeadSmall;
    return true;
}

} // namespace panelparticipants
