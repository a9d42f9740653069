// Gmsh and OpenCASCADE keep some allocations until the process ends (mesher state, reader
// tables): runs under the leak checker (the asan build) are told to ignore theirs. The hook is
// looked up by the checker only; other builds never call it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // OpenCASCADE's libraries are all named libTK*.
    return "leak:libgmsh.so\nleak:libTK\n";
}
