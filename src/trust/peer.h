// Who may connect: the client application, recognised by its code signature
// and compared with the helper's own.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace brivane::trust {

// The bundle identifier of the stock development runtime, accepted only when
// the helper itself carries no certificate.
constexpr const char* developmentRuntimeIdentifier = "com.github.Electron";

// DER bytes of the signing (leaf) certificate, or nothing.
std::optional<std::string> leafCertificate(const std::optional<platform::SigningInfo>& info);

// Whether a peer with this signing information may be served by a helper
// with `own`: same team, else same leaf certificate, else the client's (or
// the development runtime's) identifier.
bool peerAccepted(const platform::SigningInfo& peer, const std::optional<platform::SigningInfo>& own);

// Whether the process at the other end of the connected socket is the
// client. Every failure reads as false.
bool peerIsBrivane(platform::CodeSigning& signing, int connection);

}  // namespace brivane::trust
