// Reading the token file: the one place in the start-up code that talks to
// the system's file calls, since a path a client names may be anything.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace brivane::app {

// A token file holds a secret of a few dozen characters; anything larger is
// not one.
constexpr size_t maxTokenFileBytes = 4096;

// Opens the path without following a final symbolic link and without
// waiting on it, and reads it only when it is a regular file of at most
// maxTokenFileBytes; a file that was read is then deleted at once. Returns
// its text (invalid UTF-8 as U+FFFD) without surrounding white space and
// newlines; nothing for anything else, which is left as it is, or for a
// file of white space alone.
std::optional<std::string> readTokenFile(const std::string& path);

}  // namespace brivane::app
