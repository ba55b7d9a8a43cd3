// The Linux desktop backend: AT-SPI2 accessibility, X11 input and capture.
//
// Implements: every interface of the platform layer. Accessibility over
// libatspi and pipelined D-Bus reads (GTK 3, GTK 4, Qt 5, Chromium and
// Gecko's, Java's mappings onto the AX vocabulary); applications from the
// accessibility bus named by desktop entries, launched through GIO, and
// programs without accessibility by their X11 windows alone; input
// through XTest; the CLIPBOARD selection; capture through XComposite;
// process identity from /proc and SO_PEERCRED.
// Lacks: code signatures (a client is the helper's sibling program run by
// the same user); permission prompts (X11 has none); Wayland sessions
// (XWayland applications only); capture of windows on other workspaces that
// the window manager has unmapped.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

// Whether an X display and the accessibility bus can be reached.
bool desktopReachable();
// The backend, or null with a reason in `error`.
std::unique_ptr<Platform> make(std::string& error);

}  // namespace brivane::platform::linux_backend
