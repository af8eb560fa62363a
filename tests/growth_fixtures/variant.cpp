// A learner's copy of the sort, for the growth lab's tests: it prints the three reports the
// way bubblesort does, with the sort changed by the macros it is built with. The "random"
// list comes from a fixed seed, so that a test can name the place a faulty variant leaves
// out of order.
//
//   SETTLED_TAIL        each pass stops before the settled tail
//   EARLY_EXIT          stop after a pass without exchange
//   FLAG_OF_LAST_PAIR   (fault) the early exit looks only at the pass's last compare
//   COPY_SWAP           (fault) the exchange copies one value over the other
//   EXCHANGE_EQUAL      (fault) equal neighbours are exchanged too
#ifndef SETTLED_TAIL
#define SETTLED_TAIL 0
#endif
#ifndef EARLY_EXIT
#define EARLY_EXIT 0
#endif
#ifndef FLAG_OF_LAST_PAIR
#define FLAG_OF_LAST_PAIR 0
#endif

#include <cstdint>
#include <iostream>
#include <vector>

namespace {

using List = std::vector<std::int64_t>;

void printList(const List& list) {
    for (const std::int64_t value : list) {
        std::cout << value << ", ";
    }
    std::cout << '\n';
}

bool outOfOrder(std::int64_t left, std::int64_t right) {
#if EXCHANGE_EQUAL
    return left >= right;
#else
    return left > right;
#endif
}

void exchange(List& list, std::size_t j) {
#if COPY_SWAP
    list[j] = list[j + 1];
    list[j + 1] = list[j];
#else
    std::swap(list[j], list[j + 1]);
#endif
}

void sortAndReport(const char* title, List list) {
    const std::size_t n = list.size();
    std::int64_t compares = 0;
    std::int64_t swaps = 0;
    std::cout << '\n' << title << "\n**********************************\n";
    std::cout << "Our original list of " << n << " numbers (unsorted):\n";
    printList(list);
    for (std::size_t pass = 0; pass + 1 < n; ++pass) {
        const std::size_t end = SETTLED_TAIL ? n - pass : n;
        bool exchanged = false;
        for (std::size_t j = 0; j + 1 < end; ++j) {
            ++compares;
            const bool swap = outOfOrder(list[j], list[j + 1]);
            if (swap) {
                ++swaps;
                exchange(list, j);
            }
            exchanged = FLAG_OF_LAST_PAIR ? swap : exchanged || swap;
        }
        std::cout << "End of Pass #" << pass << ": compares =" << compares << ", swaps = " << swaps
                  << '\n';
        if (EARLY_EXIT && !exchanged) {
            break;
        }
    }
    std::cout << "\nOur Bubblesort of " << n << " numbers:\n";
    printList(list);
    std::cout << "\nNumber of elements (N) = " << n << "\nNumber of compares = " << compares
              << "\nNumber of swaps = " << swaps << '\n';
    std::cout << "What behavior in terms of N does your # of compares imply????\n"
              << "What behavior in terms of N does your # of swaps imply????\n";
}

}  // namespace

int main() {
    std::int64_t n = 16;
    std::cout << "N? ";
    std::cin >> n;
    std::cout << "Bubble Sort Optimizations\nReference Values for N = " << n << "\n\n";
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0);
    List worst(count);
    List random(count);
    List best(count);
    std::uint32_t seed = 12345;
    for (std::size_t k = 0; k < count; ++k) {
        worst[k] = n - static_cast<std::int64_t>(k);
        best[k] = static_cast<std::int64_t>(k) + 1;
        seed = seed * 1103515245U + 12345U;
        random[k] = static_cast<std::int64_t>((seed >> 16) % count) + 1;
    }
    sortAndReport("worst Case:", worst);
    sortAndReport("Random Case:", random);
    sortAndReport("Best Case:", best);
    return 0;
}
