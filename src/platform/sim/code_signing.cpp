// Code identity on the simulated desktop: the helper's own signature and those of its peers.
#include "platform/sim/code_signing.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/helper_identity.h"
#include "platform/sim/values.h"

namespace brivane::platform::sim {

// Answers signature questions about the helper from the model, and about peers from the fixture's
// "peers" object. A socket leads to a process id, guestCode turns that id into a handle, and
// checkValidity and signingInformation take the handle; selfCode gives the helper's own. Peer
// settings come from the entry for the process id, or else from the default entry.
SimCodeSigning::SimCodeSigning(Model& model, const Json& fixture)
    : model_(model), peers_(fixture.value("peers", Json::object())) {}

std::optional<Pid> SimCodeSigning::peerProcessId(int socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return Pid(credentials.pid);
}

std::optional<CodeHandle> SimCodeSigning::guestCode(Pid pid) {
    std::lock_guard guard(model_.lock());
    // Zero and negative ids would make kill() address process groups, and -1 must stay free for
    // the helper's own handle.
    if (pid <= 0) return std::nullopt;
    const Json& byPid = peers_.contains("byPid") ? peers_["byPid"] : Json::object();
    auto key = std::to_string(pid);
    if (byPid.contains(key) && byPid[key].value("exited", false)) return std::nullopt;
    if (kill(pid, 0) != 0 && !byPid.contains(key)) return std::nullopt;  // the process is gone
    return CodeHandle(pid);
}

namespace {

// An entry for the process id replaces the default entirely; the two are not merged.
const Json& peerConfig(const Json& peers, CodeHandle code) {
    static const Json empty = Json::object();
    auto key = std::to_string(code);
    if (peers.contains("byPid") && peers["byPid"].contains(key)) return peers["byPid"][key];
    return peers.contains("default") ? peers["default"] : empty;
}

}  // namespace

bool SimCodeSigning::checkValidity(CodeHandle code) {
    std::lock_guard guard(model_.lock());
    if (code == -1) return true;
    return peerConfig(peers_, code).value("valid", true);
}

std::optional<SigningInfo> SimCodeSigning::signingInformation(CodeHandle code) {
    std::lock_guard guard(model_.lock());
    if (code == -1) return model_.helper().signing;
    const Json& config = peerConfig(peers_, code);
    if (config.value("unsigned", false)) return std::nullopt;
    SigningInfo info = signingFromJson(config);
    // A signed peer whose settings name no identifier gets clientIdentifier.
    if (!config.contains("identifier")) info.identifier = clientIdentifier;
    return info;
}

std::optional<CodeHandle> SimCodeSigning::selfCode() { return CodeHandle(-1); }

}  // namespace brivane::platform::sim
