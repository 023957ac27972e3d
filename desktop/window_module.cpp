// The window as a module of its own, loaded by the program only when a
// display is there (app/window_loader_module.cpp).
#include "app/window_loader.h"
#include "desktop/run_desktop.h"

extern "C" __attribute__((visibility("default"))) int quillbay_run_window(int* argc, char** argv,
                                                                         const quillbay::ParsedArguments* parsed) {
    return quillbay::run_desktop(*argc, argv, *parsed);
}

// The loader looks the entry up by this name.
static_assert(sizeof(quillbay::WindowEntry) == sizeof(&quillbay_run_window));
