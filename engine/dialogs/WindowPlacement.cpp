/*
 * Computes, reads and writes a window rectangle kept as left, top, right and bottom under fixed
 * keys of one ini section. defaultPlacement centres a 640 x 480 rectangle on the given screen
 * area; readPlacement falls back to it for missing keys and for rectangles with no area or no
 * overlap with the screen. writePlacement stores all six values under the same keys, so a later
 * readPlacement gets them back.
 */
#include "engine/dialogs/WindowPlacement.h"

#include "engine/core/Numeric.h"

namespace strovel::dialogs {

namespace {
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
}  // namespace

TWindowPlacement defaultPlacement(const TScreenArea& screen) {
    TWindowPlacement p;
    // E.g. a 1920 x 1080 area at the origin gives left 640 and top 300; an area smaller than the
    // window gives a negative offset, starting it before the area's edge.
    p.left = screen.left + roundInt((screen.width - kDefaultWidth) / 2.0);
    p.top = screen.top + roundInt((screen.height - kDefaultHeight) / 2.0);
    p.right = p.left + kDefaultWidth;
    p.bottom = p.top + kDefaultHeight;
    return p;
}

TWindowPlacement readPlacement(const platform::IniFile& ini, const std::string& section, const TScreenArea& screen) {
    const TWindowPlacement d = defaultPlacement(screen);
    TWindowPlacement p;
    p.flags = ini.readInteger(section, "flags", 0);
    p.showCmd = ini.readInteger(section, "showCmd", kShowNormal);
    // A stored minimised state is read as normal, so the window never opens minimised.
    if (p.showCmd == kShowMinimized) p.showCmd = kShowNormal;
    p.left = ini.readInteger(section, "RECT.Left", d.left);
    // Right defaults from the stored left, so a stored left without a right still yields a width
    // of 640.
    p.right = ini.readInteger(section, "RECT.Right", p.left + kDefaultWidth);
    p.top = ini.readInteger(section, "RECT.Top", d.top);
    p.bottom = ini.readInteger(section, "RECT.Bottom", p.top + kDefaultHeight);

    const bool empty = p.right <= p.left || p.bottom <= p.top;
    // Edges are exclusive: a rectangle whose right edge equals screen.left only touches the area
    // and counts as off screen.
    const bool offScreen = p.right <= screen.left || p.left >= screen.left + screen.width ||
                           p.bottom <= screen.top || p.top >= screen.top + screen.height;
    // flags and showCmd are kept even when the rectangle is replaced.
    if (empty || offScreen) {
        p.left = d.left;
        p.top = d.top;
        p.right = d.right;
        p.bottom = d.bottom;
    }
    return p;
}

void writePlacement(platform::IniFile& ini, const std::string& section, const TWindowPlacement& p) {
    ini.writeInteger(section, "flags", p.flags);
    ini.writeInteger(section, "showCmd", p.showCmd);
    ini.writeInteger(section, "RECT.Left", p.left);
    ini.writeInteger(section, "RECT.Right", p.right);
    ini.writeInteger(section, "RECT.Top", p.top);
    ini.writeInteger(section, "RECT.Bottom", p.bottom);
}

}  // namespace strovel::dialogs
