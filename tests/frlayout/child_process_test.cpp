// Another program run to its end through the platform's launcher: what reaches it (arguments,
// folder, environment, standard streams) and how its end is told.
#include "frlayout/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/processes.h"
#include "tests/support/scratch_folder.h"

namespace {

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ChildProcess, WhatReachesTheProgramAndHowItsEndIsTold) {
    ScratchFolder folder;
    // The text is 28 bytes long, which is the position checked once cat has read it all.
    std::ofstream(folder.file("input"), std::ios::binary) << "bytes on its standard input\n";
    // A folder other than ours (the scratch folder is the current one).
    std::filesystem::create_directory(folder.file("inside"));
    // The first case expects the child to see FRTOOLS_KEPT but not XDELTA, although both are set
    // here.
    setenv("XDELTA", "-9", 1);
    setenv("FRTOOLS_KEPT", "kept", 1);
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        bool fileStreams;  // standard input from "input", output to "output"
        bool started, exited;
        int status;
        std::string output, errors, describe;
    };
    const Case cases[] = {
        {"the environment without XDELTA", {"/bin/sh", "-c", "echo \"[$XDELTA] $FRTOOLS_KEPT\""}, false, true, true, 0, "[] kept\n", "", ""},
        {"arguments as they are, no shell", {"/bin/echo", "a b", "$HOME", "*"}, false, true, true, 0, "a b $HOME *\n", "", ""},
        {"its folder", {"/bin/sh", "-c", "pwd"}, false, true, true, 0, folder.file("inside") + "\n", "", ""},
        {"an exit status and its words", {"/bin/sh", "-c", "echo wrong >&2; exit 3"}, false, true, true, 3, "", "wrong\n", "exit status 3"},
        {"a signal", {"/bin/sh", "-c", "kill -9 $$"}, false, true, false, 0, "", "", "killed by signal 9"},
        {"a program that is not there", {"/nonexistent/program"}, false, false, false, 0, "", "No such file", "could not be started"},
        {"files as standard streams", {"/bin/cat"}, true, true, true, 0, "", "", ""},
        {"nothing on standard input", {"/bin/cat"}, false, true, true, 0, "", "", ""},
    };
    for (const Case& c : cases) {
        std::string output;
        ChildRun run;
        run.argv = c.argv;
        run.folder = folder.file("inside");
        // Output arrives in pieces through the callback and is joined here. With file streams it
        // goes to the output file instead, so this stays empty.
        run.onOutput = [&](const char* bytes, size_t count) { output.append(bytes, count); };
        using platform::FileAccess, platform::FileCreation, platform::FileSharing;
        if (c.fileStreams) {
            // Without file streams, run.input and run.output keep what ChildRun gives them. The
            // last case then expects cat to end with no output, so its standard input must reach
            // its end.
            platform::openFile(folder.file("input").c_str(), FileAccess::Read, FileCreation::OpenExisting, FileSharing::Shared, true, run.input);
            platform::openFile(folder.file("output").c_str(), FileAccess::Write, FileCreation::New, FileSharing::Exclusive, false, run.output);
        }
        const ChildEnd end = runChild(run);
        EXPECT_EQ(end.started, c.started) << c.what;
        EXPECT_EQ(end.exited, c.exited) << c.what;
        EXPECT_EQ(end.status, c.status) << c.what;
        EXPECT_EQ(output, c.output) << c.what;
        // An empty expected text is found in any string, so cases with empty errors or describe
        // check nothing there.
        EXPECT_NE(end.errors.find(c.errors), std::string::npos) << c.what << ": " << end.errors;
        EXPECT_NE(end.describe().find(c.describe), std::string::npos) << c.what << ": " << end.describe();
        if (c.fileStreams) {
            uint64_t position = 0;
            // Position 28, the whole input, shows that the child read through the same open file
            // and moved its shared position.
            EXPECT_TRUE(platform::sharedFilePosition(run.input, position) && position == 28) << c.what << ": read up to " << position;
            platform::closeFile(run.input);
            platform::closeFile(run.output);
            // cat copies its input to its output, so the two files must match once both are
            // closed.
            EXPECT_EQ(contentsOf(folder.file("output")), contentsOf(folder.file("input"))) << c.what;
        }
    }
    // Both variables are removed so that later tests in this process do not see them.
    unsetenv("XDELTA");
    unsetenv("FRTOOLS_KEPT");
}

}  // namespace
