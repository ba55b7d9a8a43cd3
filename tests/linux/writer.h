// LibreOffice Writer for the length of one test, with a profile of its own.
// Its window belongs to soffice.bin, which the launcher starts (and, on a
// fresh profile, may start again): the process is found by its window.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "desktop.h"

namespace brivane::linux_test {

class Writer {
public:
    static bool installed() { return std::filesystem::exists("/usr/bin/soffice"); }

    Writer() {
        std::string pattern = "/tmp/brivane-writer-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        profile_ = pattern;
        // No tip of the day: it is a modal dialog over the document window.
        std::filesystem::create_directories(profile_ + "/user");
        std::ofstream(profile_ + "/user/registrymodifications.xcu")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
               "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
               "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
               "oor:op=\"fuse\"><value>false</value></prop></item>\n"
               "</oor:items>\n";
        launcher_ = std::make_unique<RunningProgram>(std::vector<std::string>{
            "soffice", "-env:UserInstallation=file://" + profile_, "--writer", "--norestore", "--nologo"});
        waitFor([&] { return (pid_ = owner()) > 0; }, 90);
    }
    ~Writer() {
        if (pid_ > 0) kill(pid_, SIGKILL);
        launcher_.reset();
        std::error_code ignored;
        if (!profile_.empty()) std::filesystem::remove_all(profile_, ignored);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The process that shows the document window; 0 when none came.
    Pid pid() const { return pid_; }

private:
    static Pid owner() {
        auto& ax = desktop()->accessibility();
        for (const auto& app : desktop()->workspace().runningApplications())
            for (const auto& window : ax::windows(ax, app.pid))
                if (ax::text(ax, window, "AXTitle").value_or("").find("LibreOffice Writer") != std::string::npos)
                    return app.pid;
        return 0;
    }

    std::string profile_;
    std::unique_ptr<RunningProgram> launcher_;
    Pid pid_ = 0;
};

}  // namespace brivane::linux_test
