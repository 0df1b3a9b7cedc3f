/*
 * Watches WatchFolder for .ecg files and takes them in one at a time. A timer calls tick, which
 * picks the first file in name order that has kept its size and time over two ticks and is not
 * locked. tick loads the file through the intake, moves it into the processed or failed subfolder,
 * finds the patient by the number read from the file and saves through the hooks. Each arrival
 * becomes an entry that showEntry can reload later, from the database when saved and from its file
 * otherwise. first_ and second_ hold the two status lines, and seen_ and stuck_ carry over between
 * ticks.
 */
#include "analysis/core/intake/TMarvolAlerter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "analysis/core/intake/TSensorIntake.h"
#include "analysis/core/signal/TSignal.h"
#include "platform/IniFile.h"

namespace fs = std::filesystem;

namespace tessaryn {

TMarvolAlerter::TMarvolAlerter(TSensorIntake& intake, TSignal& signal, Hooks hooks)
    : intake_(intake), signal_(signal), hooks_(std::move(hooks)) {
    timer_.setInterval(kTickMs);
    // The timer runs only after SetAutoLoad(true), which readSettings calls with the stored flag.
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void TMarvolAlerter::SetAutoLoad(bool on) {
    autoLoad_ = on;
    if (on)
        timer_.start();
    else
        timer_.stop();
}

namespace {
constexpr const char* kSection = "Marvolen_Settings";
}

void TMarvolAlerter::readSettings(const platform::IniFile& ini) {
    WatchFolder = ini.readString(kSection, "MarvolDirPath", "");
    SetAutoLoad(ini.readBool(kSection, "MarvolAutoLoadIsAllowed", false));
}

void TMarvolAlerter::writeSettings(platform::IniFile& ini) const {
    ini.writeString(kSection, "MarvolDirPath", WatchFolder.string());
    ini.writeBool(kSection, "MarvolAutoLoadIsAllowed", autoLoad_);
}

bool TMarvolAlerter::showEntry(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return false;
    shown_ = index;
    char text[96];
    // The index counts from 0 but the text counts from 1, so index 0 of 3 entries shows "(1 из
    // 3)".
    std::snprintf(text, sizeof text, "Просмотр измерения ЭКГ (%d из %d).", index + 1,
                  static_cast<int>(entries_.size()));
    first_ = {text, false};
    second_ = {"Загрузка...", false};
    const Entry& e = entries_[static_cast<std::size_t>(index)];
    bool ok = false;
    // Only a saved entry with a database id, and with the hook set, is loaded from the database.
    // Every other entry loads from its file, where LoadMarvolenFile returns 0 on success.
    if (e.saved && e.id >= 0 && hooks_.loadFromDatabase) {
        ok = hooks_.loadFromDatabase(e.id);
        if (ok) signal_.setSavedToDb(true);
    } else {
        ok = intake_.LoadMarvolenFile(e.path) == 0;
    }
    second_ = ok ? Line{"Загрузка... успешно.", false} : Line{"Загрузка не успешна!", true};
    return ok;
}

void TMarvolAlerter::markShownSaved(std::int32_t id) {
    // Does nothing when no entry is shown.
    if (shown_ < 0 || shown_ >= static_cast<int>(entries_.size())) return;
    entries_[static_cast<std::size_t>(shown_)].id = id;
    entries_[static_cast<std::size_t>(shown_)].saved = true;
}

bool TMarvolAlerter::fileSettled(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    const auto mtime = fs::last_write_time(path, ec);
    if (ec) return false;
    const auto it = seen_.find(path);
    const bool unchanged = it != seen_.end() && it->second.size == size && it->second.mtime == mtime;
    seen_[path] = {size, mtime};
    // The current size and time are always recorded. A first sighting or any change returns false,
    // so a file must stay unchanged across two ticks before it is taken.
    if (!unchanged) return false;
    // A writer that locks its file (flock) still owns it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A non-blocking exclusive lock; when it is obtained, it is released at once.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) ::flock(fd, LOCK_UN);
    ::close(fd);
    return free;
}

// Moves the file into WatchFolder/folder (created when missing) without replacing
// an earlier file of the same name; empty on failure.
fs::path TMarvolAlerter::moveInto(const fs::path& file, const char* folder) {
    std::error_code ec;
    const fs::path dir = WatchFolder / folder;
    fs::create_directories(dir, ec);
    fs::path target = dir / file.filename();
    for (int n = 2; fs::exists(target, ec); ++n)
        target = dir / (file.stem().string() + " (" + std::to_string(n) + ")" + file.extension().string());
    fs::rename(file, target, ec);
    return ec ? fs::path{} : target;
}

bool TMarvolAlerter::tick() {
    if (!autoLoad_ || WatchFolder.empty()) return false;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(WatchFolder, ec)) {
        std::error_code fe;
        if (!e.is_regular_file(fe)) continue;
        std::string ext = e.path().extension().string();
        // The extension is lowercased so that ".ECG" also matches. Paths in stuck_ are never taken
        // again.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".ecg" && !stuck_.count(e.path())) files.push_back(e.path());
    }
    if (ec) return false;
    // Name order, so that a batch is taken in the order the partner software named it.
    std::sort(files.begin(), files.end());
    // Forget what left the folder.
    for (auto it = seen_.begin(); it != seen_.end();)
        it = std::find(files.begin(), files.end(), it->first) == files.end() ? seen_.erase(it) : std::next(it);

    fs::path file;
    for (const auto& f : files)
        if (fileSettled(f)) {
            file = f;
            break;
        }
    if (file.empty()) return false;
    // Dropped from seen_, so if the file stays in the folder it must settle again before it is
    // taken.
    seen_.erase(file);

    // Entries pile up while visible_ stays set. The first arrival after it is cleared starts a new
    // list.
    if (!visible_) entries_.clear();
    visible_ = true;
    first_ = {"Пришло новое измерение ЭКГ.", false};
    second_ = {"Загрузка...", false};
    if (hooks_.playSound && !SoundFile.empty()) hooks_.playSound(SoundFile);
    entries_.push_back({file, -1, false});
    shown_ = static_cast<int>(entries_.size()) - 1;
    // This reference stays valid, because nothing is added to entries_ further down.
    Entry& entry = entries_.back();

    int patientNumber = 0;
    if (intake_.LoadMarvolenFile(file, &patientNumber) != 0) {
        // A file that cannot be moved goes into stuck_, so later ticks do not load it again.
        if (moveInto(file, kFailedFolder).empty()) stuck_.insert(file);
        second_ = {"Загрузка не успешна!", true};
        return true;
    }
    const fs::path processed = moveInto(file, kProcessedFolder);
    if (processed.empty())
        stuck_.insert(file);
    else
        entry.path = processed;
    first_ = {"Загрузка... успешно.", false};
    second_ = {"Сохранение в БД...", false};
    // An unset hook counts as no patient found.
    const std::optional<int> patient = hooks_.findPatient ? hooks_.findPatient(patientNumber) : std::nullopt;
    if (!patient) {
        second_ = {"Ошибка сохранения в БД!", true};
        return true;
    }
    // No save is tried while recording, or when the signal has nothing to save.
    if (!intake_.Recording() && signal_.HasSavableData() && hooks_.saveToDatabase) {
        const int id = hooks_.saveToDatabase(*patient);
        if (id >= 0) {
            entry.id = id;
            entry.saved = true;
            second_ = {"Сохранение в БД... успешно.", false};
        } else {
            // A refused save is not reported as success.
            second_ = {"Ошибка сохранения в БД!", true};
        }
    }
    // true means a file was taken, whether or not the load and the save succeeded.
    return true;
}

}  // namespace tessaryn
