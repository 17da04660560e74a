#include <Common/xdata/basefile.h>

#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CBaseFile::~CBaseFile()
{
    CloseFile();
}

int CBaseFile::OpenFile(const wchar_t* path, unsigned long access, unsigned long, unsigned long disposition)
{
    if (!path || m_fd >= 0)
        return 0;
    int flags = O_CLOEXEC;
    const bool rd = access & kGenericRead, wr = access & kGenericWrite;
    flags |= (rd && wr) ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case kOpenExisting: break;
    case kOpenAlways: flags |= O_CREAT; break;
    case kTruncateExisting: flags |= O_TRUNC; break;
    default: return 0;
    }
    const int fd = ::open(platform::WideToUtf8(path).c_str(), flags, 0644);
    if (fd < 0)
        return 0;
    m_fd = fd;
    return 1;
}

uint64_t CBaseFile::GetFileLen()
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

int CBaseFile::SetFilePoint(uint64_t offset, unsigned int method)
{
    if (m_fd < 0)
        return 0;
    const int whence = method == kFileBegin ? SEEK_SET : method == kFileCurrent ? SEEK_CUR : method == kFileEnd ? SEEK_END : -1;
    if (whence < 0)
        return 0;
    const off_t distance = static_cast<off_t>(static_cast<int64_t>(offset));
    return ::lseek(m_fd, distance, whence) < 0 ? 0 : 1;
}

uint64_t CBaseFile::GetFileContent(unsigned char* buffer, unsigned int size)
{
    if (m_fd < 0 || !buffer)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, buffer + done, size - done);
        if (n < 0)
            return 0;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

int CBaseFile::WriteFileContent(unsigned char* buffer, unsigned int size, unsigned int& written)
{
    if (m_fd < 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, buffer + done, size - done);
        if (n <= 0) {
            written = static_cast<unsigned int>(done);
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    written = static_cast<unsigned int>(done);
    return 1;
}

void CBaseFile::CloseFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
