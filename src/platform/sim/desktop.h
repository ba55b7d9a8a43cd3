// The simulated desktop: a small, faithful in-memory model of a desktop
// (model.h) with one service per platform interface acting on it, assembled
// into a platform. Tests reach the model's state through it directly.
//
// Implements: every interface, deterministically, on a virtual clock:
// element trees with actions and effects, permissions and prompts, running
// and installed applications, launch answers (inline, on a thread, never),
// pointer and key delivery, the pasteboard, capture of a drawn picture of
// each window, code signatures of peers. Loaded from a fixture
// (docs/fixtures.md) or the built-in demo.
// Lacks: real pixels (windows are drawn as flat boxes), text layout and
// fonts, keyboard layouts other than US, and any process of its own: its
// applications are records, not programs.
#pragma once

#include <memory>
#include <string>

#include "platform/composed.h"
#include "platform/main_loop.h"
#include "platform/sim/accessibility.h"
#include "platform/sim/clock.h"
#include "platform/sim/code_signing.h"
#include "platform/sim/events.h"
#include "platform/sim/model.h"
#include "platform/sim/pasteboard.h"
#include "platform/sim/screen_capture.h"
#include "platform/sim/workspace.h"

namespace brivane::platform::sim {

// Joins a partial fixture into another: arrays are concatenated, objects merged.
void mergeFixture(Json& into, const Json& part);

// The services of one desktop, built on its model before the platform that hands them out.
struct DesktopServices {
    DesktopServices(Model& model, const Json& fixture)
        : simAccessibility(model),
          simWorkspace(model, fixture),
          simCapture(model, fixture),
          simEvents(model, simAccessibility, fixture),
          simPasteboard(model, fixture),
          simSigning(model, fixture),
          simClock(model) {}
    SimAccessibility simAccessibility;
    SimWorkspace simWorkspace;
    SimScreenCapture simCapture;
    SimEvents simEvents;
    SimPasteboard simPasteboard;
    SimCodeSigning simSigning;
    MainLoop simLoop;
    VirtualClock simClock;
};

class Desktop final : public Model, private DesktopServices, public ComposedPlatform {
public:
    // Builds a desktop from a fixture; throws std::runtime_error with a clear
    // message when the fixture is malformed.
    explicit Desktop(const Json& fixture);
    static std::unique_ptr<Desktop> fromFile(const std::string& path);
    static std::unique_ptr<Desktop> demo();
    static std::unique_ptr<Desktop> fromText(const std::string& text);
};

}  // namespace brivane::platform::sim
