#include "platform/linux/proc_files.h"
#include "platform/linux/code_signing.h"

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/helper_identity.h"

namespace brivane::platform::linux_backend {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ownExecutable() {
    std::error_code ec;
    auto path = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return path.string();
}
}  // namespace

ProcessIdentity::ProcessIdentity(std::string clientExecutable) {
    if (!clientExecutable.empty()) {
        clients_.push_back(std::move(clientExecutable));
    } else if (auto self = ownExecutable()) {
        for (const char* client : {"brivane-ctl", "brivane-mcp"})
            clients_.push_back((fs::path(*self).parent_path() / client).string());
    }
    for (auto& client : clients_) {
        std::error_code ec;
        auto canonical = fs::canonical(client, ec);
        if (!ec) client = canonical.string();
    }
}

std::optional<Pid> ProcessIdentity::peerProcessId(int socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    if (credentials.uid != geteuid()) return std::nullopt;  // another user's process is never the client
    if (credentials.pid <= 0) return std::nullopt;
    return Pid(credentials.pid);
}

std::optional<ProcessIdentity::Process> ProcessIdentity::inspect(Pid pid) {
    if (pid <= 0) return std::nullopt;
    std::string dir = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (stat(dir.c_str(), &info) != 0 || info.st_uid != geteuid()) return std::nullopt;
    std::error_code ec;
    auto exe = fs::read_symlink(dir + "/exe", ec);
    if (ec) return std::nullopt;
    std::string stat = fileText(dir + "/stat");
    // Fields after the command name, which may itself hold spaces and parentheses.
    auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return Process{pid, exe.string(), field};
}

std::optional<CodeHandle> ProcessIdentity::guestCode(Pid pid) {
    auto process = inspect(pid);
    if (!process) return std::nullopt;
    std::lock_guard lock(mutex_);
    CodeHandle handle = next_++;
    codes_[handle] = *process;
    return handle;
}

bool ProcessIdentity::checkValidity(CodeHandle code) {
    std::optional<Process> recorded;
    {
        std::lock_guard lock(mutex_);
        if (auto it = codes_.find(code); it != codes_.end()) recorded = it->second;
    }
    if (!recorded) return false;
    auto now = inspect(recorded->pid);
    // Still the same process, running a file that has not been replaced or deleted since it started.
    return now && now->startTime == recorded->startTime && now->executable == recorded->executable &&
           !recorded->executable.ends_with(" (deleted)");
}

std::optional<SigningInfo> ProcessIdentity::signingInformation(CodeHandle code) {
    std::optional<Process> process;
    {
        std::lock_guard lock(mutex_);
        if (auto it = codes_.find(code); it != codes_.end()) process = it->second;
    }
    if (!process) return std::nullopt;
    SigningInfo info;
    if (process->pid == getpid()) {
        info.identifier = helperIdentifier;
    } else if (std::find(clients_.begin(), clients_.end(), process->executable) != clients_.end()) {
        info.identifier = clientIdentifier;
    } else {
        info.identifier = "exe:" + process->executable;
    }
    return info;  // no team and no certificates: the identifier alone decides
}

std::optional<CodeHandle> ProcessIdentity::selfCode() { return guestCode(getpid()); }

}  // namespace brivane::platform::linux_backend
