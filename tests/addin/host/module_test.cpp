// The add-in module: its class table, class factories, unload rule, application object and
// help path, and the choice of its resources.
#include "addin_support.h"

#include "addin/host/addin_module.h"
#include "addin/host/edo.h"
#include "addin/host/resource_dll.h"

using support::AddinSession;

// Two routes to the same classes are checked: the table TollenClasses() returns, read by index,
// and DllGetClassObject, which looks a class up by its id.
TEST(AddinModule, ServesTheAddinAndTheExtensionObjectByTheirClassIds) {
    const host::AddinModule* module = TollenClasses();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->version, host::kAddinModuleVersion);
    // Stops the test on a wrong count, because entries 0 and 1 are indexed directly below.
    ASSERT_EQ(module->classCount, 2);
    EXPECT_STREQ(module->classes[0].clsid, "{473FB206-7329-445F-B3DA-61FFE35040F4}");
    EXPECT_EQ(module->classes[0].category, host::kAddinCategory);
    EXPECT_STREQ(module->classes[1].clsid, "{29ADE522-D850-4C72-8A1C-DF9B0EC57C4F}");
    // The second class carries no category, so code that walks the table must accept a null here.
    EXPECT_EQ(module->classes[1].category, nullptr);

    // Starts empty, so the check after the unknown class id shows that a failed lookup hands out
    // no factory.
    std::shared_ptr<ClassFactory> factory;
    EXPECT_EQ(DllGetClassObject("{00000000-0000-0000-0000-000000000000}", &factory),
              host::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    // The class id is a known one here, so the error can come only from the null out pointer.
    EXPECT_EQ(DllGetClassObject(kAddinClsid, nullptr), host::E_POINTER);
    ASSERT_EQ(DllGetClassObject(kEdoClsid, &factory), host::S_OK);
    auto edo = factory->CreateInstance();
    EXPECT_NE(host::Query<host::ExtensionDataObject>(edo), nullptr);
    EXPECT_EQ(host::Query<host::AddinServer>(edo), nullptr);
}

// The answer depends on state shared by the whole process: an object still held from an earlier
// test would already fail the first check.
TEST(AddinModule, CannotUnloadWhileAnObjectOfItLives) {
    ASSERT_EQ(DllCanUnloadNow(), host::S_OK);
    {
        // The inner block bounds the object's life: edo is released at its closing brace, before
        // unloading is asked about again.
        auto edo = TollenClasses()->classes[1].create();
        ASSERT_NE(edo, nullptr);
        EXPECT_EQ(DllCanUnloadNow(), host::S_FALSE);
    }
    EXPECT_EQ(DllCanUnloadNow(), host::S_OK);
    // Registration has nothing to write here.
    EXPECT_EQ(DllRegisterServer(), host::S_OK);
    EXPECT_EQ(DllUnregisterServer(), host::S_OK);
}

// Only a final ".hlp", in any letter case, is replaced: "Tollen.Hlp" becomes "Tollen.chm", while
// "Tollen.CHM" keeps its capitals and "hlp", having no dot, stays whole.
TEST(AddinModule, HelpPathEndsInChmKeepingTheRestOfThePath) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/Opt/Dravel/AddIns/Tollen.HLP", "/Opt/Dravel/AddIns/Tollen.chm"},
        {"/opt/x/tollen.hlp", "/opt/x/tollen.chm"},
        {"/Opt/X/Tollen.Hlp", "/Opt/X/Tollen.chm"},
        {"/Opt/X/Tollen.CHM", "/Opt/X/Tollen.CHM"},
        {"/Opt/X/Tollen", "/Opt/X/Tollen"},
        {"hlp", "hlp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChmHelpPath(c.path), c.expected) << c.path;
}

TEST(AddinModule, StartsWithTheProfileKeyAndTheHelpFileBesideTheLibrary) {
    AddinSession s;
    CTollenApp* app = GetTollenApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->RegistryKey(), "VESK");
    std::string folder = std::filesystem::path(support::TollenPath()).parent_path().string();
    EXPECT_EQ(app->HelpFilePath(), folder + "/Tollen.chm");
}

TEST(AddinModule, AResourceLibraryBesideTheAddinOnlyIsNotUsed) {
    // The test program's folder (the host program's) has no resource library; the add-in's
    // folder has one.
    std::string besideAddin =
        std::filesystem::path(support::TollenPath()).parent_path() / "libTollenResx64.so";
    // Without this file the test would pass for the wrong reason, since there would be nothing to
    // ignore.
    ASSERT_TRUE(std::filesystem::exists(besideAddin));
    AddinSession s;
    ASSERT_NE(GetResourceTable(), nullptr);
    EXPECT_EQ(GetResourceTable(), &OwnResources());
    EXPECT_FALSE(IsResourceLibraryLoaded());
    // A library that is merely absent from the program's folder is passed over silently, with no
    // error box.
    EXPECT_TRUE(ui::TheDriver().BoxTexts().empty());
    {
        ResourceScope scope;
        EXPECT_EQ(res::LoadString(2015), "Tollen: built-in resources");
    }
    // Disconnecting resets the table to null, so pointers from GetResourceTable() must not be kept
    // across an unload.
    ASSERT_EQ(s.session.UnloadAddin().status, 0);
    EXPECT_EQ(GetResourceTable(), nullptr);
    // A new connection chooses again.
    ASSERT_TRUE(s.session.LoadAddin(support::TollenPath()).Ok());
    EXPECT_EQ(GetResourceTable(), &OwnResources());
}
