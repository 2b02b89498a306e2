#pragma once
#include <string_view>

namespace cb {

// Straight (not premultiplied) colour, channels 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// "#RGB", "#RRGGBB" or "#RRGGBBAA"; false for anything else.
bool ParseColor(std::string_view text, Color& out);

}  // namespace cb
