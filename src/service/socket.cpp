#include "service/socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace brivane::service::socket {

Listener listenAt(const std::string& path) {
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0) return {-1, 3};
    sockaddr_un address{};
    static_assert(sizeof address.sun_path > maxPathBytes);
    // An empty path would bind an abstract socket that no file names and no
    // client finds: the helper would wait for ever.
    if (path.empty()) {
        ::close(descriptor);
        return {-1, 5};
    }
    // A path of 103 bytes is accepted, one of 104 gives status 4. The copy below brings no
    // terminating zero; the zero-initialised record supplies it, which needs at least one byte
    // left over.
    if (path.size() > maxPathBytes) {
        ::close(descriptor);
        return {-1, 4};
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return {-1, 5};
    }
    ::chmod(path.c_str(), 0600);
    ::listen(descriptor, 1);
    return {descriptor, 0};
}

int acceptOne(int listener) { return ::accept(listener, nullptr, nullptr); }

long readSome(int descriptor, char* buffer, size_t size) { return ::recv(descriptor, buffer, size, 0); }

void writeAll(int descriptor, std::string_view bytes) {
    size_t position = 0;
    while (position < bytes.size()) {
        // send may take only part of the bytes: of 10, perhaps 4 first, and the next turn offers
        // the other 6.
        ssize_t written = ::send(descriptor, bytes.data() + position, bytes.size() - position, MSG_NOSIGNAL);
        if (written <= 0) return;
        position += size_t(written);
    }
}

void closeDescriptor(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}

void removeFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace brivane::service::socket
