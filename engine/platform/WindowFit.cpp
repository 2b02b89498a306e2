/*
 * Picks the display a stored window overlaps most, then fits size before position, since the
 * position limits depend on the final width and height.
 */
#include "engine/platform/WindowFit.h"

#include <algorithm>

namespace eng {

namespace {

long long Overlap(const WindowPlacement& a, const WindowPlacement& b) {
    const long long w = std::min<long long>(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const long long h = std::min<long long>(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

WindowPlacement FitOnDisplays(const WindowPlacement& want, const std::vector<WindowPlacement>& displays, int minW,
                              int minH) {
    if (displays.empty() || !want.Known()) return want;
    const WindowPlacement* on = nullptr;
    // Starting at 0 with a strict test means touching edges don't count as a meeting, and on a tie
    // the earlier display wins.
    long long best = 0;
    for (const WindowPlacement& d : displays) {
        const long long o = Overlap(want, d);
        if (o > best) {
            best = o;
            on = &d;
        }
    }
    WindowPlacement p = want;
    const WindowPlacement& d = on ? *on : displays.front();
    // The lower limit is capped by the display: with minW 240 on a display 200 wide, the width
    // becomes 200.
    p.w = std::clamp(p.w, std::min(minW, d.w), std::max(1, d.w));
    p.h = std::clamp(p.h, std::min(minH, d.h), std::max(1, d.h));
    if (!on) {
        p.x = d.x + (d.w - p.w) / 2;
        p.y = d.y + (d.h - p.h) / 2;
        return p;
    }
    p.x = std::clamp(p.x, d.x, d.x + d.w - p.w);
    p.y = std::clamp(p.y, d.y, d.y + d.h - p.h);
    return p;
}

}  // namespace eng
