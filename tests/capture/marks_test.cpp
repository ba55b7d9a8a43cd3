// Marked screenshots: boxes and numbers drawn onto the pixels, and
// "get_window_state" with "marks" on the simulated desktop.
#include <gtest/gtest.h>

#include "capture/marks.h"
#include "platform/sim/desktop.h"
#include "service/dispatch.h"
#include "support/screenshot_image.h"

using namespace brivane;
using core::Json;
using platform::Image;
using platform::Rect;

namespace {

Image filled(int width, int height, uint8_t level) {
    return Image{width, height, std::vector<uint8_t>(size_t(width) * height * 3, level)};
}

const uint8_t* pixel(const Image& image, int x, int y) { return &image.rgb[(size_t(y) * image.width + x) * 3]; }

bool unchanged(const Image& image, int x, int y, uint8_t level) {
    const uint8_t* p = pixel(image, x, y);
    return p[0] == level && p[1] == level && p[2] == level;
}

// Pixels of the label's text: near white and not of the background.
int whitePixels(const Image& image, const Rect& area) {
    int count = 0;
    for (int y = int(area.y); y < int(area.maxY()); ++y)
        for (int x = int(area.x); x < int(area.maxX()); ++x) {
            const uint8_t* p = pixel(image, x, y);
            count += p[0] > 200 && p[1] > 200 && p[2] > 200;
        }
    return count;
}

}  // namespace

TEST(Marks, BoxesAreDrawnOnLightAndDarkWindowsAndInsidesAreLeftAlone) {
    for (uint8_t level : {uint8_t(0), uint8_t(255)}) {
        SCOPED_TRACE(int(level));
        Image image = filled(200, 120, level);
        capture::drawMarks(image, {{7, {40, 50, 100, 50}}});
        // The box's edges: a saturated colour, far from both black and white.
        for (auto [x, y] : {std::pair{90, 50}, {90, 99}, {40, 75}, {139, 75}}) {
            const uint8_t* p = pixel(image, x, y);
            int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            EXPECT_GT(spread, 100) << x << "," << y;
        }
        EXPECT_TRUE(unchanged(image, 90, 75, level)) << "inside the box";
        EXPECT_TRUE(unchanged(image, 10, 110, level)) << "outside every box and label";
        // The number sits above the box's top left corner on a patch of its
        // colour, which shows on either window.
        int coloured = 0;
        for (int y = 34; y < 50; ++y)
            for (int x = 40; x < 50; ++x) {
                const uint8_t* p = pixel(image, x, y);
                coloured += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 100;
            }
        EXPECT_GT(coloured, 40) << "the label's patch";
        if (level == 0) {
            EXPECT_GT(whitePixels(image, {40, 30, 30, 20}), 10) << "the number's strokes";
        }
    }
}

