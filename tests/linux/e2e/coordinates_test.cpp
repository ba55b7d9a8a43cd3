// One coordinate system on every toolkit: a screenshot covers exactly the
// window's frame at the scale it reports, and a pointer click at the centre
// an element is reported at lands on that element. Qt 5 measures its windows
// without the decorations, and LibreOffice its own widgets from above GTK's
// menu bar; each application is skipped where it is missing.
#include <cstdlib>
#include <functional>

#include "corpus.h"
#include "support/screenshot_image.h"
#include "writer.h"

// Last: Xlib defines macros (None, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brivane::linux_test {
namespace {

using Coordinates = Corpus;

// The screen's pixels inside a rectangle, as RGB, read from the root window;
// none when it cannot be read.
std::optional<platform::Image> screenPixels(const platform::Rect& r) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    XImage* image = XGetImage(display, DefaultRootWindow(display), int(r.x), int(r.y), unsigned(r.width),
                              unsigned(r.height), AllPlanes, ZPixmap);
    std::optional<platform::Image> out;
    if (image) {
        out.emplace();
        out->width = image->width;
        out->height = image->height;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                out->rgb.insert(out->rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return out;
}

// The mean difference of two images of one size, per channel, 0 to 255.
double meanDifference(const platform::Image& a, const platform::Image& b) {
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return a.rgb.empty() ? 255 : sum / double(a.rgb.size());
}

TEST_F(Coordinates, ScreenshotsAndPointerClicksAgreeWithTheFrames) {
    struct App {
        const char* name;
        bool present;
        std::function<Pid()> start;
        // The text field to click into, from a structured read's items.
        std::function<std::optional<Json>(const Json& items)> field;
    };
    auto labelled = [](const char* label) {
        return [label](const Json& items) { return findItem(items, "TextField", label); };
    };
    // LibreOffice's font name box: the text field of the group "Font Name".
    auto fontName = [](const Json& items) -> std::optional<Json> {
        bool inGroup = false;
        for (const auto& item : items) {
            if (item.value("label", "") == "Font Name") inGroup = true;
            else if (inGroup && item.value("role", "") == "TextField") return item;
        }
        return std::nullopt;
    };
    std::unique_ptr<Writer> writer;
    const std::vector<App> apps = {
        {"GTK 3 test form", true, [&] { return start("form") ? programs.back()->pid() : 0; }, labelled("Password")},
        {"featherpad (Qt 5)", installed("featherpad"), [&] { return launch("featherpad"); }, labelled("Search...")},
        {"LibreOffice Writer (GTK 3 with its own widgets)", Writer::installed(),
         [&] {
             writer = std::make_unique<Writer>();
             return writer->pid();
         },
         fontName},
    };
    for (const auto& app : apps) {
        SCOPED_TRACE(app.name);
        if (!app.present) continue;
        Pid pid = app.start();
        ASSERT_GT(pid, 0);
        auto window = windowTitled(pid, app.name[0] == 'L' ? "LibreOffice Writer" : "");
        ASSERT_TRUE(window);

        // The screenshot shows what the screen shows inside the window's frame.
        helper->result("activate", {{"pid", pid}});
        {
            auto& ax = desktop()->accessibility();
            auto frame = ax::frame(ax, ax::windows(ax, pid).at(size_t(*window)));
            ASSERT_TRUE(frame);
            Json state = helper->result("get_window_state", {{"pid", pid}, {"window", *window}, {"screenshot", true},
                                                             {"tree", false}, {"max_edge", 4096}});
            auto shot = test_support::decodeScreenshot(state["screenshot"]);
            auto screen = screenPixels(*frame);
            ASSERT_TRUE(shot && screen);
            ASSERT_EQ(shot->image.width, screen->width);
            ASSERT_EQ(shot->image.height, screen->height);
            // JPEG alone differs by about 1 on average; a picture 3 px off, by 3 or more.
            EXPECT_LT(meanDifference(shot->image, *screen), 2.5);
        }

        // The screenshot is the window's frame at the reported scale, at a
        // scale below 1 as well.
        for (int maxEdge : {1280, 500}) {
            Json state = helper->result("get_window_state",
                                        {{"pid", pid}, {"window", *window}, {"screenshot", true}, {"tree", false},
                                         {"max_edge", maxEdge}});
            ASSERT_TRUE(state.is_object()) << state.dump();
            auto shot = test_support::decodeScreenshot(state["screenshot"]);
            ASSERT_TRUE(shot);
            const double scale = state["screenshot"]["scale"];
            EXPECT_NEAR(shot->image.width, state["size"][0].get<double>() * scale, 0.5) << maxEdge;
            EXPECT_NEAR(shot->image.height, state["size"][1].get<double>() * scale, 0.5) << maxEdge;
        }

        // A click at the centre of the field's frame, by point, gives it the keyboard focus.
        auto read = [&] {
            Json state = helper->result("get_window_state", {{"pid", pid}, {"window", *window}, {"structured", true}});
            return state.is_object() ? app.field(state.value("items", Json::array())) : std::nullopt;
        };
        std::optional<Json> field;
        waitFor([&] { return (field = read()) && field->contains("frame"); }, 20);  // LibreOffice's toolbars come late
        ASSERT_TRUE(field && field->contains("frame"));
        ASSERT_FALSE((*field)["focused"].get<bool>());
        const Json& frame = (*field)["frame"];
        Json clicked = helper->result("click", {{"pid", pid},
                                                {"window", *window},
                                                {"x", frame[0].get<double>() + frame[2].get<double>() / 2},
                                                {"y", frame[1].get<double>() + frame[3].get<double>() / 2}});
        EXPECT_EQ(clicked["ok"], true) << clicked.dump();
        EXPECT_TRUE(waitFor([&] {
            auto now = read();
            return now && (*now)["focused"] == true;
        }, 5)) << "the click at the field's centre missed it: " << frame.dump() << " then "
               << read().value_or(Json()).dump();
    }
}

}  // namespace
}  // namespace brivane::linux_test
