/*
 * Turns a "description|pattern" filter string into QFileDialog name filters, then asks for a file
 * either with a modal dialog or from a prepared script. The answer carries the chosen path and the
 * 1-based position of the chosen filter.
 */
#include "analysis/presentation/dialogs/FileNameAsker.h"

#include <QFileDialog>
#include <QStringList>

namespace tessaryn::dialogs {

std::vector<std::pair<std::string, std::string>> splitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The `<=` keeps an empty piece after a final bar, so "a|b|" splits into "a", "b" and "".
    // Pairing then drops that odd piece. An empty filter yields one empty part and no pairs.
    while (from <= filter.size()) {
        const std::size_t bar = filter.find('|', from);
        parts.push_back(filter.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

std::vector<std::string> nameFilters(const std::string& filter) {
    std::vector<std::string> out;
    for (const auto& [description, pattern] : splitFilter(filter)) {
        // "Files (*.tsr)" with pattern "*.tsr" already shows "(*.tsr)" and is kept as it is;
        // "Files" becomes "Files (*.tsr)".
        const bool shown = description.find("(" + pattern + ")") != std::string::npos;
        out.push_back(shown ? description : description + " (" + pattern + ")");
    }
    return out;
}

std::optional<TFileAnswer> TQtFileNameAsker::ask(const TFileQuestion& question) {
    const bool save = question.mode == TFileQuestion::Mode::Save;
    QFileDialog dialog(parent_, QString::fromStdString(question.title), QString::fromStdString(question.folder));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const auto& f : nameFilters(question.filter)) filters << QString::fromStdString(f);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // A selected filter not found in the list (indexOf gives -1) is reported as filter 1.
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    return TFileAnswer{dialog.selectedFiles().first().toStdString(), index < 0 ? 1 : index + 1};
}

std::optional<TFileAnswer> TScriptedFileNameAsker::ask(const TFileQuestion& question) {
    questions_.push_back(question);
    if (script_.empty()) return std::nullopt;
    auto next = script_.front();
    script_.pop_front();
    return next;
}

}  // namespace tessaryn::dialogs
