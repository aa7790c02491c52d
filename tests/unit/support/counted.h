// Reference counts that only count: every fake host object is owned by its test (on the stack or
// in a container of the test's), so Release never deletes it.
#pragma once
#include <cstdint>

#include "sdk/sdk.h"

namespace test_support {

template <class Base>
struct counted : Base {
    int32_t AddRef() override { return ++this->ref_count; }
    int32_t Release() override { return --this->ref_count; }
    void* destroy(unsigned) override { return this; }
    int32_t references() const { return this->ref_count; }
};

} // namespace test_support
