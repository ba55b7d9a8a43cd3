// platform::CodeSigning on Linux. There are no code signatures: a peer is
// identified by the executable it runs. A process of another user is never
// identified; the reference client (brivane-ctl, installed next to the helper)
// is identified as the client application.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class ProcessIdentity final : public CodeSigning {
public:
    // `clientExecutable`: the program identified as the client; by default
    // the two clients in the helper's own directory, brivane-ctl and brivane-mcp.
    explicit ProcessIdentity(std::string clientExecutable = {});
    std::optional<Pid> peerProcessId(int socketDescriptor) override;
    std::optional<CodeHandle> guestCode(Pid pid) override;
    bool checkValidity(CodeHandle code) override;
    std::optional<SigningInfo> signingInformation(CodeHandle code) override;
    std::optional<CodeHandle> selfCode() override;

private:
    struct Process {
        Pid pid = 0;
        std::string executable;  // resolved /proc/<pid>/exe
        std::string startTime;   // field 22 of /proc/<pid>/stat: tells a reused pid apart
    };
    std::optional<Process> inspect(Pid pid);

    std::vector<std::string> clients_;
    std::mutex mutex_;
    std::map<CodeHandle, Process> codes_;
    CodeHandle next_ = 1;
};

}  // namespace brivane::platform::linux_backend
