// The sample plug-ins' e^x: the float nearest to e^x (the double exp rounded once) over the whole
// range, and the ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugins/common/exponential.h"

namespace {

TEST(SampleExponential, IsTheNearestFloatOverTheRange) {
    long differing = 0, checked = 0;
    for (float x = -104.0f; x < 89.0f; x += std::fabs(x) > 1.0f ? 3e-4f * std::fabs(x) : 1e-5f) {
        const float want = static_cast<float>(std::exp(static_cast<double>(x)));
        const float got = sample::exponential(x);
        ++checked;
        if (got != want) {
            ++differing;
            ADD_FAILURE() << "e^" << x << ": " << got << ", not " << want;
            if (differing > 5) break;
        }
    }
    EXPECT_GT(checked, 100000);
}

TEST(SampleExponential, Ends) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        float x, want;
    } cases[] = {{0.0f, 1.0f}, {-0.0f, 1.0f}, {1.0f, 2.71828175f}, {-1.0f, 0.367879450f}, {-104.5f, 0.0f},
                 {-inf, 0.0f}, {89.5f, inf}, {inf, inf}};
    for (const auto& c : cases) EXPECT_EQ(sample::exponential(c.x), c.want) << "e^" << c.x;
    EXPECT_TRUE(std::isnan(sample::exponential(std::numeric_limits<float>::quiet_NaN())));
    // Where float e^x runs into the subnormals and out of range
    EXPECT_EQ(sample::exponential(-100.0f), static_cast<float>(std::exp(-100.0)));
    EXPECT_EQ(sample::exponential(88.5f), static_cast<float>(std::exp(88.5)));
}

} // namespace
