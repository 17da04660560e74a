#pragma once
// What the upgrade windows ask of the account client, with the account
// client's own declarations. The windows take the real client unless their
// creator hands them another (a recording one in the tests).

#include <QString>

#include <string>

class UpgradeAccount {
public:
    virtual ~UpgradeAccount() = default;

    virtual void GetUpdateInfomation(std::string& versionName, std::string& description, int& updateFlag,
                                     bool& showNoUpdate) = 0;
    virtual void DownloadUpgradeFileV2(std::string packageName, std::string savePath) = 0;
    virtual void GetUpdateDownloadInfo(unsigned& position, unsigned& fileSize, int& error, bool& failed,
                                       bool& finished) = 0;
    virtual void SetUpdateDownloadInfo(unsigned position, unsigned fileSize) = 0;
    virtual void CancelDownloadUpgrade() = 0;
    virtual QString GetUpdateFileName() = 0;
    virtual bool IsUpgradePackageVerified(const std::string& path) = 0;
    virtual void ReportUpgradeEvents(std::string packageName, const char* eventCode, const char* extra) = 0;
    // The account client's download start offset (m_iDownloadPart).
    virtual int DownloadPart() = 0;
    virtual void SetDownloadPart(int part) = 0;

    // The account client itself.
    static UpgradeAccount* Real();
};
