// Third-party libraries that keep some allocations until the process ends or lose them
// themselves: runs under the leak checker (the asan build) are told to ignore theirs. The hook
// is looked up by the checker only; other builds never call it.
//  - Gmsh and OpenCASCADE (all libraries named libTK*) keep mesher state and reader tables.
//  - glibc's newlocale loses its copy of the LOCPATH search list (built with __argz_add_sep)
//    on each call while LOCPATH is set, even when the caller frees every locale it made; the
//    add-in's decimal-point guard makes one locale per guarded write, and its test sets
//    LOCPATH to compile a locale of its own. Its own frames are matched: the fast unwinder
//    cannot walk past them.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgmsh.so\nleak:libTK\nleak:__argz_add_sep\n";
}
