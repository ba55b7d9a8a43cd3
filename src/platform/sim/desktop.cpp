#include "platform/sim/desktop.h"

#include <sys/socket.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/sim/values.h"
#include "platform/helper_identity.h"

namespace brivane::platform::sim {

namespace {

// Identity of a desktop element: the node's uid, or an application's pid.
struct SimRef final : ElementRef {
    uint64_t uid = 0;          // 0 for an application element
    Pid pid = 0;
    std::weak_ptr<Node> node;  // empty for an application element
    uint64_t hash() const override { return uid ? uid * 0x9E3779B97F4A7C15ull : 0xA5A5000000000000ull ^ uint32_t(pid); }
    bool equals(const ElementRef& other) const override {
        auto* o = dynamic_cast<const SimRef*>(&other);
        return o && o->uid == uid && (uid != 0 || o->pid == pid);
    }
};

}  // namespace

std::string Node::role() const {
    auto it = attributes.find("AXRole");
    if (it != attributes.end())
        if (auto s = it->second.get<std::string>()) return *s;
    return {};
}

std::optional<Rect> Node::frame() const {
    auto p = attributes.find("AXPosition");
    auto s = attributes.find("AXSize");
    if (p == attributes.end() || s == attributes.end()) return std::nullopt;
    auto* pt = p->second.get<Point>();
    auto* sz = s->second.get<Size>();
    if (!pt || !sz) return std::nullopt;
    return Rect{pt->x, pt->y, sz->width, sz->height};
}

std::optional<std::string> Node::textAttribute(const std::string& name) const {
    auto it = attributes.find(name);
    if (it == attributes.end()) return std::nullopt;
    if (auto s = it->second.get<std::string>()) return *s;
    return std::nullopt;
}

Desktop::Desktop(const Json& fixture) : fixture_(fixture) { loadFixture(fixture); }

std::unique_ptr<Desktop> Desktop::fromText(const std::string& text) {
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("desktop fixture is not valid JSON: ") + e.what());
    }
    return std::make_unique<Desktop>(parsed);
}

std::unique_ptr<Desktop> Desktop::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read desktop fixture '" + path + "'");
    std::stringstream buffer;
    buffer << in.rdbuf();
    return fromText(buffer.str());
}

// ---------------------------------------------------------------- building

std::shared_ptr<Node> Desktop::buildNode(const Json& object, Pid pid, const std::shared_ptr<Node>& parent) {
    if (!object.is_object()) throw std::runtime_error("desktop fixture: an element must be an object");
    // Element trees nest by recursion; a bound keeps a hostile fixture from exhausting the stack.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) {
            if (++depth > maxFixtureDepth) {
                --depth;
                throw std::runtime_error("desktop fixture: elements nest deeper than " + std::to_string(maxFixtureDepth) + " levels");
            }
        }
        ~DepthGuard() { --depth; }
    } guard(buildDepth_);
    auto node = std::make_shared<Node>();
    node->uid = nextUid_++;
    node->pid = pid;
    node->parent = parent;
    node->source = object;
    node->key = object.value("id", std::string());
    node->attributes["AXRole"] = Value(object.value("role", std::string("AXUnknown")));
    static const std::pair<const char*, const char*> shortNames[] = {
        {"subrole", "AXSubrole"}, {"title", "AXTitle"}, {"description", "AXDescription"},
        {"help", "AXHelp"},       {"value", "AXValue"}, {"enabled", "AXEnabled"},
        {"minimized", "AXMinimized"},
    };
    for (auto& [shortName, attribute] : shortNames)
        if (object.contains(shortName)) node->attributes[attribute] = valueFromJson(object[shortName]);
    if (object.contains("frame")) {
        Rect r = rectFromJson(object["frame"]);
        node->attributes["AXPosition"] = Value(Point{r.x, r.y});
        node->attributes["AXSize"] = Value(Size{r.width, r.height});
    }
    if (object.contains("attributes")) {
        if (!object["attributes"].is_object()) throw std::runtime_error("desktop fixture: \"attributes\" must be an object");
        for (auto& [name, value] : object["attributes"].items()) node->attributes[name] = valueFromJson(value);
    }
    if (object.contains("errors"))
        for (auto& [name, code] : object["errors"].items()) node->errors[name] = code.get<int>();
    if (object.contains("actions"))
        for (auto& a : object["actions"]) node->actions.push_back(a.get<std::string>());
    else if (node->role() == "AXMenuBarItem" || node->role() == "AXMenuItem")
        node->actions = {"AXCancel", "AXPress"};  // what every menu item offers
    if (object.contains("settable"))
        for (auto& a : object["settable"]) node->settable.insert(a.get<std::string>());
    node->ignoreSets = object.value("ignoreSets", false);
    if (object.contains("on")) {
        if (!object["on"].is_object()) throw std::runtime_error("desktop fixture: \"on\" must be an object");
        for (auto& [name, effects] : object["on"].items()) validateEffects(effects);
        node->behaviour = object["on"];
    }
    if (object.contains("children")) {
        if (!object["children"].is_array()) throw std::runtime_error("desktop fixture: \"children\" must be an array");
        for (auto& child : object["children"]) node->children.push_back(buildNode(child, pid, node));
    }
    linkScrollBars(*node);
    return node;
}

