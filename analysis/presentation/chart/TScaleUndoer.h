#pragma once
// The zoom undo stack of the three signal charts: each entry is the left axis and
// the bottom axis range before a zoom or scroll.
#include <optional>
#include <vector>

namespace tessaryn::charts {

struct TScaleEntry {
    double LeftMin = 0.0, LeftMax = 0.0, BottomMin = 0.0, BottomMax = 0.0;
};

class TScaleUndoer {
public:
    void Push(double leftMin, double leftMax, double bottomMin, double bottomMax) {
        entries_.push_back({leftMin, leftMax, bottomMin, bottomMax});
    }
    // The newest entry, removed; on an empty stack "Nothing to undo." and nothing.
    std::optional<TScaleEntry> Pop();
    void Clear() { entries_.clear(); }
    bool CanUndo() const { return !entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<TScaleEntry> entries_;
};

// Keeps wave labels of the signal charts from covering each other.
class TMarksSeparator {
public:
    void Clear() { taken_.clear(); }
    // Label kinds by where the text sits: 0 above, 1 above-right, 2 below, 3 below-left.
    // True (and the place is taken) when the label's box touches no box taken before.
    bool TryPlace(int x, int y, int kind);

private:
    struct Box { int left, top, right, bottom; };
    std::vector<Box> taken_;
};

}  // namespace tessaryn::charts
