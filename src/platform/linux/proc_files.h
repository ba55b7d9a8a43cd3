// Reading small files whose owner may vanish mid-read (/proc of a process
// that exits): an error gives what was read so far, never an exception
// (libstdc++'s file streams throw from underflow on such a read error).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace brivane::platform::linux_backend {

inline std::string fileText(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

}  // namespace brivane::platform::linux_backend
