// Fields that the application names only by a label: linked to it, or only
// drawn beside it. A field must get its own label or none, never its
// neighbour's.
#include "desktop.h"
#include "platform/linux/atspi/form_labels.h"

namespace brivane::linux_test {
namespace {

using platform::Rect;
using platform::linux_backend::Beside;
using platform::linux_backend::labelBeside;

TEST(FormLabels, TheTextFieldsOfAFormAreNamedByTheirOwnLabels) {
    REQUIRE_DESKTOP();
    RunningProgram app({testApp("labels")});
    auto window = app.firstWindow();
    ASSERT_TRUE(window);
    auto& ax = desktop()->accessibility();
    std::set<std::string> titles;
    int unnamed = 0;
    findElement(*window, [&](const Element& e) {
        if (ax::text(ax, e, "AXRole") != "AXTextField") return false;
        if (auto title = ax::text(ax, e, "AXTitle")) titles.insert(*title);
        else ++unnamed;
        return false;
    });
    EXPECT_EQ(titles, (std::set<std::string>{"Host", "First name", "Last name", "Town", "Comment", "Width in pixels",
                                             "Start with this size:"}));
    // The field with a button between it and the label, and the one after
    // "×" in the frame that names itself their label, have none.
    EXPECT_EQ(unnamed, 2);
}

TEST(FormLabels, WhichLabelStandsBesideAField) {
    const Rect field{100, 100, 200, 30};
    struct Case {
        const char* what;
        std::vector<Beside> siblings;
        std::optional<size_t> chosen;
    };
    const Case cases[] = {
        {"the nearest label on the row", {{{0, 105, 40, 20}, true}, {{50, 105, 40, 20}, true}}, 1},
        {"a label on the row before one above", {{{100, 70, 60, 20}, true}, {{20, 105, 60, 20}, true}}, 1},
        {"above, starting where the field starts", {{{100, 74, 60, 20}, true}}, 0},
        {"above but far off to the right", {{{260, 74, 60, 20}, true}}, std::nullopt},
        {"a button between", {{{0, 105, 40, 20}, true}, {{50, 100, 40, 30}, false}}, std::nullopt},
        {"too far to the left", {{{-400, 105, 40, 20}, true}}, std::nullopt},
        {"on the right", {{{310, 105, 40, 20}, true}}, std::nullopt},
        {"not a label", {{{50, 105, 40, 20}, false}}, std::nullopt},
        {"below", {{{100, 135, 60, 20}, true}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(labelBeside(field, c.siblings), c.chosen) << c.what;

    // A tall field beside a column of labels takes the one level with its first line.
    const Rect notes{100, 100, 200, 120};
    EXPECT_EQ(labelBeside(notes, {{{20, 160, 60, 20}, true}, {{20, 104, 60, 20}, true}}), 1u);
    EXPECT_EQ(labelBeside(Rect{}, {{{20, 104, 60, 20}, true}}), std::nullopt) << "a field not drawn";
}

}  // namespace
}  // namespace brivane::linux_test
