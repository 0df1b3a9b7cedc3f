#pragma once
// The file-name question of the open and save dialogs, behind an interface: the
// program asks with a QFileDialog, tests answer from a script.
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace tessaryn::dialogs {

struct TFileQuestion {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    std::string title;   // empty: the dialog's own
    std::string filter;  // "description|pattern|description|pattern..."
    std::string folder;  // where the dialog starts
};

struct TFileAnswer {
    std::string path;
    int filterIndex = 1;  // 1-based, as the filter lists them
};

class IFileNameAsker {
public:
    virtual ~IFileNameAsker() = default;
    // The chosen file, or nothing when the user cancelled.
    virtual std::optional<TFileAnswer> ask(const TFileQuestion& question) = 0;
};

// "a|b|c|d" as the pairs (a, b), (c, d); a trailing description without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> splitFilter(const std::string& filter);
// The pairs as QFileDialog name filters: the description, with its pattern appended in
// brackets unless the description already shows it.
std::vector<std::string> nameFilters(const std::string& filter);

// The program's question: a modal QFileDialog. It adds no extension and asks nothing
// about existing files (the commands ask themselves).
class TQtFileNameAsker : public IFileNameAsker {
public:
    explicit TQtFileNameAsker(QWidget* parent = nullptr) : parent_(parent) {}
    std::optional<TFileAnswer> ask(const TFileQuestion& question) override;

private:
    QWidget* parent_;
};

// Answers from a script, in order, and keeps every question; an exhausted script cancels.
class TScriptedFileNameAsker : public IFileNameAsker {
public:
    void answer(std::string path, int filterIndex = 1) { script_.push_back(TFileAnswer{std::move(path), filterIndex}); }
    void cancel() { script_.push_back(std::nullopt); }
    std::optional<TFileAnswer> ask(const TFileQuestion& question) override;
    const std::vector<TFileQuestion>& questions() const { return questions_; }

private:
    std::deque<std::optional<TFileAnswer>> script_;
    std::vector<TFileQuestion> questions_;
};

}  // namespace tessaryn::dialogs
