// Which web engine a program or process is built on, told by the files the
// engines install beside their program. Chromium-based browsers and Electron
// applications build their accessibility tree only when started with a
// switch; Gecko (Firefox) builds it once the accessibility bus is enabled.
#pragma once

#include <string>

#include "platform/types.h"

namespace brivane::platform::linux_backend {

enum class WebEngine { none, chromium, gecko };

// The switch a Chromium-based program needs to expose its web content.
inline constexpr const char* chromiumAccessibilitySwitch = "--force-renderer-accessibility";

// By the files in a program's directory: Chromium's resource packs
// ("resources.pak", "chrome_100_percent.pak"), Gecko's "libxul.so" or "omni.ja".
WebEngine webEngineOfDirectory(const std::string& directory);
// A program named as in a desktop entry's Exec (a name looked up in PATH, or a
// path): its real file's directory and that directory's parent, and
// /usr/lib/NAME and /opt/NAME for launcher scripts such as Debian's chromium.
WebEngine webEngineOfProgram(const std::string& program);
// A running process, by its executable's directory.
WebEngine webEngineOfProcess(Pid pid);
// Whether a running process was started with `chromiumAccessibilitySwitch`.
bool startedWithAccessibilitySwitch(Pid pid);

}  // namespace brivane::platform::linux_backend
