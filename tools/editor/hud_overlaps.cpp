/*
 * Intersects each radar box with each HUD box, then folds the resulting pairs into one sentence
 * per radar part for the page to show.
 */
#include "hud_overlaps.h"

#include <algorithm>
#include <cmath>

namespace studio {

std::vector<Overlap> Overlaps(const std::vector<PlacedBox>& radar, const std::vector<PlacedBox>& hud) {
    std::vector<Overlap> out;
    // An infinite edge could otherwise pass the size test below.
    auto finite = [](const PlacedBox& b) {
        return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
    };
    for (const PlacedBox& r : radar) {
        if (!finite(r)) continue;
        for (const PlacedBox& h : hud) {
            if (!finite(h)) continue;
            // Sorting each box's corners first lets mirrored ones work: 10 to 50 against 80 to 40
            // gives left 40, right 50. Boxes apart give a negative size.
            const float left = std::max(std::min(r.left, r.right), std::min(h.left, h.right));
            const float right = std::min(std::max(r.left, r.right), std::max(h.left, h.right));
            const float top = std::max(std::min(r.top, r.bottom), std::min(h.top, h.bottom));
            const float bottom = std::min(std::max(r.top, r.bottom), std::max(h.top, h.bottom));
            // Boxes that only touch, or meet by a rounding's width, hide nothing.
            if (right - left > 1.0f && bottom - top > 1.0f) out.push_back({r.name, h.name, left, top, right, bottom});
        }
    }
    return out;
}

std::vector<OverlapLine> OverlapLines(const std::vector<Overlap>& overlaps) {
    std::vector<OverlapLine> lines;
    // Grows in step with `lines`: over[i] holds the HUD names for lines[i].
    std::vector<std::vector<std::string>> over;
    for (const Overlap& o : overlaps) {
        auto line = std::find_if(lines.begin(), lines.end(), [&](const OverlapLine& l) { return l.radarPart == o.radarPart; });
        if (line == lines.end()) {
            lines.push_back({o.radarPart, ""});
            over.emplace_back();
            // The push may have moved the elements, so the iterator is taken anew before it serves
            // as an index.
            line = lines.end() - 1;
        }
        std::vector<std::string>& names = over[line - lines.begin()];
        // A HUD part made of several boxes is named once.
        if (std::find(names.begin(), names.end(), o.hudPart) == names.end()) names.push_back(o.hudPart);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string list;
        for (size_t n = 0; n < over[i].size(); ++n) {
            // Three names read "a, b and c"; testing n == 0 first keeps " and " from a lone name.
            list += n == 0 ? "" : n + 1 == over[i].size() ? " and " : ", ";
            list += over[i][n];
        }
        lines[i].text = lines[i].radarPart + " lies under " + list + ", where " +
                        (over[i].size() == 1 ? "it shows" : "they show") + " in the game (outlined red on the screen)";
    }
    return lines;
}

}  // namespace studio
