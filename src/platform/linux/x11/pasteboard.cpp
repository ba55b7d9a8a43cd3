/*
 * Owns, answers and reads the X clipboard selection, with callers and the serve() thread sharing
 * one connection. Copying goes through own(), which stores the bytes by target name; serve() then
 * takes events off the connection and hands them to handle(), which answers requestors and moves
 * chunked transfers along. Pasting goes through pasteboardItems(), which uses the stored entries
 * while we are the owner and otherwise runs convert() for the targets it wants. convert() sends a
 * request and sleeps on notified_ until handle() records the reply, so it depends on that thread
 * running. mutex_ guards the entries, the transfers and the reply state.
 */
#include "platform/linux/x11/pasteboard.h"

#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/linux/x11/display.h"

namespace brivane::platform::linux_backend {

namespace {
// Applies to a single wait, not a whole read: receiveChunks() starts it afresh for each chunk, so
// a long transfer may take longer in total.
constexpr auto ownerTimeout = std::chrono::milliseconds(1000);
// Targets that describe or steer the selection rather than carry its data.
bool isMetaTarget(const std::string& name) {
    return name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP" || name == "SAVE_TARGETS" ||
           name == "DELETE" || name == "INCR" || name.rfind("_", 0) == 0;
}
// The X targets that carry plain text, all served from one UTF-8 string.
const std::vector<std::string>& textTargets() {
    // The order is a preference: pasteboardItems() ranks a name by its index here and reads the
    // lowest one offered.
    static const std::vector<std::string> names = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                                   "text/plain"};
    return names;
}
// STRING carries ISO 8859-1.
std::string latin1ToUtf8(const std::string& in) {
    std::string out;
    // Unsigned, because a signed char would be negative from 0x80 up and pass the ASCII test
    // below.
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Two bytes hold the top two and low six bits: 0xE9 becomes 0xC3 0xA9.
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}
}  // namespace

std::unique_ptr<X11Clipboard> X11Clipboard::open(std::chrono::milliseconds stalledAfter) {
    Display* display = openDisplay();
    if (!display) return nullptr;
    return std::unique_ptr<X11Clipboard>(new X11Clipboard(display, stalledAfter));
}

X11Clipboard::X11Clipboard(Display* display, std::chrono::milliseconds stalledAfter)
    : display_(display), stalledAfter_(stalledAfter) {
    // Requestors' windows may be gone by the time we write to them.
    ignoreErrorsOn(display_, true);
    // Never mapped; it stands as the selection's owner and as the requestor whose property
    // receives conversions.
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
    // Without this mask no PropertyNotify would arrive for our property, and receiveChunks() would
    // time out.
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = atom("CLIPBOARD");
    targets_ = atom("TARGETS");
    utf8_ = atom("UTF8_STRING");
    incr_ = atom("INCR");
    property_ = atom("BRIVANE_CLIPBOARD");
    XFlush(display_);
    // If the pipe fails, wake() does nothing and serve() falls back on its poll timeout.
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    // Started last, since serve() uses the atoms, the window and the pipe set up above.
    thread_ = std::thread([this] { serve(); });
}

X11Clipboard::~X11Clipboard() {
    // Set before the wake so the thread sees it on its next pass; the join must come before the
    // window and connection it uses are torn down.
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    ignoreErrorsOn(display_, false);
    XCloseDisplay(display_);
    for (int fd : wake_)
        if (fd >= 0) close(fd);
}

void X11Clipboard::wake() {
    char byte = 0;
    // The pipe does not block: if it is full the write fails, which is harmless because unread
    // bytes already wake the poll.
    if (wake_[1] >= 0) [[maybe_unused]] auto n = write(wake_[1], &byte, 1);
}

Atom X11Clipboard::atom(const char* name) { return displayLost() ? None : XInternAtom(display_, name, False); }

std::string X11Clipboard::atomName(Atom a) {
    char* name = a ? XGetAtomName(display_, a) : nullptr;
    std::string out = name ? name : "";
    if (name) XFree(name);
    return out;
}

