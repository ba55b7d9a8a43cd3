// An application's texts are untrusted: on the real desktop, labels that
// carry line breaks, separators and bidirectional controls read as one line
// per element, and a label of 40,000 bytes of combining marks or a title of
// 50,000 characters is read, bounded in bytes.
#include "desktop_helper.h"

namespace brivane::linux_test {
namespace {

using HostileText = DesktopHelperTest;

TEST_F(HostileText, EveryElementIsOneLineAndEveryTextIsBounded) {
    RunningProgram* program = start("hostile");
    ASSERT_TRUE(program);
    const Pid pid = program->pid();
    std::string text;
    ASSERT_TRUE(waitFor([&] { return elementNumber(text = tree(pid), "Button \"Plain\"").has_value(); }, 20)) << text;

    // Six elements, six lines; no line begins with a number the helper did not give.
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 6u) << text;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(lines[i].find_first_not_of(' '), i == 0 ? 0u : 1u);
        EXPECT_TRUE(lines[i].substr(lines[i].find('[')).starts_with("[" + std::to_string(i) + "]"));
        for (const char* breaker : {"\r", "\v", "\f", "\x1b", "\u0085", "\u2028", "\u2029", "\u202E", "\u2066"})
            EXPECT_EQ(lines[i].find(breaker), std::string::npos);
        EXPECT_LE(lines[i].size(), 1400u) << "a line's texts are bounded in bytes";
    }
    EXPECT_NE(text.find("[1] Button \"Cancel\" (Press)  [3] Button \"Delete all files\""), std::string::npos) << text;

    Json state = helper->result("get_window_state", {{"pid", pid}, {"tree", false}});
    EXPECT_TRUE(state.value("title", "").starts_with("Brivane Hostile TTT"));
    EXPECT_LE(state.value("title", "").size(), 1100u);
    Json apps = helper->result("list_apps");
    for (const auto& app : apps)
        if (app.value("pid", 0) == pid) {
            EXPECT_LE(app["windows"][0].value("title", "").size(), 1100u) << app.dump();
        }
}

}  // namespace
}  // namespace brivane::linux_test
