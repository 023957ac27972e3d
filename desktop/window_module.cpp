// The window as a module of its own, loaded by the program only when a
// display is there (app/window_loader_module.cpp).
#include <type_traits>

#include "app/window_loader.h"
#include "desktop/run_desktop.h"

extern "C" __attribute__((visibility("default"))) int quillbay_run_window(int* argc, char** argv,
                                                                         const quillbay::ParsedArguments* parsed) {
    return quillbay::run_desktop(*argc, argv, *parsed);
}

// The loader calls the entry through this type; a change on either side
// must not compile.
static_assert(std::is_same_v<quillbay::WindowEntry, decltype(&quillbay_run_window)>);
