    std::size_t i = 0;
    bool exchanged = count > 1;  // a list of fewer than two values is sorted already
    while (exchanged) {
        exchanged = false;
        for (std::size_t j = count - 1; j > 0; --j) {
            ++compareCount;
            if (a[j - 1] > a[j]) {
                ++swapCount;
                std::swap(a[j - 1], a[j]);
                exchanged = true;
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
        ++i;
    }
