#pragma once

// What every benchmark prints of a contender's rounds: their median, the figure compared, and
// their range, which shows how much the machine's load moved them.

#include <algorithm>
#include <vector>

namespace bench {

struct summary {
    double median = 0.0;
    double low = 0.0;
    double high = 0.0;
};

/// The median of `rounds` (the upper one of an even count) with the lowest and highest round;
/// zeros when there are none.
inline summary summarise(std::vector<double> rounds) {
    if (rounds.empty()) {
        return {};
    }
    std::sort(rounds.begin(), rounds.end());
    return {rounds[rounds.size() / 2], rounds.front(), rounds.back()};
}

}  // namespace bench
