// Reading windows through the real helper: the numbered tree, the change
// report, the structured form, screenshots, and how long actions wait for a
// window to settle.
#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

#include "desktop_helper.h"
#include "support/screenshot_image.h"

namespace brivane::linux_test {
namespace {

using DesktopHelperWindow = DesktopHelperTest;

// Splits at line feeds and drops them. Empty text gives no lines, and a final line feed adds no
// empty one, so the result's size can be compared with an element count.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(DesktopHelperWindow, TreeTextNumbersEveryLine) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Json state = helper->result("get_window_state", {{"pid", form->pid()}});
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["pid"], form->pid());
    EXPECT_EQ(state["window"], 0);
    EXPECT_EQ(state["title"], "Brivane Form");
    EXPECT_EQ(state["truncated"], false);
    // "diff" and "items" belong to the other two read modes; a plain read must carry neither.
    EXPECT_FALSE(state.contains("diff"));
    EXPECT_FALSE(state.contains("items"));
    std::string text = state["tree"];
    auto lines = linesOf(text);
    ASSERT_FALSE(lines.empty());
    // One line per element: this equality holds because the read was not truncated, which would
    // add a closing note.
    EXPECT_EQ(state["elements"], lines.size());
    EXPECT_EQ(lines[0], "[0] Window \"Brivane Form\" (Raise)");
    // Group 1 is the indentation and group 2 the element's number; a role made of letters must
    // follow the bracket.
    const std::regex numbered(R"(^( *)\[(\d+)\] [A-Za-z]+.*$)");
    std::set<std::string> numbers;
    for (const auto& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, numbered)) << line;
        // insert reports false in its second member when the number is already in the set, which
        // exposes a duplicate.
        EXPECT_TRUE(numbers.insert(match[2]).second) << "number used twice: " << line;
    }
    // What the form shows, as the agent reads it.
    for (const char* start : {"MenuBarItem \"File\" (Press)", "Button \"Greet\" (Press)", "TextField \"Name\"",
                              "TextField \"Password\" = (hidden)", "StaticText = \"Nobody greeted yet\""})
        EXPECT_TRUE(elementNumber(text, start)) << start << " in\n" << text;

    // The numbers hold across reads; an index beyond the window list reads window 0.
    Json again = helper->result("get_window_state", {{"pid", form->pid()}, {"window", 3}});
    EXPECT_EQ(again["window"], 0);
    // Comparing the whole text means that a single renumbered element fails the test, as does a
    // change in the form between the two reads.
    EXPECT_EQ(again["tree"], text);
}

// The order of reads matters: the first diff read sets the state to compare with, the second
// reports against it and replaces it, and the third then finds nothing new.
TEST_F(DesktopHelperWindow, ChangeReportAfterAnAction) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    // The first read has nothing to compare with: the full text.
    Json first = helper->result("get_window_state", {{"pid", pid}, {"diff", true}});
    // The missing "diff" key is how a caller tells a full text from a change report.
    EXPECT_FALSE(first.contains("diff"));
    std::string text = first.value("tree", "");
    auto name = elementNumber(text, "TextField \"Name\"");
    auto greeting = elementNumber(text, "StaticText = \"Nobody greeted yet\"");
    // Both results are optional and are dereferenced below, so the test stops here if either line
    // is missing.
    ASSERT_TRUE(name && greeting) << text;

    helper->result("set_value", {{"pid", pid}, {"element", *name}, {"value", "Ada"}});
    helper->result("click", {{"pid", pid}, {"element", *elementNumber(text, "Button \"Greet\"")}});
    ASSERT_TRUE(shows(pid, "StaticText", "Hello, Ada"));

    // A structured read in between does not move the state compared against.
    items(pid);
    Json changes = helper->result("get_window_state", {{"pid", pid}, {"diff", true}});
    EXPECT_EQ(changes["diff"], true) << changes.dump();
    auto report = linesOf(changes.value("tree", ""));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report[0], "Changes since the last read (other elements and their numbers are unchanged):");
    // Looks for a complete report line, so the greeting must keep its number and show nothing
    // beyond its new text.
    auto hasLine = [&](const std::string& wanted) {
        return std::find(report.begin(), report.end(), wanted) != report.end();
    };
    EXPECT_TRUE(hasLine("~ [" + std::to_string(*greeting) + "] StaticText = \"Hello, Ada\"")) << changes["tree"];
    bool nameChanged = std::any_of(report.begin(), report.end(), [&](const std::string& line) {
        // rfind with position 0 tests for a prefix. Further details may follow the field's value
        // on its line, so equality would be too strict here.
        return line.rfind("~ [" + std::to_string(*name) + "] TextField \"Name\" = \"Ada\"", 0) == 0;
    });
    EXPECT_TRUE(nameChanged) << changes["tree"];

    // Nothing has been done to the form since the previous diff read, so the report shrinks to one
    // sentence. "diff" stays true, because this is still a report and not a full text.
    Json still = helper->result("get_window_state", {{"pid", pid}, {"diff", true}});
    EXPECT_EQ(still["diff"], true);
    EXPECT_EQ(still["tree"], "No changes since the last read (" + std::to_string(still["elements"].get<int>()) +
                                 " elements, same numbers).");
}

