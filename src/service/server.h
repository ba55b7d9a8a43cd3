// The listener: one socket, one connection, then the end of the process.
#pragma once

#include <string>

#include "core/context.h"

namespace brivane::service {

// Listens at the path and starts the connection thread, which accepts one
// connection, checks its peer and serves it. Ends the process with status 3,
// 4 or 5 when the socket cannot be set up.
void startServer(core::Context& context, const std::string& socketPath, const std::string& token);

// Runs the message loop of one connection on the calling thread. At the end
// of the stream it closes the connection and has the main loop remove the
// socket file and terminate; after a refused token it only closes it.
void serve(core::Context& context, int connection, const std::string& token, const std::string& socketPath);

}  // namespace brivane::service
