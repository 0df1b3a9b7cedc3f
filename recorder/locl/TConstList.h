#pragma once
// The program's table of numbered texts. Every message the recorder program builds is
// taken from here by number, so a language file can replace it; the table starts with
// the Russian texts.
#include <QString>

#include <vector>

namespace kelvor {

class TConstList {
public:
    // Filled with the Russian defaults.
    TConstList();

    // Entry n; an entry never set (or outside the table) is empty.
    QString GetItems(int n) const;
    // Entries above this number are refused: a language file naming RS2000000000 must
    // not make the table reserve gigabytes.
    static constexpr int kMaxNumber = 99999;

    // Grows the table with empty entries up to n; n outside 0..kMaxNumber is ignored.
    void SetItems(int n, const QString& text);
    int Count() const { return static_cast<int>(items_.size()); }

    // The numbers that carry a default text, ascending.
    static std::vector<int> DefaultNumbers();

private:
    std::vector<QString> items_;
};

}  // namespace kelvor
