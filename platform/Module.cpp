/*
 * Owns a dlopen handle in a Module that closes it on destruction, binds symbols with dlsym, and
 * finds folders from /proc/self/exe and dladdr so that modules can be looked up beside the
 * program.
 */
#include "platform/Module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace platform {

Module::~Module() {
    if (handle_) dlclose(handle_);
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every symbol at load time, so a module with a missing dependency fails
    // here rather than at its first call. RTLD_LOCAL keeps its symbols out of the lookups of
    // modules loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        if (error) {
            // dlerror can return null; the fallback message names the path.
            const char* e = dlerror();
            *error = e ? e : ("cannot load " + path);
        }
        return nullptr;
    }
    return std::unique_ptr<Module>(new Module(h, path));
}

void* Module::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

// Examples: "/opt/app/prog" gives "/opt/app", "prog" gives ".", and "/prog" gives an empty string.
static std::string dirOf(const std::string& file) {
    const auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

std::string programDir() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero, so the string is built from the length it returns.
    // A failure or an empty result falls back to the current folder.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return dirOf(std::string(buf, static_cast<std::size_t>(n)));
}

std::string modulePath(const std::string& name) { return programDir() + "/MODULES/" + name + ".so"; }

std::string libraryDirOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return ".";
    char resolved[PATH_MAX];
    // realpath resolves symbolic links and relative names; if it fails, the name reported by
    // dladdr is used as it is.
    if (realpath(info.dli_fname, resolved)) return dirOf(resolved);
    return dirOf(info.dli_fname);
}

}  // namespace platform
