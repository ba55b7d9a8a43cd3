// A Java Swing program as an agent drives it, through Java's ATK wrapper:
// a form filled and sent, read with its window's frame and a screenshot.
#include <stdlib.h>

#include "corpus.h"

namespace brivane::linux_test {
namespace {

const std::string jdk = "/usr/lib/jvm/java-17-openjdk-amd64";
const std::string wrapperJar = "/usr/share/java/java-atk-wrapper.jar";

// The wrapper joins the accessibility bus only when named as Java's
// assistive technology and found on its class path; its native part must
// be in the JVM's own library folder.
bool javaBridgeInstalled() {
    return fs::exists(jdk + "/bin/javac") && fs::exists(jdk + "/lib/libatk-wrapper.so") && fs::exists(wrapperJar);
}

// Java's bridge gives its windows no frame of their own, names a combo box
// after the option it shows and lists every editing command of a text field
// as an action; the window reads with its X11 frame, the combo box by its
// label, the fields with what the helper can do with them; the form is
// filled, ticked and sent by number.
TEST_F(Corpus, JavaSwingFormIsFilledAndSent) {
    if (!javaBridgeInstalled()) GTEST_SKIP() << "OpenJDK 17 with its ATK wrapper is not installed";
    Folder classes;
    const std::string compile = jdk + "/bin/javac -d " + classes.path() + " " BRIVANE_TEST_JAVA_DIR "/SwingForm.java";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    setenv("JAVA_TOOL_OPTIONS",
           ("-Xbootclasspath/a:" + wrapperJar +
            " -Djavax.accessibility.assistive_technologies=org.GNOME.Accessibility.AtkWrapper").c_str(), 1);
    RunningProgram form({jdk + "/bin/java", "-cp", classes.path(), "SwingForm"});
    unsetenv("JAVA_TOOL_OPTIONS");
    Pid pid = form.pid();
    ASSERT_GT(pid, 0);

    int64_t first = await(pid, "TextField \"First name\" focused (Confirm)");
    int64_t last = await(pid, "TextField \"Last name\" (Confirm)");
    await(pid, "PopUpButton \"Colour\" = \"Red\" (ShowMenu)");
    int64_t news = await(pid, "CheckBox \"Send news\" = \"0\"");
    int64_t send = await(pid, "Button \"Send\"");
    ASSERT_TRUE(first >= 0 && last >= 0 && news >= 0 && send >= 0);

    Json state = helper->result("get_window_state", {{"pid", pid}, {"screenshot", true}});
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state.value("size", Json::array()).size(), 2u) << "the window has a frame: " << state.dump().substr(0, 300);
    EXPECT_TRUE(state.contains("screenshot")) << state.dump().substr(0, 300);

    for (auto [number, text] : {std::pair{first, "Ada"}, {last, "Lovelace"}}) {
        Json set = helper->result("set_value", {{"pid", pid}, {"element", number}, {"value", text}});
        EXPECT_EQ(set.value("ok", false), true) << set.dump();
        EXPECT_EQ(value(pid, number), text);
    }
    EXPECT_EQ(helper->result("click", {{"pid", pid}, {"element", news}}).value("changed", false), true);
    Json sent = helper->result("click", {{"pid", pid}, {"element", send}});
    EXPECT_EQ(sent.value("changed", false), true) << sent.dump();
    EXPECT_GE(await(pid, "StaticText = \"Sent Ada Lovelace Red with news\""), 0);
}

}  // namespace
}  // namespace brivane::linux_test
