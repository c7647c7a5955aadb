// Sampling a value on the virtual clock: the moments at which it changed.
#pragma once

#include <stdint.h>

#include <functional>
#include <utility>
#include <vector>

#include "sim/sim.h"

namespace test {

// (virtual ms since the start of sampling, value) at the start and at every change,
// sampling every `stepMs` for `durationMs`.
template <typename T>
std::vector<std::pair<uint32_t, T>> Timeline(const std::function<T()>& probe, uint32_t durationMs, uint32_t stepMs = 10) {
    std::vector<std::pair<uint32_t, T>> changes;
    const uint64_t start = sim::NowMilliseconds();
    for (uint32_t t = 0; t <= durationMs; t += stepMs) {
        if (t != 0) sim::RunFor(stepMs);
        const T value = probe();
        if (changes.empty() || !(changes.back().second == value)) {
            changes.emplace_back(static_cast<uint32_t>(sim::NowMilliseconds() - start), value);
        }
    }
    return changes;
}

}  // namespace test
