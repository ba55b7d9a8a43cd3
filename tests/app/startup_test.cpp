// The command line and the token file, in process.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "launch.h"

namespace brivane {
namespace {

namespace fs = std::filesystem;

// Matching is exact, including case, and whatever follows the flag is its value, even another
// flag.
TEST(CommandLine, ArgumentFollowsTheFirstOccurrence) {
    struct Case {
        std::vector<std::string> arguments;
        // Absent and empty differ: a flag at the end gives nullopt, while a following "" gives an
        // empty string.
        std::optional<std::string> socket;
    };
    const std::vector<Case> cases = {
        {{"helper"}, std::nullopt},
        {{"helper", "--socket", "/a"}, "/a"},
        {{"helper", "--socket", "/a", "--socket", "/b"}, "/a"},
        {{"helper", "--socket"}, std::nullopt},
        // The first occurrence is last: the search does not go on.
        {{"helper", "--socket", "/a", "x", "--socket"}, "/a"},
        {{"helper", "x", "--socket", "--token-file"}, "--token-file"},  // taken verbatim
        {{"--socket", "/a"}, "/a"},  // position 0 counts like any other
        {{"helper", "--SOCKET", "/a"}, std::nullopt},
        {{"helper", "--socket", ""}, ""},
    };
    for (const auto& c : cases) {
        // The joined arguments identify the failing row.
        std::string shown;
        for (auto& a : c.arguments) shown += a + " ";
        EXPECT_EQ(app::argument(c.arguments, "--socket"), c.socket) << shown;
    }
}

TEST(TokenFile, ReadDeletedAndTrimmed) {
    client::TempDir folder;
    std::string path = folder.path() + "/token";
    // Trimming must take the multi-byte sequences at both ends as well as the ASCII white space,
    // and leave the inner spaces.
    client::writePrivateFile(path, "\xe2\x80\x83\t secret with inner space \r\n\xe2\x80\xa8");
    EXPECT_EQ(app::readTokenFile(path), "secret with inner space");
    EXPECT_FALSE(fs::exists(path));

    // White space alone trims to nothing, which is refused rather than returned as an empty token.
    client::writePrivateFile(path, " \n\t");
    EXPECT_EQ(app::readTokenFile(path), std::nullopt);
    EXPECT_FALSE(fs::exists(path)) << "a file that was read is deleted even when refused";

    EXPECT_EQ(app::readTokenFile(folder.path() + "/missing"), std::nullopt);

    // The path exists but is a directory, so the result must be nullopt without the deletion that
    // follows a successful read.
    fs::create_directory(folder.path() + "/dir");
    EXPECT_EQ(app::readTokenFile(folder.path() + "/dir"), std::nullopt);
    EXPECT_TRUE(fs::exists(folder.path() + "/dir")) << "what cannot be read is left alone";
}

// Length is counted in user-perceived characters: the last row has 33 bytes and is still refused.
// A byte that is not valid UTF-8 counts as one character.
TEST(TokenFile, OptionsNeedThirtyTwoCharacters) {
    client::TempDir folder;
    std::string path = folder.path() + "/token";
    struct Case {
        std::string contents;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {std::string(32, 'x'), true},
        {std::string(31, 'x'), false},
        {std::string(31, 'x') + "\xff", true},
        {std::string(31, 'x') + "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", true},  // one emoji with a modifier
        {std::string(30, 'x') + "e\xcc\x81", false},                        // 31 characters, 32 code points
    };
    // Reading a token file deletes it, so each row writes its own.
    for (const auto& c : cases) {
        client::writePrivateFile(path, c.contents);
        // The other arguments stay the same, so only the token can decide whether options come
        // back.
        auto options = app::readOptions({"helper", "--socket", "/s", "--token-file", path});
        EXPECT_EQ(options.has_value(), c.accepted) << c.contents;
    }
}

}  // namespace
}  // namespace brivane