App* Desktop::addApp(const Json& object) {
    auto created = std::make_unique<App>();
    created->config = object;
    created->info.pid = object.at("pid").get<Pid>();
    if (object.contains("name")) created->info.localizedName = object["name"].get<std::string>();
    if (object.contains("bundleId")) created->info.bundleIdentifier = object["bundleId"].get<std::string>();
    if (object.contains("bundlePath")) created->info.bundlePath = object["bundlePath"].get<std::string>();
    created->info.activationPolicy = object.value("policy", 0);
    created->hung = object.value("hung", false);
    Json rootSpec = {{"role", "AXApplication"}};
    if (created->info.localizedName) rootSpec["title"] = *created->info.localizedName;
    created->root = buildNode(rootSpec, created->info.pid, nullptr);
    if (object.contains("windows"))
        for (auto& w : object["windows"]) created->root->children.push_back(buildNode(w, created->info.pid, created->root));
    if (object.contains("menuBar")) {
        created->menuBar = buildNode(object["menuBar"], created->info.pid, created->root);
        created->root->children.push_back(created->menuBar);
    }
    if (object.value("active", false)) activePid_ = created->info.pid;
    apps_.push_back(std::move(created));
    App* added = apps_.back().get();
    if (object.contains("focused")) setFocus(added->info.pid, findNode(object["focused"].get<std::string>(), added->info.pid));
    if (object.contains("timers"))
        for (auto& timer : object["timers"])
            scheduleTimer(added->info.pid, timer.at("everyMs").get<double>() / 1000.0, timer.at("do"));
    return added;
}

// Each tick schedules the next one; nothing holds itself, so a desktop that
// goes away frees its pending ticks.
void Desktop::scheduleTimer(Pid pid, double every, const Json& effects) {
    if (!(every > 0)) throw std::runtime_error("desktop fixture: a timer's \"everyMs\" must be positive");
    validateEffects(effects);
    schedule(every, [this, pid, every, effects] {
        App* a = app(pid);
        if (!a || a->info.terminated) return;
        runEffects(effects, a->root);
        scheduleTimer(pid, every, effects);
    });
}

