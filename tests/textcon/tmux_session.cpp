/*
 * Runs a command in a detached tmux pane and reports on it by calling tmux and stty through the
 * shell and reading files. The constructor writes a script into a temporary directory and starts a
 * private tmux server on it; the script leaves the exit code and the terminal settings there as
 * files, which WaitForExit and SttyAfterExit read. While the command lives, its state comes from
 * tmux and /proc instead. Waiting is done by polling, and the destructor stops the server before
 * it removes the directory.
 */
#include "tmux_session.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm70::test {
namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be opened reads as empty text, from which CommandPid gets 0 and Sane gets
// false.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Runs `command` through the shell; its stdout.
std::string Run(const std::string& command) {
    // The command's exit status is dropped and a failed popen looks like empty output, so callers
    // can judge by the text alone.
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

template <typename Done> bool PollFor(int seconds, Done done) {
    // The condition is tested before the clock, so it runs at least once even with a limit of 0
    // seconds. The steady clock keeps a change of the system time from moving the limit.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pause();
    }
    return true;
}

} // namespace

bool TmuxSession::Available() {
    return std::system("tmux -V >/dev/null 2>&1") == 0;
}

TmuxSession::TmuxSession(const std::string& command, const std::map<std::string, std::string>& env,
                         int columns, int rows) {
    static std::atomic<int> count{0};
    // Process id and counter together keep sessions apart, both within one test program and
    // between programs running at once, so kill-server ends only this session's server.
    socket_ = "qm70-test-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    // mkdtemp writes the final name over the Xs, so this must be a writable array. If it fails,
    // dir_ stays empty and started_ false, and the destructor has nothing to do.
    char dir[] = "/tmp/qm70-tmux-XXXXXX";
    if (!::mkdtemp(dir)) return;
    dir_ = dir;

    // The pane runs this script: the command, then its exit code and the
    // terminal's settings as the command left them, then it idles. Ctrl+C
    // must not end this shell (it would close the pane): a trap, unlike an
    // ignored signal, leaves the command the default.
    std::ofstream script(dir_ + "/run.sh");
    script << "trap : INT\n";
    // Must come before the exports, or it would remove the settings of `env` too. sed keeps the
    // part before the first equals sign: QM70_SIM=board=absent gives QM70_SIM.
    script
        << "for v in $(env | sed -n 's/^\\(QM70_[A-Za-z0-9_]*\\)=.*/\\1/p'); do unset $v; done\n";
    for (const auto& [name, value] : env)
        script << "export " << name << "=" << Quote(value) << "\n";
    // The command stays unquoted because it is a shell command line, and $? must be read right
    // after it. The rename to rc comes last, so once WaitForExit sees that file, both the code and
    // the stty output are complete.
    script << command << "\n"
           << "echo $? > " << Quote(dir_ + "/rc.tmp") << "\n"
           << "stty -a > " << Quote(dir_ + "/stty") << " 2>&1\n"
           << "mv " << Quote(dir_ + "/rc.tmp") << " " << Quote(dir_ + "/rc") << "\n"
           << "exec sleep 100000\n";
    // Flushes the script to disk before the pane's shell opens it.
    script.close();
    // Quoted twice: the outer quotes are for the shell that runs tmux, the inner ones for the
    // shell that tmux starts in the pane.
    Tmux("new-session -d -s main -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " " + Quote("sh " + Quote(dir_ + "/run.sh")));
    started_ = Tmux("has-session -t main && echo yes").find("yes") != std::string::npos;
}

TmuxSession::~TmuxSession() {
    if (started_) Tmux("kill-server");
    if (!dir_.empty()) Run("rm -rf " + Quote(dir_));
}

std::string TmuxSession::Tmux(const std::string& arguments) {
    // The empty configuration keeps the user's own tmux settings from changing what the tests see.
    return Run("tmux -L " + Quote(socket_) + " -f /dev/null " + arguments + " 2>/dev/null");
}

std::string TmuxSession::Screen() {
    return Tmux("capture-pane -p -t main");
}

bool TmuxSession::WaitForText(const std::string& text, int seconds) {
    return PollFor(seconds, [&] { return Screen().find(text) != std::string::npos; });
}

void TmuxSession::SendKeys(const std::string& keys) {
    // The keys reach the shell unquoted, so blanks separate them; a caller that types text with
    // blanks brings its own quotes, as in 'exit $?' Enter.
    Tmux("send-keys -t main " + keys);
}

int TmuxSession::WaitForExit(int seconds) {
    std::string rc = dir_ + "/rc";
    if (!PollFor(seconds, [&] { return FileExists(rc); })) return -1;
    return std::atoi(ReadFile(rc).c_str());
}

std::string TmuxSession::SttyAfterExit() {
    return ReadFile(dir_ + "/stty");
}

bool TmuxSession::Sane(const std::string& stty) {
    // Whole words are compared because stty shows a mode that is off with a dash, as -echo, and
    // has longer names such as echoe.
    std::istringstream words(stty);
    bool echo = false, icanon = false;
    for (std::string word; words >> word;) {
        if (word == "echo") echo = true;
        if (word == "icanon") icanon = true;
    }
    return echo && icanon;
}

bool TmuxSession::TerminalIsSane() {
    return Sane(SttyAfterExit());
}

int TmuxSession::CommandPid() {
    std::string shell = Tmux("display-message -p -t main '#{pane_pid}'");
    // The id goes into the middle of a path, so tmux's line end must be cut off. For empty output
    // npos + 1 is 0, and erasing from 0 is harmless.
    shell.erase(shell.find_last_not_of(" \n") + 1);
    std::istringstream children(ReadFile("/proc/" + shell + "/task/" + shell + "/children"));
    int pid = 0;
    children >> pid;
    return pid;
}

bool TmuxSession::WaitForCommandStopped(int seconds) {
    return PollFor(seconds, [&] {
        int pid = CommandPid();
        if (pid == 0) return false;
        // The state follows the command's name, which is in parentheses.
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        // The last parenthesis is searched for, since the name may contain one itself. In "123
        // (probe) T 1" it is at 10 and the state at 12.
        std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
    });
}

void TmuxSession::SignalCommand(int signal) {
    // The test for 0 matters: kill with pid 0 would signal the test program's own process group.
    if (int pid = CommandPid()) ::kill(pid, signal);
}

std::string TmuxSession::SttyNow() {
    std::string tty = Tmux("display-message -p -t main '#{pane_tty}'");
    tty.erase(tty.find_last_not_of(" \n") + 1);
    // stty works on the terminal that is its standard input, hence the redirection from the pane's
    // device.
    return Run("stty -a < " + Quote(tty) + " 2>&1");
}

int TmuxSession::CursorRow() {
    // tmux counts rows from 0.
    return std::atoi(Tmux("display-message -p -t main '#{cursor_y}'").c_str()) + 1;
}

bool TmuxSession::CursorVisible() {
    return Tmux("display-message -p -t main '#{cursor_flag}'").find('1') != std::string::npos;
}

} // namespace qm70::test
