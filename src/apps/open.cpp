// "open": a file or URL in the application that handles it, or in a named
// one. Runs on the connection thread, as "launch_app" does.
//
// The target ends up on another program's command line, so it is only ever
// an absolute path or a URL with a scheme: neither can start with "-" and be
// read as an option. The platform passes it as one argument, never through a
// shell, and control characters are refused here.
#include <cstdio>
#include <optional>
#include <string>

#include "apps/launching.h"
#include "apps/methods.h"
#include "apps/summary.h"
#include "ax/text.h"

namespace brivane::apps {

using core::Json;

namespace {

constexpr size_t targetLimitBytes = 8192;
constexpr int64_t echoLimit = 60;  // characters of a target or name shown in an error

std::string shown(const std::string& text) { return ax::clip(text, echoLimit); }

// The code point of the first C0, DEL or C1 control character of a valid UTF-8 text.
std::optional<unsigned> firstControl(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f) return byte;
        if (byte == 0xc2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f) return next;
        }
    }
    return std::nullopt;
}

std::string codePoint(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", value);
    return buffer;
}

// The scheme of "scheme:rest" (letters, then letters, digits, "+", "-", "."), lower-cased.
std::optional<std::string> schemeOf(const std::string& text) {
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0])) return std::nullopt;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = text[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return scheme;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The local path of "file:///p" or "file://localhost/p", percent escapes decoded.
std::string pathOfFileURL(const std::string& url) {
    std::string rest = url.substr(5);  // after "file:"
    auto invalid = [&] { return core::RPCError("'" + shown(url) + "' is not a local file URL (file:///path)"); };
    if (!rest.starts_with("//")) throw invalid();
    rest.erase(0, 2);
    if (rest.size() >= 9 && ax::lowercase(rest.substr(0, 9)) == "localhost") rest.erase(0, 9);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with("/")) throw invalid();
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1, low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0) throw invalid();
        path += char(high * 16 + low);
        i += 2;
    }
    if (path.find('\0') != std::string::npos || !ax::isValidUtf8(path) || firstControl(path))
        throw core::RPCError("'" + shown(url) + "' names a path with a control character or invalid UTF-8");
    return path;
}

std::string lastComponent(const std::string& path) {
    auto slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

struct Target {
    std::string text;                  // as given: what is opened
    std::optional<std::string> file;   // the local file it names
    std::optional<std::string> scheme; // of a URL
};

Target readTarget(core::Context& context, const Json& params) {
    auto target = core::optionalString(params, "target");
    if (!target) throw core::RPCError("missing 'target': an absolute file path or a URL");
    if (target->size() > targetLimitBytes)
        throw core::RPCError("'target' is too long: " + std::to_string(target->size()) + " bytes, at most " +
                             std::to_string(targetLimitBytes));
    if (!ax::isValidUtf8(*target)) throw core::RPCError("'target' is not valid UTF-8");
    if (ax::trimWhitespaceAndNewlines(*target).empty()) throw core::RPCError("'target' is empty");
    if (auto control = firstControl(*target))
        throw core::RPCError("'target' holds a control character (" + codePoint(*control) + ")");
    Target out{.text = *target};
    if (target->starts_with("/")) {
        out.file = *target;
    } else if ((out.scheme = schemeOf(*target))) {
        if (target->size() == out.scheme->size() + 1) throw core::RPCError("'" + shown(*target) + "' has nothing after its scheme");
        if (*out.scheme == "file") out.file = pathOfFileURL(*target);
    } else {
        throw core::RPCError("'" + shown(*target) +
                             "' is neither an absolute path (starting with /) nor a URL with a scheme (https://…, mailto:…)");
    }
    if (out.file && !context.workspace().fileExists(*out.file))
        throw core::RPCError("no file at '" + shown(*out.file) + "'");
    return out;
}

// The application's location: the one named, else the target's handler.
std::string handlerOf(core::Context& context, const Json& params, const Target& target) {
    if (auto name = core::optionalString(params, "app")) {
        if (ax::trimWhitespaceAndNewlines(*name).empty()) throw core::RPCError("'app' is empty");
        auto running = runningApp(context, *name);
        if (running && running->bundlePath) return *running->bundlePath;
        if (auto path = findApplicationURL(context, *name)) return *path;
        if (running) throw core::RPCError("'" + shown(*name) + "' runs, but not from a location it can be opened with");
        throw core::RPCError("no app named '" + shown(*name) + "' was found");
    }
    if (auto path = context.workspace().urlForApplicationToOpen(target.text)) return *path;
    if (target.file) throw core::RPCError("no application is set to open files like '" + shown(lastComponent(*target.file)) + "'");
    throw core::RPCError("no application handles '" + shown(*target.scheme) + ":' links");
}

}  // namespace

Json openMethod(core::Context& context, const Json& params) {
    Target target = readTarget(context, params);
    std::string application = handlerOf(context, params, target);
    platform::RunningApp opened = awaitOpen(context, shown(target.text), [&](auto completion) {
        context.workspace().openURLs({target.text}, application, true, std::move(completion));
    });
    return summaryOnceShown(context, opened);
}

}  // namespace brivane::apps
