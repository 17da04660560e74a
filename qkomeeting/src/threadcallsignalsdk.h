#pragma once
// The client's worker thread: company contacts, attendee sort and search,
// the pinyin map, caption switching, keep-awake during a meeting, and the
// upload of packed log files (one check per second, 5 attempts per package).

#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class ThreadCallSignalSDK : public QThread {
    Q_OBJECT
public:
    // The upload call; 0 on success. Default: the meeting web API's upload.
    using Uploader = std::function<int(const QString& path)>;

    // One nudge that keeps the display awake; false when the system offers
    // none. Default: the session's screen saver, told of user activity.
    using KeepAwake = std::function<bool()>;

    explicit ThreadCallSignalSDK(Uploader uploader = Uploader(), KeepAwake keepAwake = KeepAwake());
    ~ThreadCallSignalSDK() override;

    // Folder of packed log files: <user data>/uploadfile.
    static QString UploadFolder();
    // One check of `folder` (the slot's body): uploads the first package, 5
    // attempts, deleting it after success or the fifth failure; with no
    // package the old crash markers are tidied. Returns the attempts made.
    int CheckUploadIn(const QString& folder);

    // Period of the keep-awake loop.
    static constexpr int kKeepAwakeMs = 1200;
    // Named mutex that allows one keep-awake loop per user.
    static const char* const kKeepAwakeMutex;

public slots:
    // Fetches the company's contacts; the hub gets the record (and frees it).
    void onGetContackList();
    void slotUploadLog(QString qstrZipFile, bool bUploadForCrash = false);
    void slogResetSystemAuth(bool bScreenCapAuth = false);
    void slotInitPinYinMap();
    void slotUnSleepMac(bool bUnSleep);
    void slotCheckUploadLogFile();
    void slotTimerUploadFile();
    void slotUserVectorSort();
    void slotSearchAttendeeListByText(QString text);
    void slotSearchAttendeeMicOnListByText(QString text);

private:
    void HandleSubtitleSlotMap();
    // Stops recognition and gives the speech service its 200 ms.
    static void StopRecognition();

    Uploader m_uploader;
    QTimer* m_pTimerUploadFile = nullptr;
    // Shared with the keep-awake loop, which may outlive a tick of the worker.
    struct AwakeState {
        std::atomic<bool> m_bUnSleep{false};
        std::mutex lock;
        std::condition_variable wake;
        KeepAwake keepAwake;
    };
    std::shared_ptr<AwakeState> m_awake;
};
