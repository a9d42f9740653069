// The add-in module libTollen.so: its application object, the classes it serves to the host
// (the add-in object and the extension data object), the module lock count, and the exports
// the host uses to reach them.
//
// The host loads the library by path, calls `TollenClasses()` for its class table, starts the
// module (`CTollenApp::InitInstance`), creates the add-in object by its class id and connects it;
// it unloads the library only when `DllCanUnloadNow` answers S_OK.
//
// There is no system registry here: hostsim loads the add-in by its path, so the two
// registration scripts and the type library have nothing to write; `DllRegisterServer` and
// `DllUnregisterServer` answer S_OK and do nothing.
#pragma once

#include "host/sinks.h"
#include "ui/libapp.h"

#include <functional>
#include <memory>
#include <string>

// Class ids served by the module (in the order of its object map) and the type library id.
constexpr const char* kAddinClsid = "{473FB206-7329-445F-B3DA-61FFE35040F4}";
constexpr const char* kEdoClsid = "{29ADE522-D850-4C72-8A1C-DF9B0EC57C4F}";
constexpr const char* kTypeLibraryId = "{5AFD2267-1D7D-4984-8089-B925155B58AE}";

// The application object of the add-in library.
class CTollenApp : public ui::LibraryApp {
  public:
    CTollenApp();
    // Profile key "VESK"; the help file becomes a compiled HTML help file (".hlp" -> ".chm").
    // True.
    bool InitInstance() override;
    // Ends the module: the pane singleton goes; 0.
    int ExitInstance() override;
};
// The running application object; null while the module is not started.
CTollenApp* GetTollenApp();

// The help path with a ".hlp" ending (any letter case) replaced by ".chm"; any other path
// unchanged.
std::string ChmHelpPath(const std::string& path);

// Module locks: every object of the module (add-in object, extension object, event sinks,
// class factories) holds one while it lives.
class ModuleObject {
  public:
    ModuleObject();
    ModuleObject(const ModuleObject&);
    ~ModuleObject();
};
int ModuleLockCount();

// A class factory of one of the module's classes.
class ClassFactory : public host::Unknown,
                     public std::enable_shared_from_this<ClassFactory>,
                     ModuleObject {
  public:
    static constexpr std::string_view kIid = "IClassFactory";
    explicit ClassFactory(std::shared_ptr<host::Unknown> (*create)()) : create_(create) {}
    std::shared_ptr<void> QueryInterface(std::string_view iid) override;
    // A new object of the class, null when it cannot be made.
    std::shared_ptr<host::Unknown> CreateInstance();

  private:
    std::shared_ptr<host::Unknown> (*create_)();
};

// The exports (each switches to the module's state first).
// S_OK when no object of the module lives (lock count 0), S_FALSE otherwise.
host::HResult DllCanUnloadNow();
// The class factory of `clsid` into `factory`; CLASS_E_CLASSNOTAVAILABLE for any other class id,
// E_POINTER without an out pointer.
host::HResult DllGetClassObject(const std::string& clsid, std::shared_ptr<ClassFactory>* factory);
// S_OK: nothing to register here (see above).
host::HResult DllRegisterServer();
host::HResult DllUnregisterServer();

extern "C" const host::AddinModule* TollenClasses();

// Runs a host entry point: in the add-in's module state, with a COM error (or any other error)
// raised inside answered as E_FAIL, so that it ends that call only.
host::HResult AddinEntry(const std::function<host::HResult()>& body);