void X11Clipboard::serve() {
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    while (!stop_ && !displayLost()) {
        {
            std::lock_guard lock(mutex_);
            dropStalledOutgoing();
            // Empties Xlib's own queue before polling, because poll() watches the socket and
            // cannot see events already read from it.
            while (XPending(display_)) {
                XEvent event;
                XNextEvent(display_, &event);
                handle(event);
            }
            XFlush(display_);
        }
        // Polls without the lock so that callers can use the connection. The 100 ms limit also
        // makes an idle loop come back to check stop_ and stalled transfers.
        if (poll(fds, wake_[0] >= 0 ? 2 : 1, 100) > 0 && (fds[1].revents & POLLIN)) {
            char drain[64];
            while (read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
    }
}

// Runs on the event thread with mutex_ held by serve(), so it must not take the lock itself.
void X11Clipboard::handle(XEvent& event) {
    switch (event.type) {
    case SelectionRequest: answer(event.xselectionrequest); break;
    case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) {
            // Transfers under way carry on after this, since each Outgoing shares ownership of its
            // bytes.
            owned_ = false;
            entries_.clear();
        }
        break;
    case SelectionNotify:
        notify_ = event.xselection;
        notified_.notify_all();
        break;
    case PropertyNotify: {
        const auto& p = event.xproperty;
        if (p.window == window_) {
            // Our own reads and deletions of the property also raise PropertyNotify, with
            // PropertyDelete, and must not count as a chunk.
            if (p.atom == property_ && p.state == PropertyNewValue) {
                newChunk_ = true;
                notified_.notify_all();
            }
        } else if (p.state == PropertyDelete) {
            continueOutgoing(p.window, p.atom);  // the requestor took the last chunk
        }
        break;
    }
    case DestroyNotify:
        // Erased directly rather than through endOutgoing(), as a destroyed window has no event
        // mask left to reset.
        for (auto it = outgoing_.begin(); it != outgoing_.end();) {
            if (it->first.first == event.xdestroywindow.window)
                it = outgoing_.erase(it);
            else
                ++it;
        }
        break;
    default: break;
    }
}

size_t X11Clipboard::chunkBytes() {
    // Xlib reports request sizes in 4-byte units, and zero for the extended size when the server
    // lacks big requests. A limit of 65535 units gives 262140 bytes, less 1024 for the request's
    // overhead: 261116, just under maxChunkBytes.
    size_t request = size_t(std::max<long>(XExtendedMaxRequestSize(display_), XMaxRequestSize(display_))) * 4;
    return std::min(maxChunkBytes, request - 1024);
}

void X11Clipboard::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor it was refused; it stays so unless a branch below has written the
    // property.
    reply.property = None;
    Atom property = request.property == None ? request.target : request.property;  // obsolete clients
    // A new request on a property ends whatever transfer used it before.
    if (auto it = outgoing_.find({request.requestor, property}); it != outgoing_.end()) endOutgoing(it);
    if (owned_ && request.selection == clipboard_) {
        if (request.target == targets_) {
            // Format 32 data is passed to Xlib as an array of longs, which is the size of an Atom,
            // so the vector can be handed over as it is.
            std::vector<Atom> atoms = {targets_};
            for (const auto& entry : entries_) atoms.push_back(atom(entry.first.c_str()));
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
            reply.property = property;
        } else {
            std::string wanted = atomName(request.target);
            for (const auto& [target, bytes] : entries_) {
                // The first match is served, so when several items carry the same target the
                // earliest wins.
                if (target != wanted) continue;
                // TEXT leaves the encoding to the owner, so the reply names the one actually used.
                Atom type = wanted == "TEXT" ? utf8_ : request.target;
                if (bytes->size() > chunkBytes()) {
                    startOutgoing(request.requestor, property, type, bytes);
                } else {
                    XChangeProperty(display_, request.requestor, property, type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(bytes->data()), int(bytes->size()));
                }
                reply.property = property;
                break;
            }
        }
    }
    // Sent after the property is written, so the requestor finds the data when it is notified.
    XSendEvent(display_, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
}

// Chunked answers: the property first says INCR and a size; each time the
// requestor deletes it we write the next chunk, and a zero-length write ends it.
void X11Clipboard::startOutgoing(Window requestor, Atom property, Atom type, Bytes data) {
    // One requestor may have several transfers at once; they share a single event selection, which
    // endOutgoing() drops with the last of them.
    bool watched = std::any_of(outgoing_.begin(), outgoing_.end(),
                               [&](const auto& entry) { return entry.first.first == requestor; });
    // Selected before the property is written, so its deletion cannot be missed. Our own window is
    // left out because this call would replace the mask it already has.
    if (!watched && requestor != window_) XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
    // A long because the property has format 32, capped to fit a signed 32-bit value.
    long size = long(std::min<size_t>(data->size(), 0x7fffffff));
    XChangeProperty(display_, requestor, property, incr_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&size),
                    1);
    outgoing_[{requestor, property}] = Outgoing{type, std::move(data), 0, std::chrono::steady_clock::now()};
}

