#pragma once
// Least form of a participant's control, holding the fields the hub reads;
// the video window issue gives it its view and behaviour.

#include <KoMTGSignalV103/IMTGSignal.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

class CVideoCtrl {
public:
    std::string m_strUserId;
    std::string m_strOpenId;   // chat-app open id
    QString m_qstrName;
    QString m_qstrPinYin;      // upper case
    int m_iRole = 0;
    int m_iIdentity = 1;       // 1: participant; others are viewers
    bool m_bMicOpen = false;
    bool m_bCameraOpen = false;
    bool m_bHasMic = true;     // a microphone is present
    bool m_bHasCamera = true;  // a camera is present
    CCustomerInfo m_stCustomerInfo;
    int64_t m_i64SortStamp = 0;
    bool m_bAllLook = false;
    bool m_bLockLook = false;

    QImage m_imgHeadSmall;     // 32 x 32, circular
    QImage m_imgHeadBig;       // 80 x 80, circular

    QString GetName() const { return m_qstrName; }
    QString GetPinYin() const { return m_qstrPinYin; }
    void SetHeadImgSmall(const QImage& image) { m_imgHeadSmall = image; }
    void SetHeadImgBig(const QImage& image) { m_imgHeadBig = image; }
};
