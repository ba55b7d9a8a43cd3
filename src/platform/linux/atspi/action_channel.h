// Performing an element's action without letting the application freeze.
//
// GTK's accessibility bridge answers an action request at once and then runs
// the action's handler inside the D-Bus dispatch of the connection the
// request came in on. A handler that opens a modal dialog (Save As) runs the
// dialog's loop right there, for as long as the dialog is open. While it does,
// every key event makes the bridge re-attach its connections to a nested
// loop, and a connection that then has anything to dispatch (a later request,
// or the end of the connection) blocks on its own dispatch for good: the
// application freezes.
//
// So each action goes over a private connection of its own that carries
// nothing else and stays open, idle, while the helper lives: whatever the
// handler does, that connection never has anything to dispatch. Reads keep
// their own connection, which the handler does not hold.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/linux/atspi/client.h"
#include "platform/types.h"

typedef struct DBusConnection DBusConnection;

namespace brivane::platform::linux_backend {

class ActionChannel {
public:
    explicit ActionChannel(AtspiClient& client) : client_(client) {}
    ~ActionChannel();
    ActionChannel(const ActionChannel&) = delete;
    ActionChannel& operator=(const ActionChannel&) = delete;

    // Performs action `index` of `element`: the platform's result code.
    // Applications without a private connection (Qt) get the request on the
    // shared accessibility bus. Call with the AT-SPI lock held.
    [[nodiscard]] int perform(AtspiAccessible* element, int index);

private:
    [[nodiscard]] int performOnSharedBus(AtspiAccessible* element, int index);
    std::optional<std::string> addressOf(AtspiAccessible* element);
    void keep(DBusConnection* connection);

    AtspiClient& client_;  // holds each application's private bus address
    std::deque<DBusConnection*> used_;                         // oldest first
};

}  // namespace brivane::platform::linux_backend
