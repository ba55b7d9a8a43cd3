// platform::Pasteboard on the X11 CLIPBOARD selection. Owning a selection
// means answering other clients' requests for as long as we own it, so the
// clipboard has its own connection and an event thread that serves them.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/platform.h"

namespace brivane::platform::linux_backend {

class X11Clipboard final : public Pasteboard {
public:
    // Null when the display cannot be opened.
    static std::unique_ptr<X11Clipboard> open();
    ~X11Clipboard() override;

    std::vector<PasteboardItem> pasteboardItems() override;
    void clearContents() override;
    bool setString(const std::string& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    X11Clipboard(Display* display);
    void serve();
    void handle(XEvent& event);
    void answer(const XSelectionRequestEvent& request);
    bool own(std::vector<std::pair<std::string, std::string>> entries);
    // Asks the owner to convert the selection into `target`; the bytes, or nothing.
    std::optional<std::string> convert(Atom target, Atom* type);
    Atom atom(const char* name);
    std::string atomName(Atom atom);

    Display* display_;
    Window window_;
    Atom clipboard_, targets_, utf8_, property_;
    std::mutex mutex_;
    std::condition_variable notified_;
    std::optional<XSelectionEvent> notify_;
    bool owned_ = false;
    // What we serve while we own the selection: (X target, bytes).
    std::vector<std::pair<std::string, std::string>> entries_;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace brivane::platform::linux_backend
