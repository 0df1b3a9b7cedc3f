#pragma once
// The last folder of a file dialog, per purpose, in the settings file's [Settings_Paths]
// section. The folder of the chosen file is written back when the object is released.
#include <string>

#include "platform/IniFile.h"

namespace tessaryn::dialogs {

inline constexpr const char* kPathsSection = "Settings_Paths";
inline constexpr const char* kPurposeSignalFiles = "Saving_TSR";
inline constexpr const char* kPurposeMarvolenFiles = "LoadFromMarvolenFile";

class TRememberedFolder {
public:
    // `settings` must outlive this object. Without a remembered folder the dialog
    // starts in the current folder.
    TRememberedFolder(platform::IniFile& settings, std::string purpose);
    ~TRememberedFolder();
    TRememberedFolder(const TRememberedFolder&) = delete;
    TRememberedFolder& operator=(const TRememberedFolder&) = delete;

    const std::string& folder() const { return folder_; }
    // The user chose this file: its folder is where the next dialog starts.
    void chose(const std::string& filePath);

private:
    platform::IniFile& settings_;
    std::string purpose_;
    std::string folder_;
    bool chosen_ = false;
};

}  // namespace tessaryn::dialogs
