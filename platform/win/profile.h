// Profile storage: the stand-in for the private profile of a program (GetProfileInt,
// WriteProfileInt and their string forms). Values live in an INI file
// "$XDG_CONFIG_HOME/<program>/<program>.ini" (XDG_CONFIG_HOME unset or empty:
// "$HOME/.config"). The file is read when the object is made and written whole, through a
// temporary file and a rename, at every write that changes it, so a crash never leaves it
// half written and a run that changes no setting leaves the user's file alone.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace win {

// The folder of the users' configuration files: $XDG_CONFIG_HOME, else "$HOME/.config".
std::string ConfigHome();

class Profile {
public:
    // The profile of program `name` at its standard place.
    explicit Profile(const std::string& name);
    // A profile kept in the file `path` (tests).
    static Profile AtPath(const std::string& path);

    const std::string& Path() const { return path_; }
    // The value, or `fallback` when the entry is missing (or not a number, for GetInt).
    int GetInt(const std::string& section, const std::string& key, int fallback) const;
    std::string GetString(const std::string& section, const std::string& key,
                          const std::string& fallback) const;
    // Store the value and write the file (not when the entry holds that value already);
    // false when the file cannot be written (the value is kept in memory).
    bool WriteInt(const std::string& section, const std::string& key, int value);
    bool WriteString(const std::string& section, const std::string& key,
                     const std::string& value);
    // Removes an entry and writes the file (a missing entry: nothing is written, no error).
    bool Remove(const std::string& section, const std::string& key);

private:
    Profile() = default;
    void load();
    bool save() const;
    std::string path_;
    // Sections and entries in file order, so the file keeps its order when rewritten.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
        sections_;
};

// The most-recently-used file list of a program ("Recent File List", entries "File1" ..).
class RecentFileList {
public:
    RecentFileList(Profile& profile, int size);
    // Puts `path` first (moving it when present), drops the oldest beyond the size, writes.
    void Add(const std::string& path);
    const std::vector<std::string>& Files() const { return files_; }

private:
    Profile& profile_;
    int size_;
    std::vector<std::string> files_;
};

} // namespace win
