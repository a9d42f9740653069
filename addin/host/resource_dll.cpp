// The resource library and the resource scopes.
//
// Two process-wide values: the library (loaded by this add-in, or not) and the resource table in
// use (the library's table, the own table, or none before the first connection). Invariants:
//  1. When the table in use is not the own table, it is the table of the library loaded now.
//  2. Freeing the library forgets both values, so no later connection can use a freed library.
#include "addin/host/resource_dll.h"

#include "addin/tree/tree.h"
#include "ui/msgbox.h"
#include "win/module.h"

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>

extern "C" const ResTable TollenOwnResources;

namespace {

struct ResourceState {
    res::ResourceLibrary library;         // the resource library as loaded by the add-in
    const res::Table* resource = nullptr; // the table in use; null before a choice
};

ResourceState& state() {
    static ResourceState s;
    return s;
}

} // namespace

const res::Table& OwnResources() {
    static const res::Table own(&TollenOwnResources);
    return own;
}

const res::Table* GetResourceTable() {
    return state().resource;
}

bool IsResourceLibraryLoaded() {
    return state().library.IsLoaded();
}

void LoadResourceDll() {
    ResourceState& s = state();
    // The host program's folder (the process's own executable, not the add-in's module).
    std::string folder = win::ExecutableFolder();
    std::string path = folder + res::kLibraryFileName;
    struct stat info;
    if (!folder.empty() && ::stat(path.c_str(), &info) == 0) {
        if (s.library.Load(path)) {
            s.resource = s.library.GetTable();
        } else {
            std::fprintf(stderr, "Tollen: the resource library cannot be loaded: %s\n",
                         s.library.ErrorText().c_str());
            ui::AfxMessageBox("Error = " + std::to_string(s.library.Error()), ui::MB_OK);
            s.resource = nullptr;
        }
    }
    if (!s.resource)
        s.resource = &OwnResources();
    LoadUnitTableNames();
    DetectDecimalComma();
}

void FreeResourceDll() {
    ResourceState& s = state();
    if (s.library.IsLoaded())
        s.library.Free();
    s.resource = nullptr;
}

ResourceScope::ResourceScope() : scope_(state().resource ? state().resource : &OwnResources()) {}

ModuleStateScope::ModuleStateScope() : scope_(&OwnResources()) {}

std::string LoadAddinString(int id) {
    ResourceScope scope;
    return res::LoadString(id);
}

int AddinMessageBox(int id, unsigned style) {
    ResourceScope scope;
    return ui::AfxMessageBox(static_cast<unsigned>(id), style);
}
