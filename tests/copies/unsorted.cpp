    // Repeats full passes until the last compare of one exchanges nothing.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        bool exchanged = false;
        for (std::size_t j = 0; j + 1 < count; ++j) {
            ++compareCount;
            // Each compare overwrites the flag: 3 2 1 4 becomes 2 1 3 4, and the loop ends there.
            exchanged = a[j] > a[j + 1];
            if (exchanged) {
                ++swapCount;
                std::swap(a[j], a[j + 1]);
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
        if (!exchanged) {
            break;
        }
    }