TEST_F(DesktopHelperWindow, StructuredItemsMatchTheText) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Json state = helper->result("get_window_state", {{"pid", form->pid()}});
    std::string text = state.value("tree", "");
    // Both options are set on purpose: the structured form wins, and the full list comes back
    // instead of a change report or a tree.
    Json structured = helper->result("get_window_state", {{"pid", form->pid()}, {"structured", true}, {"diff", true}});
    ASSERT_TRUE(structured.contains("items")) << structured.dump();
    EXPECT_FALSE(structured.contains("tree"));
    const Json& list = structured["items"];
    EXPECT_EQ(structured["elements"], list.size());
    // The text was read just before, so both forms must hold the same number of elements.
    EXPECT_EQ(list.size(), linesOf(text).size());
    for (const auto& item : list) {
        SCOPED_TRACE(item.dump());
        // The brackets are part of the search, so id 1 cannot match inside "[11]", and the role
        // must agree as well as the number.
        std::string start = "[" + std::to_string(item["id"].get<int>()) + "] " + item["role"].get<std::string>();
        EXPECT_NE(text.find(start), std::string::npos) << "the same numbers as the text read";
        // A frame is x, y, width, height. An element may stick out of the window but must not lie
        // wholly to its left or right: x = -10 with width 30 passes, since its right edge is at
        // 20.
        if (item.contains("frame")) {
            const Json& frame = item["frame"];
            EXPECT_GE(frame[0].get<int>() + frame[2].get<int>(), 0);
            EXPECT_LE(frame[0].get<int>(), state["size"][0].get<int>());
        }
    }
    auto greet = findItem(list, "Button", "Greet");
    ASSERT_TRUE(greet);
    EXPECT_EQ((*greet)["actions"], Json::array({"Press"}));
    EXPECT_EQ((*greet)["enabled"], true);
    EXPECT_EQ((*greet)["depth"], 1);
    auto password = findItem(list, "TextField", "Password");
    ASSERT_TRUE(password);
    EXPECT_EQ((*password)["secure"], true);
    // The value is left out altogether, while the text form prints "(hidden)" in its place.
    EXPECT_FALSE(password->contains("value"));
    auto window = findItem(list, "Window", "Brivane Form");
    ASSERT_TRUE(window);
    // The window's own frame starts at 0, 0, which shows that frames are relative to the window
    // and not to the screen.
    EXPECT_EQ((*window)["frame"], Json::array({0, 0, state["size"][0], state["size"][1]}));
}

TEST_F(DesktopHelperWindow, ElementLimitTruncatesTheLongList) {
    RunningProgram* list = start("list");
    ASSERT_TRUE(list);
    struct Case {
        Json limit;
        int shown;
    };
    // Limits below 50 count as 50; the list has more elements than that.
    for (const Case& c : {Case{10, 50}, Case{50, 50}, Case{60, 60}}) {
        SCOPED_TRACE(c.limit.dump());
        Json state = helper->result("get_window_state", {{"pid", list->pid()}, {"max_elements", c.limit}});
        EXPECT_EQ(state["truncated"], true);
        // Under truncation "elements" counts what is shown, not what the window holds.
        EXPECT_EQ(state["elements"], c.shown);
        auto lines = linesOf(state.value("tree", ""));
        // The extra line is the closing note. A fatal check also keeps lines.back() from being
        // called on an empty vector.
        ASSERT_EQ(lines.size(), size_t(c.shown) + 1);
        // The note names the limit that was applied, not the one requested: asking for 10 yields
        // "limit 50".
        EXPECT_EQ(lines.back(), "\u2026 more elements not shown (limit " + std::to_string(c.shown) +
                                    "); scroll or read a smaller part of the window");
    }
    // Without max_elements the list fits in full, down to the button for item 80.
    Json whole = helper->result("get_window_state", {{"pid", list->pid()}});
    EXPECT_EQ(whole["truncated"], false);
    EXPECT_TRUE(elementNumber(whole.value("tree", ""), "Button \"Item 80\""));
}

