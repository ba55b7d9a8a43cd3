// A platform assembled from one implementation of each service. Backends
// build theirs from the parts they own; a test that wants one call to answer
// differently takes the parts of an existing platform and puts its own
// implementation of that one service in place.
#pragma once

#include "platform/platform.h"

namespace brivane::platform {

class ComposedPlatform : public Platform {
public:
    // Every part must outlive the platform; the platform owns none of them.
    ComposedPlatform(const char* name, Accessibility& accessibility, Workspace& workspace, Events& events,
                     Pasteboard& pasteboard, ScreenCapture& screenCapture, CodeSigning& codeSigning, Runtime& runtime,
                     Clock& clock)
        : name_(name), accessibility_(&accessibility), workspace_(&workspace), events_(&events),
          pasteboard_(&pasteboard), screenCapture_(&screenCapture), codeSigning_(&codeSigning), runtime_(&runtime),
          clock_(&clock) {}
    // The parts of another platform, which must outlive this one.
    explicit ComposedPlatform(Platform& base)
        : ComposedPlatform(base.name(), base.accessibility(), base.workspace(), base.events(), base.pasteboard(),
                           base.screenCapture(), base.codeSigning(), base.runtime(), base.clock()) {}

    // Puts one part in place of the one held; it must outlive the platform.
    void replace(Accessibility& part) { accessibility_ = &part; }
    void replace(Workspace& part) { workspace_ = &part; }
    void replace(Events& part) { events_ = &part; }
    void replace(Pasteboard& part) { pasteboard_ = &part; }
    void replace(ScreenCapture& part) { screenCapture_ = &part; }
    void replace(CodeSigning& part) { codeSigning_ = &part; }
    void replace(Runtime& part) { runtime_ = &part; }
    void replace(Clock& part) { clock_ = &part; }

    const char* name() const override { return name_; }
    Accessibility& accessibility() override { return *accessibility_; }
    Workspace& workspace() override { return *workspace_; }
    Events& events() override { return *events_; }
    Pasteboard& pasteboard() override { return *pasteboard_; }
    ScreenCapture& screenCapture() override { return *screenCapture_; }
    CodeSigning& codeSigning() override { return *codeSigning_; }
    Runtime& runtime() override { return *runtime_; }
    Clock& clock() override { return *clock_; }

private:
    const char* name_;
    Accessibility* accessibility_;
    Workspace* workspace_;
    Events* events_;
    Pasteboard* pasteboard_;
    ScreenCapture* screenCapture_;
    CodeSigning* codeSigning_;
    Runtime* runtime_;
    Clock* clock_;
};

}  // namespace brivane::platform
