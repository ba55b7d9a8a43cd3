// The X11 clipboard against independent Xlib clients: contents larger than one
// property write served and read in chunks (INCR), readers that stall or
// vanish half-way, owners that never finish, and another owner's large
// contents saved and written back exactly.
// gtest first: Xlib defines None as a macro.
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <climits>
#include <map>

#include "platform/linux/x11/pasteboard.h"

namespace brivane::linux_test {
namespace {

using platform::linux_backend::X11Clipboard;
constexpr size_t chunk = X11Clipboard::maxChunkBytes;

// Text of about `bytes` bytes with multi-byte characters that chunk
// boundaries cut through.
std::string bigText(size_t bytes) {
    std::string out;
    for (int line = 0; out.size() < bytes; ++line)
        out += "Zeile " + std::to_string(line) + ": gr\u00fc\u00dfe \u2014 \u2713 \U0001F600 \u65e5\u672c\n";
    return out;
}

// Bytes of every value, NUL included.
std::string binary(size_t bytes) {
    std::string out(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

struct Property {
    Atom type = None;
    std::string bytes;
};

// A client of its own: one connection and one window, as another application would have.
class XClient {
public:
    XClient() {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, window, PropertyChangeMask);
        XFlush(display);
    }
    ~XClient() {
        if (!display) return;
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Atom atom(const std::string& name) { return XInternAtom(display, name.c_str(), False); }
    std::string name(Atom a) {
        char* n = XGetAtomName(display, a);
        std::string out = n ? n : "";
        if (n) XFree(n);
        return out;
    }
    // Takes the first queued event that `match` accepts, leaving the others; polls up to `seconds`.
    bool next(XEvent& event, const std::function<bool(const XEvent&)>& match, double seconds = 5) {
        auto predicate = [](Display*, XEvent* e, XPointer arg) -> Bool {
            return (*reinterpret_cast<const std::function<bool(const XEvent&)>*>(arg))(*e) ? True : False;
        };
        return waitFor(
            [&] {
                return XCheckIfEvent(display, &event, predicate,
                                     reinterpret_cast<XPointer>(const_cast<std::function<bool(const XEvent&)>*>(&match)));
            },
            seconds);
    }
    // A new value on one of our properties.
    bool newValue(Atom property, double seconds = 5) {
        XEvent e;
        return next(e, [&](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.window == window && x.xproperty.atom == property &&
                   x.xproperty.state == PropertyNewValue;
        }, seconds);
    }
    // Reads one of our properties, deleting it when `remove`.
    Property read(Atom property, bool remove) {
        Property out;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, LONG_MAX / 4, remove ? True : False, AnyPropertyType,
                               &out.type, &format, &count, &after, &data) == Success &&
            data) {
            size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
            out.bytes.assign(reinterpret_cast<char*>(data), count * unit);
            XFree(data);
        }
        return out;
    }

    Display* display = nullptr;
    Window window = 0;
};

// One conversion of CLIPBOARD into a property of a test client, driven step by step.
class Transfer {
public:
    Transfer(XClient& client, const std::string& target, const std::string& property)
        : client_(client), property_(client.atom(property)) {
        Atom clipboard = client.atom("CLIPBOARD"), wanted = client.atom(target);
        XConvertSelection(client.display, clipboard, wanted, property_, client.window, CurrentTime);
        XFlush(client.display);
        XEvent e;
        answered = client.next(e, [&](const XEvent& x) {
            return x.type == SelectionNotify && x.xselection.requestor == client.window &&
                   x.xselection.target == wanted && x.xselection.property == property_;
        });
        if (!answered) return;
        // The answer's own property events came before the notification; they announce no chunk.
        while (client.newValue(property_, 0)) {
        }
        auto first = client.read(property_, false);
        incr = first.type == client.atom("INCR");
        if (incr) {
            if (first.bytes.size() >= sizeof(long)) announced = size_t(*reinterpret_cast<const long*>(first.bytes.data()));
        } else {
            client.read(property_, true);
            type = first.type;
            data = std::move(first.bytes);
            done = true;
        }
    }
    // Deleting the INCR property asks for the first chunk.
    void accept() { XDeleteProperty(client_.display, client_.window, property_), XFlush(client_.display); }
    // Takes one chunk; false when none came.
    bool step(double seconds = 5) {
        if (!client_.newValue(property_, seconds)) return false;
        auto chunk = client_.read(property_, true);
        if (chunk.type == None) return false;
        ++chunks;
        type = chunk.type;
        if (chunk.bytes.empty()) done = true;
        data += chunk.bytes;
        return true;
    }
    bool finish() {
        if (!done) accept();
        while (!done)
            if (!step()) return false;
        return true;
    }

