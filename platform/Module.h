#pragma once
// Run-time loaded modules ("MODULES/<name>.so" beside the program) and their
// functions bound by name.
#include <memory>
#include <string>

namespace platform {

class Module {
public:
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads a shared object; on failure returns nullptr and describes why in `error`.
    static std::unique_ptr<Module> load(const std::string& path, std::string* error = nullptr);

    const std::string& path() const { return path_; }
    void* symbol(const char* name) const;
    template <class F>
    F resolve(const char* name) const {
        return reinterpret_cast<F>(symbol(name));
    }

private:
    Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

// Folder of the running program (without a trailing slash).
std::string programDir();
// programDir() + "/MODULES/" + name + ".so"
std::string modulePath(const std::string& name);
// Folder of the shared object that contains `address` (a function or object of it).
std::string libraryDirOf(const void* address);

}  // namespace platform
