    // Each pass compares the pairs starting at even indexes, then those at odd ones, and traces
    // once after both.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        for (std::size_t start = 0; start < 2; ++start) {
            // Five values: 0-1 and 2-3, then 1-2 and 3-4.
            for (std::size_t j = start; j + 1 < count; j += 2) {
                ++compareCount;
                if (a[j] > a[j + 1]) {
                    ++swapCount;
                    std::swap(a[j], a[j + 1]);
                }
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
    }
