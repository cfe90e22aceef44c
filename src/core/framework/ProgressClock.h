// Time texts of the progress window.
#pragma once

#include <string>

// The seconds truncated to whole seconds as "HH:MM:SS" (hours not wrapped).
std::string FormatHms(float seconds);

// Estimated time left after `elapsedSeconds` at `percent` done:
// (100 - percent) * elapsed / percent as FormatHms, or "--:--:--" while
// nothing is done yet (percent 0), where no estimate exists.
std::string FormatRemaining(int percent, double elapsedSeconds);
