// frlayout's one reading of a command's arguments: positional words and `--name value` options.
#pragma once

#include <map>
#include <string>
#include <vector>

// An option a command takes, and the words that say what its value is ("--out needs a folder").
struct OptionRule {
    std::string name;                  // with its dashes: "--out"
    std::string value = "a value";
};

// The arguments of one command: its words in order, and the value of each option given (the last
// one when an option is given twice).
struct CommandLine {
    std::vector<std::string> words;
    std::map<std::string, std::string> options;

    // The option's value, or null when it was not given.
    const std::string* option(const std::string& name) const;
};

// Reads `arguments`: a word that starts with "--" is an option of `rules`, and the word after it is
// its value whatever it looks like. False with `misuse`, a text for the usage message, on an
// unknown option or an option without its value.
bool readCommandLine(const std::vector<std::string>& arguments, const std::vector<OptionRule>& rules, CommandLine& line,
                     std::string& misuse);