    bool answered = false, incr = false, done = false;
    size_t announced = 0;
    int chunks = 0;
    Atom type = None;
    std::string data;

private:
    XClient& client_;
    Atom property_;
};

// Another application owning CLIPBOARD, serving its entries from a thread;
// entries longer than `chunkBytes` go out in chunks. An entry named in
// `endless` sends `chunkBytes` chunks without end; one in `silent` announces
// a transfer and never sends a chunk.
class XOwner {
public:
    XOwner(std::map<std::string, std::string> entries, size_t chunkBytes, std::string endless = {},
           std::string silent = {})
        : entries_(std::move(entries)), chunk_(chunkBytes), endless_(std::move(endless)), silent_(std::move(silent)) {
        XSetSelectionOwner(client_.display, client_.atom("CLIPBOARD"), client_.window, CurrentTime);
        owns = XGetSelectionOwner(client_.display, client_.atom("CLIPBOARD")) == client_.window;
        XFlush(client_.display);
        thread_ = std::thread([this] { serve(); });
    }
    ~XOwner() {
        stop_ = true;
        thread_.join();
    }
    bool owns = false;

private:
    struct Outgoing {
        Atom type;
        std::string data;
        size_t offset = 0;
        bool endless = false;
    };
    void serve() {
        Display* d = client_.display;
        while (!stop_) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == SelectionRequest) answer(e.xselectionrequest);
                if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) next(e.xproperty.window, e.xproperty.atom);
            }
            XFlush(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void answer(const XSelectionRequestEvent& r) {
        Display* d = client_.display;
        XSelectionEvent reply{SelectionNotify, 0, False, d, r.requestor, r.selection, r.target, None, r.time};
        std::string target = client_.name(r.target);
        if (target == "TARGETS") {
            std::vector<long> atoms = {long(r.target)};
            for (const auto& [name, data] : entries_) atoms.push_back(long(client_.atom(name)));
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
            reply.property = r.property;
        } else if (auto it = entries_.find(target); it != entries_.end()) {
            if (it->second.size() > chunk_ || target == endless_ || target == silent_) {
                XSelectInput(d, r.requestor, PropertyChangeMask);
                long size = long(it->second.size());
                XChangeProperty(d, r.requestor, r.property, client_.atom("INCR"), 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&size), 1);
                if (target != silent_) outgoing_[{r.requestor, r.property}] = {r.target, it->second, 0, target == endless_};
            } else {
                XChangeProperty(d, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(it->second.data()), int(it->second.size()));
            }
            reply.property = r.property;
        }
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    }
    void next(Window requestor, Atom property) {
        auto it = outgoing_.find({requestor, property});
        if (it == outgoing_.end()) return;
        auto& out = it->second;
        std::string piece = out.endless ? std::string(chunk_, 'x') : out.data.substr(out.offset, chunk_);
        XChangeProperty(client_.display, requestor, property, out.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), int(piece.size()));
        out.offset += piece.size();
        if (piece.empty()) outgoing_.erase(it);
    }

    XClient client_;
    std::map<std::string, std::string> entries_;
    size_t chunk_;
    std::string endless_, silent_;
    std::map<std::pair<Window, Atom>, Outgoing> outgoing_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_DESKTOP(); }
    platform::Pasteboard& pasteboard() { return desktop()->pasteboard(); }
};

