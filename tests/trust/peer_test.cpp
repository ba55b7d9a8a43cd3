// Who may connect: the rule table over signing answers, and the whole check
// through the simulated desktop's code-signing service on a real socket.
#include "trust/peer.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sim/desktop.h"

namespace brivane {
namespace {

using platform::SigningInfo;

// The tables below use this identifier for the peer that may connect under any kind of helper
// signing, provided team or certificate agree where the helper has them.
const std::string client = platform::clientIdentifier;
// Accepted only where the helper has neither a team nor a certificate; with either one, even a
// matching team or leaf does not let this identifier in.
const std::string electron = "com.github.Electron";

// An omitted argument stays nullopt, which means the signature lacks that part. That differs from
// passing an empty certificate vector, and the table has a row for each.
SigningInfo signedBy(std::optional<std::string> identifier, std::optional<std::string> team = std::nullopt,
                     std::optional<std::vector<std::string>> certificates = std::nullopt) {
    return SigningInfo{std::move(identifier), std::move(team), std::move(certificates)};
}

// The strongest evidence the helper itself carries decides, with no falling back. Under team "T",
// a peer of team "U" is refused although both share certA, and a peer of team "T" is accepted
// although its leaf differs.
TEST(PeerRules, TeamThenCertificateThenIdentifier) {
    // Both chains end in the same "root" and differ in their first entry, so a comparison that
    // looked at anything but the leaf would wrongly accept certB for certA.
    const std::vector<std::string> certA{"leaf-A", "root"}, certB{"leaf-B", "root"};
    struct Case {
        const char* name;
        // nullopt stands for a helper with no signature at all. The peer then still needs an
        // accepted identifier, but its team and certificates are not compared.
        std::optional<SigningInfo> own;
        SigningInfo peer;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"team: same team", signedBy("h", "T", certA), signedBy(client, "T", certB), true},
        {"team: other team", signedBy("h", "T", certA), signedBy(client, "U", certA), false},
        {"team: peer without team", signedBy("h", "T", certA), signedBy(client, std::nullopt, certA), false},
        {"team: other identifier", signedBy("h", "T"), signedBy("com.example.other", "T"), false},
        {"team: development runtime", signedBy("h", "T"), signedBy(electron, "T"), false},
        {"team: case matters", signedBy("h", "T"), signedBy(client, "t"), false},
        {"certificate: same leaf", signedBy("h", std::nullopt, certA), signedBy(client, std::nullopt, certA), true},
        {"certificate: other leaf", signedBy("h", std::nullopt, certA), signedBy(client, std::nullopt, certB), false},
        {"certificate: peer ad hoc", signedBy("h", std::nullopt, certA), signedBy(client), false},
        {"certificate: only the leaf counts", signedBy("h", std::nullopt, certA),
         signedBy(client, std::nullopt, std::vector<std::string>{"root", "leaf-A"}), false},
        {"certificate: development runtime", signedBy("h", std::nullopt, certA), signedBy(electron, std::nullopt, certA), false},
        {"ad hoc: client", signedBy("h"), signedBy(client), true},
        {"ad hoc: development runtime", signedBy("h"), signedBy(electron), true},
        {"ad hoc: other", signedBy("h"), signedBy("com.example.other"), false},
        {"ad hoc: identifier case", signedBy("h"), signedBy("COM.BRIVANE.DESKTOP"), false},
        {"ad hoc: empty certificate list", signedBy("h", std::nullopt, std::vector<std::string>{}), signedBy(electron), true},
        {"unsigned helper: client", std::nullopt, signedBy(client, "X", certB), true},
        {"unsigned helper: no peer identifier", std::nullopt, signedBy(std::nullopt), false},
        {"team: no peer identifier", signedBy("h", "T"), signedBy(std::nullopt, "T"), false},
    };
    // The call takes the peer first and the helper second, the reverse of the order in Case.
    for (const auto& c : cases) EXPECT_EQ(trust::peerAccepted(c.peer, c.own), c.accepted) << c.name;
}

// Both ends of a socket pair belong to this process, so the peer is us.
struct PeerCheck : ::testing::Test {
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
    void TearDown() override {
        close(ends[0]);
        close(ends[1]);
    }
    // Both arguments are pasted into the fixture as raw JSON, so each must be a complete JSON
    // value.
    bool check(const std::string& peers, const std::string& helperSigning = R"({"identifier": "h"})") {
        std::string self = std::to_string(getpid());
        std::string text = peers;
        // The "byPid" keys need the real process id, known only at run time: for pid 4321, "SELF"
        // becomes "4321". The search restarts from the beginning each time and ends because digits
        // never contain "SELF".
        for (size_t at; (at = text.find("SELF")) != std::string::npos;) text.replace(at, 4, self);
        auto desktop = platform::sim::Desktop::fromText(R"({"helper": {"signing": )" + helperSigning + R"(}, "peers": )" + text + "}");
        return trust::peerIsBrivane(desktop->codeSigning(), ends[0]);
    }
    // The -1 values make the closes in TearDown fail harmlessly when no pair was created.
    int ends[2] = {-1, -1};
};

TEST_F(PeerCheck, ThroughTheSimulatedSigningService) {
    struct Case {
        const char* name;
        const char* peers;
        const char* helper;
        bool accepted;
    };
    // The altered, unsigned and exited rows each set one flag and leave the rest at the defaults,
    // which the first row shows to be accepted, so the refusal comes from that flag alone.
    const std::vector<Case> cases = {
        {"default peer is the client", "{}", R"({"identifier": "h"})", true},
        {"development runtime", R"({"byPid": {"SELF": {"identifier": "com.github.Electron"}}})", R"({"identifier": "h"})", true},
        {"other application", R"({"byPid": {"SELF": {"identifier": "com.example.spy"}}})", R"({"identifier": "h"})", false},
        {"altered after signing", R"({"byPid": {"SELF": {"valid": false}}})", R"({"identifier": "h"})", false},
        {"unsigned peer", R"({"byPid": {"SELF": {"unsigned": true}}})", R"({"identifier": "h"})", false},
        {"peer already gone", R"({"byPid": {"SELF": {"exited": true}}})", R"({"identifier": "h"})", false},
        {"same team", R"({"default": {"team": "T"}})", R"({"identifier": "h", "team": "T"})", true},
        {"other team", R"({"default": {"team": "U"}})", R"({"identifier": "h", "team": "T"})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(check(c.peers, c.helper), c.accepted) << c.name;
}

// A descriptor of -1 leads to no peer process, and the check must answer false instead of
// throwing.
TEST_F(PeerCheck, SocketThatIsNotConnectedIsRefused) {
    auto desktop = platform::sim::Desktop::fromText("{}");
    EXPECT_FALSE(trust::peerIsBrivane(desktop->codeSigning(), -1));
}

}  // namespace
}  // namespace brivane
