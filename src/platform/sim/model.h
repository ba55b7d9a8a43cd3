// The simulated desktop's shared state: applications and their element trees,
// permissions, the pasteboard's contents, the posted events and the virtual
// clock, loaded from a JSON fixture (docs/fixtures.md). The services in this
// folder each act on one model; every public call takes the model's lock, so
// tests may inspect it from any thread.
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

#include "platform/platform.h"
#include "platform/sim/attribute_map.h"

namespace brivane::platform::sim {

using Json = nlohmann::ordered_json;

// Checks a fixture's list of effects; throws std::runtime_error naming the mistake.
void validateEffects(const Json& effects, int depth = 0);

// One interface object. Its identity (uid) is never reused: a rebuilt element
// is a new node with a new uid, and the old one is dead.
struct Node {
    uint64_t uid = 0;
    std::string key;  // the fixture's "id", used by behaviour to name nodes
    Pid pid = 0;
    bool alive = true;
    AttributeMap attributes;  // stored attributes ("AXRole", "AXTitle", ...)
    std::map<std::string, int, std::less<>> errors;  // attribute -> result code forced on reads
    std::vector<std::string> actions;
    std::set<std::string, std::less<>> settable;
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
    Json behaviour = Json::object();  // "on": action or event name -> list of effects
    Json source;     // the fixture object it was built from (for rebuilds)
    bool ignoreSets = false;  // accepts attribute sets and changes nothing
    Range selection;          // selected text range, UTF-16 units
    Element handle;           // made on first use; every read hands out copies of it

    std::string role() const;
    std::optional<Rect> frame() const;
    std::optional<std::string> textAttribute(const std::string& name) const;
};

// The deepest element under a screen point in a tree; later siblings are
// drawn above earlier ones.
std::shared_ptr<Node> deepestAt(const std::shared_ptr<Node>& node, Point p);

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

// Targets the workspace opened, and with what.
struct OpenedTargets {
    std::vector<std::string> targets;
    std::string bundlePath;
    Pid pid = 0;
};

// What the user has granted the helper, and what a prompt would grant.
struct Permissions {
    bool accessibility = true, screenRecording = true;
    bool promptGrantsAccessibility = true, promptGrantsScreenRecording = true;
    int accessibilityPrompts = 0, screenCapturePrompts = 0;
};

// The helper's own process as the desktop sees it.
struct HelperIdentity {
    Pid pid = 0;
    std::optional<std::string> bundleId;
    SigningInfo signing;
};

class Model {
public:
    // Loads the shared part of a fixture; throws std::runtime_error with a
    // clear message when it is malformed.
    explicit Model(const Json& fixture);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    std::recursive_mutex& lock() { return mutex_; }

    // ---- applications and elements (model.cpp)
    App* app(Pid pid);
    const std::vector<std::unique_ptr<App>>& apps() const { return apps_; }
    std::shared_ptr<Node> findNode(const std::string& key, Pid pid = 0);  // pid 0: any application
    std::shared_ptr<Node> nodeOf(const Element& element);  // null when dead or not a desktop element
    // The process of a desktop element and its node (null when dead); false
    // for an element of another kind.
    bool resolve(const Element& element, Pid& pid, std::shared_ptr<Node>& node);
    Element elementFor(const std::shared_ptr<Node>& node);
    Element applicationElement(Pid pid);
    // The process of a desktop element; nothing for an element of another kind.
    std::optional<Pid> pidOf(const Element& element);
    std::vector<std::shared_ptr<Node>> windowsOf(Pid pid);
    std::optional<Pid> activePid() const { return activePid_; }
    void setActivePid(std::optional<Pid> pid) { activePid_ = pid; }
    // Builds a node tree from a fixture object; nodes get fresh uids (fixture.cpp).
    std::shared_ptr<Node> buildNode(const Json& object, Pid pid, const std::shared_ptr<Node>& parent);
    // Adds an application (running) from a fixture object; returns it (fixture.cpp).
    App* addApp(const Json& object);
    // Replaces a node by a fresh copy built from its source: the old handles die.
    std::shared_ptr<Node> rebuild(const std::shared_ptr<Node>& node);
    void removeNode(const std::shared_ptr<Node>& node);
    void terminateApp(Pid pid);
    void setFocus(Pid pid, const std::shared_ptr<Node>& node);
    // Runs a list of effects (effects.cpp) as if performed on `self`.
    void runEffects(const Json& effects, const std::shared_ptr<Node>& self);

    // ---- permissions
    Permissions& permissions() { return permissions_; }  // under lock()
    void setPermissions(bool accessibility, bool screenRecording);
    int accessibilityPrompts();
    int screenCapturePrompts();

    // ---- the helper, the pasteboard's contents and the posted events
    const HelperIdentity& helper() const { return helper_; }
    std::vector<PasteboardItem> pasteboardItems();
    std::vector<PasteboardItem>& pasteboardContents() { return pasteboard_; }  // under lock()
    std::vector<PostedEvent> postedEvents();
    void clearPostedEvents();
    // Records an event about to be delivered; false when events are refused.
    bool recordEvent(const decltype(PostedEvent::event)& event);
    // Every event posted from now on is refused, as by a display that went away.
    void refuseEvents(bool refused);
    // Everything opened with an application, in order.
    std::vector<OpenedTargets> openedTargets();
    void recordOpened(OpenedTargets opened);

    // ---- the virtual clock
    double now();
    // Advances the time, running every scheduled change whose time has come, in time order.
    void passTime(std::chrono::microseconds duration);
    void schedule(double delaySeconds, std::function<void()> change);

private:
    void load(const Json& fixture);  // fixture.cpp
    void scheduleTimer(Pid pid, double everySeconds, const Json& effects);
    void linkScrollBars(Node& node);  // scroll areas point at their bars
    void markDead(const std::shared_ptr<Node>& node);
    void runEffect(const Json& effect, const std::shared_ptr<Node>& self);

    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<App>> apps_;
    uint64_t nextUid_ = 1;
    static constexpr int maxFixtureDepth = 1000;
    int buildDepth_ = 0;
    std::optional<Pid> activePid_;
    Permissions permissions_;
    HelperIdentity helper_;
    std::vector<PasteboardItem> pasteboard_;
    std::vector<PostedEvent> posted_;
    std::vector<OpenedTargets> opened_;
    bool eventsRefused_ = false;
    double now_ = 0;
    uint64_t scheduleSeq_ = 0;
    std::map<std::pair<double, uint64_t>, std::function<void()>> scheduled_;
};

}  // namespace brivane::platform::sim
