// The layout tables as the data folders hold them, in the text that cmake/embed_tables.py reads.
#include "frlayout/tables/table_text.h"

#include <set>

namespace {

// Every heading line becomes a comment line that starts with "# ".
std::string comments(const std::vector<std::string>& heading) {
    std::string text;
    for (const std::string& line : heading) text += "# " + line + "\n";
    return text;
}

}  // namespace

bool writableName(const std::string& name) {
    // Rows separate fields with single spaces and the name is the rest of the row, so a leading
    // space would run into the separator.
    if (name.empty() || name[0] == ' ') return false;
    for (char c : name) {
        // Allows only ' ' through '~'. Where char is signed, bytes above 0x7F are negative and
        // fail the first test too.
        if (c < ' ' || c > '~' || c == '"' || c == '\\') return false;
    }
    return true;
}

bool nameTableText(const NameRows& rows, const std::vector<std::string>& heading, std::string& text,
                   std::vector<std::string>& problems) {
    // A set reports each bad name once, in sorted order, however many rows carry it.
    std::set<std::string> unwritable;
    text = comments(heading) + "[destination]\n";
    for (const NameRow& row : rows.destination) {
        if (!writableName(row.name)) unwritable.insert(row.name);
        // The text is built for every row even when a name fails; the return value decides.
        text += std::to_string(row.sector) + " " + std::to_string(row.sectors) + " " + row.name + "\n";
    }
    text += "[source]\n";
    for (const NameRow& row : rows.source) {
        if (!writableName(row.name)) unwritable.insert(row.name);
        text += std::to_string(row.sector) + " " + row.name + "\n";
    }
    for (const std::string& name : unwritable) problems.push_back("the name \"" + name + "\" cannot stand in a data file");
    return unwritable.empty();
}

std::string soundTableText(const SoundRows& rows, const std::vector<std::string>& heading) {
    std::string text = comments(heading);
    for (int32_t offset : rows.offsets) text += std::to_string(offset) + "\n";
    return text + "end " + std::to_string(rows.end) + "\n";
}
