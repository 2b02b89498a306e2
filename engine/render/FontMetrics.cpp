/*
 * Estimates character widths from code point ranges alone; Advance asks IsWide to choose between
 * the full and the narrow width.
 */
#include "engine/render/FontMetrics.h"

namespace eng {

bool ApproxFontMetrics::IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

float ApproxFontMetrics::Advance(char32_t c, float size) {
    // A tab counts as one space: 6 pixels at size 20.
    if (c == ' ' || c == '\t') return size * 0.3f;
    if (c == '\n') return 0;
    return IsWide(c) ? size : size * 0.55f;
}

}  // namespace eng
