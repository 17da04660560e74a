#include "komeetingdll/userfiles.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>

namespace userfiles {

namespace {

// Closes what fd names to everyone else when it is this user's.
void closeToOthers(int fd)
{
    struct stat st{};
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
        fchmod(fd, st.st_mode & 0700);
}

void closeTree(int dirFd, int depth)
{
    closeToOthers(dirFd);
    if (depth > 32)
        return;
    const int listFd = dup(dirFd);
    if (listFd < 0)
        return;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        close(listFd);
        return;
    }
    while (dirent* e = readdir(dir)) {
        const char* name = e->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue; // a link, or gone
        struct stat st{};
        if (fstat(fd, &st) == 0) {
            if (S_ISDIR(st.st_mode))
                closeTree(fd, depth + 1);
            else if (S_ISREG(st.st_mode))
                closeToOthers(fd);
        }
        close(fd);
    }
    closedir(dir);
}

} // namespace

bool MakePrivateFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(path);
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    if (ok && (st.st_mode & 077) != 0)
        ok = fchmod(fd, st.st_mode & 0700) == 0;
    close(fd);
    return ok;
}

void MakePrivateFile(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        closeToOthers(fd);
    close(fd);
}

void MakePrivateTree(const QString& folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    closeTree(fd, 0);
    close(fd);
}

bool FolderIsUsersOwn(const QString& path)
{
    struct stat st{};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace userfiles
