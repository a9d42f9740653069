// The loader check of a folder: each ELF file is a program (it names a loader in its
// PT_INTERP header) or a shared library (ET_DYN without one). The dynamic loader itself
// judges them, never a parse of its printed text:
//  - a program: `LOADER --list PROGRAM` maps the program with all its libraries, as starting
//    it would (its run path, $ORIGIN included), and ends without running it; its exit status
//    tells whether every library was found. Only this program's own loader is run: a program
//    that names another one is a problem in itself.
//  - a library: dlopen with RTLD_NOW in a child process, which also binds every symbol; the
//    child's dlerror text is the reason. Its constructors run in the child only.
#include "runtime.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ElfFile {
    enum class Kind { NotElf, Program, Library, Other, Foreign } kind = Kind::NotElf;
    std::string loader; // PT_INTERP of a program
};

// Reads the ELF header and the program headers of `path`. Foreign: an ELF file of another
// class or byte order than this program's, or one whose headers do not hold together.
ElfFile readElf(const std::string& path) {
    ElfFile file;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return file;
    file.kind = ElfFile::Kind::Foreign;
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_phentsize != sizeof(Elf64_Phdr))
        return file;
    if (header.e_type != ET_EXEC && header.e_type != ET_DYN) {
        file.kind = ElfFile::Kind::Other; // object files, core files: nothing to load
        return file;
    }
    for (unsigned i = 0; i < header.e_phnum; i++) {
        Elf64_Phdr ph{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + uint64_t(i) * sizeof ph));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph))
            return file;
        if (ph.p_type != PT_INTERP)
            continue;
        if (ph.p_filesz == 0 || ph.p_filesz > 4096)
            return file;
        std::string loader(ph.p_filesz, '\0');
        in.seekg(static_cast<std::streamoff>(ph.p_offset));
        if (!in.read(loader.data(), static_cast<std::streamsize>(loader.size())))
            return file;
        loader.resize(std::strlen(loader.c_str()));
        file.loader = loader;
        file.kind = ElfFile::Kind::Program;
        return file;
    }
    file.kind = header.e_type == ET_DYN ? ElfFile::Kind::Library : ElfFile::Kind::Other;
    return file;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// "" when the program loads; else the reason.
std::string checkProgram(const std::string& path, const ElfFile& elf, const std::string& loader) {
    if (elf.loader != loader)
        return "it names the loader " + elf.loader + ", not this system's " + loader;
    CommandOptions options;
    options.discardOutput = true;
    options.captureErrors = true;
    options.noInput = true;
    CommandResult r = RunCommand({loader, "--list", path}, options);
    if (!r.started)
        return "the loader " + loader + " cannot be run: " + r.errors;
    if (r.exitCode == 0)
        return "";
    std::string message = trimmed(r.errors);
    return message.empty() ? "the loader ends with exit code " + std::to_string(r.exitCode)
                           : message;
}

// "" when the library loads with every symbol bound; else the reason.
std::string checkLibrary(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string("no pipe to the checking process: ") + std::strerror(errno);
    pid_t pid = ::fork();
    if (pid < 0) {
        int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("no checking process: ") + std::strerror(error);
    }
    if (pid == 0) {
        // The child: what the library's start-up code prints goes nowhere.
        ::close(fds[0]);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            ::_exit(0);
        const char* error = ::dlerror();
        if (error && ::write(fds[1], error, std::strlen(error)) < 0)
            ::_exit(2);
        ::_exit(1);
    }
    ::close(fds[1]);
    std::string message;
    char buffer[1024];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            message.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    if (WIFSIGNALED(status))
        return "loading it ends with signal " + std::to_string(WTERMSIG(status));
    message = trimmed(message);
    return message.empty() ? "it does not load" : message;
}

} // namespace

std::string OwnLoader() {
    ElfFile self = readElf("/proc/self/exe");
    return self.kind == ElfFile::Kind::Program ? self.loader : "";
}

FolderCheck CheckFolder(const std::string& folder, const std::string& loader) {
    FolderCheck check;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (ec) {
        check.problems.push_back({folder, "the folder cannot be read: " + ec.message()});
        return check;
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
        ElfFile elf = readElf(path.string());
        std::string reason;
        switch (elf.kind) {
        case ElfFile::Kind::NotElf:
        case ElfFile::Kind::Other:
            continue;
        case ElfFile::Kind::Foreign:
            reason = "it is no program or library of this machine";
            break;
        case ElfFile::Kind::Program:
            check.programs++;
            reason = checkProgram(path.string(), elf, loader);
            break;
        case ElfFile::Kind::Library:
            check.libraries++;
            reason = checkLibrary(path.string());
            break;
        }
        if (!reason.empty())
            check.problems.push_back({path.filename().string(), reason});
    }
    return check;
}
