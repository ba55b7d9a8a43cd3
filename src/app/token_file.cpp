#include "app/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ax/text.h"

namespace brivane::app {

namespace {

// The whole file, or nothing when it is not a regular file of at most
// maxTokenFileBytes (a link, a directory, a FIFO, a device, a file too long,
// or one that grew past the bound while being read).
std::optional<std::string> readBoundedRegularFile(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        size_t(info.st_size) > maxTokenFileBytes)
        return std::nullopt;
    std::string bytes(maxTokenFileBytes + 1, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        done += size_t(count);
    }
    if (done > maxTokenFileBytes) return std::nullopt;
    bytes.resize(done);
    return bytes;
}

}  // namespace

std::optional<std::string> readTokenFile(const std::string& path) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    auto bytes = readBoundedRegularFile(descriptor);
    ::close(descriptor);
    if (!bytes) return std::nullopt;
    // The name is removed, never what it might point to: unlink does not follow links.
    ::unlink(path.c_str());
    std::string token = ax::trimWhitespaceAndNewlines(ax::sanitizeUtf8(*bytes));
    if (token.empty()) return std::nullopt;
    return token;
}

}  // namespace brivane::app
