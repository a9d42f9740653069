// The add-in's resources: its own table (built into libTollen.so) or the resource library
// libTollenResx64.so from the host program's folder, chosen at each connection, and the scopes
// that make one of them current.
//
// Every dialog's construction and initialisation, every string load and every message box built
// from a string id runs inside a `ResourceScope`, so that all texts and dialogs come from the
// chosen table. Entry points called by the host switch to the add-in's module state first
// (`ModuleStateScope`): its own table, as outside any resource scope.
#pragma once

#include "resources/table.h"

#include <string>

// The add-in's built-in table.
const res::Table& OwnResources();
// The table the add-in uses (the resource library's or its own); null before the first
// `LoadResourceDll` and after `FreeResourceDll`.
const res::Table* GetResourceTable();
// True while the resource library is loaded by the add-in.
bool IsResourceLibraryLoaded();

// Chooses the resource table: the resource library from the host program's folder when it
// exists and loads, else the add-in's own table. A library that exists but cannot be loaded
// shows one box "Error = %d" with the loader's error number (its text goes to standard error).
// Then fills the names of the unit and result tables and decides the decimal separator.
void LoadResourceDll();
// Frees the resource library when it is loaded and forgets both handles, so that a later
// connection chooses again and nothing reads the freed library.
void FreeResourceDll();

// Makes the chosen table (the own one before any choice) current for its lifetime; restores the
// previous one at the end, also when left by an exception. Nests.
class ResourceScope {
  public:
    ResourceScope();
    ResourceScope(const ResourceScope&) = delete;
    ResourceScope& operator=(const ResourceScope&) = delete;

  private:
    res::Scope scope_;
};

// Makes the add-in's own table current for its lifetime (an entry point's module state).
class ModuleStateScope {
  public:
    ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

  private:
    res::Scope scope_;
};

// String `id` of the chosen table (loaded inside a resource scope); "" when it lacks it.
std::string LoadAddinString(int id);
// A message box with string `id` of the chosen table; returns the answer.
int AddinMessageBox(int id, unsigned style);
