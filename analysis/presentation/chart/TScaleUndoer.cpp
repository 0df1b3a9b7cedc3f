/*
 * Pops zoom undo entries, telling the user with a message box when the stack is empty, and places
 * wave-label boxes one at a time, keeping only those that touch no box placed before.
 */
#include "analysis/presentation/chart/TScaleUndoer.h"

#include "platform/MessageBox.h"

namespace tessaryn::charts {

std::optional<TScaleEntry> TScaleUndoer::Pop() {
    if (entries_.empty()) {
        platform::messageBox("Nothing to undo.", "Error", platform::MessageKind::Error);
        return std::nullopt;
    }
    TScaleEntry e = entries_.back();
    entries_.pop_back();
    return e;
}

bool TMarksSeparator::TryPlace(int x, int y, int kind) {
    Box b{};
    switch (kind) {
    // Each kind offsets its box from the anchor towards where its text sits; kind 0 at (100, 50)
    // covers x 96..105 and y 36..53.
    case 0: b = {x - 4, y - 14, x + 5, y + 3}; break;
    case 1: b = {x - 1, y - 14, x + 9, y + 3}; break;
    case 2: b = {x - 3, y, x + 6, y + 16}; break;
    default: b = {x - 6, y, x + 3, y + 16}; break;
    }
    for (const Box& t : taken_) {
        // Edges that touch count as overlap.
        if (b.left <= t.right && t.left <= b.right && b.top <= t.bottom && t.top <= b.bottom) return false;
    }
    taken_.push_back(b);
    return true;
}

}  // namespace tessaryn::charts
