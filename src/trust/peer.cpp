/*
 * Decides whether the process behind a connected socket is the client, by comparing its code
 * signature with the helper's own. peerIsBrivane gathers both sets of signing information and
 * peerAccepted compares them without any system call.
 */
#include "trust/peer.h"

namespace brivane::trust {

std::optional<std::string> leafCertificate(const std::optional<platform::SigningInfo>& info) {
    if (!info || !info->certificates || info->certificates->empty()) return std::nullopt;
    return info->certificates->front();
}

bool peerAccepted(const platform::SigningInfo& peer, const std::optional<platform::SigningInfo>& own) {
    if (!peer.identifier) return false;
    const std::string& identifier = *peer.identifier;
    bool isClient = identifier == platform::clientIdentifier;
    // The strongest identity the helper itself has decides alone: once it has a team, a peer with
    // another team or none is turned down without a look at certificates.
    if (own && own->teamIdentifier) return isClient && peer.teamIdentifier == own->teamIdentifier;
    if (auto certificate = leafCertificate(own)) return isClient && leafCertificate(peer) == certificate;
    return isClient || identifier == developmentRuntimeIdentifier;
}

bool peerIsBrivane(platform::CodeSigning& signing, int connection) {
    auto pid = signing.peerProcessId(connection);
    if (!pid || *pid <= 0) return false;
    auto code = signing.guestCode(*pid);
    // Validity comes before the signing information is read, so the identifier compared later
    // belongs to code that passed the check.
    if (!code || !signing.checkValidity(*code)) return false;
    auto peer = signing.signingInformation(*code);
    if (!peer) return false;
    std::optional<platform::SigningInfo> own;
    if (auto self = signing.selfCode()) own = signing.signingInformation(*self);
    return peerAccepted(*peer, own);
}

}  // namespace brivane::trust