TEST_F(ClipboardTest, ServesEveryTextSpellingWholeOrInChunks) {
    const std::string big = bigText(3 << 20);
    struct Case {
        size_t size;
        const char* target;
        const char* type;  // the type the answer carries
        bool chunked;
    };
    const Case cases[] = {
        {1000, "UTF8_STRING", "UTF8_STRING", false},
        {chunk, "UTF8_STRING", "UTF8_STRING", false},  // exactly one chunk still fits one write
        {chunk + 1, "UTF8_STRING", "UTF8_STRING", true},
        {big.size(), "UTF8_STRING", "UTF8_STRING", true},
        {big.size(), "TEXT", "UTF8_STRING", true},
        {big.size(), "text/plain;charset=utf-8", "text/plain;charset=utf-8", true},
        {big.size(), "STRING", "STRING", true},
    };
    XClient reader;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " of " + std::to_string(c.size) + " bytes");
        std::string text = big.substr(0, c.size);
        ASSERT_TRUE(pasteboard().setString(text));
        Transfer t(reader, c.target, "DATA");
        ASSERT_TRUE(t.answered);
        EXPECT_EQ(t.incr, c.chunked);
        if (c.chunked) {
            EXPECT_EQ(t.announced, text.size());
        }
        ASSERT_TRUE(t.finish());
        EXPECT_EQ(reader.name(t.type), c.type);
        EXPECT_EQ(t.data.size(), text.size());
        EXPECT_TRUE(t.data == text) << "the bytes differ";
        if (c.chunked) {
            EXPECT_EQ(t.chunks, int((text.size() + chunk - 1) / chunk) + 1) << "data chunks and the empty end";
        }
    }
}

TEST_F(ClipboardTest, TransfersToOneWindowAndToManyAreKeptApart) {
    const std::string text = bigText(2 << 20);
    ASSERT_TRUE(pasteboard().setString(text));
    // One window, two properties, read a chunk at a time in turn.
    XClient both;
    Transfer first(both, "UTF8_STRING", "FIRST"), second(both, "UTF8_STRING", "SECOND");
    ASSERT_TRUE(first.incr && second.incr);
    first.accept();
    second.accept();
    while (!first.done || !second.done) {
        if (!first.done) {
            ASSERT_TRUE(first.step());
        }
        if (!second.done) {
            ASSERT_TRUE(second.step());
        }
    }
    EXPECT_TRUE(first.data == text);
    EXPECT_TRUE(second.data == text);

    // A reader that takes nothing for a while does not hold up another; it can
    // still finish afterwards.
    XClient stalled, other;
    Transfer waiting(stalled, "UTF8_STRING", "DATA");
    ASSERT_TRUE(waiting.incr);
    Transfer prompt(other, "UTF8_STRING", "DATA");
    ASSERT_TRUE(prompt.finish());
    EXPECT_TRUE(prompt.data == text);
    ASSERT_TRUE(waiting.finish());
    EXPECT_TRUE(waiting.data == text);
}

TEST_F(ClipboardTest, ReadersThatVanishHalfWayLeaveTheOthersServed) {
    const std::string text = bigText(2 << 20);
    ASSERT_TRUE(pasteboard().setString(text));
    {
        // A window destroyed after one chunk, and a client gone without deleting anything.
        XClient dying;
        Transfer t(dying, "UTF8_STRING", "DATA");
        ASSERT_TRUE(t.incr);
        t.accept();
        ASSERT_TRUE(t.step());
        XDestroyWindow(dying.display, dying.window);
        dying.window = 0;
        XSync(dying.display, False);
    }
    {
        XClient gone;
        Transfer t(gone, "UTF8_STRING", "DATA");
        ASSERT_TRUE(t.incr);
    }  // its connection closes without a chunk taken
    XClient reader;
    Transfer t(reader, "UTF8_STRING", "DATA");
    ASSERT_TRUE(t.finish());
    EXPECT_TRUE(t.data == text);
    // Small answers still come whole.
    ASSERT_TRUE(pasteboard().setString("short"));
    Transfer small(reader, "UTF8_STRING", "DATA");
    ASSERT_TRUE(small.finish());
    EXPECT_EQ(small.data, "short");
}

TEST_F(ClipboardTest, AStalledReaderIsGivenUp) {
    auto clipboard = X11Clipboard::open(std::chrono::milliseconds(300));
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(clipboard->setString(bigText(chunk * 3)));
    XClient reader;
    Transfer t(reader, "UTF8_STRING", "DATA");
    ASSERT_TRUE(t.incr);
    t.accept();
    ASSERT_TRUE(t.step());
    // The next chunk arrives, and lies untaken for three times the allowance.
    ASSERT_TRUE(reader.newValue(reader.atom("DATA")));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    // Taking it now brings no further one: the transfer was dropped.
    EXPECT_FALSE(reader.read(reader.atom("DATA"), true).bytes.empty());
    XFlush(reader.display);
    EXPECT_FALSE(reader.newValue(reader.atom("DATA"), 1));
}

