#include "Store/profilestore.h"

#include <Common/xdata/xdatautil.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <platform/folders.h>
#include <platform/text.h>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace Aux::Profile::Global {

namespace {

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The database key: 32 random bytes in a file only this user can read,
// made on first use.
bool ReadOrMakeKey(const std::string& path, std::string& key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[128];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n != 64)
            return false;
        key.assign(buf, 64);
        return true;
    }
    unsigned char raw[32];
    if (::getrandom(raw, sizeof raw, 0) != static_cast<ssize_t>(sizeof raw))
        return false;
    key = Hex(std::string(reinterpret_cast<char*>(raw), sizeof raw));
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const bool ok = ::write(out, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    ::close(out);
    return ok;
}

constexpr char kMagic[] = "KMST1";
constexpr size_t kNonce = 12;
constexpr size_t kTag = 16;

// AES-256-GCM with a fresh nonce per write: magic, nonce, cipher text, tag.
bool Seal(const std::string& hexKey, const std::string& plain, std::string& out)
{
    unsigned char key[32];
    for (size_t i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(std::stoi(hexKey.substr(i * 2, 2), nullptr, 16));
    unsigned char nonce[kNonce];
    if (::getrandom(nonce, sizeof nonce, 0) != static_cast<ssize_t>(sizeof nonce))
        return false;
    std::string cipher(plain.size(), '\0');
    unsigned char tag[kTag];
    int n = 0, m = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                                      reinterpret_cast<const unsigned char*>(plain.data()),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + n, &m) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTag, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    out.assign(kMagic, sizeof kMagic - 1);
    out.append(reinterpret_cast<char*>(nonce), kNonce);
    out.append(cipher);
    out.append(reinterpret_cast<char*>(tag), kTag);
    return true;
}

bool Open(const std::string& hexKey, const std::string& sealed, std::string& plain)
{
    const size_t head = sizeof kMagic - 1;
    if (sealed.size() < head + kNonce + kTag || sealed.compare(0, head, kMagic) != 0)
        return false;
    unsigned char key[32];
    for (size_t i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(std::stoi(hexKey.substr(i * 2, 2), nullptr, 16));
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + head);
    const size_t length = sealed.size() - head - kNonce - kTag;
    const auto* cipher = nonce + kNonce;
    unsigned char tag[kTag];
    std::memcpy(tag, cipher + length, kTag);
    plain.assign(length, '\0');
    int n = 0, m = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
                    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, cipher,
                                      static_cast<int>(length)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTag, tag) == 1 &&
                    EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

class Store {
public:
    static Store& Get()
    {
        static Store* store = [] {
            auto* s = new Store;
            // The crypto library cleans itself up at exit; started before our
            // handler is registered, it is cleaned up after the last save,
            // which seals with it (an option is needed: no option is a no-op).
            OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
            std::atexit([] { Store::Get().SaveAll(); });
            return s;
        }();
        return *store;
    }

    int Item(const CString& uid, IXData** out)
    {
        if (!out || uid.IsEmpty())
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!LoadLocked())
            return 0;
        SaveLocked();
        const std::wstring name = platform::Utf8ToWide(Hex(platform::WideToUtf8(uid.GetString())));
        IXData* item = nullptr;
        if (!Util::XData::GetXData(m_all, name.c_str(), &item)) {
            if (!Util::XData::CreateIXData(&item, 1))
                return 0;
            if (!Util::XData::SetXData(m_all, name.c_str(), item)) {
                item->Release();
                return 0;
            }
        }
        *out = item; // GetXData and CreateIXData hand out one reference
        return 1;
    }

    int SaveAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_all ? SaveLocked() : 1;
    }

    int Prepare()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return LoadLocked() ? 1 : 0;
    }

    // The logged-in user, kept as a member of the store itself.
    int RecordLogin(const CString& uid, unsigned value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (uid.IsEmpty() || !LoadLocked())
            return 0;
        const int ok = Util::XData::SetIXDataStr(m_all, L"#login_user", uid) &&
                       Util::XData::SetIXDataU32(m_all, L"#login_value", value);
        return ok && SaveLocked() ? 1 : 0;
    }

    void Close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_all)
            return;
        SaveLocked();
        m_all->Release();
        m_all = nullptr;
        m_folder.clear();
        m_key.clear();
        m_saved.clear();
    }

private:
    std::string Folder() const
    {
        return platform::WideToUtf8(platform::GetKnownFolderPath(platform::KnownFolder::LocalAppData)) +
               "/KoMeeting/Store";
    }

    // Loads the items of this user's store file (once per folder).
    bool LoadLocked()
    {
        const std::string folder = Folder();
        if (m_all && folder == m_folder)
            return true;
        if (m_all) {
            m_all->Release();
            m_all = nullptr;
        }
        for (size_t at = folder.find('/', 1);; at = folder.find('/', at + 1)) {
            ::mkdir(folder.substr(0, at).c_str(), 0700);
            if (at == std::string::npos)
                break;
        }
        if (!ReadOrMakeKey(folder + "/login.key", m_key))
            return false;
        IXData* all = nullptr;
        if (!Util::XData::CreateIXData(&all, 1))
            return false;
        std::ifstream in(folder + "/login.store", std::ios::binary);
        if (in) {
            const std::string sealed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::string plain;
            CStringA stream;
            if (!Open(m_key, sealed, plain) ||
                !Util::XData::Stream2IXData(stream = CStringA(plain.data(), static_cast<int>(plain.size())), all)) {
                all->Release(); // a store we cannot read is never overwritten
                return false;
            }
            m_saved = plain;
        } else {
            m_saved.clear();
        }
        m_all = all;
        m_folder = folder;
        return true;
    }

    int SaveLocked()
    {
        CStringA stream;
        if (!Util::XData::IXData2Stream(m_all, stream))
            return 0;
        const std::string plain(stream.GetString(), static_cast<size_t>(stream.GetLength()));
        if (plain == m_saved)
            return 1;
        std::string sealed;
        if (!Seal(m_key, plain, sealed))
            return 0;
        const std::string path = m_folder + "/login.store";
        const std::string part = path + ".part";
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        const bool written = ::write(fd, sealed.data(), sealed.size()) == static_cast<ssize_t>(sealed.size()) &&
                             ::fsync(fd) == 0;
        ::close(fd);
        if (!written || std::rename(part.c_str(), path.c_str()) != 0) {
            std::remove(part.c_str());
            return 0;
        }
        m_saved = plain;
        return 1;
    }

    std::mutex m_mutex;
    IXData* m_all = nullptr; // one member per user (hex of the id), each a login item
    std::string m_folder;
    std::string m_key;
    std::string m_saved;
};

} // namespace

int GetLoginItem(CString uid, IXData** out, int)
{
    return Store::Get().Item(uid, out);
}

int Flush()
{
    return Store::Get().SaveAll();
}

} // namespace Aux::Profile::Global

namespace Aux::Profile {
void DoExit()
{
    Global::Store::Get().Close();
}
} // namespace Aux::Profile

namespace Aux::Init {
int Reg2FS_PreLogin()
{
    return Profile::Global::Store::Get().Prepare();
}
int Reg2FS_PostLogin(CString userId, unsigned value)
{
    return Profile::Global::Store::Get().RecordLogin(userId, value);
}
} // namespace Aux::Init
