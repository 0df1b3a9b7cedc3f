#pragma once
// TMarvolAlerter: picks up the measurements the partner recorder's software drops
// into a folder as ".ecg" files, loads each through the intake and stores it in the
// database without user action. The alert window is drawn elsewhere from lines().
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace tessaryn {

class TSensorIntake;
class TSignal;

class TMarvolAlerter {
public:
    struct Hooks {
        // The patient's key for a personal number ("select KEYFIELD from patients
        // where TABNUM = ..."), nothing when there is no such patient.
        std::function<std::optional<int>(int patientNumber)> findPatient;
        // SaveToDatabase: the new measurement's id, or -1.
        std::function<int(int patientKey)> saveToDatabase;
        // Asynchronous, errors ignored.
        std::function<void(const std::filesystem::path&)> playSound;
        // Loads a stored measurement by id into the model; false when it cannot.
        std::function<bool(int measurementId)> loadFromDatabase;
    };
    struct Entry {
        std::filesystem::path path;
        std::int32_t id = -1;
        bool saved = false;
    };
    struct Line {
        std::string text;
        bool red = false;
    };

    inline static const char* const kFailedFolder = "ECGs_Failed";
    inline static const char* const kProcessedFolder = "ECGs_Processed";
    static constexpr int kTickMs = 2000;

    TMarvolAlerter(TSensorIntake& intake, TSignal& signal, Hooks hooks = {});
    TMarvolAlerter(const TMarvolAlerter&) = delete;
    TMarvolAlerter& operator=(const TMarvolAlerter&) = delete;

    std::filesystem::path WatchFolder;  // "MarvolDirPath"
    std::filesystem::path SoundFile;    // program folder + "/SOUNDS/MARVOL/NewMeasurementNotif.wav"
    bool AutoLoad() const { return autoLoad_; }
    void SetAutoLoad(bool on);          // "MarvolAutoLoadIsAllowed": the timer runs while on

    // "MarvolDirPath" and "MarvolAutoLoadIsAllowed" in section "Marvolen_Settings".
    void readSettings(const platform::IniFile& ini);
    void writeSettings(platform::IniFile& ini) const;

    // One look at the folder (the timer's work); true when a file was taken.
    bool tick();

    // The alert window's arrows: visible with two entries or more, enabled by position.
    bool arrowsVisible() const { return entries_.size() >= 2; }
    bool canShowPrevious() const { return shown_ > 0; }
    bool canShowNext() const { return shown_ >= 0 && shown_ + 1 < static_cast<int>(entries_.size()); }
    // Shows entry `index` (0-based): from the database when it was saved there, else
    // from its file again. False when the load failed or there is no such entry.
    bool showEntry(int index);
    // The user saved the shown measurement with the save command.
    void markShownSaved(std::int32_t id);

    const std::vector<Entry>& entries() const { return entries_; }
    int shownIndex() const { return shown_; }
    bool windowVisible() const { return visible_; }
    void hideWindow() { visible_ = false; }
    // The alert window's two text lines.
    const Line& firstLine() const { return first_; }
    const Line& secondLine() const { return second_; }

    // A file is taken once it has kept its size and modification time for a whole
    // tick and nobody holds a lock on it: Linux has no sharing modes, so a file that
    // is still growing, or locked by its writer, is left for a later tick.
    bool fileSettled(const std::filesystem::path& path);

private:
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime;
    };
    std::filesystem::path moveInto(const std::filesystem::path& file, const char* folder);

    TSensorIntake& intake_;
    TSignal& signal_;
    Hooks hooks_;
    QTimer timer_;
    bool autoLoad_ = false;
    std::map<std::filesystem::path, Seen> seen_;
    std::set<std::filesystem::path> stuck_;  // could not be moved aside: not taken again
    std::vector<Entry> entries_;
    int shown_ = -1;
    bool visible_ = false;
    Line first_, second_;
};

}  // namespace tessaryn
