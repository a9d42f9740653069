// The files of a case beside the host model, the case list (".ZSims") and the messages of the
// tree that carry values.
#pragma once

#include <string>
#include <vector>

class CFeaManager;
class CFeaDocument;

// The eight files of a case, always handled as one set in this order.
extern const char* const kCaseFileExtensions[8];

// The file of the case with key `key` for extension `ext` beside `basePath`: the base without
// its extension, ".", the key with blanks made ".", then "." and `ext` (an `ext` beginning
// with "." is used as it stands; an empty `ext` ends after the key). Empty for an empty base.
std::string CaseFilePath(const std::string& basePath, const std::string& key,
                         const std::string& ext);

// Removes the eight files of the case whose "Junk" file is `junkPath`.
void DeleteCaseFiles(const std::string& junkPath);
// Renames each existing file of the eight from one base to the other. A target name that is
// taken is never deleted or overwritten: that file stays where it was. Returns how many files
// stayed for that reason; other failures are skipped.
int RenameCaseFiles(const std::string& oldJunkPath, const std::string& newJunkPath);
// Copies "ZSync", "vmd", "fe", "geo", "oub", "eib", "log" of a case from the old base to the
// new one, overwriting; missing sources are skipped.
void CopyCaseFileSet(const std::string& oldBase, const std::string& newBase,
                     const std::string& key);

// Case list: the version written (12 when the settings are saved as ASCII).
constexpr int kCaseListVersion = 13;
// Writes `lines` (without line ends) as UTF-16LE text with a byte-order mark and CR LF line
// ends to `path`, through a temporary file beside it that replaces the old file only once it
// is complete. False (old file intact) on any failure.
bool WriteUtf16Lines(const std::string& path, const std::vector<std::string>& lines);
// Reads a text file as lines (UTF-8): UTF-16LE with its byte-order mark, UTF-8 with or without
// one; CR LF and LF end lines. False when it cannot be read.
bool ReadTextLines(const std::string& path, std::vector<std::string>& lines);

// Reads the case list of the active host document: the settings-file names it lists and the
// model's folder. True when it names at least one case.
bool ReadCaseList(CFeaManager& manager, std::vector<std::string>& names, std::string& folder);
// The same from an explicit host model path (what `ReadCaseList` does after asking the host).
bool ReadCaseListOf(CFeaManager& manager, const std::string& hostPath,
                    std::vector<std::string>& names, std::string& folder);
// Renames each listed old settings file to "ZData" (and its "ZeSync" to "ZSync").
void ConvertOldCaseFiles(const std::string& folder, std::vector<std::string>& names);

// A string of the resource table formatted with the values (printf rules).
std::string FormatAddinString(int id, ...);
// A message box with a formatted string of the resource table; returns the answer.
int AddinMessageBoxF(int id, unsigned style, ...);
