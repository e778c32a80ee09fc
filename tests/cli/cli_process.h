#pragma once

// tolvane-cli run as a child process, the way a shell or a script runs it: arguments as given, its own
// standard input, output and error, an environment of the test's choosing and no display.
//
//   CliRun run = runCli({"-e", "href=\"[^\"]*\"", server.url("/")});
//   run.status; run.out; run.err;
//
// The child's environment is the test's own without DISPLAY, WAYLAND_DISPLAY and proxy variables, with
// LANGUAGE, LC_ALL and LC_MESSAGES empty and LANG=C.UTF-8 (so the interface speaks Chinese), then the
// overrides ("NAME=value"). A child that outlives the deadline is killed and the test fails loudly.

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvane::test {

struct CliRun
{
    int status = -1; // the exit status, or 128 + the signal that ended it
    std::string out; // standard output
    std::string err; // standard error
};

struct CliSetup
{
    std::vector<std::string> environment; // "NAME=value" entries that replace or add variables
    std::string input;                    // written to standard input, which is then closed
    bool errorOnTerminal = false;         // standard error is a pseudo-terminal, as in an interactive shell
};

class CliProcess
{
public:
    CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t pid() const { return child; }
    // Reads standard output and error until `fact` holds for what was read so far; throws when it does not
    // within a minute.
    void waitFor(const std::function<bool(const CliRun&)>& fact);
    // Reads standard output until it holds at least `bytes` bytes (or ends); returns what was read so far.
    const std::string& readOutput(std::size_t bytes);
    // Closes the reading end of standard output, as `| head` does once it has read enough.
    void closeOutput();
    // Waits for the end and collects everything; throws when the deadline passes first.
    CliRun finish(std::chrono::seconds deadline = std::chrono::seconds(120));

private:
    void pump(int timeoutMilliseconds);

    pid_t child = -1;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::string input;
    std::size_t inputWritten = 0;
    CliRun run;
    bool reaped = false;
};

// Runs tolvane-cli to its end.
CliRun runCli(const std::vector<std::string>& arguments, const CliSetup& setup = {});

} // namespace tolvane::test
