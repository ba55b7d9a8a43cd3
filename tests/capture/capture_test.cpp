#include <gtest/gtest.h>
#include <turbojpeg.h>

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
        auto size = captureSize(c.frame, c.maxEdge);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        EXPECT_DOUBLE_EQ(size.scale, c.scale);
    }
}

TEST(CaptureMatch, ScoreByFrameTitleAndScreen) {
    Rect frame{100, 100, 400, 300};
    auto at = [](Rect r, std::optional<std::string> title, bool onScreen = true) {
        return CaptureWindow{0, 1, r, std::move(title), onScreen};
    };
    struct Case {
        const char* name;
        std::vector<CaptureWindow> candidates;
        std::optional<std::string> title;
        size_t best;
    };
    const std::vector<Case> cases = {
        {"title decides between equal frames", {at(frame, "Other"), at(frame, "Doc")}, "Doc", 1},
        {"the earlier wins a tie", {at(frame, "Doc"), at(frame, "Doc")}, "Doc", 0},
        {"an absent title loses to the equal one", {at(frame, std::nullopt), at(frame, "Doc")}, "Doc", 1},
        {"untitled: the on-screen window wins at 20 points", {at({100, 100, 420, 300}, "A"), at(frame, "B", false)}, std::nullopt, 0},
        {"untitled: off-screen wins when over 20 closer", {at({100, 100, 421, 300}, "A"), at(frame, "B", false)}, std::nullopt, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bestCaptureWindow(c.candidates, frame, c.title), c.best);
    }
    EXPECT_EQ(captureScore(at({90, 110, 380, 330}, "X", false), frame, "Doc"), 10 + 10 + 20 + 30 + 50 + 20);
}

TEST(Base64, PaddingAndAlphabet) {
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Encode("f"), "Zg==");
    EXPECT_EQ(base64Encode("fo"), "Zm8=");
    EXPECT_EQ(base64Encode("foo"), "Zm9v");
    EXPECT_EQ(base64Encode("\xfb\xff\xbf"), "+/+/");
}

namespace {

struct CaptureWindowTest : ::testing::Test {
    std::unique_ptr<Desktop> d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [
      {"role": "AXWindow", "title": "Doc", "frame": [100, 100, 400, 300], "children": [
        {"role": "AXButton", "title": "OK", "frame": [120, 120, 100, 40]}]},
      {"role": "AXWindow", "title": "Nowhere"}]}],
      "capture": {"windows": [{"pid": 1, "frame": [100, 100, 400, 300], "title": "Copy", "onScreen": false}]}})");
    Context ctx{*d};
    platform::Element window(size_t index) { return ax::windows(d->accessibility(), 1).at(index); }
    std::string failure(size_t index, int64_t maxEdge = 1280) {
        try {
            captureWindow(ctx, 1, window(index), maxEdge);
        } catch (const RPCError& e) {
            return e.message;
        }
        return "no error";
    }
};

}  // namespace

TEST_F(CaptureWindowTest, DecodedImageMatchesTheReply) {
    auto shot = captureWindow(ctx, 1, window(0), 200);  // raised to 320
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
    EXPECT_GT(std::abs(int(pixel(56, 32)) - int(pixel(300, 220))), 40);
}

TEST_F(CaptureWindowTest, Failures) {
    EXPECT_EQ(failure(1), "the window has no position");
    try {
        captureWindow(ctx, 2, window(0), 1280);
        ADD_FAILURE() << "no error";
    } catch (const RPCError& e) {
        EXPECT_EQ(e.message, "the window is not on screen");
    }
    d->setPermissions(true, false);
    EXPECT_EQ(failure(1), "Screen Recording permission is not granted to Brivane Computer Helper") << "checked first";
}

TEST(CaptureService, ErrorsOfTheService) {
    struct Case {
        std::string capture;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"({"contentError": "the service is down"})", "screen capture is not available: the service is down"},
        {R"({"imageError": "the window went away"})", "could not capture the window: the window went away"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto d = Desktop::fromText(R"({"apps": [{"pid": 1, "windows": [{"role": "AXWindow", "frame": [0, 0, 10, 10]}]}], "capture": )" +
                                   c.capture + "}");
        Context ctx(*d);
        try {
            captureWindow(ctx, 1, ax::windows(d->accessibility(), 1).at(0), 1280);
            ADD_FAILURE() << "no error";
        } catch (const RPCError& e) {
            EXPECT_EQ(e.message, c.message);
        }
    }
}
