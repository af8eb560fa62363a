    // Compares values a shrinking gap apart, tracing each pass, until a pass at gap 1 exchanges
    // nothing.
    std::size_t gap = count;
    bool exchanged = count > 1;
    for (std::size_t i = 0; gap > 1 || exchanged; ++i) {
        // Five values give gaps 3, 2, 1; the floor keeps 10 / 13 from making it 0.
        gap = std::max<std::size_t>(gap * 10 / 13, 1);
        exchanged = false;
        for (std::size_t j = 0; j + gap < count; ++j) {
            ++compareCount;
            if (a[j] > a[j + gap]) {
                ++swapCount;
                std::swap(a[j], a[j + gap]);
                exchanged = true;
            }
        }
        output.write(list.traceLine(a, i, {.compares = compareCount, .swaps = swapCount}));
    }
