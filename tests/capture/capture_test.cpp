/*
 * Checks the taking of a window's picture, first in its separate steps and then as a whole. Tables
 * of cases cover the image's size, the choice among candidate windows and the cut to the window's
 * frame, followed by the Base64 text. The later tests run the full capture on a simulated desktop,
 * decode the JPEG from the reply, and provoke failures. Those arrive as core::RPCError and are
 * compared by their whole message, so rewording one means changing it here too.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "ax/readers.h"
#include "capture/base64.h"
#include "capture/capture.h"
#include "platform/sim/desktop.h"
#include "core/context.h"
#include "support/screenshot_image.h"

using namespace brivane;
using platform::CaptureWindow;
using platform::Rect;
using platform::sim::Desktop;
using test_support::decodeScreenshot;


TEST(CaptureSize, ScalesTheLongerSideDownOnly) {
    struct Case {
        Rect frame;
        int64_t maxEdge;
        int width, height;
        double scale;
    };
    // The scale is the allowed edge over the longer side, at most 1: 1280 / 1600 gives 0.8, and
    // 1000 becomes 800. An edge of 100 is raised to 320 and a huge one lowered to 16384. No side
    // falls below one pixel, even for a width of -50.
    const std::vector<Case> cases = {
        {{0, 0, 1600, 1000}, 1280, 1280, 800, 0.8},
        {{0, 0, 1600, 1000}, 100, 320, 200, 0.2},
        {{0, 0, 300, 200}, 1280, 300, 200, 1.0},
        {{0, 0, 1001, 3}, 500, 500, 1, 500.0 / 1001},
        {{0, 0, 0.4, 0.2}, 1280, 1, 1, 1.0},
        {{0, 0, -50, 100}, 1280, 1, 100, 1.0},
        {{0, 0, 1e300, 1e300}, INT64_MAX, 16384, 16384, 16384 / 1e300},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frame.width) + "x" + std::to_string(c.frame.height) + " edge " + std::to_string(c.maxEdge));
        auto size = capture::captureSize(c.frame, c.maxEdge);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        // Compares relative to the value's size; a fixed tolerance would accept any tiny number
        // for 16384 / 1e300.
        EXPECT_DOUBLE_EQ(size.scale, c.scale);
    }
}

TEST(CaptureMatch, ScoreByFrameTitleAndScreen) {
    Rect frame{100, 100, 400, 300};
    // The first two fields are the same for every candidate, so frame, title and visibility alone
    // decide.
    auto at = [](Rect r, std::optional<std::string> title, bool onScreen = true) {
        return CaptureWindow{0, 1, r, std::move(title), onScreen};
    };
    struct Case {
        const char* name;
        std::vector<CaptureWindow> candidates;
        std::optional<std::string> title;
        size_t best;
    };
    // The lowest score wins. In the fourth case a width off by 20 equals the 20 points for being
    // off screen, and the earlier candidate takes the tie; at 421 the difference is 21 and the
    // second one wins.
    const std::vector<Case> cases = {
        {"title decides between equal frames", {at(frame, "Other"), at(frame, "Doc")}, "Doc", 1},
        {"the earlier wins a tie", {at(frame, "Doc"), at(frame, "Doc")}, "Doc", 0},
        {"an absent title loses to the equal one", {at(frame, std::nullopt), at(frame, "Doc")}, "Doc", 1},
        {"untitled: the on-screen window wins at 20 points", {at({100, 100, 420, 300}, "A"), at(frame, "B", false)}, std::nullopt, 0},
        {"untitled: off-screen wins when over 20 closer", {at({100, 100, 421, 300}, "A"), at(frame, "B", false)}, std::nullopt, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(capture::bestCaptureWindow(c.candidates, frame, c.title), c.best);
    }
    // The frame's four differences come first, in x, y, width and height, then 50 for another
    // title and 20 for being off screen: 140.
    EXPECT_EQ(capture::captureScore(at({90, 110, 380, 330}, "X", false), frame, "Doc"), 10 + 10 + 20 + 30 + 50 + 20);
}

// A window's image whose every pixel tells where it came from: red is the
// column, green the row.
platform::Image numbered(int width, int height) {
    platform::Image image;
    image.width = width;
    image.height = height;
    // Blue stays at 200 so that the pixel from (0, 0) still differs from black filling. Positions
    // are stored in a byte and would repeat in an image more than 256 pixels wide or high.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.rgb.insert(image.rgb.end(), {uint8_t(x), uint8_t(y), 200});
    return image;
}

TEST(CaptureFramePart, CoversExactlyTheFrame) {
    struct Pixel {
        int x, y;
        std::array<uint8_t, 3> rgb;
    };
    struct Case {
        const char* name;
        Rect captured, frame;
        double scale;
        std::vector<Pixel> expected;
    };
    const std::array<uint8_t, 3> black{0, 0, 0};
    // A pixel of the part comes from its own position plus the frame's offset from the capture, in
    // scaled pixels. With decorations the offset is (1, 20), so (39, 13) shows (40, 33). At half
    // scale (20, 10) becomes (10, 5), so (19, 19) shows (29, 24).
    const std::vector<Case> cases = {
        {"the same rectangle", {10, 10, 40, 30}, {10, 10, 40, 30}, 1, {{0, 0, {0, 0, 200}}, {39, 29, {39, 29, 200}}}},
        {"decorations around a client-area frame are cut off",
         {9, 0, 42, 35}, {10, 20, 40, 14}, 1, {{0, 0, {1, 20, 200}}, {39, 13, {40, 33, 200}}}},
        {"a frame reaching past the capture stays black beyond it",
         {10, 10, 40, 30}, {5, 5, 50, 40}, 1, {{0, 0, black}, {5, 5, {0, 0, 200}}, {44, 34, {39, 29, 200}}, {45, 35, black}}},
        {"at half scale the offset is halved", {0, 0, 80, 60}, {20, 10, 40, 40}, 0.5, {{0, 0, {10, 5, 200}}, {19, 19, {29, 24, 200}}}},
        {"a capture that misses the frame leaves it black", {0, 0, 10, 10}, {100, 100, 20, 20}, 1, {{0, 0, black}, {19, 19, black}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        capture::CaptureSize size{int(std::round(c.frame.width * c.scale)), int(std::round(c.frame.height * c.scale)),
                                  c.scale};
        auto image = numbered(int(std::round(c.captured.width * c.scale)), int(std::round(c.captured.height * c.scale)));
        auto part = capture::framePart(image, c.captured, c.frame, size);
        ASSERT_EQ(part.width, size.width);
        ASSERT_EQ(part.height, size.height);
        // Stops the test here on a wrong size, since the pixels below are read by index without a
        // check.
        ASSERT_EQ(part.rgb.size(), size_t(part.width) * part.height * 3);
        for (const auto& p : c.expected) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
            const uint8_t* at = &part.rgb[(size_t(p.y) * part.width + p.x) * 3];
            EXPECT_EQ((std::array<uint8_t, 3>{at[0], at[1], at[2]}), p.rgb);
        }
    }
    // An image that is not what it says it is gives black, not a read past its end.
    platform::Image broken = numbered(4, 4);
    // The image now claims 40 by 4 pixels, which need 480 bytes, but holds 48.
    broken.width = 40;
    auto part = capture::framePart(broken, {0, 0, 40, 4}, {0, 0, 40, 4}, capture::CaptureSize{40, 4, 1});
    EXPECT_EQ(std::count(part.rgb.begin(), part.rgb.end(), 0), long(part.rgb.size()));
}

TEST(Base64, PaddingAndAlphabet) {
    EXPECT_EQ(capture::base64Encode(""), "");
    EXPECT_EQ(capture::base64Encode("f"), "Zg==");
    EXPECT_EQ(capture::base64Encode("fo"), "Zm8=");
    EXPECT_EQ(capture::base64Encode("foo"), "Zm9v");
    // These bytes split into the six-bit values 62, 63, 62, 63, the two places where the standard
    // alphabet differs from the URL one.
    EXPECT_EQ(capture::base64Encode("\xfb\xff\xbf"), "+/+/");
}

namespace {

struct CaptureWindowTest : ::testing::Test {
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"role": "AXWindow", "title": "Doc", "frame": [100, 100, 400, 300], "children": [
        {"role": "AXButton", "title": "OK", "frame": [120, 120, 100, 40]}]},
      {"role": "AXWindow", "title": "Nowhere"}]}],
      "capture": {"windows": [{"pid": 1, "frame": [100, 100, 400, 300], "title": "Copy", "onScreen": false}]}})");
    core::Context ctx{*d};
    platform::Element window(size_t index) { return ax::windows(d->accessibility(), 1).at(index); }
    // Success returns a text too, so a capture that should have failed shows up as a mismatch.
    // Exceptions of other types pass through and fail the test.
    std::string failure(size_t index, int64_t maxEdge = 1280) {
        try {
            capture::captureWindow(ctx, 1, window(index), maxEdge);
        } catch (const core::RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST_F(CaptureWindowTest, DecodedImageMatchesTheReply) {
    // The longer side of 400 at an edge of 320 gives 0.8, and so a height of 240.
    auto shot = capture::captureWindow(ctx, 1, window(0), 200);  // raised to 320
    EXPECT_EQ(shot["mediaType"], "image/jpeg");
    EXPECT_EQ(shot["width"], 320);
    EXPECT_EQ(shot["height"], 240);
    EXPECT_DOUBLE_EQ(shot["scale"].get<double>(), 0.8);
    auto decoded = decodeScreenshot(shot);
    ASSERT_TRUE(decoded) << "not Base64 of a JPEG";
    const platform::Image& image = decoded->image;
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(decoded->subsampling, TJSAMP_420);
    // The button is drawn: its centre differs from the window's background.
    auto pixel = [&](int x, int y) { return image.rgb[(size_t(y) * image.width + x) * 3]; };
    // The button's centre is (70, 40) within the window, which is (56, 32) at 0.8; the other point
    // lies on empty background. Only red is compared, with a wide margin because JPEG is lossy.
    EXPECT_GT(std::abs(int(pixel(56, 32)) - int(pixel(300, 220))), 40);
}

TEST_F(CaptureWindowTest, Failures) {
    EXPECT_EQ(failure(1), "the window has no position");
    try {
        // The element belongs to pid 1, but the capture is asked for under pid 2, which has no
        // window to match.
        capture::captureWindow(ctx, 2, window(0), 1280);
        ADD_FAILURE() << "no error";
    } catch (const core::RPCError& e) {
        EXPECT_EQ(e.message, "the window is not on screen");
    }
    // Window 1 failed above for its missing position; with the permission withdrawn, the other
    // message shows which check runs first.
    d->setPermissions(true, false);
    EXPECT_EQ(failure(1), "Screen Recording permission is not granted to Brivane Computer Helper") << "checked first";
}

TEST(CaptureService, ErrorsOfTheService) {
    struct Case {
        std::string capture;
        std::string message;
    };
    // Each reply joins a fixed beginning, which tells the stage that failed, to the service's own
    // reason.
    const std::vector<Case> cases = {
        {R"({"contentError": "the service is down"})", "screen capture is not available: the service is down"},
        {R"({"imageError": "the window went away"})", "could not capture the window: the window went away"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "frame": [0, 0, 10, 10]}]}], "capture": )" +
                                   c.capture + "}");
        core::Context ctx(*d);
        try {
            capture::captureWindow(ctx, 1, ax::windows(d->accessibility(), 1).at(0), 1280);
            ADD_FAILURE() << "no error";
        } catch (const core::RPCError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
}
