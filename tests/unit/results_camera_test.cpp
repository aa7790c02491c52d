// The camera comparison of kept results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "results/camera.h"

namespace {

using namespace tolvex;

struct camera_case {
    float stored, current;
    bool differs;
};

TEST(ResultsCamera, differs_by_the_first_seven_printed_characters) {
    const camera_case cases[] = {
        {1.0f, 1.00004f, false},  // +1.0000 against +1.0000
        {1.0f, 1.0002f, true},    // +1.0000 against +1.0002
        {25.0f, 25.0009f, false}, // +25.000 against +25.000
        {25.0f, 25.002f, true},   // +25.000 against +25.002
        {-0.0f, 0.0f, false},     // equal as numbers
        {0.5f, -0.5f, true},      // the sign is one of the seven
        {0.123456f, 0.123449f, false},
        {123.45f, 123.46f, true},   // +123.45 against +123.46
        {1234.5f, 1234.56f, false}, // +1234.5 against +1234.5
        {0.0f, 0.0002f, true},      // +0.0000 against +0.0001 (0.0002f is 0.000199...)
        {0.0f, 0.00009f, false},
        {12345.0f, 12346.0f, true},   // +12345. against +12346.: one unit of the last digit
        {123456.0f, 123457.0f, true}, // +123456 against +123457
    };
    for (const camera_case& c : cases) {
        for (int position : {0, 5, 11, 15}) {
            float stored[16], current[16];
            identity_matrix(stored);
            identity_matrix(current);
            stored[position] = c.stored;
            current[position] = c.current;
            EXPECT_EQ(camera_differs(stored, current), c.differs)
                << c.stored << " against " << c.current << " at " << position;
            EXPECT_EQ(camera_differs(current, stored), c.differs);
        }
    }
}

// The header keeps each value with six decimals; a camera that did not move is the same camera
// after that round trip, also where the rounding carries into the fourth decimal.
TEST(ResultsCamera, the_header_rounding_is_the_same_camera) {
    const float unchanged[] = {0.1229997f, -0.1229997f, 1.2344996f, 0.99999994f, 5.9999995f, 0.0000004f, 1234.56789f};
    for (float value : unchanged) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        for (int position : {0, 3, 11}) {
            float stored[16], current[16];
            identity_matrix(stored);
            identity_matrix(current);
            stored[position] = std::strtof(text, nullptr);
            current[position] = value;
            EXPECT_FALSE(camera_differs(stored, current)) << value << " kept as " << text << " at " << position;
        }
    }
}

TEST(ResultsCamera, identity_and_width) {
    float m[16];
    identity_matrix(m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], (i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f) << i;
    EXPECT_FALSE(camera_differs(m, m));

    float other[16];
    identity_matrix(other);
    other[7] = 0.00004f;
    EXPECT_FALSE(camera_differs(m, other));
    EXPECT_TRUE(camera_differs(m, other, 9)); // +0.00004 against +0.00000
    EXPECT_FALSE(camera_differs(m, other, 0));

    // Every position counts, also the last one visited.
    float far[16];
    identity_matrix(far);
    far[15] = 3e38f;
    EXPECT_TRUE(camera_differs(m, far));
    far[15] = std::nanf("");
    EXPECT_TRUE(camera_differs(m, far));
}

} // namespace
