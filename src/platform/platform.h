// The one boundary between the helper and the operating system. Every
// backend (simulated desktop, Linux, later macOS) implements these services;
// core code reaches the system only through them. docs/platform.md maps each
// call onto the system calls it stands for.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace brivane::platform {

// Accessibility: elements of other applications, read and acted on.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    virtual bool isProcessTrusted() = 0;
    // Asks the user for the permission; returns the trust state afterwards.
    virtual bool isProcessTrustedWithPrompt() = 0;
    // The application element of a process; never fails (calls on it may).
    virtual Element applicationElement(Pid pid) = 0;
    virtual AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) = 0;
    virtual AXResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
    virtual int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) = 0;
    virtual AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) = 0;
    virtual int performAction(const Element& element, std::string_view action) = 0;
    // The element at a screen point, asked of an application element.
    virtual AXResult<Element> elementAtPosition(const Element& application, float x, float y) = 0;
};

// Workspace: running applications, launching, activation, files.
class Workspace {
public:
    using OpenCompletion = std::function<void(std::optional<RunningApp> app, std::optional<std::string> error)>;
    virtual ~Workspace() = default;
    virtual std::vector<RunningApp> runningApplications() = 0;
    virtual std::optional<RunningApp> runningApplication(Pid pid) = 0;
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // Location of the installed application with this bundle identifier.
    virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;
    // Opens the application at a path. The completion runs exactly once, on a
    // thread of the backend's choosing (possibly before this call returns).
    virtual void openApplication(const std::string& path, bool activates, OpenCompletion completion) = 0;
    // Asks the application to become frontmost; returns whether the request was accepted.
    virtual bool activateApplication(Pid pid) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // Names of the entries of one directory, or nothing when it cannot be read.
    virtual std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) = 0;
    virtual std::string homeDirectory() = 0;
    virtual std::optional<std::string> ownBundleIdentifier() = 0;
    virtual Pid ownProcessId() = 0;
};

// Synthetic input, posted into the system's input stream. Each call returns
// false when the event could not be created (it is then not posted).
class Events {
public:
    virtual ~Events() = default;
    virtual bool createEventSource() = 0;
    virtual bool postMouse(const MouseEvent& event) = 0;
    virtual bool postScroll(const ScrollEvent& event) = 0;
    virtual bool postKey(const KeyEvent& event) = 0;
};

// The general pasteboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual std::vector<PasteboardItem> pasteboardItems() = 0;
    virtual void clearContents() = 0;
    virtual bool setString(const std::string& text) = 0;
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

// Window capture.
class ScreenCapture {
public:
    using ContentCompletion = std::function<void(std::optional<std::vector<CaptureWindow>> windows, std::optional<std::string> error)>;
    using ImageCompletion = std::function<void(std::optional<Image> image, std::optional<std::string> error)>;
    virtual ~ScreenCapture() = default;
    virtual bool preflightScreenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    // The windows the capture service knows (desktop windows excluded, off-screen ones included).
    virtual void shareableContent(ContentCompletion completion) = 0;
    // One window alone, at the given pixel size, without the cursor.
    virtual void captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) = 0;
};

// Code identity of processes.
class CodeSigning {
public:
    virtual ~CodeSigning() = default;
    // Process id of the peer of a connected Unix-domain socket.
    virtual std::optional<Pid> peerProcessId(int socketDescriptor) = 0;
    virtual std::optional<CodeHandle> guestCode(Pid pid) = 0;
    virtual bool checkValidity(CodeHandle code) = 0;
    virtual std::optional<SigningInfo> signingInformation(CodeHandle code) = 0;
    virtual std::optional<CodeHandle> selfCode() = 0;
};

// The main loop and process life.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual void setAccessoryPolicy() = 0;
    // Runs the main loop on the calling thread until terminate() is called.
    virtual void run() = 0;
    // Runs work on the main loop and waits for it to finish.
    virtual void runSync(std::function<void()> work) = 0;
    virtual void runAsync(std::function<void()> work) = 0;
    virtual void terminate() = 0;
};

// Time. Every wait of the helper goes through it.
class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in seconds.
    virtual double now() = 0;
    virtual void sleep(std::chrono::microseconds duration) = 0;
    void sleepMs(int64_t ms) { sleep(std::chrono::microseconds(ms * 1000)); }
};

// A backend: all services of one desktop.
class Platform {
public:
    virtual ~Platform() = default;
    virtual const char* name() const = 0;
    virtual Accessibility& accessibility() = 0;
    virtual Workspace& workspace() = 0;
    virtual Events& events() = 0;
    virtual Pasteboard& pasteboard() = 0;
    virtual ScreenCapture& screenCapture() = 0;
    virtual CodeSigning& codeSigning() = 0;
    virtual Runtime& runtime() = 0;
    virtual Clock& clock() = 0;
};

// Chooses the backend once at start-up: BRIVANE_PLATFORM=sim|linux forces
// one; otherwise the native desktop when reachable, else the simulated one
// (fixture from BRIVANE_SIM_DESKTOP, or the built-in demo desktop). Returns
// null with a reason in `error` when the chosen backend cannot start.
std::unique_ptr<Platform> makePlatform(std::string& error);

}  // namespace brivane::platform
