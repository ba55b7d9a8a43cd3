// The helper's entry point: options, token, the helper's state, the listener,
// then the main loop for the rest of the process's life.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/platform.h"
#include "core/context.h"
#include "service/server.h"

namespace {

[[noreturn]] void quit(int status, const std::string& message = {}) {
    if (!message.empty()) std::fwrite(message.data(), 1, message.size(), stderr);
    std::fflush(stderr);
    std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace brivane;
    std::vector<std::string> arguments(argv, argv + argc);
    auto options = app::readOptions(arguments);
    if (!options) quit(2, app::usageText);

    std::string error;
    auto platform = platform::makePlatform(error);
    if (!platform) quit(app::backendFailureStatus, "BrivaneComputerHelper: the desktop backend cannot start: " + error + "\n");

    core::Context context(*platform);
    platform->runtime().setAccessoryPolicy();
    service::startServer(context, options->socketPath, options->token);
    platform->runtime().run();
    // The connection thread may still be inside a method or a write: ending
    // the process here, without running destructors, keeps it from touching
    // a context or platform that is being torn down.
    quit(0);
}
