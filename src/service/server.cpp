#include "service/server.h"

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "service/session.h"
#include "service/socket.h"
#include "trust/peer.h"

namespace brivane::service {

namespace {

constexpr size_t readChunkBytes = 65536;

// The two actions that end the helper, run on the main loop without waiting.
void endHelper(core::Context& context, const std::string& socketPath) {
    auto& runtime = context.platform.runtime();
    runtime.runAsync([&runtime, socketPath] {
        socket::removeFile(socketPath);
        runtime.terminate();
    });
}

void acceptStep(core::Context& context, int listener, std::string token, std::string socketPath) {
    int connection = socket::acceptOne(listener);
    if (connection >= 0) {
        if (trust::peerIsBrivane(context.platform.codeSigning(), connection)) {
            serve(context, connection, token, socketPath);
        } else {
            socket::closeDescriptor(connection);
            endHelper(context, socketPath);
        }
    }
    socket::closeDescriptor(listener);
}

}  // namespace

void startServer(core::Context& context, const std::string& socketPath, const std::string& token) {
    auto listener = socket::listenAt(socketPath);
    if (listener.exitStatus != 0) std::_Exit(listener.exitStatus);
    std::thread(acceptStep, std::ref(context), listener.descriptor, token, socketPath).detach();
}

void serve(core::Context& context, int connection, const std::string& token, const std::string& socketPath) {
    Session session(context, token, [connection](const std::string& line) { socket::writeAll(connection, line); });
    std::vector<char> chunk(readChunkBytes);
    for (;;) {
        long count = socket::readSome(connection, chunk.data(), chunk.size());
        if (count <= 0) break;
        if (session.receive({chunk.data(), size_t(count)}) == Session::State::refused) {
            // Wrong token: the process stays, unreachable, with its socket file.
            socket::closeDescriptor(connection);
            return;
        }
    }
    socket::closeDescriptor(connection);
    endHelper(context, socketPath);
}

}  // namespace brivane::service
