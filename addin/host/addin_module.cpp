// The add-in module: application object, module locks, class factories and exports.
//
// State: the application object (made when the host starts the module, gone when it ends it)
// and the lock count. Invariant: the lock count is the number of live objects of the module's
// classes (add-in object, extension objects, sinks, factories); the host unloads the library
// only at 0, so no object outlives the code behind it.
#include "addin/host/addin_module.h"

#include "addin/host/connection.h"
#include "addin/host/edo.h"
#include "addin/host/resource_dll.h"
#include "addin/tree/tree.h"

#include <atomic>
#include <cctype>

namespace {

std::atomic<int> g_locks{0};
std::unique_ptr<CTollenApp> g_app;

std::shared_ptr<host::Unknown> makeAddin() {
    return std::make_shared<CTollenAddin>();
}
std::shared_ptr<host::Unknown> makeEdo() {
    return std::make_shared<CTollenEDO>();
}

// The module's object map, in this order.
struct MapEntry {
    const char* clsid;
    std::shared_ptr<host::Unknown> (*create)();
};
const MapEntry kObjectMap[] = {{kAddinClsid, makeAddin}, {kEdoClsid, makeEdo}};

// Objects are made through the class factories, as the host's class-table entries ask.
std::shared_ptr<host::Unknown> createThroughFactory(const char* clsid) {
    std::shared_ptr<ClassFactory> factory;
    if (host::Failed(DllGetClassObject(clsid, &factory)))
        return nullptr;
    return factory->CreateInstance();
}
std::shared_ptr<host::Unknown> createAddin() {
    return createThroughFactory(kAddinClsid);
}
std::shared_ptr<host::Unknown> createEdo() {
    return createThroughFactory(kEdoClsid);
}

int moduleInit() {
    ModuleStateScope module;
    g_app = std::make_unique<CTollenApp>();
    if (!g_app->InitInstance()) {
        g_app.reset();
        return 0;
    }
    return 1;
}

void moduleExit() {
    ModuleStateScope module;
    if (g_app)
        g_app->ExitInstance();
    g_app.reset();
}

host::HResult canUnloadNow() {
    return DllCanUnloadNow();
}

const host::AddinClass kClasses[] = {
    {kAddinClsid, host::kAddinCategory.data(), createAddin},
    {kEdoClsid, nullptr, createEdo},
};
const host::AddinModule kModule = {
    host::kAddinModuleVersion, moduleInit, moduleExit, canUnloadNow, kClasses, 2};

} // namespace

// ---------------------------------------------------------------------------------------------
// Application object.

CTollenApp::CTollenApp()
    : ui::LibraryApp("Tollen", reinterpret_cast<const void*>(&TollenClasses)) {}

bool CTollenApp::InitInstance() {
    SetRegistryKey("VESK");
    SetHelpFilePath(ChmHelpPath(HelpFilePath()));
    return true;
}

int CTollenApp::ExitInstance() {
    CFeaManager::Instance().RemoveAllDocuments();
    DestroyPaneSingleton();
    return 0;
}

CTollenApp* GetTollenApp() {
    return g_app.get();
}

std::string ChmHelpPath(const std::string& path) {
    if (path.size() < 4)
        return path;
    std::string ending = path.substr(path.size() - 4);
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending != ".hlp")
        return path;
    return path.substr(0, path.size() - 4) + ".chm";
}

// ---------------------------------------------------------------------------------------------
// Locks and factories.

ModuleObject::ModuleObject() {
    g_locks++;
}
ModuleObject::ModuleObject(const ModuleObject&) {
    g_locks++;
}
ModuleObject::~ModuleObject() {
    g_locks--;
}
int ModuleLockCount() {
    return g_locks.load();
}

std::shared_ptr<void> ClassFactory::QueryInterface(std::string_view iid) {
    return host::AnswerQuery<ClassFactory>(this, iid);
}

std::shared_ptr<host::Unknown> ClassFactory::CreateInstance() {
    ModuleStateScope module;
    return create_ ? create_() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Exports.

host::HResult DllCanUnloadNow() {
    ModuleStateScope module;
    return g_locks.load() == 0 ? host::S_OK : host::S_FALSE;
}

host::HResult DllGetClassObject(const std::string& clsid, std::shared_ptr<ClassFactory>* factory) {
    ModuleStateScope module;
    if (!factory)
        return host::E_POINTER;
    for (const MapEntry& entry : kObjectMap)
        if (clsid == entry.clsid) {
            *factory = std::make_shared<ClassFactory>(entry.create);
            return host::S_OK;
        }
    return host::CLASS_E_CLASSNOTAVAILABLE;
}

host::HResult DllRegisterServer() {
    return host::S_OK;
}

host::HResult DllUnregisterServer() {
    return host::S_OK;
}

extern "C" __attribute__((visibility("default"))) const host::AddinModule* TollenClasses() {
    return &kModule;
}

host::HResult AddinEntry(const std::function<host::HResult()>& body) {
    ModuleStateScope module;
    try {
        return body();
    } catch (...) {
        return host::E_FAIL;
    }
}
