/*
 * Forwards the upgrade windows' requests to the account client: the one RealAccount keeps no data
 * of its own and passes each call to the CKoAccountHelper singleton. Download progress, file name
 * and start offset therefore live in the client and are shared by all windows that use Real().
 */
#include "upgradeaccount.h"

#include <komeetingdll/koaccounthelper.h>

namespace {

class RealAccount final : public UpgradeAccount {
public:
    static CKoAccountHelper& A() { return CKoAccountHelper::GetInstance(); }
    void GetUpdateInfomation(std::string& versionName, std::string& description, int& updateFlag,
                             bool& showNoUpdate) override
    {
        A().GetUpdateInfomation(versionName, description, updateFlag, showNoUpdate);
    }
    void DownloadUpgradeFileV2(std::string packageName, std::string savePath) override
    {
        // Both strings are moved on to the client, so neither may be read after this call.
        A().DownloadUpgradeFileV2(std::move(packageName), std::move(savePath));
    }
    void GetUpdateDownloadInfo(unsigned& position, unsigned& fileSize, int& error, bool& failed,
                               bool& finished) override
    {
        A().GetUpdateDownloadInfo(position, fileSize, error, failed, finished);
    }
    void SetUpdateDownloadInfo(unsigned position, unsigned fileSize) override
    {
        A().SetUpdateDownloadInfo(position, fileSize);
    }
    void CancelDownloadUpgrade() override { A().CancelDownloadUpgrade(); }
    QString GetUpdateFileName() override { return A().GetUpdateFileName(); }
    bool IsUpgradePackageVerified(const std::string& path) override { return A().IsUpgradePackageVerified(path); }
    void ReportUpgradeEvents(std::string packageName, const char* eventCode, const char* extra) override
    {
        A().ReportUpgradeEvents(std::move(packageName), eventCode, extra);
    }
    int DownloadPart() override { return A().m_iDownloadPart.load(); }
    void SetDownloadPart(int part) override { A().m_iDownloadPart = part; }
};

} // namespace

UpgradeAccount* UpgradeAccount::Real()
{
    // Made on the first call and kept until the program ends; callers share it and must not delete
    // it.
    static RealAccount account;
    return &account;
}
