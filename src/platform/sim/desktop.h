// The simulated desktop: a small, faithful in-memory model of a desktop
// (applications, windows, element trees, input, pasteboard, capture, code
// signing, permissions) on a virtual clock, loaded from a JSON fixture whose
// format docs/fixtures.md describes. Every public call takes the desktop's
// lock, so tests may inspect it from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/main_loop.h"
#include "platform/platform.h"

namespace brivane::platform::sim {

using Json = nlohmann::ordered_json;

struct App;

// Checks a fixture's list of effects; throws std::runtime_error naming the mistake.
void validateEffects(const Json& effects, int depth = 0);

// Joins a partial fixture into another: arrays are concatenated, objects merged.
void mergeFixture(Json& into, const Json& part);

// One interface object. Its identity (uid) is never reused: a rebuilt element
// is a new node with a new uid, and the old one is dead.
struct Node {
    uint64_t uid = 0;
    std::string key;  // the fixture's "id", used by behaviour to name nodes
    Pid pid = 0;
    bool alive = true;
    std::map<std::string, Value> attributes;  // stored attributes ("AXRole", "AXTitle", ...)
    std::map<std::string, int> errors;        // attribute -> result code forced on reads
    std::vector<std::string> actions;
    std::set<std::string> settable;
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
    Json behaviour = Json::object();  // "on": action or event name -> list of effects
    Json source;     // the fixture object it was built from (for rebuilds)
    bool ignoreSets = false;  // accepts attribute sets and changes nothing
    Range selection;          // selected text range, UTF-16 units

    std::string role() const;
    std::optional<Rect> frame() const;
    std::optional<std::string> textAttribute(const std::string& name) const;
};

// A running (or installed and launchable) application.
struct App {
    RunningApp info;
    std::shared_ptr<Node> root;     // the application element's node (role AXApplication)
    std::shared_ptr<Node> menuBar;  // may be null
    std::weak_ptr<Node> focused;
    Json config;  // the fixture's application object, for behaviour owned by other files
    bool hung = false;  // every call fails with cannot-complete
};

// Everything a test may want to look at afterwards.
struct PostedEvent {
    std::variant<MouseEvent, ScrollEvent, KeyEvent> event;
    double time = 0;
};

class Desktop final : public Platform,
                      public Accessibility,
                      public Workspace,
                      public Events,
                      public Pasteboard,
                      public ScreenCapture,
                      public CodeSigning,
                      public Clock {
public:
    // Builds a desktop from a fixture; throws std::runtime_error with a clear
    // message when the fixture is malformed.
    explicit Desktop(const Json& fixture);
    static std::unique_ptr<Desktop> fromFile(const std::string& path);
    static std::unique_ptr<Desktop> demo();
    static std::unique_ptr<Desktop> fromText(const std::string& text);

    // Platform
    const char* name() const override { return "sim"; }
    Accessibility& accessibility() override { return *this; }
    Workspace& workspace() override { return *this; }
    Events& events() override { return *this; }
    Pasteboard& pasteboard() override { return *this; }
    ScreenCapture& screenCapture() override { return *this; }
    CodeSigning& codeSigning() override { return *this; }
    Runtime& runtime() override { return mainLoop_; }
    Clock& clock() override { return *this; }

    // Accessibility
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt() override;
    Element applicationElement(Pid pid) override;
    AXResult<Value> copyAttributeValue(const Element& element, std::string_view attribute) override;
    AXResult<std::vector<std::string>> copyActionNames(const Element& element) override;
    int setAttributeValue(const Element& element, std::string_view attribute, const Value& value) override;
    AXResult<bool> isAttributeSettable(const Element& element, std::string_view attribute) override;
    int performAction(const Element& element, std::string_view action) override;
    AXResult<Element> elementAtPosition(const Element& application, float x, float y) override;

    // Workspace (workspace.cpp)
    std::vector<RunningApp> runningApplications() override;
    std::optional<RunningApp> runningApplication(Pid pid) override;
    std::optional<RunningApp> frontmostApplication() override;
    std::optional<std::string> urlForApplication(std::string_view bundleIdentifier) override;
    void openApplication(const std::string& path, bool activates, OpenCompletion completion) override;
    bool activateApplication(Pid pid) override;
    bool fileExists(const std::string& path) override;
    std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path) override;
    std::string homeDirectory() override;
    std::optional<std::string> ownBundleIdentifier() override;
    Pid ownProcessId() override;

    // Events (input.cpp): recorded, then delivered to the element they reach.
    bool createEventSource() override;
    bool postMouse(const MouseEvent& event) override;
    bool postScroll(const ScrollEvent& event) override;
    bool postKey(const KeyEvent& event) override;

    // Pasteboard
    std::vector<PasteboardItem> pasteboardItems() override;
    void clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

    // ScreenCapture (capture.cpp)
    bool preflightScreenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    void shareableContent(ContentCompletion completion) override;
    void captureWindowImage(const CaptureWindow& window, int width, int height, ImageCompletion completion) override;

