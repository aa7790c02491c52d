/*
 * Checks the host's memory service, which counts the blocks and bytes it has handed out until they
 * are freed. The tests also make a chosen allocation fail and pass in pointers the host never gave
 * out.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "unit/support/host_core_fixture.h"

using namespace reference_host;
using host_core_test::host_fixture;

using HostCoreMemory = host_fixture;

TEST_F(HostCoreMemory, BlocksAreCountedUntilFreed) {
    void* a = host->allocate_memory(100, 0);
    void* b = host->allocate_memory(28, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(host->outstanding_blocks(), 2u);
    EXPECT_EQ(host->outstanding_bytes(), 128u);
    std::memset(a, 0x5A, 100);
    // The byte count follows the new size: 1000 for the grown block plus 28 for b gives 1028.
    void* grown = host->reallocate_memory(a, 1000, 0);
    ASSERT_TRUE(grown);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[99], 0x5A) << "reallocate keeps the content";
    EXPECT_EQ(host->outstanding_bytes(), 1028u);
    host->free_memory(grown, 0);
    host->free_memory(b, 0);
    host->free_memory(nullptr, 0);
    EXPECT_EQ(host->outstanding_blocks(), 0u);
    EXPECT_EQ(host->outstanding_bytes(), 0u);
}

TEST_F(HostCoreMemory, InjectedFailureHitsExactlyTheNthAllocation) {
    void* a = host->allocate_memory(16, 0);
    // The count starts now and includes reallocations: b is the first, growing a is the second and
    // fails, and c succeeds again.
    host->fail_allocation(2);
    void* b = host->allocate_memory(16, 0);
    EXPECT_TRUE(b);
    EXPECT_EQ(host->reallocate_memory(a, 64, 0), nullptr) << "the second allocation from now fails";
    EXPECT_EQ(host->outstanding_bytes(), 32u) << "a failed reallocation leaves the old block";
    void* c = host->allocate_memory(16, 0);
    EXPECT_TRUE(c) << "only one allocation fails";
    for (void* p : {a, b, c}) host->free_memory(p, 0);
    EXPECT_EQ(host->outstanding_blocks(), 0u);
}

TEST_F(HostCoreMemory, ForeignBlocksAreReportedNotFreed) {
    int on_stack = 0;
    host->free_memory(&on_stack, 0);
    EXPECT_EQ(host->reallocate_memory(&on_stack, 8, 0), nullptr);
    // One message came from the free and one from the reallocation.
    ASSERT_EQ(io.messages().size(), 2u);
    // Reallocating null acts as a plain allocation.
    void* fresh = host->reallocate_memory(nullptr, 8, 0);
    EXPECT_EQ(host->outstanding_blocks(), 1u);
    host->free_memory(fresh, 0);
}
