// How a peer is identified on Linux: by the executable it runs, for the
// helper's own user only.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/code_signing.h"
#include "platform/helper_identity.h"

namespace brivane::platform::linux_backend {
namespace {

std::string self() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

TEST(ProcessIdentity, PeerOfASocketIsItsProcess) {
    ProcessIdentity identity;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_EQ(identity.peerProcessId(fds[0]), getpid());
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(identity.peerProcessId(-1), std::nullopt);
}

TEST(ProcessIdentity, OnlyTheClientExecutableGetsTheClientIdentifier) {
    // A client executable that is a program we can start: sleep.
    std::string sleepPath = std::filesystem::canonical("/bin/sleep").string();
    ProcessIdentity identity(sleepPath);
    pid_t child = 0;
    char* args[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&child, "/bin/sleep", nullptr, nullptr, args, environ), 0);

    auto code = identity.guestCode(child);
    ASSERT_TRUE(code);
    EXPECT_TRUE(identity.checkValidity(*code));
    EXPECT_EQ(identity.signingInformation(*code)->identifier, std::optional<std::string>(clientIdentifier));
    EXPECT_FALSE(identity.signingInformation(*code)->certificates) << "no certificate: the identifier decides";

    // This test program is someone else; the helper itself has its own identifier.
    auto mine = identity.selfCode();
    ASSERT_TRUE(mine);
    EXPECT_EQ(identity.signingInformation(*mine)->identifier, helperIdentifier);
    ProcessIdentity other(self() + ".not-this");
    auto otherCode = other.guestCode(getpid());
    ASSERT_TRUE(otherCode);
    EXPECT_NE(other.signingInformation(*otherCode)->identifier, std::optional<std::string>(clientIdentifier));

    // A peer that has exited is no longer valid, and its id names nothing.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(identity.checkValidity(*code));
    EXPECT_EQ(identity.guestCode(child), std::nullopt);
    EXPECT_EQ(identity.guestCode(0), std::nullopt);
    EXPECT_EQ(identity.guestCode(-5), std::nullopt);
    EXPECT_FALSE(identity.checkValidity(987654));
}

}  // namespace
TEST(ProcessIdentity, AProcessOfAnotherUserIsNeverTheClient) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
    // The client executable runs, but as the user nobody.
    std::string sleepPath = std::filesystem::canonical("/bin/sleep").string();
    ProcessIdentity identity(sleepPath);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until the child runs the program (its /proc entry then names it).
    for (int i = 0; i < 200; ++i) {
        std::error_code ignored;
        if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", ignored).string() == sleepPath) break;
        usleep(10000);
    }
    auto code = identity.guestCode(child);
    bool trusted = code && identity.checkValidity(*code) && identity.signingInformation(*code) &&
                   identity.signingInformation(*code)->identifier == std::optional<std::string>(clientIdentifier);
    EXPECT_FALSE(trusted) << "a process of another user was identified as the client";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace brivane::platform::linux_backend
