/*
 * Reads and writes whole files through POSIX descriptors, closing the descriptor on each path and
 * answering failure with false.
 */
#include "Classes/wickerlib/core/WLFiles.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

bool WLReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    // Directories can be opened for reading too, so the type is checked on the open descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        return false;
    }
    uint8_t buffer[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0)
        {
            ::close(fd);
            // Drops the chunks already read, so a failure does not hand back part of a file.
            bytes.clear();
            return false;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return true;
}

bool WLWriteFileAtomically(const std::string& path, const uint8_t* bytes, size_t length)
{
    const std::string temporary = path + ".partial";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t written = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop continues from the count so far. A length
    // of 0 skips it and produces an empty file.
    while (ok && written < length)
    {
        const ssize_t n = ::write(fd, bytes + written, length - written);
        ok = n > 0;
        if (ok)
            written += size_t(n);
    }
    // Flushed before the rename, so the final name does not come to stand for data not yet on
    // disk.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
