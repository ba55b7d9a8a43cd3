// platform::Pasteboard on the X11 CLIPBOARD selection. Owning a selection
// means answering other clients' requests for as long as we own it, so the
// clipboard has its own connection and an event thread that serves them.
// Data too large for one property write travels in chunks (the INCR
// protocol), both when we serve it and when we read another owner's.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class X11Clipboard final : public Pasteboard {
public:
    // The most we read from another owner's chunked transfer, per target.
    static constexpr size_t maxIncomingBytes = size_t(64) << 20;
    // The largest chunk we write in one property change.
    static constexpr size_t maxChunkBytes = size_t(256) << 10;

    // Null when the display cannot be opened. A requestor that takes no chunk
    // of a transfer for `stalledAfter` is given up on.
    static std::unique_ptr<X11Clipboard> open(std::chrono::milliseconds stalledAfter = std::chrono::seconds(5));
    ~X11Clipboard() override;

    std::vector<PasteboardItem> pasteboardItems() override;
    void clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    using Bytes = std::shared_ptr<const std::string>;
    // One chunked answer being sent to a requestor's property.
    struct Outgoing {
        Atom type;
        Bytes data;
        size_t offset = 0;  // bytes already written
        std::chrono::steady_clock::time_point lastProgress;
    };

    X11Clipboard(Display* display, std::chrono::milliseconds stalledAfter);
    void serve();
    void handle(XEvent& event);
    void answer(const XSelectionRequestEvent& request);
    void startOutgoing(Window requestor, Atom property, Atom type, Bytes data);
    void continueOutgoing(Window requestor, Atom property);
    void endOutgoing(std::map<std::pair<Window, Atom>, Outgoing>::iterator it);
    void dropStalledOutgoing();
    size_t chunkBytes();
    bool own(std::vector<std::pair<std::string, Bytes>> entries);
    // Asks the owner to convert the selection into `target`; the bytes, or nothing.
    // Called without the lock; takes it.
    std::optional<std::string> convert(Atom target, Atom* type);
    // The rest of a chunked answer, the INCR property already deleted. Called with the lock.
    std::optional<std::string> receiveChunks(std::unique_lock<std::mutex>& lock, Atom* type);
    // Lets the event thread see events that another thread's round trip queued.
    void wake();
    Atom atom(const char* name);
    std::string atomName(Atom atom);

    Display* display_;
    Window window_;
    Atom clipboard_, targets_, utf8_, incr_, property_;
    std::chrono::milliseconds stalledAfter_;
    std::mutex mutex_;
    std::condition_variable notified_;
    std::optional<XSelectionEvent> notify_;
    // Set when a chunk lands on our property during a chunked read.
    bool newChunk_ = false;
    unsigned abandonedReads_ = 0;
    bool owned_ = false;
    // What we serve while we own the selection: (X target, bytes).
    std::vector<std::pair<std::string, Bytes>> entries_;
    // Chunked answers in progress, by requestor window and property.
    std::map<std::pair<Window, Atom>, Outgoing> outgoing_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brivane::platform::linux_backend
