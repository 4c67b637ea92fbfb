/*
 * Forks and executes a program with a rebuilt environment, drains its stdout, stderr and, if
 * asked, its trace pipe in one poll loop until they have closed, then reaps it and fills a
 * ProgramRun. The trace comes either from a temporary file named in QM70_TRACE or live through
 * descriptor 3. RunStepped only prepares options for RunProgram. The text helpers work on the
 * result afterwards: Events strips the trace's time stamps, and Find, RegisterWrites and Writes
 * take that list with index ranges into it.
 */
#include "run_program.h"

#include <algorithm>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qm70::test {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TempPath(const char* stem) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX";
    std::vector<char> buf(path.begin(), path.end());
    // mkstemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy. It
    // also creates the file, which the caller has to remove.
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0) close(fd);
    return buf.data();
}

} // namespace

// A final line end adds no empty line, but blank lines inside count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string ProgramRun::Row(int row) const {
    return row >= 1 && row <= int(rows.size()) ? rows[row - 1] : "";
}

std::vector<std::string> ProgramRun::TraceLines() const {
    return SplitLines(trace);
}

std::vector<std::string> Events(const std::string& trace) {
    std::vector<std::string> events;
    for (const auto& line : SplitLines(trace)) {
        auto blank = line.find(' ');
        events.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    }
    return events;
}

ProgramRun RunStepped(const std::string& path, const std::string& sim,
                      std::vector<std::string> args, const std::string& keys) {
    ProgramOptions o;
    o.args = std::move(args);
    o.env["QM70_SIM"] = "clock=stepped " + sim;
    o.env["QM70_KEYS"] = keys;
    return RunProgram(path, o);
}

std::size_t Find(const std::vector<std::string>& events, const std::string& what,
                 std::size_t from) {
    // Lets a caller search on from one past an earlier miss; begin() + from would otherwise point
    // beyond the end.
    if (from >= events.size()) return events.size();
    return std::size_t(std::find(events.begin() + std::ptrdiff_t(from), events.end(), what) -
                       events.begin());
}

std::vector<std::string> RegisterWrites(const std::vector<std::string>& events, std::size_t from,
                                        std::size_t to) {
    std::vector<std::string> writes;
    // A register write takes two port writes: the data to 0x0224, then 0x8000 plus the register to
    // 0x0222. So "out16 0x0224 0x0201" and "out16 0x0222 0x8424" give "0x0424=0x0201". The "?"
    // stays when the range starts after the data write.
    std::string data = "?";
    for (std::size_t i = from; i < to && i < events.size(); ++i) {
        const std::string& e = events[i];
        if (e.rfind("out16 0x0224 0x", 0) == 0) data = e.substr(13);
        if (e.rfind("out16 0x0222 0x8", 0) == 0)
            writes.push_back("0x0" + e.substr(16, 3) + "=" + data);
    }
    return writes;
}

std::vector<std::string> Writes(const std::vector<std::string>& events, std::size_t from,
                                std::size_t to) {
    std::vector<std::string> writes;
    for (std::size_t i = from; i < to && i < events.size(); ++i)
        if (events[i].rfind("out", 0) == 0) writes.push_back(events[i]);
    return writes;
}

ProgramRun RunProgram(const std::string& path, const ProgramOptions& options) {
    ProgramRun run;
    bool trace_file = options.with_trace && !options.trace_pipe;
    std::string trace_path = trace_file ? TempPath("qm70-trace-") : "";
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        // QM70_* settings of the calling shell are dropped, so that they can't change a test's
        // outcome; everything else is inherited.
        if (eq == std::string::npos || kv.rfind("QM70_", 0) == 0) continue;
        env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    if (options.console_screen) env["QM70_CONSOLE"] = "screen";
    if (trace_file) env["QM70_TRACE"] = trace_path;
    // The pipe's write end is the program's descriptor 3.
    if (options.trace_pipe) env["QM70_TRACE"] = "/dev/fd/3";
    env["QM70_DISPLAY"] = "headless";
    // Applied last, so a test can override the console, trace and display values set above.
    for (const auto& [k, v] : options.env)
        env[k] = v;

    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env)
        env_strings.push_back(k + "=" + v);
    // The pointers are taken only once env_strings is complete, since its growth could move the
    // strings they point into.
    std::vector<char*> envp;
    for (auto& s : env_strings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings{path};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2], trace_pipe[2] = {-1, -1};
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return run;
    if (options.trace_pipe && pipe(trace_pipe) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (options.trace_pipe) close(trace_pipe[0]);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // Done after the copies to 0, 1 and 2, because 3 may be the number of one of the
        // descriptors copied there.
        if (options.trace_pipe) dup2(trace_pipe[1], 3);
        if (options.pending_at_start) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, options.pending_at_start);
            // Blocked before it is raised, or the signal would act on this child before the exec.
            sigprocmask(SIG_BLOCK, &one, nullptr);
            kill(getpid(), options.pending_at_start); // exec keeps both mask and pending
        }
        execve(path.c_str(), argv.data(), envp.data());
        std::perror("execve");
        // _exit leaves the stdio buffers inherited from the test process unflushed, so its output
        // isn't printed twice. The perror text lands in run.err.
        _exit(127);
    }
    // While the parent held a write end, read would never report the end and the loop below would
    // not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.trace_pipe) close(trace_pipe[1]);
    pollfd fds[3] = {
        {out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {trace_pipe[0], POLLIN, 0}};
    std::string* sinks[3] = {&run.out, &run.err, &run.trace};
    int open_fds = options.trace_pipe ? 3 : 2;
    int waited_ms = 0;
    bool signalled = false;
    while (open_fds > 0) {
        if (options.signal && !signalled &&
            run.out.find(options.signal_after) != std::string::npos) {
            kill(pid, options.signal);
            signalled = true;
        }
        int n = poll(fds, nfds_t(options.trace_pipe ? 3 : 2), 100);
        if (n == 0) {
            // Only silent rounds of 100 ms count towards the timeout, so a program that keeps
            // printing is not killed.
            waited_ms += 100;
            if (waited_ms > options.timeout_seconds * 1000) {
                kill(pid, SIGKILL);
                run.err += "\n[test harness: killed after timeout]\n";
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        for (int i = 0; i < 3; ++i) {
            // A closed write end may report POLLHUP alone; the read then returns 0 and the entry
            // is retired with fd -1, which poll ignores.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, std::size_t(got));
                if (options.on_output) options.on_output(run);
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    // Reaped only after the pipes are drained, as a program blocked on a full pipe would never
    // exit.
    waitpid(pid, &status, 0);
    // A program killed by signal 9 gives exit_code 137 and killed_by 9.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.rows = SplitLines(run.out);
    if (trace_file) {
        run.trace = ReadFile(trace_path);
        std::remove(trace_path.c_str());
    }
    return run;
}

} // namespace qm70::test
