#include <gtest/gtest.h>

#include <cmath>

#include "apps/methods.h"
#include "platform/sim/desktop.h"

using namespace brivane;
using core::Json;
using platform::sim::Desktop;

namespace {

// Three running applications (one of unknown location), five installed bundles, a few files, and which
// bundle handles which extension and scheme.
const Json fixture = Json::parse(R"({
  "home": "/home/user",
  "apps": [
    {"pid": 100, "name": "Files", "bundleId": "com.example.files", "bundlePath": "/Applications/Files.app",
     "active": true, "windows": [{"role": "AXWindow", "title": "Home"}]},
    {"pid": 101, "name": "Viewer", "bundleId": "com.example.viewer", "bundlePath": "/Applications/Viewer.app",
     "windows": [{"role": "AXWindow", "title": "Photo"}]},
    {"pid": 102, "name": "Nowhere", "windows": [{"role": "AXWindow", "title": "Odd"}]}
  ],
  "installed": [
    {"path": "/Applications/Editor.app", "name": "Editor", "bundleId": "com.example.editor",
     "app": {"windows": [{"role": "AXWindow", "title": "Untitled"}]}},
    {"path": "/Applications/Browser.app", "name": "Browser", "bundleId": "com.example.browser", "windowAfterMs": 800,
     "app": {"windows": [{"role": "AXWindow", "title": "New Tab"}]}},
    {"path": "/Applications/Mail.app", "name": "Mail", "bundleId": "com.example.mail",
     "openError": "The document could not be opened."},
    {"path": "/Applications/Viewer.app", "name": "Viewer", "bundleId": "com.example.viewer"},
    {"path": "/Applications/Broken.app", "name": "Broken", "launchError": "The application is damaged."}
  ],
  "handlers": {
    "extensions": {"txt": "com.example.editor", "PNG": "com.example.viewer", "bad": "/Applications/Broken.app",
                   "orphan": "com.example.gone"},
    "schemes": {"https": "com.example.browser", "http": "/Applications/Browser.app", "mailto": "com.example.mail"}
  },
  "directories": {
    "/home/user/Documents": ["notes.txt", "SHOUT.TXT", "photo.png", "README", "a name %.txt", "x.bad", "y.orphan"]
  }
})");

const std::string docs = "/home/user/Documents/";

std::string failure(Desktop& desktop, const Json& params) {
    core::Context context(desktop);
    try {
        apps::openMethod(context, params);
    } catch (const core::RPCError& error) {
        return error.message;
    }
    return "(no error)";
}

TEST(Open, OpensWithTheHandlerOrTheNamedApplication) {
    struct Case {
        std::string target;
        const char* app;  // nullptr: the handler
        const char* name;
        int pid;
        const char* bundle;
        const char* title;
        long elapsedMs;
    };
    const std::vector<Case> cases = {
        {docs + "notes.txt", nullptr, "Editor", 5000, "/Applications/Editor.app", "Untitled", 0},
        {docs + "SHOUT.TXT", nullptr, "Editor", 5000, "/Applications/Editor.app", "Untitled", 0},  // any letter case
        {"file://" + docs + "notes.txt", nullptr, "Editor", 5000, "/Applications/Editor.app", "Untitled", 0},
        {"file://localhost" + docs + "a%20name%20%25.txt?x#y", nullptr, "Editor", 5000, "/Applications/Editor.app",
         "Untitled", 0},
        // The window comes 0.8 s after the start: waited for, as a launch is.
        {"https://example.com/a?b=1", nullptr, "Browser", 5000, "/Applications/Browser.app", "New Tab", 800},
        {"HTTP://example.com", nullptr, "Browser", 5000, "/Applications/Browser.app", "New Tab", 800},
        // Running already: the same process opens it.
        {docs + "photo.png", nullptr, "Viewer", 101, "/Applications/Viewer.app", "Photo", 0},
        {docs + "notes.txt", "viewer", "Viewer", 101, "/Applications/Viewer.app", "Photo", 0},
        {docs + "notes.txt", "Browser", "Browser", 5000, "/Applications/Browser.app", "New Tab", 800},
        {"mailto:someone@example.com", "/Applications/Editor.app", "Editor", 5000, "/Applications/Editor.app",
         "Untitled", 0},
        {docs + "README", "com.example.editor", "Editor", 5000, "/Applications/Editor.app", "Untitled", 0},
    };
    for (auto& c : cases) {
        Desktop desktop(fixture);
        core::Context context(desktop);
        Json params{{"target", c.target}};
        if (c.app) params["app"] = c.app;
        Json summary = apps::openMethod(context, params);
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(summary["name"], c.name);
        EXPECT_EQ(summary["pid"], c.pid);
        EXPECT_EQ(summary["active"], true);  // brought forward, as a launch is
        ASSERT_EQ(summary["windows"].size(), 1u);
        EXPECT_EQ(summary["windows"][0]["title"], c.title);
        EXPECT_EQ(std::lround(desktop.now() * 1000), c.elapsedMs);
        auto opened = desktop.openedTargets();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].targets, std::vector<std::string>{c.target});  // passed on as given
        EXPECT_EQ(opened[0].bundlePath, c.bundle);
        EXPECT_EQ(opened[0].pid, c.pid);
    }
}

