// frlayout's one reading of a command's arguments.
#include "frlayout/cli/command_line.h"

const std::string* CommandLine::option(const std::string& name) const {
    const auto found = options.find(name);
    // The pointer is into the options map and stays valid only while the line's options are not
    // changed.
    return found == options.end() ? nullptr : &found->second;
}

namespace {

const OptionRule* findRule(const std::vector<OptionRule>& rules, const std::string& name) {
    for (const OptionRule& rule : rules) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

}  // namespace

bool readCommandLine(const std::vector<std::string>& arguments, const std::vector<OptionRule>& rules, CommandLine& line,
                     std::string& misuse) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // rfind at position 0 tests for a "--" prefix, so "-x" and "-" are kept as positional
        // words.
        if (argument.rfind("--", 0) != 0) {
            line.words.push_back(argument);
            continue;
        }
        const OptionRule* rule = findRule(rules, argument);
        if (!rule) {
            misuse = "unknown option " + argument;
            return false;
        }
        // An option given as the last argument has no value. The message uses the rule's value
        // text, as in "--out needs a folder".
        if (i + 1 == arguments.size()) {
            misuse = argument + " needs " + rule->value;
            return false;
        }
        // The value is skipped over even if it starts with "--". A repeated option overwrites the
        // earlier value.
        line.options[argument] = arguments[++i];
    }
    return true;
}
