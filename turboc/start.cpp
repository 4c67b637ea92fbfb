/*
 * Captures the process's command line before main, then uses it to start the platform the first
 * time Start() is called. File-scope pointers carry the arguments and optional help texts from
 * initialisation to that call. They start as constants, so no later initialiser resets what was
 * stored.
 */
#include "turboc/start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
// Nothing refers to this pointer by name, so `used` keeps it from being discarded.
[[gnu::used, gnu::section(".init_array")]] void (*const g_keep)(int, char**,
                                                                char**) = KeepCommandLine;

// on_exit passes the exit status, which atexit would not: a main returning 3 ends in Halt(3).
void EndThroughHalt(int status, void*) {
    Halt(status);
}

const char Usage[] =
    "A Turbo C program for the QM70, built on the QM70 acquisition suite's platform:\n"
    "its machine is set through the QM70_* environment variables (see qm70(7)).\n";

// Set before main by QM70_PROGRAM, if the program has it.
const char* g_usage = nullptr;
const char* g_version = nullptr;

} // namespace

namespace qm70_turboc {

ProgramTexts::ProgramTexts(const char* usage, const char* version) {
    g_usage = usage;
    g_version = version;
}

void NoTimerTick(int vector) {
    // One flag serves both vectors: after a message for 0x08, a call for 0x1C prints nothing.
    static bool told = false;
    if (told) return;
    told = true;
    const char* name = g_argv && g_argv[0] ? std::strrchr(g_argv[0], '/') : nullptr;
    name = name ? name + 1 : g_argv && g_argv[0] ? g_argv[0] : "program";
    std::fprintf(stderr,
                 "%s: setvect(0x%02x): this machine has no timer tick, the handler is never "
                 "called (qm70-sdk(7))\n",
                 name, vector);
}

void Start() {
    if (g_started || ProgramStarted()) return;
    // Set before StartProgram, so a nested Start() returns at once.
    g_started = true;
    static char fallback[] = "program";
    static char* fallback_argv[] = {fallback, nullptr};
    int argc = g_argv ? g_argc : 1;
    char** argv = g_argv ? g_argv : fallback_argv;
    // "/usr/bin/mylog" gives "mylog"; without a slash argv[0] is used whole.
    const char* name = std::strrchr(argv[0], '/');
    name = name ? name + 1 : argv[0];
    std::string version;
    if (!g_version) {
        version = name;
        version += " (no version given; built with the QM70 acquisition suite " QM70_VERSION ")";
    }
    StartProgram(name, g_usage ? g_usage : Usage, g_version ? g_version : version.c_str(), argc,
                 argv);
    on_exit(EndThroughHalt, nullptr);
}

} // namespace qm70_turboc