TEST(Open, RefusesEveryBadInputWithoutOpeningAnything) {
    const std::string huge(8192, 'a');
    struct Case {
        Json params;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Json::object(), "missing 'target': an absolute file path or a URL"},
        {{{"target", nullptr}}, "missing 'target': an absolute file path or a URL"},
        {{{"target", 5}}, "'target' must be a string"},
        {{{"target", {docs + "notes.txt"}}}, "'target' must be a string"},
        {{{"target", ""}}, "'target' is empty"},
        {{{"target", " \t "}}, "'target' is empty"},
        {{{"target", "/" + huge}}, "'target' is too long: 8193 bytes, at most 8192"},
        {{{"target", "/a\xff"}}, "'target' is not valid UTF-8"},
        {{{"target", docs + "notes.txt\n"}}, "'target' holds a control character (U+000A)"},
        {{{"target", docs + "notes\x1b[2J.txt"}}, "'target' holds a control character (U+001B)"},
        {{{"target", "/a\u0085b"}}, "'target' holds a control character (U+0085)"},
        {{{"target", "notes.txt"}},
         "'notes.txt' is neither an absolute path (starting with /) nor a URL with a scheme (https://…, mailto:…)"},
        {{{"target", "-oProxyCommand=x"}},
         "'-oProxyCommand=x' is neither an absolute path (starting with /) nor a URL with a scheme (https://…, mailto:…)"},
        {{{"target", "~/notes.txt"}},
         "'~/notes.txt' is neither an absolute path (starting with /) nor a URL with a scheme (https://…, mailto:…)"},
        {{{"target", "https:"}}, "'https:' has nothing after its scheme"},
        {{{"target", docs + "missing.txt"}}, "no file at '/home/user/Documents/missing.txt'"},
        {{{"target", "file:///home/user/nothing.txt"}}, "no file at '/home/user/nothing.txt'"},
        {{{"target", "file://server/share/a.txt"}}, "'file://server/share/a.txt' is not a local file URL (file:///path)"},
        {{{"target", "file:///a%zz"}}, "'file:///a%zz' is not a local file URL (file:///path)"},
        {{{"target", "file:///a%0Ab"}}, "'file:///a%0Ab' names a path with a control character or invalid UTF-8"},
        {{{"target", "file:///a%FF"}}, "'file:///a%FF' names a path with a control character or invalid UTF-8"},
        {{{"target", docs + "README"}}, "no application is set to open files like 'README'"},
        {{{"target", docs + "y.orphan"}}, "no application is set to open files like 'y.orphan'"},
        {{{"target", "ftp://example.com/a"}}, "no application handles 'ftp:' links"},
        {{{"target", docs + "notes.txt"}, {"app", "Nothing"}}, "no app named 'Nothing' was found"},
        {{{"target", docs + "notes.txt"}, {"app", "nowhere"}}, "'nowhere' runs, but not from a location it can be opened with"},
        {{{"target", docs + "notes.txt"}, {"app", " "}}, "'app' is empty"},
        {{{"target", docs + "notes.txt"}, {"app", 5}}, "'app' must be a string"},
        {{{"target", docs + "x.bad"}}, "could not open '/home/user/Documents/x.bad': The application is damaged."},
        {{{"target", "mailto:someone@example.com"}},
         "could not open 'mailto:someone@example.com': The document could not be opened."},
        {{{"target", docs + "notes.txt"}, {"app", "/Applications/Gone.app"}},
         "could not open '/home/user/Documents/notes.txt': The application \"Gone.app\" could not be opened because it "
         "does not exist."},
    };
    for (auto& c : cases) {
        Desktop desktop(fixture);
        EXPECT_EQ(failure(desktop, c.params), c.message) << c.params.dump().substr(0, 200);
        EXPECT_TRUE(desktop.openedTargets().empty());
        EXPECT_EQ(desktop.apps().size(), 3u);
    }
}

TEST(Open, NeverEchoesAHugeTargetOrNameWhole) {
    Desktop desktop(fixture);
    const std::string longText(8000, 'x');
    for (const Json& params : {Json{{"target", longText}}, Json{{"target", "/" + std::string(20000, 'y')}},
                               Json{{"target", docs + "notes.txt"}, {"app", longText}}}) {
        auto message = failure(desktop, params);
        EXPECT_LT(message.size(), 300u) << message.substr(0, 100);
    }
}

}  // namespace