void Desktop::loadFixture(const Json& fixture) {
    if (!fixture.is_object()) throw std::runtime_error("desktop fixture must be a JSON object");
    try {
        const Json& helper = fixture.contains("helper") ? fixture["helper"] : Json::object();
        helperPid_ = helper.value("pid", Pid(getpid()));
        helperBundleId_ = !helper.contains("bundleId")        ? std::optional<std::string>(helperIdentifier)
                          : helper["bundleId"].is_null() ? std::nullopt
                                                         : std::optional(helper["bundleId"].get<std::string>());
        helperSigning_ = signingFromJson(helper.value("signing", Json::object()));
        if (!helper.contains("signing")) helperSigning_.identifier = helperIdentifier;
        peers_ = fixture.value("peers", Json::object());
        const Json& permissions = fixture.contains("permissions") ? fixture["permissions"] : Json::object();
        accessibilityGranted_ = permissions.value("accessibility", true);
        screenRecordingGranted_ = permissions.value("screenRecording", true);
        promptGrantsAccessibility_ = permissions.value("promptGrantsAccessibility", true);
        promptGrantsScreenRecording_ = permissions.value("promptGrantsScreenRecording", true);
        eventSourceAvailable_ = fixture.value("eventSource", true);
        eventsRefused_ = fixture.value("eventsRefused", false);
        if (fixture.contains("apps"))
            for (auto& a : fixture["apps"]) addApp(a);
        if (fixture.contains("pasteboard")) pasteboard_ = pasteboardFromJson(fixture["pasteboard"]);
        loadWorkspace(fixture);
        loadCapture(fixture);
        loadInput(fixture);
    } catch (const std::runtime_error&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("desktop fixture: ") + e.what());
    }
}

// ---------------------------------------------------------------- lookup

App* Desktop::app(Pid pid) {
    for (auto& a : apps_)
        if (a->info.pid == pid) return a.get();
    return nullptr;
}

static std::shared_ptr<Node> findIn(const std::shared_ptr<Node>& node, const std::string& key) {
    if (!node) return nullptr;
    if (node->key == key) return node;
    for (auto& c : node->children)
        if (auto found = findIn(c, key)) return found;
    return nullptr;
}

std::shared_ptr<Node> Desktop::findNode(const std::string& key, Pid pid) {
    std::lock_guard guard(mutex_);
    for (auto& a : apps_) {
        if (pid != 0 && a->info.pid != pid) continue;
        if (auto found = findIn(a->root, key)) return found;
    }
    return nullptr;
}

std::shared_ptr<Node> Desktop::nodeOf(const Element& element) {
    auto* ref = element.as<SimRef>();
    if (!ref) return nullptr;
    if (ref->uid == 0) {
        App* a = app(ref->pid);
        return a ? a->root : nullptr;
    }
    auto node = ref->node.lock();
    return node && node->alive ? node : nullptr;
}

Element Desktop::elementFor(const std::shared_ptr<Node>& node) {
    if (!node) return Element();
    auto ref = std::make_shared<SimRef>();
    ref->uid = node->uid;
    ref->pid = node->pid;
    ref->node = node;
    return Element(ref);
}

std::vector<std::shared_ptr<Node>> Desktop::windowsOf(Pid pid) {
    std::lock_guard guard(mutex_);
    std::vector<std::shared_ptr<Node>> result;
    App* a = app(pid);
    if (!a || a->info.terminated) return result;
    for (auto& c : a->root->children)
        if (c->role() == "AXWindow") result.push_back(c);
    return result;
}

void Desktop::markDead(const std::shared_ptr<Node>& node) {
    node->alive = false;
    for (auto& c : node->children) markDead(c);
}

std::shared_ptr<Node> Desktop::rebuild(const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    auto parent = node->parent.lock();
    auto fresh = buildNode(node->source, node->pid, parent);
    // Keep what the user changed on the surface of the element.
    for (auto& [name, value] : node->attributes) fresh->attributes[name] = value;
    if (parent)
        for (auto& c : parent->children)
            if (c == node) c = fresh;
    if (App* a = app(node->pid)) {
        if (a->menuBar == node) a->menuBar = fresh;
        if (a->focused.lock() == node) a->focused = fresh;
    }
    markDead(node);
    linkScrollBars(*fresh);  // the copied links point at the old, now dead bars
    return fresh;
}

void Desktop::removeNode(const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    if (auto parent = node->parent.lock()) std::erase(parent->children, node);
    markDead(node);
}

void Desktop::terminateApp(Pid pid) {
    std::lock_guard guard(mutex_);
    App* a = app(pid);
    if (!a) return;
    a->info.terminated = true;
    markDead(a->root);
    if (activePid_ == pid) activePid_.reset();
}

