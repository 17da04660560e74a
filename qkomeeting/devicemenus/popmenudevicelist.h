#pragma once
// The tool bar's device pop-up menus: painted radio lists of the
// microphones, speakers and cameras the RTC helper knows, with a settings
// row at the bottom. A click stores the choice and announces it through the
// hub; the audio settings page puts a microphone or speaker into effect,
// the camera menu restarts the camera itself.

#include <QImage>
#include <QMap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

struct RTCDeviceRecord;

struct DeviceMenuItem {
    int index = -1;
    QRect rect;
    QString name = QStringLiteral("系统默认");
    bool marked = false;
    std::string id;
};

// The three menus are one design; the kind picks the list, the matching
// rule and what a choice stores.
class PopMenuDeviceList : public QWidget {
    Q_OBJECT
public:
    enum Kind { Mic, Speaker, Camera };

    int CurrentIndex() const { return m_nCurSel; }
    std::string CurrentDeviceId() const { return m_strCurDeviceID; }
    const QMap<int, DeviceMenuItem>& Items() const { return m_mapItems; }
    QRect SettingsRect() const { return m_rcSettings; }
    bool IsSettingsHover() const { return m_bSettingsHover; }
    // The menu's height for n devices.
    static int HeightForItems(int n) { return 122 + 35 * n; }

signals:
    void sigBtnSettingsClicked();
    void sigCloseDialog();

protected:
    PopMenuDeviceList(Kind kind, QWidget* parent);
    void Rebuild();
    void SaveCurrent();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<RTCDeviceRecord> Records() const;
    void UpdateSettingsRect();

    const Kind m_kind;
    QImage m_imgSettings;
    QRect m_rcSettings;
    bool m_bSettingsHover = false;
    QMap<int, DeviceMenuItem> m_mapItems;
    std::string m_strCurDeviceID;
    int m_nCurSel = -1;
};

class PopMenuMicList : public PopMenuDeviceList {
    Q_OBJECT
public:
    explicit PopMenuMicList(QWidget* parent = nullptr);
public slots:
    void RefreshDeviceList() { Rebuild(); }
    void SaveCurrentMic() { SaveCurrent(); }
};

class PopMenuSpeakList : public PopMenuDeviceList {
    Q_OBJECT
public:
    explicit PopMenuSpeakList(QWidget* parent = nullptr);
public slots:
    void RefreshDeviceList() { Rebuild(); }
    void SaveCurrentSpeaker() { SaveCurrent(); }
};

class PopMenuCameraList : public PopMenuDeviceList {
    Q_OBJECT
public:
    explicit PopMenuCameraList(QWidget* parent = nullptr);
public slots:
    void RefreshDeviceList() { Rebuild(); }
    void SaveCurrentVideo() { SaveCurrent(); }
};
