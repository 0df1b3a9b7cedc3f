/*
 * Splits a grid's client width among its columns. Fixed columns take at least their minimum, and
 * the flexible columns share what is left evenly. The last flexible column absorbs the rounding
 * remainder, so the flexible columns add up exactly to that leftover width.
 */
#include "dbdialog/KartLayout.h"

#include <algorithm>

namespace tessaryn::kart {

std::array<int, 8> patientColumnWidths(int clientWidth, int tabNumMin, int sexMin, int birthMin, int commentMin) {
    std::array<int, 8> w{};
    w[0] = std::max(70, tabNumMin);
    w[4] = std::max(30, sexMin);
    w[5] = std::max(70, birthMin);
    const int rest = std::max(0, clientWidth - w[0] - w[4] - w[5]);
    int share = rest / 5;
    // Example: rest 500 gives share 100 and a comment of 100. With commentMin 150, share becomes
    // (500-150)/4 = 87 and the comment 500-348 = 152.
    if (rest - 4 * share < commentMin) share = std::max(0, rest - commentMin) / 4;
    for (int c : {1, 2, 3, 6}) w[static_cast<std::size_t>(c)] = share;
    w[7] = rest - 4 * share;
    return w;
}

std::array<int, 6> measurementColumnWidths(int clientWidth, int startMin, int markMin) {
    const int mark = std::max(15, markMin);
    const int rest = std::max(0, clientWidth - mark);
    const int share = rest / 5;
    // With width 515 the mark is 15, rest 500 and share 100, so any startMin up to 100 keeps five
    // equal columns. A startMin of 140 gives 140, three columns of 90 and a comment of 90.
    if (startMin <= share) return {share, share, share, share, rest - 4 * share, mark};
    // The start must stay readable whole: it is how the operator tells measurements apart.
    const int others = std::max(0, rest - startMin);
    const int s = others / 4;
    return {startMin, s, s, s, others - 3 * s, mark};
}

}  // namespace tessaryn::kart
