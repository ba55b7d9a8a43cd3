// Process-wide state of the AT-SPI client: libatspi is not thread-safe, so
// every call into it (and every release of one of its objects) holds one lock.
#pragma once

#include <glib.h>

#include <mutex>
#include <string>

#include "platform/types.h"

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiObject AtspiObject;

namespace brivane::platform::linux_backend {

std::recursive_mutex& atspiMutex();
using AtspiLock = std::lock_guard<std::recursive_mutex>;

// Connects libatspi once, with a bounded call timeout and the cache enabled.
// Returns false when the accessibility bus cannot be reached.
bool startAtspi();
// Sets the session's accessibility switch (org.a11y.Status.IsEnabled) when it
// is off: toolkits started from then on, and applications that watch it,
// export their trees. It stays on for the session, as for any assistive
// client. False when the session bus did not answer.
bool enableSessionAccessibility();
// Whether the accessibility bus that libatspi joined has gone away (its
// launcher stopped). libatspi cannot join a new one in the same process: it
// disposes the objects the helper holds and keeps its applications by bus
// names that a new bus hands out again.
bool accessibilityBusLost();
// Lets libatspi handle queued change signals so its cache stays fresh.
void pumpEvents();

// The platform result code for a failed libatspi call (takes the error).
// A timeout marks the application as hung for a short while, so that a walk
// over a hung application fails fast instead of waiting once per element.
int resultCode(GError* error, const std::string& busName);
bool isHung(const std::string& busName);
void markHung(const std::string& busName);

// The libatspi object behind an accessible, for its bus name, path and connection.
inline AtspiObject* objectOf(AtspiAccessible* a) { return reinterpret_cast<AtspiObject*>(a); }

// Owned reference to a libatspi object.
struct GObjectDeleter {
    void operator()(void* object) const;
};

}  // namespace brivane::platform::linux_backend