void X11Clipboard::continueOutgoing(Window requestor, Atom property) {
    auto it = outgoing_.find({requestor, property});
    if (it == outgoing_.end()) return;
    Outgoing& out = it->second;
    // With 262144-byte chunks, 600000 bytes go out as 262144, 262144 and 75712; the next deletion
    // finds 0 left and writes the empty end marker.
    size_t size = std::min(chunkBytes(), out.data->size() - out.offset);
    XChangeProperty(display_, requestor, property, out.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(out.data->data() + out.offset), int(size));
    XFlush(display_);
    if (size == 0) {
        endOutgoing(it);
        return;
    }
    out.offset += size;
    out.lastProgress = std::chrono::steady_clock::now();
}

void X11Clipboard::endOutgoing(std::map<std::pair<Window, Atom>, Outgoing>::iterator it) {
    // Copied first, because erasing the entry invalidates the iterator.
    Window requestor = it->first.first;
    outgoing_.erase(it);
    bool watched = std::any_of(outgoing_.begin(), outgoing_.end(),
                               [&](const auto& entry) { return entry.first.first == requestor; });
    if (!watched && requestor != window_) XSelectInput(display_, requestor, NoEventMask);
}

void X11Clipboard::dropStalledOutgoing() {
    auto now = std::chrono::steady_clock::now();
    for (auto it = outgoing_.begin(); it != outgoing_.end();) {
        // Taken before endOutgoing() may erase the current entry; other map iterators stay valid.
        auto next = std::next(it);
        if (now - it->second.lastProgress > stalledAfter_) endOutgoing(it);
        it = next;
    }
}