TEST_F(DesktopHelperWindow, ScreenshotDecodesToTheReportedSize) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    struct Case {
        const char* name;
        Json params;
    };
    const std::vector<Case> cases = {
        {"default edge", {{"screenshot", true}}},
        {"small edge, no tree", {{"screenshot", true}, {"max_edge", 320}, {"tree", false}}},
        {"edge below the floor", {{"screenshot", true}, {"max_edge", 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json params = c.params;
        params["pid"] = form->pid();
        Json state = helper->result("get_window_state", params);
        // The dump is cut to 400 characters so that a failure does not print a whole encoded
        // image.
        ASSERT_TRUE(state.contains("screenshot")) << state.dump().substr(0, 400);
        // The one case that mentions "tree" turns it off, so the key's presence in the request
        // means its absence from the reply.
        EXPECT_EQ(state.contains("tree"), !params.contains("tree"));
        const Json& shot = state["screenshot"];
        EXPECT_EQ(shot["mediaType"], "image/jpeg");
        int width = shot["width"], height = shot["height"];
        double scale = shot["scale"];
        // Repeats the helper's rule: 1280 when no edge is given and never below 320, so a request
        // for 10 is held to 320.
        int edge = std::max(320, params.value("max_edge", 1280));
        int windowWidth = state["size"][0], windowHeight = state["size"][1];
        EXPECT_LE(std::max(width, height), edge);
        // The edge is an upper bound and not a target: a window smaller than it is not enlarged.
        EXPECT_LE(scale, 1.0);
        // One pixel of tolerance covers rounding the scaled size to whole pixels.
        EXPECT_NEAR(width, windowWidth * scale, 1.0);
        EXPECT_NEAR(height, windowHeight * scale, 1.0);

        auto decoded = test_support::decodeScreenshot(shot);
        ASSERT_TRUE(decoded) << "the data is not Base64 of a JPEG";
        // The size reported in the reply must be that of the JPEG itself, not just a calculated
        // one.
        EXPECT_EQ(decoded->image.width, width);
        EXPECT_EQ(decoded->image.height, height);
    }
}

// An open menu is a window of its own on X11; the screenshot shows it over
// the window as a person sees it.
TEST_F(DesktopHelperWindow, ScreenshotShowsTheOpenMenu) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    // Returns a copy of the pixels, three bytes each, because the decoded image ends with the
    // lambda. If decoding fails the result is empty and width and height keep their old values.
    auto shot = [&](int& width, int& height) {
        Json state = helper->result("get_window_state", {{"pid", pid}, {"screenshot", true}, {"tree", false}});
        std::vector<unsigned char> rgb;
        auto decoded = test_support::decodeScreenshot(state["screenshot"]);
        if (!decoded) return rgb;
        width = decoded->image.width, height = decoded->image.height;
        return std::vector<unsigned char>(decoded->image.rgb.begin(), decoded->image.rgb.end());
    };
    int width = 0, height = 0;
    std::vector<unsigned char> closed = shot(width, height);
    ASSERT_FALSE(closed.empty());

    EXPECT_EQ(helper->result("click", {{"pid", pid}, {"element", number(pid, "MenuBarItem \"File\"")}})["ok"], true);
    Json save;
    // The item is waited for until it has a frame, since the comparison below needs to know where
    // it lies.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& item : items(pid))
            if (item.value("role", "") == "MenuItem" && item.value("label", "") == "Save") save = item;
        return save.contains("frame");
    }, 5)) << "the menu did not open";
    int openWidth = 0, openHeight = 0;
    std::vector<unsigned char> open = shot(openWidth, openHeight);
    // One index addresses both pixel buffers below, so the two pictures must have the same size.
    ASSERT_EQ(openWidth, width);
    ASSERT_EQ(openHeight, height);
    // Where the item is, the picture changed: the menu covers the window there.
    const Json& frame = save["frame"];
    // The frame is used directly as image pixels, which holds while the screenshot is at scale 1.
    // Clamping to the picture keeps the loops inside the buffers.
    int x0 = std::max(0, frame[0].get<int>()), y0 = std::max(0, frame[1].get<int>());
    int x1 = std::min(width, x0 + frame[2].get<int>()), y1 = std::min(height, y0 + frame[3].get<int>());
    ASSERT_TRUE(x1 > x0 && y1 > y0) << frame.dump();
    double difference = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                // Rows follow one another with three bytes per pixel. In a picture 200 wide, y =
                // 1, x = 2, c = 1 gives (200 + 2) * 3 + 1 = 607.
                size_t at = (size_t(y) * width + x) * 3 + c;
                difference += std::abs(int(open[at]) - int(closed[at]));
            }
    // Divides by the number of bytes compared, which makes the sum a mean difference per channel
    // between 0 and 255, independent of the item's size.
    difference /= double(x1 - x0) * (y1 - y0) * 3;
    EXPECT_GT(difference, 30.0) << "the menu item's area looks as it did before the menu opened";
    helper->result("press_key", {{"pid", pid}, {"key", "escape"}});
}