void Desktop::setFocus(Pid pid, const std::shared_ptr<Node>& node) {
    std::lock_guard guard(mutex_);
    if (App* a = app(pid)) a->focused = node;
}

// ---------------------------------------------------------------- accessibility

bool Desktop::isProcessTrusted() {
    std::lock_guard guard(mutex_);
    return accessibilityGranted_;
}

bool Desktop::isProcessTrustedWithPrompt() {
    std::lock_guard guard(mutex_);
    ++accessibilityPrompts_;
    if (promptGrantsAccessibility_) accessibilityGranted_ = true;
    return accessibilityGranted_;
}

void Desktop::setPermissions(bool accessibility, bool screenRecording) {
    std::lock_guard guard(mutex_);
    accessibilityGranted_ = accessibility;
    screenRecordingGranted_ = screenRecording;
}

Element Desktop::applicationElement(Pid pid) {
    auto ref = std::make_shared<SimRef>();
    ref->pid = pid;
    return Element(ref);
}

// Resolves an element for a call: 0, or the code the call fails with.
int Desktop::checkCall(const Element& element, std::shared_ptr<Node>& node, App*& owner) {
    if (!accessibilityGranted_) return ax_error::apiDisabled;
    auto* ref = element.as<SimRef>();
    if (!ref) return ax_error::illegalArgument;
    owner = app(ref->pid);
    if (!owner || owner->info.terminated) return ax_error::invalidUIElement;
    if (owner->hung) return ax_error::cannotComplete;
    node = nodeOf(element);
    if (!node) return ax_error::invalidUIElement;
    return ax_error::success;
}

Value Desktop::readComputed(App& owner, const std::shared_ptr<Node>& node, std::string_view attribute, bool& found) {
    found = true;
    if (attribute == "AXChildren") {
        ValueList list;
        for (auto& c : node->children) list.emplace_back(elementFor(c));
        return Value(std::move(list));
    }
    if (node == owner.root) {
        if (attribute == "AXWindows") {
            ValueList list;
            for (auto& w : windowsOf(owner.info.pid)) list.emplace_back(elementFor(w));
            return Value(std::move(list));
        }
        if (attribute == "AXFocusedUIElement") {
            auto focused = owner.focused.lock();
            if (focused && focused->alive) return Value(elementFor(focused));
            found = false;
            return {};
        }
        if (attribute == "AXMenuBar") {
            if (owner.menuBar) return Value(elementFor(owner.menuBar));
            found = false;
            return {};
        }
    }
    if (attribute == "AXParent") {
        if (auto parent = node->parent.lock()) return Value(parent == owner.root ? applicationElement(owner.info.pid) : elementFor(parent));
        found = false;
        return {};
    }
    if (attribute == "AXFocused" && !node->attributes.count("AXFocused")) {
        auto focused = owner.focused.lock();
        if (focused == node) return Value(true);
        found = node->settable.count("AXFocused") > 0;
        return found ? Value(false) : Value();
    }
    if (attribute == "AXSelectedTextRange" || attribute == "AXSelectedText" || attribute == "AXNumberOfCharacters") {
        auto value = node->textAttribute("AXValue");
        if (!value || !(node->settable.count("AXSelectedText") || node->settable.count("AXSelectedTextRange"))) {
            found = false;
            return {};
        }
        std::u16string text = toUtf16(*value);
        if (attribute == "AXNumberOfCharacters") return Value(int64_t(text.size()));
        Range r = clampRange(node->selection, text.size());
        if (attribute == "AXSelectedTextRange") return Value(r);
        return Value(fromUtf16(text.substr(size_t(r.location), size_t(r.length))));
    }
    found = false;
    return {};
}

AXResult<Value> Desktop::copyAttributeValue(const Element& element, std::string_view attribute) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<Value>::fail(code);
    if (auto e = node->errors.find(std::string(attribute)); e != node->errors.end()) return AXResult<Value>::fail(e->second);
    bool found = false;
    Value computed = readComputed(*owner, node, attribute, found);
    if (found) return AXResult<Value>::ok(std::move(computed));
    auto it = node->attributes.find(std::string(attribute));
    if (it == node->attributes.end()) return AXResult<Value>::fail(ax_error::attributeUnsupported);
    if (it->second.isNull()) return AXResult<Value>::fail(ax_error::noValue);
    return AXResult<Value>::ok(it->second);
}

