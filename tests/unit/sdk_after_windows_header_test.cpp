// The SDK's headers after the system's: <windows.h> declares an IID_IUnknown of its own, which must
// not clash with the SDK's (a plug-in names the SDK's one tolvex_sdk::IID_IUnknown then).
#if defined(_WIN32)
#include <windows.h>
#endif
#include <gtest/gtest.h>

#include "sdk/entry_points.h"
#include "sdk/host_call.h"
#include "sdk/sdk.h"

TEST(SdkHeaders, build_after_the_system_headers) {
    const interface_id base = tolvex_sdk::IID_IUnknown;
    EXPECT_EQ(base.data1, 0u);
    EXPECT_EQ(base.data4[0], 0xC0);
    EXPECT_EQ(base.data4[7], 0x46);
    EXPECT_NE(base, window_iid);
}
