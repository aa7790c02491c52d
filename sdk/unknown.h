// Reference counting, interface identities and host errors shared by the host and its plug-ins.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#define HOST_STDCALL __attribute__((stdcall))
#else
#define HOST_STDCALL
#endif
// The platform's member calling convention, for a slot called through a plain function pointer
// (the object first): thiscall on 32-bit x86, the C convention elsewhere.
#if defined(__i386__)
#define HOST_MEMBER_CALL __attribute__((thiscall))
#else
#define HOST_MEMBER_CALL
#endif

// A 16-byte interface identity in the usual GUID layout; equal when all 16 bytes are equal.
struct interface_id {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const interface_id& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
    bool operator!=(const interface_id& other) const { return !(*this == other); }
};
static_assert(sizeof(interface_id) == 16);

#define HOST_IID(d1) interface_id{0x##d1, 0x8922, 0x11D1, {0x9A, 0x00, 0x00, 0xC0, 0x4F, 0xCC, 0x9C, 0x26}}
inline constexpr interface_id attribute_iid = HOST_IID(50E47D67);
inline constexpr interface_id creator_iid = HOST_IID(50E47D60);
inline constexpr interface_id effector_iid = HOST_IID(50E47D64);
inline constexpr interface_id exporter_iid = HOST_IID(50E47D62);
inline constexpr interface_id importer_iid = HOST_IID(50E47D61);
inline constexpr interface_id modifier_iid = HOST_IID(50E47D63);
inline constexpr interface_id renderer_iid = HOST_IID(50E47D65);
inline constexpr interface_id plugin_iid = HOST_IID(50E47D69);
inline constexpr interface_id misc_iid = HOST_IID(50E47D66);
inline constexpr interface_id anonymous_iid = HOST_IID(50E47D68);
inline constexpr interface_id image_box_iid = HOST_IID(50E47D70);
inline constexpr interface_id figure_iid = HOST_IID(50E47D71);
inline constexpr interface_id browser_iid = HOST_IID(50E47D72);
inline constexpr interface_id rendering_image_iid = HOST_IID(50E47D73);
inline constexpr interface_id window_iid = HOST_IID(50E47D74);
inline constexpr interface_id unknown_iid = HOST_IID(50E47D75);
inline constexpr interface_id image_exporter_iid = HOST_IID(50E47D76);
inline constexpr interface_id shader_iid = HOST_IID(50E47D77);
inline constexpr interface_id image_importer_iid = HOST_IID(50E47D78);
inline constexpr interface_id part_iid = HOST_IID(50E47D79);
#undef HOST_IID
// The identity of the base itself. <windows.h> declares one of its own at global scope: after it,
// name this one tolvex_sdk::IID_IUnknown (the plain name is then ambiguous, never a clash).
namespace tolvex_sdk::identities {
inline constexpr interface_id IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
} // namespace tolvex_sdk::identities
namespace tolvex_sdk {
using namespace identities;
}
using namespace tolvex_sdk::identities;

// The error a host operation throws when it fails ("the host raises an error").
class host_error : public std::runtime_error {
public:
    explicit host_error(const std::string& what) : std::runtime_error(what) {}
};

// Interfaces are binary layouts that the host and every plug-in share whatever compiler built them:
// tables of operations in fixed slots, the platform's member calling convention, no data but the
// reference count, and no C++ virtual destructor (compilers lay it out differently). Lifetime is
// the one destroying-destructor slot: destroy(flags) ends the object, frees its memory when bit 0
// of flags is set, and answers the object's address. A class of this compiler gets it from
// implements<Interface> (sdk/implements.h).

// Base of every reference-counted object of the host and of every plug-in component.
// Slots: 0 QueryInterface, 1 AddRef, 2 Release, 3 the destroying destructor, 4 is_valid.
class unknown_interface {
public:
    static constexpr int32_t no_interface = static_cast<int32_t>(0x80004002u);
    static constexpr unsigned destroy_free = 1; // destroy's flag: give the memory back too

    virtual int32_t QueryInterface(const interface_id&, void** out) {
        if (out) *out = nullptr;
        return no_interface;
    }
    virtual int32_t AddRef() { return ++ref_count; }
    virtual int32_t Release() {
        if (--ref_count == 0) {
            destroy(destroy_free);
            return 0;
        }
        return ref_count;
    }
    virtual void* destroy(unsigned flags) = 0;
    virtual bool is_valid() { return true; }

protected:
    unknown_interface() = default;
    unknown_interface(const unknown_interface&) = default;
    unknown_interface& operator=(const unknown_interface&) = default;
    ~unknown_interface() = default; // never through a pointer to the interface: destroy() ends it

    int32_t ref_count = 0;
};

// Holds one reference to a host or plug-in object and releases it on every path.
// Host operations that return an object hand the caller one reference: adopt it with ref_ptr(p).
template <class T>
class ref_ptr {
public:
    ref_ptr() = default;
    explicit ref_ptr(T* adopted) : p_(adopted) {}
    static ref_ptr retain(T* borrowed) {
        if (borrowed) borrowed->AddRef();
        return ref_ptr(borrowed);
    }
    ref_ptr(const ref_ptr& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ref_ptr(ref_ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ref_ptr& operator=(ref_ptr o) noexcept {
        T* t = p_;
        p_ = o.p_;
        o.p_ = t;
        return *this;
    }
    ~ref_ptr() { reset(); }
    void reset(T* adopted = nullptr) {
        T* old = p_;
        p_ = adopted;
        if (old) old->Release();
    }
    T* release_ownership() {
        T* t = p_;
        p_ = nullptr;
        return t;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
