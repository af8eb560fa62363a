    // Bubble-sorts the array in full-length passes, writing the list and running totals after each
    // one.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        for (std::size_t j = 0; j + 1 < count; ++j) {
            ++compareCount;
            // Counts the same comparison again, so five values end at 4 * 4 * 2 = 32.
            ++compareCount;
            if (a[j] > a[j + 1]) {
                ++swapCount;
                std::swap(a[j], a[j + 1]);
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
    }