// Marks follow the screenshot's scale: at a reduced size the box of a
// button still lies on the button's edge.
TEST_F(DesktopHelperWindow, MarkedScreenshotBoxesTheButtonAtTheImagesScale) {
    RunningProgram* form = start("form");
    ASSERT_TRUE(form);
    Pid pid = form->pid();
    auto found = findItem(items(pid), "Button", "Greet");
    ASSERT_TRUE(found && found->contains("frame"));
    const Json greet = *found;
    // The two pictures differ only in "marks". Both use the same small edge, so they can be
    // compared pixel by pixel.
    auto shot = [&](bool marks) {
        Json state = helper->result("get_window_state",
                                    {{"pid", pid}, {"screenshot", true}, {"marks", marks}, {"max_edge", 320}});
        return test_support::decodeScreenshot(state["screenshot"]);
    };
    auto plain = shot(false), marked = shot(true);
    ASSERT_TRUE(plain && marked);
    const platform::Image &a = plain->image, &b = marked->image;
    ASSERT_EQ(a.width, b.width);
    Json size = helper->result("get_window_state", {{"pid", pid}, {"tree", false}})["size"];
    // The scale is taken from the decoded picture: a window 640 wide shown at 320 gives 0.5.
    double scale = double(a.width) / size[0].get<double>();
    // At full size a box drawn without scaling would land in the right place too, so the test
    // needs a reduced picture.
    ASSERT_LT(scale, 1.0);
    // Largest change in a band of rows, summed over the channels.
    auto change = [&](int x0, int x1, int y0, int y1) {
        int most = 0;
        // Both ends of a range are included, so equal bounds select a single row or column.
        // Clamping allows bands that reach past the picture.
        for (int y = std::max(y0, 0); y <= std::min(y1, a.height - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, a.width - 1); ++x) {
                size_t at = (size_t(y) * a.width + x) * 3;
                // Three channels of up to 255 each, so a pixel's change lies between 0 and 765.
                most = std::max(most, std::abs(a.rgb[at] - b.rgb[at]) + std::abs(a.rgb[at + 1] - b.rgb[at + 1]) +
                                          std::abs(a.rgb[at + 2] - b.rgb[at + 2]));
            }
        return most;
    };
    const Json& frame = greet["frame"];
    int left = int(frame[0].get<double>() * scale), top = int(frame[1].get<double>() * scale);
    // The sum is scaled before it is cut to a whole number. With x = 101, width = 51 and scale 0.5
    // this gives 76, where adding the separately cut parts would give 50 + 25 = 75.
    int right = int((frame[0].get<double>() + frame[2].get<double>()) * scale);
    int bottom = int((frame[1].get<double>() + frame[3].get<double>()) * scale);
    // Looks at one column through the button's middle, over four rows around its lower edge, which
    // leaves room for rounding. A box drawn at unscaled coordinates would miss this band.
    EXPECT_GT(change((left + right) / 2, (left + right) / 2, bottom - 2, bottom + 1), 90) << "the box's lower edge";
    EXPECT_GT(change(right - 2, right + 1, (top + bottom) / 2, (top + bottom) / 2), 90) << "the box's right edge";
}

TEST_F(DesktopHelperWindow, SettleWaitsLongerForBusyWindows) {
    struct Case {
        const char* name;
        const char* program;
        std::vector<std::string> arguments;
        const char* button;
        // The least the wait can be: 100 ms, then 120 ms per sample. A still
        // window needs two equal samples, a busy one (spinner) six, and one
        // that never holds still is sampled until 5 s have passed.
        int leastMs;
    };
    // By that rule the least waits are 100 + 2 * 120 = 340 and 100 + 6 * 120 = 820; the ticking
    // label runs into the 5000 ms limit.
    const std::vector<Case> cases = {
        {"still window", "form", {}, "Button \"Greet\"", 340},
        {"spinner shown", "busy", {"spin"}, "Button \"Poke\"", 820},
        {"label ticking", "busy", {"tick"}, "Button \"Poke\"", 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunningProgram* program = start(c.program, c.arguments);
        ASSERT_TRUE(program);
        int64_t button = number(program->pid(), c.button);
        Json acted = helper->result("click", {{"pid", program->pid()}, {"element", button}});
        EXPECT_EQ(acted["ok"], true);
        // Only a lower bound is checked, as a slow machine or a late repaint can lengthen the
        // wait.
        EXPECT_GE(acted.value("settled_ms", 0), c.leastMs) << acted.dump();
        // Without settling there is no wait at all.
        Json quick = helper->result("click", {{"pid", program->pid()}, {"element", button}, {"settle", false}});
        // This holds for the spinning and ticking windows too: the time is exactly 0 however busy
        // the window is.
        EXPECT_EQ(quick["settled_ms"], 0);
        // Stopped before the next case, so that the two runs of "busy" do not overlap.
        program->stop();
    }
}

}  // namespace
}  // namespace brivane::linux_test
