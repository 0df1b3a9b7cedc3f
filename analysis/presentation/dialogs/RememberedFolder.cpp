/*
 * Reads a purpose's remembered folder when constructed and writes the folder of the chosen file
 * back when destroyed. The write-back happens only after chose() was called.
 */
#include "analysis/presentation/dialogs/RememberedFolder.h"

#include <filesystem>
#include <system_error>

namespace tessaryn::dialogs {

namespace {

std::string currentFolder() {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    // If the working folder cannot be read, "." stands in for it.
    return ec ? std::string(".") : here.string();
}

}  // namespace

TRememberedFolder::TRememberedFolder(platform::IniFile& settings, std::string purpose)
    : settings_(settings), purpose_(std::move(purpose)) {
    folder_ = settings_.readString(kPathsSection, purpose_, "");
    if (folder_.empty()) folder_ = currentFolder();
}

TRememberedFolder::~TRememberedFolder() {
    if (!chosen_) return;
    settings_.writeString(kPathsSection, purpose_, folder_);
    // A settings file that cannot be written only loses the remembered folder.
    if (!settings_.path().empty()) settings_.save();
}

void TRememberedFolder::chose(const std::string& filePath) {
    const std::filesystem::path parent = std::filesystem::path(filePath).parent_path();
    // A bare file name has no parent, so the working folder is remembered instead.
    folder_ = parent.empty() ? currentFolder() : parent.string();
    chosen_ = true;
}

}  // namespace tessaryn::dialogs
