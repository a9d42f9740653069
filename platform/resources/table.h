// Resource tables: strings, dialog templates, menus and bitmap entries by id, and which
// table the user interface takes its resources from.
//
// A `Table` reads a compiled `ResTable` (resources/resdata.h): the program's own, linked
// into it, or the one of a resource library loaded at run time (`ResourceLibrary`). The
// current table is the resource handle of the desktop platform: dialogs, string loads and
// message boxes built from string ids take their resources from it. `Scope` switches it for
// a block and restores the previous one when the block ends. Tables and the current table
// belong to the user-interface thread.
#pragma once

#include "resources/resdata.h"
#include "win/library.h"

#include <string>

namespace res {

// The file name of the add-in's resource library, looked for in the host program's folder.
constexpr const char* kLibraryFileName = "libTollenResx64.so";
// The data symbol under which a resource library exports its table.
constexpr const char* kLibrarySymbol = "TollenResourceTable";

class Table {
public:
    // An empty table: every look-up misses.
    Table() = default;
    // Reads `data` (lent: it must outlive the table). Data whose magic number or version is
    // not this build's give an empty table (Valid() false).
    explicit Table(const ResTable* data);

    bool Valid() const { return data_ != nullptr; }
    const char* Name() const { return data_ ? data_->name : ""; }

    // Look-ups by id; null when the table lacks the entry.
    const char* FindString(int id) const;
    const ResDialog* FindDialog(int id) const;
    const ResMenu* FindMenu(int id) const;
    const ResBitmap* FindBitmap(int id) const;
    // The string, or "" when the table lacks it.
    std::string LoadString(int id) const;

private:
    const ResTable* data_ = nullptr;
};

// The current table; null when none has been set.
const Table* Current();
// Makes `table` (lent; null for none) the current table and returns the previous one.
const Table* SetCurrent(const Table* table);
// The string `id` of the current table, "" when there is none or it lacks the string.
std::string LoadString(int id);

// Makes a table current for the lifetime of the object; the destructor restores the table
// that was current before (also when the block is left by an exception). Nested scopes
// restore in reverse order.
class Scope {
public:
    explicit Scope(const Table* table) : saved_(SetCurrent(table)) {}
    ~Scope() { SetCurrent(saved_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const Table* saved_;
};

// A resource library: a shared library that holds nothing but a table, exported as the
// data symbol kLibrarySymbol. Loading it runs none of its code.
class ResourceLibrary {
public:
    ResourceLibrary() = default;
    ~ResourceLibrary() { Free(); }
    ResourceLibrary(const ResourceLibrary&) = delete;
    ResourceLibrary& operator=(const ResourceLibrary&) = delete;

    // Loads the library at the absolute `path`. False, with Error() and ErrorText() set and
    // nothing loaded, when the file cannot be loaded (the error numbers of win::Library) or
    // holds no table of this build (error win::kErrorBadExeFormat).
    bool Load(const std::string& path);
    // Unloads the library. Its table is emptied first and stops being the current table, so
    // nothing can read the unloaded module afterwards.
    void Free();
    bool IsLoaded() const { return library_.IsLoaded(); }
    // The library's table; an empty table when nothing is loaded.
    const Table* GetTable() const { return &table_; }
    int Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }

private:
    win::Library library_;
    Table table_;
    int error_ = 0;
    std::string errorText_;
};

} // namespace res