AXResult<std::vector<std::string>> Desktop::copyActionNames(const Element& element) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<std::vector<std::string>>::fail(code);
    if (auto e = node->errors.find("actions"); e != node->errors.end()) return AXResult<std::vector<std::string>>::fail(e->second);
    return AXResult<std::vector<std::string>>::ok(node->actions);
}

AXResult<bool> Desktop::isAttributeSettable(const Element& element, std::string_view attribute) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return AXResult<bool>::fail(code);
    return AXResult<bool>::ok(node->settable.count(std::string(attribute)) > 0);
}

int Desktop::setAttributeValue(const Element& element, std::string_view attribute, const Value& value) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return code;
    std::string name(attribute);
    if (node == owner->root) return setApplicationAttribute(*owner, name, value);
    if (!node->settable.count(name)) return ax_error::attributeUnsupported;
    if (node->ignoreSets) return ax_error::success;
    if (name == "AXFocused") {
        if (value.isBool() && *value.get<bool>()) owner->focused = node;
        return ax_error::success;
    }
    if (name == "AXSelectedTextRange") {
        auto* r = value.get<Range>();
        if (!r) return ax_error::illegalArgument;
        node->selection = *r;
        return ax_error::success;
    }
    if (name == "AXSelectedText") {
        auto* text = value.get<std::string>();
        if (!text) return ax_error::illegalArgument;
        std::u16string current = toUtf16(node->textAttribute("AXValue").value_or(""));
        Range r = clampRange(node->selection, current.size());
        std::u16string inserted = toUtf16(*text);
        current.replace(size_t(r.location), size_t(r.length), inserted);
        node->attributes["AXValue"] = Value(fromUtf16(current));
        node->selection = Range{r.location + int64_t(inserted.size()), 0};
        runEffects(node->behaviour.value("change", Json::array()), node);
        return ax_error::success;
    }
    if (name == "AXValue") {
        if (!valueMatchesKind(node->attributes[name], value)) return ax_error::illegalArgument;
        node->attributes[name] = value;
        if (value.isText()) node->selection = Range{int64_t(toUtf16(*value.get<std::string>()).size()), 0};
        runEffects(node->behaviour.value("change", Json::array()), node);
        return ax_error::success;
    }
    node->attributes[name] = value;
    return ax_error::success;
}

int Desktop::performAction(const Element& element, std::string_view action) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(element, node, owner)) return code;
    std::string name(action);
    if (std::find(node->actions.begin(), node->actions.end(), name) == node->actions.end())
        return ax_error::actionUnsupported;
    if (auto refusal = node->source.value("refuse", Json::object()); refusal.contains(name))
        return refusal[name].get<int>();
    if (node->behaviour.contains(name)) {
        runEffects(node->behaviour[name], node);
    } else if (name == "AXPress" && (node->role() == "AXCheckBox" || node->role() == "AXRadioButton")) {
        auto current = node->attributes["AXValue"].number().value_or(0);
        node->attributes["AXValue"] = Value(int64_t(current == 0 ? 1 : 0));
    } else if (name == "AXRaise") {
        activePid_ = activePid_;  // raising orders windows; the sim keeps AXWindows order stable
    }
    return ax_error::success;
}

static std::shared_ptr<Node> deepestAt(const std::shared_ptr<Node>& node, double x, double y) {
    auto f = node->frame();
    bool inside = f && x >= f->minX() && x < f->maxX() && y >= f->minY() && y < f->maxY();
    // Later siblings are drawn above earlier ones.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
        if (auto hit = deepestAt(*it, x, y)) return hit;
    }
    return inside ? node : nullptr;
}

