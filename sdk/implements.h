// How a class of this compiler implements an interface of sdk/: its C++ destructor behind the
// interface's destroying-destructor slot, in a table of its own. Not an interface: the host never
// sees this part.
#pragma once
#include "unknown.h"

namespace tolvex_sdk {

// The C++ destructor of an implementation, in a table of its own beside the interface's.
class cxx_destructor {
public:
    virtual ~cxx_destructor() = default;
};

} // namespace tolvex_sdk

// An implementation of Interface by a class of this compiler: the interface stays first (its
// table at the object's address) and its destroying destructor runs the C++ destructors of the
// most derived class, which may declare its own.
template <class Interface>
class implements : public Interface, private tolvex_sdk::cxx_destructor {
public:
    using Interface::Interface;
    implements() = default;

    void* destroy(unsigned flags) override {
        void* const at = static_cast<Interface*>(this);
        tolvex_sdk::cxx_destructor* self = this;
        if (flags & unknown_interface::destroy_free)
            delete self;
        else
            self->~cxx_destructor();
        return at;
    }
};
