// Holds a work folder's lock for ever, as a keep holds it while it puts a frame in place: prints
// "held" once it has it, then sleeps until it is killed (its machine with it).
//   hold_folder_lock FOLDER/
#include <cstdio>

#include "platform/thread.h"
#include "results/folder_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hold_folder_lock FOLDER/\n");
        return 2;
    }
    tolvex::folder_lock lock(argv[1]);
    if (!lock.hold(true)) {
        std::fprintf(stderr, "hold_folder_lock: the lock of %s was not taken\n", argv[1]);
        return 1;
    }
    std::printf("held %s%s\n", argv[1], tolvex::folder_lock_name);
    std::fflush(stdout);
    for (;;) tolvex::platform::pause_for(60000);
}