AXResult<Element> Desktop::elementAtPosition(const Element& application, float x, float y) {
    std::lock_guard guard(mutex_);
    std::shared_ptr<Node> node;
    App* owner = nullptr;
    if (int code = checkCall(application, node, owner)) return AXResult<Element>::fail(code);
    for (auto& w : windowsOf(owner->info.pid))
        if (auto hit = deepestAt(w, x, y)) return AXResult<Element>::ok(elementFor(hit));
    return AXResult<Element>::fail(ax_error::noValue);
}

// ---------------------------------------------------------------- pasteboard

std::vector<PasteboardItem> Desktop::pasteboardItems() {
    std::lock_guard guard(mutex_);
    return pasteboard_;
}

void Desktop::clearContents() {
    std::lock_guard guard(mutex_);
    pasteboard_.clear();
}

bool Desktop::setString(const std::string& text) {
    std::lock_guard guard(mutex_);
    pasteboard_.push_back(PasteboardItem{{{pasteboardTypeString, text}}});
    return true;
}

bool Desktop::writeItems(const std::vector<PasteboardItem>& items) {
    std::lock_guard guard(mutex_);
    if (fixture_.value("pasteboardRefusesWrites", false)) return false;
    for (auto& item : items) pasteboard_.push_back(item);
    return true;
}

// ---------------------------------------------------------------- code signing

std::optional<Pid> Desktop::peerProcessId(int socketDescriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    return Pid(credentials.pid);
}

// Handle -1 is the helper itself; any other handle is a peer's process id.
std::optional<CodeHandle> Desktop::guestCode(Pid pid) {
    std::lock_guard guard(mutex_);
    if (pid <= 0) return std::nullopt;
    const Json& byPid = peers_.contains("byPid") ? peers_["byPid"] : Json::object();
    auto key = std::to_string(pid);
    if (byPid.contains(key) && byPid[key].value("exited", false)) return std::nullopt;
    if (kill(pid, 0) != 0 && !byPid.contains(key)) return std::nullopt;  // the process is gone
    return CodeHandle(pid);
}

static const Json& peerConfig(const Json& peers, CodeHandle code) {
    static const Json empty = Json::object();
    auto key = std::to_string(code);
    if (peers.contains("byPid") && peers["byPid"].contains(key)) return peers["byPid"][key];
    return peers.contains("default") ? peers["default"] : empty;
}

bool Desktop::checkValidity(CodeHandle code) {
    std::lock_guard guard(mutex_);
    if (code == -1) return true;
    return peerConfig(peers_, code).value("valid", true);
}

std::optional<SigningInfo> Desktop::signingInformation(CodeHandle code) {
    std::lock_guard guard(mutex_);
    if (code == -1) return helperSigning_;
    const Json& config = peerConfig(peers_, code);
    if (config.value("unsigned", false)) return std::nullopt;
    SigningInfo info = signingFromJson(config);
    if (!config.contains("identifier")) info.identifier = clientIdentifier;
    return info;
}

std::optional<CodeHandle> Desktop::selfCode() { return CodeHandle(-1); }

// ---------------------------------------------------------------- clock

double Desktop::now() {
    std::lock_guard guard(mutex_);
    return now_;
}

void Desktop::sleep(std::chrono::microseconds duration) {
    std::lock_guard guard(mutex_);
    double target = now_ + std::max<double>(0, duration.count()) / 1e6;
    // Sums of binary fractions drift (8 x 0.025 s < 0.2 s): a change due within
    // a nanosecond of the target is due now.
    while (!scheduled_.empty() && scheduled_.begin()->first.first <= target + 1e-9) {
        auto node = scheduled_.extract(scheduled_.begin());
        now_ = std::max(now_, node.key().first);
        node.mapped()();
    }
    now_ = std::max(now_, target);
}

void Desktop::schedule(double delaySeconds, std::function<void()> change) {
    std::lock_guard guard(mutex_);
    scheduled_.emplace(std::make_pair(now_ + std::max(0.0, delaySeconds), scheduleSeq_++), std::move(change));
}

std::vector<PostedEvent> Desktop::postedEvents() {
    std::lock_guard guard(mutex_);
    return posted_;
}

void Desktop::clearPostedEvents() {
    std::lock_guard guard(mutex_);
    posted_.clear();
}

}  // namespace brivane::platform::sim
