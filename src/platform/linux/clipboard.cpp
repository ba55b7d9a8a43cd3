#include "platform/linux/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include "platform/linux/x11.h"

namespace brivane::platform::linux_backend {

namespace {
constexpr auto ownerTimeout = std::chrono::milliseconds(1000);
// Targets that describe or steer the selection rather than carry its data.
bool isMetaTarget(const std::string& name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INCR" || name.rfind("_", 0) == 0;
}
// The X targets that carry plain text, all served from one UTF-8 string.
const std::vector<std::string>& textTargets() {
    static const std::vector<std::string> names = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                                   "text/plain"};
    return names;
}
}  // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::open() {
    installErrorHandler();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(display));
}

X11Clipboard::X11Clipboard(Display* display) : display_(display) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    utf8_ = atom("UTF8_STRING");
    property_ = atom("BRIVANE_CLIPBOARD");
    XFlush(display_);
    if (pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { serve(); });
}

X11Clipboard::~X11Clipboard() {
    stop_ = true;
    if (wake_[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] auto n = write(wake_[1], &byte, 1);
    }
    if (thread_.joinable()) thread_.join();
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

Atom X11Clipboard::atom(const char* name) { return XInternAtom(display_, name, False); }

std::string X11Clipboard::atomName(Atom a) {
    char* name = a ? XGetAtomName(display_, a) : nullptr;
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
}

void X11Clipboard::serve() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stop_) {
        {
            std::lock_guard lock(mutex_);
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
        }
        if (poll(fds, wake_[0] >= 0 ? 2 : 1, 100) > 0 && (fds[1].revents & POLLIN)) {
            char drain[16];
            [[maybe_unused]] auto n = read(wake_[0], drain, sizeof drain);
        }
    }
}

void X11Clipboard::handle(XEvent& event) {
    switch (event.type) {
    case SelectionRequest: answer(event.xselectionrequest); break;
    case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) {
            owned_ = false;
            entries_.clear();
        }
        break;
    case SelectionNotify:
        notify_ = event.xselection;
        notified_.notify_all();
        break;
    default: break;
    }
}

void X11Clipboard::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    Atom property = request.property == None ? request.target : request.property;  // obsolete clients
    if (owned_ && request.selection == clipboard_) {
        if (request.target == targets_) {
            std::vector<Atom> atoms = {targets_};
            for (const auto& entry : entries_) atoms.push_back(atom(entry.first.c_str()));
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
            reply.property = property;
        } else {
            std::string wanted = atomName(request.target);
            // Data beyond what one request can carry would need the INCR protocol; refuse it instead.
            size_t limit = std::max<long>(XExtendedMaxRequestSize(display_), XMaxRequestSize(display_)) * 4 - 1024;
            for (const auto& entry : entries_) {
                if (entry.first != wanted || entry.second.size() > limit) continue;
                Atom type = wanted == "TEXT" ? utf8_ : request.target;
                XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(entry.second.data()), int(entry.second.size()));
                reply.property = property;
                break;
            }
        }
    }
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

std::optional<std::string> X11Clipboard::convert(Atom target, Atom* type) {
    // The event thread delivers the answer while we wait.
    std::unique_lock lock(mutex_);
    notify_.reset();
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
    char byte = 0;
    if (wake_[1] >= 0) [[maybe_unused]] auto n = write(wake_[1], &byte, 1);
    bool answered = notified_.wait_for(lock, ownerTimeout, [&] { return notify_.has_value(); });
    if (!answered || notify_->property == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property_, 0, 1 << 24, True, AnyPropertyType, &actual, &format, &count,
                           &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> out;
    if (actual != atom("INCR") && data) {
        size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        out = std::string(reinterpret_cast<char*>(data), count * unit);
        if (type) *type = actual;
    }
    if (data) XFree(data);
    return out;
}

std::vector<PasteboardItem> X11Clipboard::pasteboardItems() {
    PasteboardItem item;
    std::unique_lock lock(mutex_);
    if (owned_) {
        for (const auto& [target, bytes] : entries_) {
            std::string type = target == "UTF8_STRING" ? pasteboardTypeString : target;
            bool duplicate = target != "UTF8_STRING" &&
                             std::find(textTargets().begin(), textTargets().end(), target) != textTargets().end();
            if (!duplicate) item.entries.emplace_back(type, bytes);
        }
        return item.entries.empty() ? std::vector<PasteboardItem>{} : std::vector<PasteboardItem>{item};
    }
    if (XGetSelectionOwner(display_, clipboard_) == None) return {};
    lock.unlock();
    Atom type = None;
    auto list = convert(targets_, &type);
    if (!list || type != XA_ATOM) return {};
    std::vector<Atom> targets(list->size() / sizeof(long));
    for (size_t i = 0; i < targets.size(); ++i) targets[i] = Atom(reinterpret_cast<const long*>(list->data())[i]);
    bool haveText = false;
    for (Atom target : targets) {
        std::string name;
        {
            std::lock_guard nameLock(mutex_);
            name = atomName(target);
        }
        if (isMetaTarget(name)) continue;
        bool text = std::find(textTargets().begin(), textTargets().end(), name) != textTargets().end();
        if (text && haveText) continue;  // one text entry stands for all its spellings
        auto bytes = convert(target, nullptr);
        if (text) {
            haveText = true;
            item.entries.emplace_back(pasteboardTypeString, bytes);
        } else {
            item.entries.emplace_back(name, bytes);
        }
    }
    if (item.entries.empty()) return {};
    return {item};
}

bool X11Clipboard::own(std::vector<std::pair<std::string, std::string>> entries) {
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    if (!owned_) entries_.clear();
    return owned_;
}

// Takes the selection with nothing to offer: the previous owner loses it, and a TARGETS request is
// answered with TARGETS alone.
void X11Clipboard::clearContents() { own({}); }

bool X11Clipboard::setString(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& target : textTargets()) entries.emplace_back(target, text);
    return own(std::move(entries));
}

bool X11Clipboard::writeItems(const std::vector<PasteboardItem>& items) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& item : items)
        for (const auto& [type, data] : item.entries) {
            if (!data) continue;
            if (type == pasteboardTypeString) {
                for (const auto& target : textTargets()) entries.emplace_back(target, *data);
            } else {
                entries.emplace_back(type, *data);
            }
        }
    return own(std::move(entries));
}

}  // namespace brivane::platform::linux_backend
