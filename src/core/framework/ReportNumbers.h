// Numbers in report texts, written the same whatever the process locale.
#pragma once

#include <string>

// value with `decimals` digits after the point, as printf's "%.*f" in the C locale.
std::string FixedText(double value, int decimals);
