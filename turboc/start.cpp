#include "turboc/start.h"

#include <cstdlib>
#include <cstring>

#include "platform/runtime/runtime.h"

namespace {

int g_argc = 0;
char** g_argv = nullptr;
bool g_started = false;

// glibc hands every function of .init_array the command line; keeping it is
// all this does before main, so it depends on no other initialisation.
void KeepCommandLine(int argc, char** argv, char**) {
    g_argc = argc;
    g_argv = argv;
}
[[gnu::used, gnu::section(".init_array")]] void (*const g_keep)(int, char**,
                                                                char**) = KeepCommandLine;

void EndThroughHalt(int status, void*) {
    Halt(status);
}

const char Usage[] =
    "A Turbo C program for the QM70, built on the QM70 acquisition suite's platform:\n"
    "its machine is set through the QM70_* environment variables (see qm70(7)).\n";

} // namespace

namespace qm70_turboc {

void Start() {
    if (g_started || ProgramStarted()) return;
    g_started = true;
    static char fallback[] = "program";
    static char* fallback_argv[] = {fallback, nullptr};
    int argc = g_argv ? g_argc : 1;
    char** argv = g_argv ? g_argv : fallback_argv;
    const char* name = std::strrchr(argv[0], '/');
    name = name ? name + 1 : argv[0];
    StartProgram(name, Usage, argc, argv);
    on_exit(EndThroughHalt, nullptr);
}

} // namespace qm70_turboc
