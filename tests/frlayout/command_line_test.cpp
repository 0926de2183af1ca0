// frlayout's argument reader: options the program run never meets in its own tests (a missing value
// at the end, a value that looks like an option, an option given twice, one no command takes).
#include "frlayout/cli/command_line.h"

#include <gtest/gtest.h>

namespace {

const std::vector<OptionRule> kRules = {{"--out", "a folder"}, {"--area"}, {"--base"}};

TEST(CommandLine, SplitsWordsFromOptionValues) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> words;
        std::map<std::string, std::string> options;
    } cases[] = {
        {{"us.iso", "--out", "data", "eu.iso"}, {"us.iso", "eu.iso"}, {{"--out", "data"}}},
        {{"--area", "--base", "-x"}, {"-x"}, {{"--area", "--base"}}},
        {{"--out", "first", "a", "--out", "last"}, {"a"}, {{"--out", "last"}}},
        {{"--base", ""}, {}, {{"--base", ""}}},
    };
    for (const Case& c : cases) {
        CommandLine line;
        std::string misuse;
        ASSERT_TRUE(readCommandLine(c.arguments, kRules, line, misuse)) << misuse;
        EXPECT_EQ(line.words, c.words);
        EXPECT_EQ(line.options, c.options);
    }
}

TEST(CommandLine, RefusesUnknownOptionsAndMissingValues) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"a", "--scratch", "s"}, "unknown option --scratch"},
        {{"--", "a"}, "unknown option --"},
        {{"a", "b", "--out"}, "--out needs a folder"},
        {{"--base", "1", "--area"}, "--area needs a value"},
    };
    for (const auto& [arguments, told] : cases) {
        CommandLine line;
        std::string misuse;
        EXPECT_FALSE(readCommandLine(arguments, kRules, line, misuse)) << told;
        EXPECT_EQ(misuse, told);
    }
}

}  // namespace