    // CodeSigning
    std::optional<Pid> peerProcessId(int socketDescriptor) override;
    std::optional<CodeHandle> guestCode(Pid pid) override;
    bool checkValidity(CodeHandle code) override;
    std::optional<SigningInfo> signingInformation(CodeHandle code) override;
    std::optional<CodeHandle> selfCode() override;

    // Clock: virtual time. Sleeping advances it at once and runs every
    // scheduled change whose time has come, in time order.
    double now() override;
    void sleep(std::chrono::microseconds duration) override;

    // ---- for behaviour code and tests ----
    std::recursive_mutex& lock() { return mutex_; }
    void schedule(double delaySeconds, std::function<void()> change);
    App* app(Pid pid);
    const std::vector<std::unique_ptr<App>>& apps() const { return apps_; }
    std::shared_ptr<Node> findNode(const std::string& key, Pid pid = 0);  // pid 0: any application
    std::shared_ptr<Node> nodeOf(const Element& element);  // null when dead or not a desktop element
    Element elementFor(const std::shared_ptr<Node>& node);
    std::vector<std::shared_ptr<Node>> windowsOf(Pid pid);
    std::vector<PostedEvent> postedEvents();
    void clearPostedEvents();
    int accessibilityPrompts() const { return accessibilityPrompts_; }
    int screenCapturePrompts() const { return screenCapturePrompts_; }
    void setPermissions(bool accessibility, bool screenRecording);
    // Every event posted from now on is refused, as by a display that went away.
    void refuseEvents(bool refused);
    // Builds a node tree from a fixture object; nodes get fresh uids.
    std::shared_ptr<Node> buildNode(const Json& object, Pid pid, const std::shared_ptr<Node>& parent);
    // Runs a list of effects (effects.cpp) as if performed on `self`.
    void runEffects(const Json& effects, const std::shared_ptr<Node>& self);
    // Replaces a node by a fresh copy built from its source: the old handles die.
    std::shared_ptr<Node> rebuild(const std::shared_ptr<Node>& node);
    void removeNode(const std::shared_ptr<Node>& node);
    void terminateApp(Pid pid);
    void setFocus(Pid pid, const std::shared_ptr<Node>& node);
    std::optional<Pid> activePid() const { return activePid_; }
    const Json& fixture() const { return fixture_; }
    MainLoop& mainLoop() { return mainLoop_; }
    // Adds an application (running) from a fixture object; returns it.
    App* addApp(const Json& object);

private:
    friend struct DesktopAccess;
    void loadFixture(const Json& fixture);
    void loadWorkspace(const Json& fixture);  // workspace.cpp
    void loadCapture(const Json& fixture);    // capture.cpp
    void loadInput(const Json& fixture);      // input.cpp
    void linkScrollBars(Node& node);          // input.cpp: scroll areas point at their bars
    void markDead(const std::shared_ptr<Node>& node);
    void scheduleTimer(Pid pid, double everySeconds, const Json& effects);
    void runEffect(const Json& effect, const std::shared_ptr<Node>& self);
    int setApplicationAttribute(App& app, const std::string& attribute, const Value& value);  // workspace.cpp
    int checkCall(const Element& element, std::shared_ptr<Node>& node, App*& owner);
    Value readComputed(App& app, const std::shared_ptr<Node>& node, std::string_view attribute, bool& found);

    std::recursive_mutex mutex_;
    MainLoop mainLoop_;
    Json fixture_;
    std::vector<std::unique_ptr<App>> apps_;
    uint64_t nextUid_ = 1;
    static constexpr int maxFixtureDepth = 1000;
    int buildDepth_ = 0;
    std::optional<Pid> activePid_;
    bool accessibilityGranted_ = true, screenRecordingGranted_ = true;
    bool promptGrantsAccessibility_ = true, promptGrantsScreenRecording_ = true;
    int accessibilityPrompts_ = 0, screenCapturePrompts_ = 0;
    std::vector<PasteboardItem> pasteboard_;
    std::vector<PostedEvent> posted_;
    Point pointer_;
    bool eventSourceAvailable_ = true;
    bool eventsRefused_ = false;
    std::weak_ptr<Node> pressed_;  // input.cpp: the element under the button since it went down
    // code signing
    Pid helperPid_ = 0;
    std::optional<std::string> helperBundleId_;
    SigningInfo helperSigning_;
    Json peers_;
    // virtual clock
    double now_ = 0;
    uint64_t scheduleSeq_ = 0;
    std::map<std::pair<double, uint64_t>, std::function<void()>> scheduled_;
    // workspace state owned by workspace.cpp
    Json installed_;
    std::string home_;
    std::map<std::string, std::vector<std::string>> directories_;
    Pid nextPid_ = 5000;
    // capture state owned by capture.cpp
    std::vector<CaptureWindow> extraCaptureWindows_;
    std::optional<std::string> captureContentError_;
    std::optional<std::string> captureImageError_;
};

}  // namespace brivane::platform::sim
