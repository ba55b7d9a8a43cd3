// A document viewer from Debian as an agent drives it: a PDF opened, read
// at once, and paged through.
#include <cairo-pdf.h>
#include <signal.h>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

// A PDF of A4 pages, each opening with its line and filled with more text:
// the viewer takes a moment to make a full page's text.
void writePages(const std::string& path, const std::vector<std::string>& lines) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const auto& line : lines) {
        cairo_set_font_size(cr, 24);
        cairo_move_to(cr, 60, 80);
        cairo_show_text(cr, line.c_str());
        cairo_set_font_size(cr, 9);
        for (int row = 0; row < 70; ++row) {
            cairo_move_to(cr, 60, 110 + row * 10);
            cairo_show_text(cr, ("Row " + std::to_string(row) + " of the filler text that every page holds, "
                                 "set in small type so that the page has many words to make.").c_str());
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// A viewer's page makes its text only once it is drawn, and asking for that
// text before then ends the viewer. Read from the moment it opens, the viewer
// keeps running and its page reads its text; going to another page by the
// page field, and scrolling, answer that the window changed: the page's text
// is no label and the field keeps its value, so only the scroll bar tells.
TEST_F(Corpus, DocumentViewerReadAsItOpensKeepsRunningAndAnswersPageMoves) {
    if (!installed("evince")) GTEST_SKIP() << "evince is not installed";
    const std::string pdf = home_.path() + "/report.pdf";
    std::vector<std::string> lines = {"First page of the report", "Second page of the report",
                                      "Third page of the report"};
    for (int page = 4; page <= 40; ++page) lines.push_back("Page " + std::to_string(page) + " of the report");
    writePages(pdf, lines);
    Json opened = helper->result("open", {{"target", pdf}, {"app", "org.gnome.Evince"}});
    Pid pid = opened.is_object() ? opened.value("pid", 0) : 0;
    ASSERT_GT(pid, 0) << opened.dump();
    reap_.emplace_back(new TerminateAtEnd{pid});

    std::string text;
    bool shown = waitFor([&] {
        Json reply = helper->call("get_window_state", {{"pid", pid}});
        text = reply.contains("result") ? reply["result"].value("tree", "") : "";
        return text.find("= \"First page of the report") != std::string::npos;
    }, 20);
    ASSERT_EQ(kill(pid, 0), 0) << "the viewer ended while it was read; last read:\n" << text;
    ASSERT_TRUE(shown) << text;

    auto field = elementNumber(text, "TextField \"page-label-entry\"");
    ASSERT_TRUE(field) << text;
    Json set = helper->result("set_value", {{"pid", pid}, {"element", *field}, {"value", "3"}});
    ASSERT_TRUE(set.is_object() && set.value("ok", false)) << "the viewer stopped answering after it was read";
    Json moved = helper->result("perform_action", {{"pid", pid}, {"element", *field}, {"action", "AXConfirm"}});
    EXPECT_EQ(moved.value("changed", false), true) << moved.dump();
    EXPECT_GE(await(pid, "Group = \"Third page of the report"), 0);

    auto view = elementNumber(tree(pid), "Group \"Document View\"");
    ASSERT_TRUE(view) << tree(pid);
    Json scrolled = helper->result("scroll", {{"pid", pid}, {"element", *view}, {"direction", "down"}, {"amount", 10}});
    EXPECT_EQ(scrolled.value("changed", false), true) << scrolled.dump();
    EXPECT_EQ(kill(pid, 0), 0);
}

}  // namespace
}  // namespace brivane::linux_test