TEST_F(ClipboardTest, AnotherOwnersLargeContentsAreSavedAndWrittenBackExactly) {
    const std::string text = bigText(5 << 20) + "\u00e9nd";
    const std::string bytes = binary(3 << 20);
    std::vector<platform::PasteboardItem> items;
    {
        // Its chunks are smaller than ours, so each value takes many.
        // STRING, listed first, carries Latin-1 and cannot hold the text; UTF-8 is read instead.
        XOwner owner({{"STRING", "gr\xfc\xdf"}, {"UTF8_STRING", text}, {"application/x-brivane-test", bytes}},
                     64 << 10);
        ASSERT_TRUE(owner.owns);
        items = pasteboard().pasteboardItems();
    }
    ASSERT_EQ(items.size(), 1u);
    std::map<std::string, std::optional<std::string>> entries(items[0].entries.begin(), items[0].entries.end());
    ASSERT_EQ(entries.size(), 2u) << "one text entry stands for both spellings";
    ASSERT_TRUE(entries[platform::pasteboardTypeString]);
    EXPECT_EQ(entries[platform::pasteboardTypeString]->size(), text.size());
    EXPECT_TRUE(entries[platform::pasteboardTypeString] == text);
    ASSERT_TRUE(entries["application/x-brivane-test"]);
    EXPECT_TRUE(entries["application/x-brivane-test"] == bytes);

    // Something else in between, then the saved contents back, served to another client.
    ASSERT_TRUE(pasteboard().setString("in between"));
    ASSERT_TRUE(pasteboard().writeItems(items));
    XClient reader;
    for (auto [target, expected] : {std::pair{"UTF8_STRING", &text}, std::pair{"application/x-brivane-test", &bytes}}) {
        SCOPED_TRACE(target);
        Transfer t(reader, target, "DATA");
        ASSERT_TRUE(t.finish());
        EXPECT_EQ(reader.name(t.type), target);
        EXPECT_TRUE(t.data == *expected);
    }
}

TEST_F(ClipboardTest, LatinOneTextIsReadAsUtf8) {
    XOwner owner({{"STRING", "gr\xfc\xdf \xe9t\xe9"}}, 1 << 10);
    ASSERT_TRUE(owner.owns);
    auto items = pasteboard().pasteboardItems();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items[0].entries.size(), 1u);
    EXPECT_EQ(items[0].entries[0].first, platform::pasteboardTypeString);
    EXPECT_EQ(items[0].entries[0].second, "gr\u00fc\u00df \u00e9t\u00e9");
}

TEST_F(ClipboardTest, OwnersThatNeverFinishCostOneValueNotTheRest) {
    const std::string text = bigText(1 << 20);
    // One sends chunks past the size we accept, one announces chunks and sends none.
    for (const char* fault : {"endless", "silent"}) {
        SCOPED_TRACE(fault);
        bool endless = std::string(fault) == "endless";
        XOwner owner({{"UTF8_STRING", text}, {"application/x-broken", "x"}}, 1 << 20,
                     endless ? "application/x-broken" : "", endless ? "" : "application/x-broken");
        ASSERT_TRUE(owner.owns);
        auto items = pasteboard().pasteboardItems();
        ASSERT_EQ(items.size(), 1u);
        std::map<std::string, std::optional<std::string>> entries(items[0].entries.begin(), items[0].entries.end());
        EXPECT_TRUE(entries[platform::pasteboardTypeString] == text);
        EXPECT_TRUE(entries.count("application/x-broken"));
        EXPECT_FALSE(entries["application/x-broken"]) << "no value rather than a cut one";

        // The next owner's contents are read whole, while the broken one, still
        // running, would write more of its transfer if asked to.
        XOwner next({{"UTF8_STRING", "after " + std::string(fault)}}, 4);
        ASSERT_TRUE(next.owns);
        auto after = pasteboard().pasteboardItems();
        ASSERT_EQ(after.size(), 1u);
        ASSERT_EQ(after[0].entries.size(), 1u);
        EXPECT_EQ(after[0].entries[0].second, "after " + std::string(fault));
    }
}

}  // namespace
}  // namespace brivane::linux_test
