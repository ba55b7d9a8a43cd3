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

// Failure contracts. The shapes follow the system calls each one stands for
// (docs/platform.md), so that a backend maps onto them one to one:
// accessibility calls answer an ax_error code (alone, or in an AXResult with
// the value); questions answer false or nothing; services that answer later
// call their completion exactly once with a value or an error sentence.
// No call throws, and none blocks for long without a bound of its own.

// Accessibility: elements of other applications, read and acted on.
class Accessibility {
public:
    virtual ~Accessibility() = default;
    // False when the helper may not use accessibility (or, on Linux, the bus cannot be reached).
    virtual bool isProcessTrusted() = 0;
    // Asks the user for the permission; returns the trust state afterwards.
    virtual bool isProcessTrustedWithPrompt() = 0;
    // Why accessibility cannot be used, when the reason is not a missing
    // permission (a lost accessibility bus); nothing otherwise.
    virtual std::optional<std::string> unavailableReason() { return std::nullopt; }
    // The application element of a process; never fails (calls on it may).
    virtual Element applicationElement(Pid pid) = 0;
    // ax_error::noValue when the element has no such value, attributeUnsupported
    // when it has no such attribute, invalidUIElement when it is gone,
    // cannotComplete when the application does not answer.
    virtual AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) = 0;
    // As copyAttributeValue; an element without actions answers an empty list.
    virtual AXResult<std::vector<std::string>> copyActionNames(const Element& element) = 0;
    // ax_error::success, or why the value was not set (the element may ignore
    // a set it accepted: read the value back).
    virtual int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) = 0;
    virtual AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) = 0;
    // ax_error::success once the application took the action (not when it
    // finished what the action started), else why not.
    virtual int performAction(const Element& element, std::string_view action) = 0;
    // The element at a screen point, asked of an application element; an
    // error code when nothing of the application is there.
    virtual AXResult<Element> elementAtPosition(const Element& application, float x, float y) = 0;
};

// Workspace: running applications, launching, activation, files.
class Workspace {
public:
    using OpenCompletion = std::function<void(std::optional<RunningApp> app, std::optional<std::string> error)>;
    virtual ~Workspace() = default;
    // Every running application; empty when none can be listed.
    virtual std::vector<RunningApp> runningApplications() = 0;
    // Nothing when no application runs under the pid.
    virtual std::optional<RunningApp> runningApplication(Pid pid) = 0;
    // Nothing when no application is in front.
    virtual std::optional<RunningApp> frontmostApplication() = 0;
    // Location of the installed application with this bundle identifier.
    virtual std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) = 0;
    // Opens the application at a path. The completion runs exactly once, on a
    // thread of the backend's choosing (possibly before this call returns).
    virtual void openApplication(const std::string& path, bool activates, OpenCompletion completion) = 0;
    // Location of the application that opens a target by default: an absolute
    // file path (by the file's type) or a URL (by its scheme; a file URL by
    // the file's type). Nothing when no application handles it.
    virtual std::optional<std::string> urlForApplicationToOpen(const std::string& target) = 0;
    // Opens targets (absolute paths or URLs, never options or shell text) with
    // the application at a path, starting it when it does not run. The
    // completion is that of openApplication: the application that opened them.
    virtual void openURLs(const std::vector<std::string>& targets, const std::string& applicationPath, bool activates,
                          OpenCompletion completion) = 0;
    // Asks the application to become frontmost; returns whether the request was accepted.
    virtual bool activateApplication(Pid pid) = 0;
    // False also when the path cannot be examined.
    virtual bool fileExists(const std::string& path) = 0;
    // Names of the entries of one directory, or nothing when it cannot be read.
    virtual std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) = 0;
    virtual std::string homeDirectory() = 0;
    // Nothing when the helper runs without an identifier.
    virtual std::optional<std::string> ownBundleIdentifier() = 0;
    virtual Pid ownProcessId() = 0;
};

// Synthetic input, posted into the system's input stream. Each call returns
// false when the event could not be created (it is then not posted).
class Events {
public:
    virtual ~Events() = default;
    // False when no event source could be made; events are then still posted without one.
    virtual bool createEventSource() = 0;
    virtual bool postMouse(const MouseEvent& event) = 0;
    virtual bool postScroll(const ScrollEvent& event) = 0;
    virtual bool postKey(const KeyEvent& event) = 0;
};

// The general pasteboard.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Empty when the pasteboard is empty or cannot be read.
    virtual std::vector<PasteboardItem> pasteboardItems() = 0;
    // Cannot fail; a pasteboard that cannot be cleared is left as it was.
    virtual void clearContents() = 0;
    // False when the pasteboard refused the text or the items.
    virtual bool setString(const std::string& text) = 0;
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

// Window capture.
class ScreenCapture {
public:
    using ContentCompletion = std::function<void(std::optional<std::vector<CaptureWindow>> windows, std::optional<std::string> error)>;
    using ImageCompletion = std::function<void(std::optional<Image> image, std::optional<std::string> error)>;
    virtual ~ScreenCapture() = default;
    // Whether capture is allowed; asking never prompts.
    virtual bool preflightScreenCaptureAccess() = 0;
    // Prompts when the system can; returns whether capture is allowed now.
    virtual bool requestScreenCaptureAccess() = 0;
    // The windows the capture service knows (desktop windows excluded,
    // off-screen ones included). The completion runs once, on any thread,
    // possibly before this returns; a service may also never answer, so
    // callers wait with a bound (core/answer.h).
    virtual void shareableContent(ContentCompletion completion) = 0;
    // One window alone, at the given pixel size, without the cursor; the
    // completion as for shareableContent.
    virtual void captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) = 0;
};

// Code identity of processes.
class CodeSigning {
public:
    virtual ~CodeSigning() = default;
    // Process id of the peer of a connected Unix-domain socket; nothing when
    // it cannot be told (the peer is then refused).
    virtual std::optional<Pid> peerProcessId(int socketDescriptor) = 0;
    // Nothing when the process is gone or cannot be examined.
    virtual std::optional<CodeHandle> guestCode(Pid pid) = 0;
    // False unless the running code still matches what it was signed (or started) as.
    virtual bool checkValidity(CodeHandle code) = 0;
    // Nothing when the code cannot be examined; no identifier when unsigned.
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
    // Once the loop has ended, the work is dropped and this returns at once.
    virtual void runSync(std::function<void()> work) = 0;
    virtual void runAsync(std::function<void()> work) = 0;
    // Ends run(); work queued after it is dropped.
    virtual void terminate() = 0;
    // Called around every request's method, on the thread that runs it: a
    // backend that keeps what it fetched while a request runs drops it here,
    // so nothing fetched for one request answers another.
    virtual void beginRequest() {}
    virtual void endRequest() {}
};

// Opens a request on the runtime for as long as it lives.
class RequestScope {
public:
    explicit RequestScope(Runtime& runtime) : runtime_(runtime) { runtime_.beginRequest(); }
    ~RequestScope() { runtime_.endRequest(); }
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    Runtime& runtime_;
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
