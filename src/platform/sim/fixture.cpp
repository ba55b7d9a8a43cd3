// Loading the simulated desktop's model from a fixture: the helper, permissions, applications and their element trees.
#include <unistd.h>

#include <stdexcept>

#include "platform/helper_identity.h"
#include "platform/sim/model.h"
#include "platform/sim/values.h"
#include "platform/ax_names.h"

namespace brivane::platform::sim {

// Turns a JSON fixture into the model's starting state: the helper, the permissions, the
// applications and the pasteboard. The constructor hands the fixture to load, which passes each
// application to addApp, and addApp has buildNode create the element trees recursively. An
// application enters apps_ before its focus and timers are set up, because those steps look it up
// there by pid. Malformed input throws out of the constructor, so no half-loaded model is left
// behind. Timers live on as entries in the virtual clock's queue, each tick queueing its
// successor.
Model::Model(const Json& fixture) { load(fixture); }

void Model::load(const Json& fixture) {
    if (!fixture.is_object()) throw std::runtime_error("desktop fixture must be a JSON object");
    // Mixing a const element with a temporary makes the conditional produce a copy, whose life the
    // reference extends. The contains check is needed because operator[] on a const object
    // requires the key to exist.
    const Json& helper = fixture.contains("helper") ? fixture["helper"] : Json::object();
    helper_.pid = helper.value("pid", Pid(getpid()));
    // A missing key and an explicit null differ: without "bundleId" the helper gets
    // helperIdentifier, with null it has no bundle identifier at all.
    helper_.bundleId = !helper.contains("bundleId")        ? std::optional<std::string>(helperIdentifier)
                       : helper["bundleId"].is_null() ? std::nullopt
                                                      : std::optional(helper["bundleId"].get<std::string>());
    helper_.signing = signingFromJson(helper.value("signing", Json::object()));
    if (!helper.contains("signing")) helper_.signing.identifier = helperIdentifier;
    const Json& permissions = fixture.contains("permissions") ? fixture["permissions"] : Json::object();
    permissions_.accessibility = permissions.value("accessibility", true);
    permissions_.screenRecording = permissions.value("screenRecording", true);
    permissions_.promptGrantsAccessibility = permissions.value("promptGrantsAccessibility", true);
    permissions_.promptGrantsScreenRecording = permissions.value("promptGrantsScreenRecording", true);
    eventsRefused_ = fixture.value("eventsRefused", false);
    // Array order matters: findNode with pid 0 searches the applications in this order, and the
    // last one marked active wins.
    if (fixture.contains("apps"))
        for (auto& a : fixture["apps"]) addApp(a);
    if (fixture.contains("pasteboard")) pasteboard_ = pasteboardFromJson(fixture["pasteboard"]);
}

// Builds the node and its subtree, parents taking their uid before their children. The new node
// knows its parent, but the caller must insert it into the parent's children.
std::shared_ptr<Node> Model::buildNode(const Json& object, Pid pid, const std::shared_ptr<Node>& parent) {
    if (!object.is_object()) throw std::runtime_error("desktop fixture: an element must be an object");
    // Element trees nest by recursion; a bound keeps a hostile fixture from exhausting the stack.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) {
            if (++depth > maxFixtureDepth) {
                // A constructor that throws gets no destructor call, so the count is taken back
                // here; otherwise buildDepth_ would stay too high for later builds. Level 1000
                // passes and level 1001 throws.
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
    // The whole object is kept, children included, so that rebuild can run buildNode on it again.
    node->source = object;
    node->key = object.value("id", std::string());
    node->attributes[AX::Role] = Value(object.value("role", std::string(AX::Unknown)));
    static const std::pair<const char*, const char*> shortNames[] = {
        {"subrole", AX::Subrole}, {"title", AX::Title}, {"description", AX::Description},
        {"help", AX::Help},       {"value", AX::Value}, {"enabled", AX::Enabled},
        {"minimized", AX::Minimized},
    };
    // Short names come first, then "frame", then "attributes", so the later form wins: a "title"
    // of "A" with an AXTitle of "B" under "attributes" ends as "B".
    for (auto& [shortName, attribute] : shortNames)
        if (object.contains(shortName)) node->attributes[attribute] = valueFromJson(object[shortName]);
    if (object.contains("frame")) {
        Rect r = rectFromJson(object["frame"]);
        node->attributes[AX::Position] = Value(Point{r.x, r.y});
        node->attributes[AX::Size] = Value(Size{r.width, r.height});
    }
    if (object.contains("attributes")) {
        if (!object["attributes"].is_object()) throw std::runtime_error("desktop fixture: \"attributes\" must be an object");
        for (auto& [name, value] : object["attributes"].items()) node->attributes[name] = valueFromJson(value);
    }
    if (object.contains("errors"))
        for (auto& [name, code] : object["errors"].items()) node->errors[name] = code.get<int>();
    // Even an empty "actions" list suppresses the menu default. The role is read back from the
    // attributes, so they must be filled in before this point.
    if (object.contains("actions"))
        for (auto& a : object["actions"]) node->actions.push_back(a.get<std::string>());
    else if (node->role() == AX::MenuBarItem || node->role() == AX::MenuItem)
        node->actions = {AX::Cancel, AX::Press};  // what every menu item offers
    if (object.contains("settable"))
        for (auto& a : object["settable"]) node->settable.insert(a.get<std::string>());
    node->ignoreSets = object.value("ignoreSets", false);
    if (object.contains("on")) {
        if (!object["on"].is_object()) throw std::runtime_error("desktop fixture: \"on\" must be an object");
        // Effects are checked while loading, so a mistake in a handler shows up even if its event
        // never happens.
        for (auto& [name, effects] : object["on"].items()) validateEffects(effects);
        node->behaviour = object["on"];
    }
    if (object.contains("children")) {
        if (!object["children"].is_array()) throw std::runtime_error("desktop fixture: \"children\" must be an array");
        for (auto& child : object["children"]) node->children.push_back(buildNode(child, pid, node));
    }
    // Must follow the children, which it searches for bars, and the attributes, whose links it
    // respects.
    linkScrollBars(*node);
    return node;
}

// The returned pointer belongs to apps_ and stays valid when the vector grows, since the vector
// holds unique_ptrs.
App* Model::addApp(const Json& object) {
    auto created = std::make_unique<App>();
    created->config = object;
    created->info.pid = object.at("pid").get<Pid>();
    if (object.contains("name")) created->info.localizedName = object["name"].get<std::string>();
    if (object.contains("bundleId")) created->info.bundleIdentifier = object["bundleId"].get<std::string>();
    if (object.contains("bundlePath")) created->info.bundlePath = object["bundlePath"].get<std::string>();
    created->info.activationPolicy = object.value("policy", 0);
    created->hung = object.value("hung", false);
    Json rootSpec = {{"role", AX::Application}};
    if (created->info.localizedName) rootSpec["title"] = *created->info.localizedName;
    // The root is built alone and the windows are attached afterwards, so each window's nesting
    // depth is counted from 1 again.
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
    // An unknown key gives a null node, which leaves the application without focus.
    if (object.contains("focused")) setFocus(added->info.pid, findNode(object["focused"].get<std::string>(), added->info.pid));
    if (object.contains("timers"))
        for (auto& timer : object["timers"])
            scheduleTimer(added->info.pid, timer.at("everyMs").get<double>() / 1000.0, timer.at("do"));
    return added;
}

// Each tick schedules the next one; nothing holds itself, so a desktop that
// goes away frees its pending ticks.
void Model::scheduleTimer(Pid pid, double every, const Json& effects) {
    // A zero interval would put each tick at the current time again and passTime would never
    // finish. The negated test also rejects NaN.
    if (!(every > 0)) throw std::runtime_error("desktop fixture: a timer's \"everyMs\" must be positive");
    validateEffects(effects);
    // The effects are captured by value because the fixture they came from may be gone when the
    // tick runs.
    schedule(every, [this, pid, every, effects] {
        // The application is looked up afresh on each tick; returning here schedules nothing more,
        // which ends the timer.
        App* a = app(pid);
        if (!a || a->info.terminated) return;
        runEffects(effects, a->root);
        // The clock stands at this tick's due time, so the next is counted from there: with
        // "everyMs" 100, passing 350 ms gives ticks at 0.1, 0.2 and 0.3 s.
        scheduleTimer(pid, every, effects);
    });
}

}  // namespace brivane::platform::sim
