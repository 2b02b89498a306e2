#include "engine/ui/FillGeometry.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {
void Quad(std::vector<Vec2>& t, float x0, float y0, float x1, float y1) {
    t.insert(t.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}});
}

// Where a ray from the centre at this angle (degrees) leaves the unit square.
Vec2 Edge(float deg) {
    const float a = deg * kPi / 180.f, c = std::cos(a), s = std::sin(a);
    const float t = 0.5f / std::max(std::fabs(c), std::fabs(s));
    return {0.5f + c * t, 0.5f + s * t};
}
}  // namespace

void BuildFill(FillMethod method, int origin, bool clockwise, float amount, std::vector<Vec2>& t) {
    t.clear();
    amount = std::clamp(amount, 0.f, 1.f);
    if (amount <= 0) return;
    switch (method) {
        case FillMethod::Horizontal:
            if (origin == 1)
                Quad(t, 1 - amount, 0, 1, 1);
            else
                Quad(t, 0, 0, amount, 1);
            return;
        case FillMethod::Vertical:
            if (origin == 1)
                Quad(t, 0, 1 - amount, 1, 1);
            else
                Quad(t, 0, 0, 1, amount);
            return;
        case FillMethod::Radial360: {
            static constexpr float kStart[4] = {-90, 0, 90, 180};
            const float start = kStart[std::clamp(origin, 0, 3)];
            const float sweep = amount * 360.f;
            const float dir = clockwise ? -1.f : 1.f;
            const Vec2 c{0.5f, 0.5f};
            // Break the sweep at the square's corners so that each triangle has a straight edge.
            float prev = 0;
            Vec2 last = Edge(start);
            while (prev < sweep) {
                const float angle = start + dir * prev;
                // Next corner (odd multiple of 45 degrees) strictly ahead in the sweep direction.
                float k = clockwise ? std::floor((angle - 45.f) / 90.f) : std::ceil((angle - 45.f) / 90.f);
                float corner = 45.f + 90.f * k;
                if (std::fabs(corner - angle) < 1e-4f) corner += dir * 90.f;
                const float step = std::min(std::fabs(corner - angle), sweep - prev);
                prev = sweep - (prev + step) < 1e-3f ? sweep : prev + step;
                const Vec2 next = Edge(start + dir * prev);
                t.insert(t.end(), {c, last, next});
                last = next;
            }
            return;
        }
    }
}

}  // namespace eng
