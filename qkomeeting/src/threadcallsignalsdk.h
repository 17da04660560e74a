#pragma once
// The client's worker thread: attendee sort and search, and the upload of
// packed log files (one check per second, 5 attempts per package).

#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>

class ThreadCallSignalSDK : public QThread {
    Q_OBJECT
public:
    // The upload call; 0 on success. Default: the meeting web API's upload.
    using Uploader = std::function<int(const QString& path)>;

    explicit ThreadCallSignalSDK(Uploader uploader = Uploader());
    ~ThreadCallSignalSDK() override;

    // Folder of packed log files: <user data>/uploadfile.
    static QString UploadFolder();
    // One check of `folder` (the slot's body): uploads the first package, 5
    // attempts, deleting it after success or the fifth failure; with no
    // package the old crash markers are tidied. Returns the attempts made.
    int CheckUploadIn(const QString& folder);

public slots:
    // Fetches the company's contacts; the hub gets the record (and frees it).
    void onGetContackList();
    void slotCheckUploadLogFile();
    void slotTimerUploadFile();
    void slotUserVectorSort();
    void slotSearchAttendeeListByText(QString text);
    void slotSearchAttendeeMicOnListByText(QString text);

private:
    Uploader m_uploader;
    QTimer* m_pTimerUploadFile = nullptr;
};