std::optional<std::string> X11Clipboard::convert(Atom target, Atom* type) {
    // The event thread delivers the answer while we wait.
    std::unique_lock lock(mutex_);
    // The old reply and property value are cleared before asking, so neither can be taken for the
    // new answer.
    notify_.reset();
    XDeleteProperty(display_, window_, property_);
    XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
    XFlush(display_);
    wake();
    // Waiting releases the lock, which lets serve() handle the reply. Comparing the target ignores
    // a late answer to an earlier request for a different one.
    bool answered =
        notified_.wait_for(lock, ownerTimeout, [&] { return notify_.has_value() && notify_->target == target; });
    if (!answered || notify_->property == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The owner's INCR announcement may itself have set this; it is cleared before the read below
    // so that it signals chunks only.
    newChunk_ = false;
    // Reading deletes the property, which also tells an INCR owner to send its first chunk.
    bool read = XGetWindowProperty(display_, window_, property_, 0, 1 << 24, True, AnyPropertyType, &actual, &format,
                                   &count, &after, &data) == Success;
    wake();
    if (!read) return std::nullopt;
    std::optional<std::string> out;
    if (actual == incr_) {
        if (data) XFree(data);
        return receiveChunks(lock, type);
    }
    if (data) {
        // Xlib returns format 32 items as longs, so three atoms take 24 bytes where a long has 8.
        // pasteboardItems() divides by the same size.
        size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        out = std::string(reinterpret_cast<char*>(data), count * unit);
        if (type) *type = actual;
        XFree(data);
    }
    return out;
}

std::optional<std::string> X11Clipboard::receiveChunks(std::unique_lock<std::mutex>& lock, Atom* type) {
    std::string out;
    for (;;) {
        if (!notified_.wait_for(lock, ownerTimeout, [&] { return newChunk_; })) break;
        newChunk_ = false;
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is in 4-byte units, here 64 MiB in all. The property is deleted only when
        // read to its end, and that deletion asks the owner for the next chunk.
        bool read = XGetWindowProperty(display_, window_, property_, 0, long(maxIncomingBytes / 4), True,
                                       AnyPropertyType, &actual, &format, &count, &after, &data) == Success;
        wake();
        if (!read) break;
        size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        std::string chunk = data ? std::string(reinterpret_cast<char*>(data), count * unit) : std::string();
        if (data) XFree(data);
        if (actual == None) continue;  // not written yet
        // A property that exists but is empty marks the end of the transfer.
        if (chunk.empty()) {
            if (type) *type = actual;
            return out;
        }
        // Gives up when one chunk exceeds the limit or the total would; exactly maxIncomingBytes
        // is still accepted.
        if (after > 0 || out.size() + chunk.size() > maxIncomingBytes) break;
        out += chunk;
    }
    // Abandoned: later chunks of this transfer must not land in the next conversion.
    property_ = atom(("BRIVANE_CLIPBOARD_" + std::to_string(++abandonedReads_)).c_str());
    return std::nullopt;
}

std::vector<PasteboardItem> X11Clipboard::pasteboardItems() {
    if (displayLost()) return {};
    PasteboardItem item;
    std::unique_lock lock(mutex_);
    // Asked of the server: another client may have taken the selection a
    // moment ago, before the event thread has seen it go.
    Window owner = XGetSelectionOwner(display_, clipboard_);
    wake();
    // Our own data comes straight from entries_, without a conversion through the server.
    if (owner == window_ && owned_) {
        for (const auto& [target, bytes] : entries_) {
            // Reverses the spreading done by setString() and writeItems(): UTF8_STRING becomes the
            // string type and the other text spellings are dropped.
            std::string type = target == "UTF8_STRING" ? pasteboardTypeString : target;
            bool duplicate = target != "UTF8_STRING" &&
                             std::find(textTargets().begin(), textTargets().end(), target) != textTargets().end();
            if (!duplicate) item.entries.emplace_back(type, *bytes);
        }
        return item.entries.empty() ? std::vector<PasteboardItem>{} : std::vector<PasteboardItem>{item};
    }
    if (owner == None) return {};
    // convert() takes this mutex itself and would deadlock if it were still held.
    lock.unlock();
    Atom type = None;
    auto list = convert(targets_, &type);
    if (!list || type != XA_ATOM) return {};
    std::vector<Atom> targets(list->size() / sizeof(long));
    for (size_t i = 0; i < targets.size(); ++i) targets[i] = Atom(reinterpret_cast<const long*>(list->data())[i]);
    std::vector<std::string> names;
    {
        std::lock_guard nameLock(mutex_);
        for (Atom target : targets) names.push_back(atomName(target));
    }
    // One text entry stands for all its spellings, read from the best one offered.
    auto rank = [](const std::string& name) {
        // A name that is not a text target gets the list's size, which is worse than any real
        // rank.
        return size_t(std::find(textTargets().begin(), textTargets().end(), name) - textTargets().begin());
    };
    size_t best = textTargets().size();
    for (const auto& name : names) best = std::min(best, rank(name));
    bool haveText = false;
    for (size_t i = 0; i < targets.size(); ++i) {
        const std::string& name = names[i];
        if (isMetaTarget(name)) continue;
        if (rank(name) < textTargets().size()) {
            if (haveText) continue;
            haveText = true;
            Atom answerType = None;
            Atom wanted = targets[i];
            // If the owner lists STRING before UTF8_STRING, the ranks are 2 and 0: the entry takes
            // STRING's place in the order but is read as UTF8_STRING.
            if (rank(name) != best) {
                std::lock_guard nameLock(mutex_);
                wanted = atom(textTargets()[best].c_str());
            }
            auto bytes = convert(wanted, &answerType);
            if (bytes && answerType == XA_STRING) bytes = latin1ToUtf8(*bytes);
            // A failed conversion still leaves an entry, without bytes, so the type stays listed;
            // writeItems() skips such entries.
            item.entries.emplace_back(pasteboardTypeString, bytes);
        } else {
            item.entries.emplace_back(name, convert(targets[i], nullptr));
        }
    }
    if (item.entries.empty()) return {};
    return {item};
}

bool X11Clipboard::own(std::vector<std::pair<std::string, Bytes>> entries) {
    if (displayLost()) return false;
    std::lock_guard lock(mutex_);
    // Stored before the claim and under the lock, so the event thread cannot answer a request from
    // the old entries once the claim is made.
    entries_ = std::move(entries);
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    // Setting the owner returns no verdict, so the server is asked who holds the selection.
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    if (!owned_) entries_.clear();
    return owned_;
}

// Takes the selection with nothing to serve: TARGETS then lists just itself and other targets are
// refused.
void X11Clipboard::clearContents() { own({}); }

bool X11Clipboard::setString(const std::string& text) {
    // One copy of the text serves all its spellings.
    auto bytes = std::make_shared<const std::string>(text);
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& target : textTargets()) entries.emplace_back(target, bytes);
    return own(std::move(entries));
}

bool X11Clipboard::writeItems(const std::vector<PasteboardItem>& items) {
    std::vector<std::pair<std::string, Bytes>> entries;
    for (const auto& item : items)
        for (const auto& [type, data] : item.entries) {
            if (!data) continue;
            auto bytes = std::make_shared<const std::string>(*data);
            if (type == pasteboardTypeString) {
                for (const auto& target : textTargets()) entries.emplace_back(target, bytes);
            } else {
                entries.emplace_back(type, bytes);
            }
        }
    return own(std::move(entries));
}

}  // namespace brivane::platform::linux_backend
