// The Unix-domain stream socket under the listener: the only place in the
// service layer that talks to the system's socket calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brivane::service::socket {

// Longest socket path, in UTF-8 bytes, that the address record holds.
constexpr size_t maxPathBytes = 103;

struct Listener {
    int descriptor = -1;
    // 0 when listening; otherwise the exit status: 3 socket, 4 path too long, 5 bind.
    int exitStatus = 0;
};

// Creates, binds (mode 0600) and listens with a backlog of 1. Never removes a
// file already at the path.
Listener listenAt(const std::string& path);
// One connection, or -1.
int acceptOne(int listener);
// Up to `size` bytes; 0 or less at the end of the stream or on an error.
long readSome(int descriptor, char* buffer, size_t size);
// Writes until done or until a write returns 0 or less (the rest is dropped).
// A vanished peer never raises SIGPIPE.
void writeAll(int descriptor, std::string_view bytes);
void closeDescriptor(int descriptor);
void removeFile(const std::string& path);

}  // namespace brivane::service::socket