TEST(Marks, LabelsStayWholeInsideTheImage) {
    // The same number drawn in the middle and at each edge shows as many
    // text pixels: no label is cut by the image's border.
    auto textPixels = [](const Rect& frame) {
        Image image = filled(160, 100, 0);
        capture::drawMarks(image, {{12345, frame}});
        return whitePixels(image, {0, 0, 160, 100});
    };
    int middle = textPixels({60, 50, 40, 30});
    ASSERT_GT(middle, 20);
    struct Case {
        const char* name;
        Rect frame;
    };
    const std::vector<Case> cases = {
        {"top left corner", {0, 0, 30, 20}},
        {"right edge", {150, 40, 10, 10}},
        {"bottom right corner", {150, 95, 10, 5}},
        {"partly outside", {-20, -20, 40, 40}},
        {"wider than the image", {-50, 30, 300, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A box's own edges may add white-free pixels only; the text is whole.
        EXPECT_EQ(textPixels(c.frame), middle);
    }
}

TEST(Marks, LabelsOfElementsSharingACornerDoNotCoverEachOther) {
    auto textPixels = [](const std::vector<capture::ScreenMark>& marks) {
        Image image = filled(200, 100, 0);
        drawMarks(image, marks);
        return whitePixels(image, {0, 0, 200, 100});
    };
    Rect corner{20, 30, 150, 60};
    int alone = textPixels({{4, corner}}) + textPixels({{5, corner}}) + textPixels({{6, {20, 30, 40, 20}}});
    EXPECT_EQ(textPixels({{4, corner}, {5, corner}, {6, {20, 30, 40, 20}}}), alone);
}

TEST(Marks, NothingIsDrawnForMarksItCannotPlace) {
    const Image blank = filled(100, 80, 128);
    struct Case {
        const char* name;
        std::vector<capture::ScreenMark> marks;
    };
    const double nan = std::nan(""), inf = INFINITY;
    const std::vector<Case> cases = {
        {"no marks", {}},
        {"wholly outside", {{1, {200, 10, 20, 20}}, {2, {-50, -50, 20, 20}}}},
        {"empty frame", {{3, {10, 10, 0, 20}}}},
        {"not a number", {{4, {nan, 10, 20, 20}}, {5, {10, 10, inf, 20}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = blank;
        capture::drawMarks(image, c.marks);
        EXPECT_EQ(image.rgb, blank.rgb);
    }
    Image malformed{100, 80, std::vector<uint8_t>(10, 1)};
    capture::drawMarks(malformed, {{1, {0, 0, 50, 50}}});
    EXPECT_EQ(malformed.rgb, std::vector<uint8_t>(10, 1));
}

namespace {

// A window with a button shown and one that its application reports as
// hidden (a closed page), each with a frame of its own.
struct MarkedState : ::testing::Test {
    std::unique_ptr<platform::sim::Desktop> desktop = platform::sim::Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"role": "AXWindow", "title": "Doc", "frame": [100, 100, 400, 300], "children": [
        {"role": "AXButton", "title": "OK", "frame": [300, 300, 100, 40]},
        {"role": "AXButton", "title": "Hidden", "frame": [140, 140, 100, 40], "attributes": {"AXHidden": "1"}}]}]}]})");
    core::Context context{*desktop};

    // {"result": …} or {"error": message}, as the reply carries them.
    Json call(Json params) {
        params["pid"] = 1;
        try {
            return {{"result", service::runMethod(context, "get_window_state", params)}};
        } catch (const core::RPCError& e) {
            return {{"error", e.message}};
        }
    }
};

}  // namespace

TEST_F(MarkedState, TheMarkedShotDiffersOnlyAroundTheShownElements) {
    Json plain = call({{"screenshot", true}});
    // A change report that lists nothing still marks every element shown.
    Json marked = call({{"screenshot", true}, {"marks", true}, {"diff", true}});
    ASSERT_TRUE(marked.contains("result")) << marked.dump();
    EXPECT_EQ(marked["result"]["tree"], "No changes since the last read (2 elements, same numbers).");
    auto before = test_support::decodeScreenshot(plain["result"]["screenshot"]);
    auto after = test_support::decodeScreenshot(marked["result"]["screenshot"]);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->image.width, after->image.width);
    // Largest change around a point, summed over the channels.
    auto difference = [&](int x, int y) {
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t *a = pixel(before->image, x + dx, y + dy), *b = pixel(after->image, x + dx, y + dy);
                most = std::max(most, std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]));
            }
        return most;
    };
    // The button lies at (200, 200) in the window: its edges changed, its
    // inside and a point far from it did not, nor did the hidden button's
    // edges at (40, 40).
    EXPECT_GT(difference(250, 200), 90);
    EXPECT_GT(difference(200, 220), 90);
    EXPECT_LT(difference(250, 220), 12);
    EXPECT_LT(difference(50, 250), 12);
    EXPECT_LT(difference(90, 40), 12) << "a hidden element is marked";
    EXPECT_LT(difference(40, 60), 12) << "a hidden element is marked";
}

TEST_F(MarkedState, MarksNeedTheLinesAndAScreenshot) {
    Json noTree = call({{"screenshot", true}, {"marks", true}, {"tree", false}});
    EXPECT_EQ(noTree["error"], "\"marks\" numbers the elements of this read's lines: it needs \"tree\"") << noTree.dump();
    Json noShot = call({{"marks", true}});
    EXPECT_FALSE(noShot["result"].contains("screenshot")) << "marks alone ask for no screenshot";
    Json wrongType = call({{"screenshot", true}, {"marks", "yes"}});
    EXPECT_EQ(wrongType["result"]["screenshot"], call({{"screenshot", true}})["result"]["screenshot"]);
}
