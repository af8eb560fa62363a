    // Carries small values to the front, leaving after the trace of a pass without swaps.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::int64_t swapsBefore = swapCount;
        for (std::size_t j = count - 1; j > 0; --j) {
            ++compareCount;
            if (a[j - 1] > a[j]) {
                ++swapCount;
                std::swap(a[j - 1], a[j]);
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
        // swapCount runs over all passes, so only its change tells this pass was quiet.
        if (swapCount == swapsBefore) {
            break;
        }
    }
