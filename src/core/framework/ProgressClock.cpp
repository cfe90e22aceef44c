/*
 * Formats elapsed and remaining times for the progress window as HH:MM:SS.
 */
#include "core/framework/ProgressClock.h"

#include <cstdio>

std::string FormatHms(float seconds) {
    long long s = seconds > 0 ? static_cast<long long>(seconds) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

std::string FormatRemaining(int percent, double elapsedSeconds) {
    if (percent <= 0) return "--:--:--";
    // E.g. 25 percent after 60 s leaves 75 * 60 / 25 = 180 s, shown as 00:03:00.
    return FormatHms(static_cast<float>((100 - percent) * elapsedSeconds / percent));
}
