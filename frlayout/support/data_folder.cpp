// Replacing a folder's files all at once: the layout tables of a data folder, or a game's deltas.
#include "frlayout/support/data_folder.h"

#include <filesystem>
#include <set>

#include "platform/durable_files.h"

namespace fs = std::filesystem;

StagedFolder::~StagedFolder() {
    if (fresh_.empty()) return;
    std::error_code ignored;
    fs::remove_all(fresh_, ignored);
}

bool StagedFolder::open(const std::string& folder, std::string& error) {
    fs::path target = fs::absolute(folder).lexically_normal();
    if (target.filename().empty()) target = target.parent_path();
    const fs::path parent = target.parent_path();
    std::error_code failure;
    if (!fs::is_directory(parent, failure)) {
        error = "the folder " + parent.string() + " does not exist";
        return false;
    }
    if (fs::exists(target, failure) && !fs::is_directory(target, failure)) {
        error = target.string() + " is no folder";
        return false;
    }
    const std::string fresh = platform::makeUniqueFolder((parent / ("." + target.filename().string() + ".new-")).string());
    if (fresh.empty()) {
        error = "cannot make a folder beside " + target.string();
        return false;
    }
    target_ = target.string();
    fresh_ = fresh;
    return true;
}

bool StagedFolder::write(const std::string& name, const std::string& text, std::string& error) {
    return platform::writeNewFileDurably((fs::path(fresh_) / name).string(), text, error);
}

bool StagedFolder::commit(std::string& error, const std::function<bool(const std::string& name)>& carry) {
    const fs::path fresh = fresh_, target = target_;
    std::error_code failure;
    const bool exists = fs::exists(target, failure);
    std::set<std::string> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(fresh, failure)) {
        made.insert(entry.path().filename().string());
        // Files written by other programs (the delta tool) are made durable here.
        if (!platform::syncToDisk(entry.path().string(), error)) return false;
    }
    if (exists) {
        for (const fs::directory_entry& entry : fs::directory_iterator(target, failure)) {
            const std::string name = entry.path().filename().string();
            if (made.count(name) || (carry && !carry(name))) continue;
            if (!entry.is_regular_file()) {
                error = target.string() + " holds " + name + ", which is no plain file: move it away first";
                return false;
            }
            // The old folder goes once the new one is in place: its files can simply be linked.
            std::error_code unlinked;
            fs::create_hard_link(entry.path(), fresh / name, unlinked);
            if (unlinked && !platform::copyFileDurably(entry.path().string(), (fresh / name).string(), error)) return false;
        }
        if (failure) {
            error = "cannot list " + target.string() + ": " + failure.message();
            return false;
        }
        fs::permissions(fresh, fs::status(target).permissions(), failure);
    } else {
        fs::permissions(fresh, fs::perms(platform::newFolderPermissions()), failure);
    }
    if (!platform::syncToDisk(fresh.string(), error)) return false;
    if (!platform::putFolderInPlace(fresh.string(), target.string(), exists, error)) return false;
    // After a swap the temporary name holds the old folder, which the destructor removes. The
    // files are on disk already; a failed sync of the parent only delays the swap's record.
    std::string ignored;
    platform::syncToDisk(target.parent_path().string(), ignored);
    return true;
}

bool replaceDataFiles(const std::string& folder, const std::vector<DataFile>& files, std::string& error) {
    StagedFolder staged;
    if (!staged.open(folder, error)) return false;
    for (const DataFile& file : files) {
        if (!staged.write(file.name, file.text, error)) return false;
    }
    return staged.commit(error);
}
