// Code identity on the simulated desktop: the helper's own signature and those of its peers.
#pragma once

#include "platform/platform.h"
#include "platform/sim/model.h"

namespace brivane::platform::sim {

// Handle -1 is the helper itself; any other handle is a peer's process id.
class SimCodeSigning : public CodeSigning {
public:
    // Peers are described by the fixture's "peers".
    SimCodeSigning(Model& model, const Json& fixture);
    std::optional<Pid> peerProcessId(int socketDescriptor) override;
    std::optional<CodeHandle> guestCode(Pid pid) override;
    bool checkValidity(CodeHandle code) override;
    std::optional<SigningInfo> signingInformation(CodeHandle code) override;
    std::optional<CodeHandle> selfCode() override;

private:
    Model& model_;
    Json peers_;
};

}  // namespace brivane::platform::sim
