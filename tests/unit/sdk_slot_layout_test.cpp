// The binary layout of every interface, read from what the compiler made of the headers: the slot
// of each operation, no C++ virtual destructor anywhere, and the library's own components
// answering at their slots when called as a host of another compiler calls them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "controller/window_component.h"
#include "core/state.h"
#include "plugin/exports.h"
#include "registry/loaded_plugin.h"
#include "registry/pb_id.h"
#include "sdk/sdk.h"
#include "unit/support/test_host.h"

namespace {

// A pointer to a virtual member function holds its slot: 1 + the slot's byte offset in the table
// (the C++ ABI that g++ follows on both targets); -1 for a function that is not virtual.
template <class M>
int slot_of(M member) {
    // The copy into raw below is whole only if a member pointer is exactly two words, 16 bytes on
    // a 64-bit target and 8 on a 32-bit one. Any other representation stops the build here instead
    // of giving wrong slots.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    // Mirrors the two words of a member pointer: the encoded function or table offset, then the
    // shift applied to the object's address before the call.
    struct {
        uintptr_t address;
        ptrdiff_t adjustment;
    } raw;
    // The bytes are copied because the language has no cast from a member pointer to an integer.
    std::memcpy(&raw, &member, sizeof raw);
    // An even first word is the address of an ordinary function. A nonzero adjustment means the
    // operation belongs to a base that is not at the object's start, so its slot would be in
    // another table. Both give -1, which equals no expected slot and so fails the row.
    if ((raw.address & 1) == 0 || raw.adjustment != 0) return -1;
    // Taking off the 1 leaves a byte offset, and the word size turns it into an index. On a 64-bit
    // target slot 3 is held as 25: (25 - 1) / 8 = 3. On a 32-bit one it is held as 13: (13 - 1) /
    // 4 = 3.
    return static_cast<int>((raw.address - 1) / sizeof(void*));
}

// The two names serve only the failure message; the comparison is between slot and expected.
struct slot_row {
    const char* interface_name;
    const char* operation;
    int slot;
    int expected;
};

// Both names are turned to text for the message, and the same tokens form the member pointer. An
// operation that is renamed or removed therefore breaks the build, and so does an overloaded one,
// because slot_of could not deduce which overload is meant.
#define SLOT(I, OP, N) slot_row{#I, #OP, slot_of(&I::OP), N}

// A host finds an operation by its position alone, so inserting, removing or reordering a virtual
// function in a header changes what existing binaries call. When this test fails, the header has
// to go back to the numbers here.
TEST(SdkSlotLayout, every_operation_sits_in_its_slot) {
    // A derived interface goes on numbering where its base stops: unknown_interface ends at 4,
    // plugin_interface takes 5 and 6, effector_interface starts at 7. window_interface does not
    // share plugin_interface's order: its get_version is at 9, not 6. For
    // animation_settings_interface only the two ends, 5 and 28, are listed; an operation added or
    // dropped between them moves the last one.
    const slot_row rows[] = {
        // The component base.
        SLOT(unknown_interface, QueryInterface, 0), SLOT(unknown_interface, AddRef, 1),
        SLOT(unknown_interface, Release, 2), SLOT(unknown_interface, destroy, 3), SLOT(unknown_interface, is_valid, 4),
        // Components: the effector and the window.
        SLOT(plugin_interface, get_plugin_id, 5), SLOT(plugin_interface, get_version, 6),
        SLOT(effector_interface, effector_begin, 7), SLOT(effector_interface, effector_ask_settings, 8),
        SLOT(effector_interface, effector_apply, 9), SLOT(effector_interface, effector_finish, 10),
        SLOT(effector_interface, effector_frame_begin, 11), SLOT(effector_interface, effector_is_available, 12),
        SLOT(effector_interface, effector_frame_ready, 13), SLOT(attribute_interface, ask_shape, 7),
        SLOT(window_interface, destroy, 3), SLOT(window_interface, get_plugin_id, 5),
        SLOT(window_interface, active_shape_changed, 6), SLOT(window_interface, startup, 7),
        SLOT(window_interface, request_rerun, 8), SLOT(window_interface, get_version, 9),
        SLOT(window_interface, activated, 10), SLOT(window_interface, scene_changed, 11),
        SLOT(window_interface, layout, 12), SLOT(window_interface, get_minimum_size, 13),
        SLOT(window_interface, get_maximum_size, 14), SLOT(window_interface, get_preferred_size, 15),
        SLOT(window_interface, get_minimum_size_again, 16), SLOT(window_interface, get_preferred_size_again, 17),
        // Controls.
        SLOT(control_base_class, destroy, 0), SLOT(control_base_class, handle, 1), SLOT(control_base_class, paint, 2),
        // The host's objects.
        SLOT(service_interface, is_japanese_mode, 5), SLOT(service_interface, get_version, 6),
        SLOT(service_interface, get_scene_interface, 7), SLOT(service_interface, message, 8),
        SLOT(service_interface, show_message_box, 9), SLOT(service_interface, create_dialog, 10),
        SLOT(host_interface, get_window_services, 11), SLOT(host_interface, get_window_handle, 12),
        SLOT(host_interface, allocate_memory, 13), SLOT(host_interface, reallocate_memory, 14),
        SLOT(host_interface, free_memory, 15), SLOT(host_interface, count_plugin_modules, 16),
        SLOT(host_interface, get_plugin_module, 17),
        SLOT(plugin_module_interface, open, 5), SLOT(plugin_module_interface, close, 6),
        SLOT(plugin_module_interface, count_interfaces, 7), SLOT(plugin_module_interface, get_interface_name, 8),
        SLOT(plugin_module_interface, get_interface_id, 9), SLOT(plugin_module_interface, get_interface_flag, 10),
        SLOT(plugin_module_interface, get_module_path, 11),
        SLOT(scene_interface, get_scene_name, 11), SLOT(scene_interface, is_scene_available, 12),
        SLOT(scene_interface, get_modified, 13), SLOT(scene_interface, set_modified, 14),
        SLOT(scene_interface, get_attribute_stream, 15), SLOT(scene_interface, create_attribute_stream, 16),
        SLOT(scene_interface, get_rendering_interface, 17), SLOT(scene_interface, get_animation_settings, 18),
        SLOT(scene_interface, get_frame_count, 19), SLOT(scene_interface, set_frame_count, 20),
        SLOT(scene_interface, get_camera, 21), SLOT(scene_interface, get_camera_matrix, 22),
        SLOT(scene_interface, set_scene_frame, 23), SLOT(scene_interface, update_views, 24),
        SLOT(scene_interface, create_progress_dialog, 25), SLOT(scene_interface, get_active_shape, 26),
        SLOT(scene_interface, get_effector_stream_store, 27),
        SLOT(stream_interface, rewind, 11), SLOT(stream_interface, read_int, 12), SLOT(stream_interface, write_int, 13),
        SLOT(stream_interface, read_byte, 14), SLOT(stream_interface, write_byte, 15),
        SLOT(stream_interface, read_float, 16), SLOT(stream_interface, write_float, 17),
        SLOT(shape_interface, find_attribute_stream, 5), SLOT(shape_interface, create_attribute_stream, 6),
        SLOT(shape_interface, remove_attribute_stream, 7), SLOT(shape_interface, get_name, 8),
        SLOT(camera_interface, save_camera, 5), SLOT(camera_interface, load_camera, 6),
        SLOT(animation_settings_interface, get_rows, 5), SLOT(animation_settings_interface, set_auto_scaling, 28),
        SLOT(progress_dialog_interface, set_range, 5), SLOT(progress_dialog_interface, set_position, 6),
        SLOT(effector_stream_store_interface, find_effector_stream, 5),
        SLOT(effector_stream_store_interface, create_effector_stream, 6),
        SLOT(render_object_interface, get_frame_number, 5),
        SLOT(rendering_interface, render, 5), SLOT(rendering_interface, start_rendering, 6),
        SLOT(rendering_interface, rendering_step, 7), SLOT(rendering_interface, finish_rendering, 8),
        SLOT(rendering_interface, get_image_size, 9), SLOT(rendering_interface, set_image_size, 10),
        SLOT(rendering_interface, get_image_interface, 11), SLOT(rendering_interface, update_image_window, 12),
        SLOT(rendering_interface, get_keep_z, 13), SLOT(rendering_interface, set_keep_z, 14),
        SLOT(rendering_interface, get_real_color, 15), SLOT(rendering_interface, set_real_color, 16),
        SLOT(rendering_interface, count_effectors, 17), SLOT(rendering_interface, get_effector_plugin_id, 18),
        SLOT(rendering_interface, set_effector_plugin_id, 19), SLOT(rendering_interface, get_effector_stream, 20),
        SLOT(rendering_interface, begin_movie, 21), SLOT(rendering_interface, add_movie_frame, 22),
        SLOT(rendering_interface, end_movie, 23),
        SLOT(image_interface, has_image, 5), SLOT(image_interface, get_size, 6), SLOT(image_interface, get_pixel_block, 7),
        SLOT(image_interface, set_pixel_block, 8), SLOT(image_interface, has_z_values, 9),
        SLOT(image_interface, get_z_block, 10), SLOT(image_interface, set_z_block, 11),
        SLOT(image_interface, has_real_color, 12), SLOT(image_interface, get_real_color_block, 13),
        SLOT(image_interface, set_real_color_block, 14), SLOT(image_interface, duplicate_image, 15),
        SLOT(image_interface, save_image, 16),
        SLOT(dialog_interface, set_title, 5), SLOT(dialog_interface, append_item, 6),
        SLOT(dialog_interface, finish_items, 7), SLOT(dialog_interface, ask, 8), SLOT(dialog_interface, get_bool, 9),
        SLOT(dialog_interface, get_int, 10), SLOT(dialog_interface, get_float, 11), SLOT(dialog_interface, get_choice, 12),
        SLOT(dialog_interface, get_text, 13), SLOT(dialog_interface, set_bool, 14), SLOT(dialog_interface, set_int, 15),
        SLOT(dialog_interface, set_float, 16), SLOT(dialog_interface, set_choice, 17), SLOT(dialog_interface, set_text, 18),
        SLOT(dialog_interface, set_int_also, 19), SLOT(dialog_interface, set_bool_also, 20),
        SLOT(dialog_interface, store_values, 21),
        SLOT(window_services_interface, create_button, 5), SLOT(window_services_interface, create_popup, 6),
        SLOT(window_services_interface, create_static_text, 7), SLOT(window_services_interface, register_control, 8),
        SLOT(window_services_interface, set_control_value, 9), SLOT(window_services_interface, get_control_value, 10),
        SLOT(window_services_interface, set_control_help, 11), SLOT(window_services_interface, set_control_label, 12),
        SLOT(window_services_interface, refresh_control, 13), SLOT(window_services_interface, set_popup_items, 14),
        SLOT(window_services_interface, set_button_menu, 15), SLOT(window_services_interface, get_menu_choice, 16),
        SLOT(window_services_interface, get_window_rect, 17), SLOT(window_services_interface, get_window_frame_rect, 18),
        SLOT(window_services_interface, set_window_rect, 19), SLOT(window_services_interface, refresh_window, 20),
        SLOT(control_painter_interface, set_color, 5), SLOT(control_painter_interface, fill_rect, 6),
        SLOT(control_painter_interface, draw_text, 7),
        // The registry's lists.
        SLOT(tolvex::pb_ID, add_unique, 0), SLOT(tolvex::pb_ID, append, 1), SLOT(tolvex::pb_ID, append_prepared, 2),
        SLOT(tolvex::pb_Loaded_PLUGIN, append, 0), SLOT(tolvex::pb_Loaded_PLUGIN, begin_effect, 1),
        SLOT(tolvex::pb_Loaded_PLUGIN, begin_effect_with_settings, 2), SLOT(tolvex::pb_Loaded_PLUGIN, prepare_effect, 3),
    };
    // EXPECT rather than ASSERT lets the loop go on, so one run reports each slot that moved.
    for (const slot_row& r : rows)
        EXPECT_EQ(r.slot, r.expected) << r.interface_name << "::" << r.operation;
}

#undef SLOT

// A C++ virtual destructor takes two slots with g++ and one with the platform's usual compiler:
// no interface may have one.
TEST(SdkSlotLayout, no_interface_has_a_cxx_virtual_destructor) {
    // The trait is also true when the destructor is virtual through a base class. Destruction goes
    // through the ordinary virtual operation destroy instead, which takes one slot with either
    // compiler.
    EXPECT_FALSE(std::has_virtual_destructor_v<unknown_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<effector_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<attribute_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<window_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<control_base_class>);
    EXPECT_FALSE(std::has_virtual_destructor_v<host_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<scene_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<window_services_interface>);
    EXPECT_FALSE(std::has_virtual_destructor_v<tolvex::pb_ID>);
    EXPECT_FALSE(std::has_virtual_destructor_v<tolvex::pb_Loaded_PLUGIN>);
    // The window's base part: the table, the count, the host object and a word.
    struct window_probe : implements<window_interface> {
        using implements::implements;
    };
    // A made-up address that the test only compares, to see that the constructor's argument
    // arrives in window_host.
    host_interface* const some_host = reinterpret_cast<host_interface*>(0x5678);
    window_probe w(some_host);
    // Rounds the end of the count up to the next pointer boundary. With 8-byte pointers: (8 + 4 +
    // 7) / 8 * 8 = 16, so four bytes of padding follow the count. With 4-byte pointers: (4 + 4 +
    // 3) / 4 * 4 = 8, with no padding.
    const size_t after_count = (sizeof(void*) + sizeof(int32_t) + alignof(void*) - 1) / alignof(void*) * alignof(void*);
    // The offset is measured on a live object because offsetof is only conditionally supported for
    // a class with virtual functions.
    EXPECT_EQ(reinterpret_cast<char*>(&w.window_host) - reinterpret_cast<char*>(&w), static_cast<ptrdiff_t>(after_count));
    // The word follows the host pointer without a gap: offset 24 with 8-byte pointers, 12 with
    // 4-byte ones.
    EXPECT_EQ(reinterpret_cast<char*>(&w.window_word) - reinterpret_cast<char*>(&w),
              static_cast<ptrdiff_t>(after_count + sizeof(void*)));
    // The inherited constructor must store the host it is given and start the word at zero.
    EXPECT_EQ(w.window_host, some_host);
    EXPECT_EQ(w.window_word, 0);
    // The table of an implementation is at its address.
    struct probe : implements<effector_interface> {};
    // Created only for its address; no operation is called on it.
    probe p;
    // Converting to the interface must not shift the pointer. call_slot relies on this: it reads
    // the table address from the very first word of the object it is given.
    EXPECT_EQ(static_cast<void*>(static_cast<effector_interface*>(&p)), static_cast<void*>(&p));
}

// Calls slot n of an object's table as a host of another compiler does.
template <class R, class... A>
R call_slot(void* object, int n, A... args) {
    using slot_fn = R(HOST_MEMBER_CALL*)(void*, A...);
    // The object's first word is the address of its table, and the table is an array of code
    // addresses. That makes two levels of indirection from object to slot.
    void* const* table = *static_cast<void* const* const*>(object);
    // The object is passed explicitly as the first argument, where a member function expects its
    // this pointer, and HOST_MEMBER_CALL selects the calling convention. The signature is built
    // from R and the argument types as written at the call, unchecked against the real operation,
    // so they have to match it exactly: 1u and not 1 for an unsigned flag.
    return reinterpret_cast<slot_fn>(table[n])(object, args...);
}

// The checks run in the order of an object's life: created with one reference, questioned,
// referenced, released, destroyed. Each goes through the table by number, so neither the headers'
// declarations nor the compiler's own virtual calls can hide a wrong slot.
TEST(SdkSlotLayout, the_components_answer_at_their_slots) {
    test_support::test_host host;
    // These two globals outlive the test, so their values are put back at the end for the tests
    // that run later in the same process.
    host_interface* const saved_host = tolvex::host_app;
    tolvex::window_component* const saved_window = tolvex::controller_window;
    // The window's lists are made on this host, and dropped with it.
    tolvex::host_app = nullptr;
    // Lists left from an earlier test would belong to another host object; dropping them makes the
    // component build its lists anew on the host above.
    tolvex::forget_process_plugin_lists();
    // The slots differ between the components: the id is at 5 in both, but the version is at 6 for
    // the effector and at 9 for the window, as in the table of the first test.
    struct row {
        const interface_id* iid;
        int id_slot, version_slot;
        int32_t id;
    } rows[] = {{&effector_iid, 5, 6, 0x42000203}, {&window_iid, 5, 9, 0x42000200}};
    for (const row& r : rows) {
        unknown_interface* made = nullptr;
        // Success is reported twice, by a non-null return and through made. The calls below need
        // the object, hence ASSERT.
        ASSERT_NE(create_interface(r.iid, 0, &made, &host, nullptr), nullptr);
        // Without its type the object can be reached only through call_slot, as a host would do
        // it.
        void* const object = made;
        EXPECT_EQ(call_slot<int32_t>(object, r.id_slot), r.id);
        // Both components report the same version number, although they do so from different
        // slots.
        EXPECT_EQ(call_slot<int32_t>(object, r.version_slot), 36081);
        // Slot 4 is is_valid.
        EXPECT_TRUE(call_slot<bool>(object, 4));
        // Starting from a non-null value proves that the failed query itself writes null into out.
        void* out = object;
        // 0x80004002 is the standard E_NOINTERFACE. The answer is the same when the effector is
        // asked for effector_iid, the very id it was created by. The cast is needed because the
        // code does not fit a positive int32_t and comes back as a negative number.
        EXPECT_EQ(call_slot<int32_t>(object, 0, &effector_iid, &out), static_cast<int32_t>(0x80004002u));
        EXPECT_EQ(out, nullptr);
        // Two after one AddRef shows that creation gave one reference and that the failed query
        // added none.
        EXPECT_EQ(call_slot<int32_t>(object, 1), 2);
        // The count goes back to 1 and not to 0, so the object is still alive for the explicit
        // destruction that follows.
        EXPECT_EQ(call_slot<int32_t>(object, 2), 1);
        // The destroying destructor, with the flag that frees the memory too: the object's address.
        EXPECT_EQ(call_slot<void*>(object, 3, 1u), object);
    }
    // The lists were made on the local host, so they have to go before it is destroyed at the end
    // of the test and before the saved globals return.
    tolvex::forget_process_plugin_lists();
    tolvex::host_app = saved_host;
    tolvex::controller_window = saved_window;
}

} // namespace
