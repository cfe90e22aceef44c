#include "core/dsp/LargeBuffer.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <thread>

namespace {

uintptr_t PageOffset(const void* p) { return reinterpret_cast<uintptr_t>(p) & 4095; }

TEST(LargeBuffer, WorkVectorsAreClearedAndHoldTheirValuesAtEverySize) {
    // Below the large-block size, exactly at it, a whole huge page, and past one.
    for (size_t n : {size_t{1000}, dsp::kLargeBlock / 8, dsp::kHugePage / 8, dsp::kHugePage / 8 + 1, size_t{700000}}) {
        dsp::LargeVector<double> v(n);
        for (double x : v) ASSERT_EQ(x, 0.0) << n;
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
        dsp::LargeVector<double> copy = v;
        EXPECT_EQ(copy.back(), static_cast<double>(n - 1)) << n;
        EXPECT_EQ(copy[n / 2], static_cast<double>(n / 2)) << n;
    }
}

TEST(LargeBuffer, FreedBlocksComeBackToTheNextRunAndLiveOnesDoNotShareCacheSets) {
    if (!dsp::kWorkBlocksOnPages) GTEST_SKIP() << "work blocks come from the checked free store under AddressSanitizer";
    const size_t n = 71360;  // an 8-second signal with its padding, in doubles
    const void* first = nullptr;
    {
        dsp::LargeVector<double> a(n, 1.0);
        first = a.data();
    }
    dsp::LargeVector<double> b(n), c(n);
    // The freed block is reused (its page, perhaps at another offset).
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) & ~uintptr_t{dsp::kHugePage - 1},
              reinterpret_cast<uintptr_t>(first) & ~uintptr_t{dsp::kHugePage - 1});
    EXPECT_EQ(b[0], 0.0);
    EXPECT_NE(PageOffset(b.data()), PageOffset(c.data()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 64, 0u);

    // A vector exactly filling its pages starts at the page itself.
    dsp::LargeVector<std::complex<double>> whole(dsp::kHugePage / sizeof(std::complex<double>));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(whole.data()) % dsp::kHugePage, 0u);

    // Another thread keeps its own blocks and releases them when it ends.
    std::thread([] {
        dsp::LargeVector<double> t(n, 2.0);
        EXPECT_EQ(t.back(), 2.0);
    }).join();
}

}  // namespace
