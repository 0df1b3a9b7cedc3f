#pragma once
// A window's placement in its own section of a settings file: "flags", "showCmd",
// "RECT.Left", "RECT.Right", "RECT.Top", "RECT.Bottom". Missing keys give a
// 640 x 480 window in the middle of the screen.
#include <string>

#include "platform/IniFile.h"

namespace strovel::dialogs {

struct TScreenArea {
    int left = 0;
    int top = 0;
    int width = 640;
    int height = 480;
};

constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

struct TWindowPlacement {
    int flags = 0;
    int showCmd = kShowNormal;
    int left = 0;
    int top = 0;
    int right = 640;
    int bottom = 480;
};

TWindowPlacement defaultPlacement(const TScreenArea& screen);
// A stored minimised state comes back as normal. A rectangle with no area, or one
// lying wholly off the screen (a monitor since removed), gives the default rectangle.
TWindowPlacement readPlacement(const platform::IniFile& ini, const std::string& section, const TScreenArea& screen);
void writePlacement(platform::IniFile& ini, const std::string& section, const TWindowPlacement& p);

}  // namespace strovel::dialogs
