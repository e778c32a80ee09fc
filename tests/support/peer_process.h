#pragma once

// The plumbing that the real peers of the tests stand on: a temporary directory, a child process that
// cannot outlive its owner, and loopback ports. Failures to set any of this up throw std::runtime_error
// with a message that names the command or path, so a test that cannot start its peer fails loudly
// instead of testing nothing.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tolvane::peers {

// A directory of its own under $TMPDIR (or /tmp), mode 0700, removed with everything in it on destruction.
class TempDir
{
public:
    explicit TempDir(std::string_view prefix = "tolvane");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return dirPath; }
    // The absolute path of a name inside the directory (nothing is created).
    std::string file(std::string_view name) const;
    // Writes bytes to a file inside the directory, creating folders on the way; returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::string dirPath;
};

// Reads a whole file; an empty string when it cannot be read (a log that was not written yet).
std::string readFile(const std::string& path);

// A port on 127.0.0.1 that the kernel reported free a moment ago. Another process may take it before the
// caller binds it; the launchers below therefore retry with a new port when their server cannot listen.
int freeLoopbackPort();

// True once a TCP connection to 127.0.0.1:port is accepted, false when the time-out passes first.
bool waitUntilAccepting(int port, std::chrono::milliseconds timeout);

// A loopback port that refuses every connection for as long as this object lives: the socket is bound but
// never listens, so no other process can take the port and a connect gets an immediate reset.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return portNumber; }

private:
    int fd = -1;
    int portNumber = 0;
};

// A loopback port that accepts every connection, reads what the client sends first, and closes it: a
// server that does not speak what the client expects. It counts the connections and keeps the first byte
// of the first one that sent anything.
class ClosingPort
{
public:
    ClosingPort();
    ~ClosingPort();
    ClosingPort(const ClosingPort&) = delete;
    ClosingPort& operator=(const ClosingPort&) = delete;

    int port() const { return portNumber; }
    int connections() const { return accepted.load(); }
    // -1 until a client has sent something.
    int firstByte() const { return first.load(); }

private:
    int fd = -1;
    int portNumber = 0;
    std::atomic<int> accepted{0};
    std::atomic<int> first{-1};
    std::thread acceptor;
};

// A program run with an argument vector (no shell, so no argument is ever reinterpreted), stdin from
// /dev/null, stdout and stderr appended to a log file. The child is killed if the test process dies
// (PR_SET_PDEATHSIG), and on destruction it gets SIGTERM, then SIGKILL after a grace period, and is reaped.
class ChildProcess
{
public:
    // argv[0] is looked up in PATH. Throws when the program cannot be started at all.
    ChildProcess(const std::vector<std::string>& argv, std::string logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return childPid; }
    const std::string& logPath() const { return logFile; }
    std::string log() const { return readFile(logFile); }

    // False once the child has exited (the exit is reaped and its status kept).
    bool running();
    // Waits for the child to end; the exit code, or 128 + signal number when a signal ended it.
    int wait();
    // Sends SIGTERM, waits up to the grace period, then SIGKILL; returns what wait() returns.
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));
    // The processor time (user and system) the child used, once it has exited and was reaped.
    double cpuSeconds() const { return usedCpu; }
    // The child's largest resident size in KiB, once it has exited and was reaped.
    long peakKilobytes() const { return peakResident; }

private:
    pid_t childPid = -1;
    std::string logFile;
    bool exited = false;
    int exitStatus = 0;
    double usedCpu = 0;
    long peakResident = 0;

    void noteStatus(int status, const struct rusage& usage);
};

// Runs a program to its end (as ChildProcess does) and returns its exit code; the output goes to logPath.
int runToEnd(const std::vector<std::string>& argv, const std::string& logPath);

// A server child together with the port it listens on.
struct ListeningChild
{
    std::unique_ptr<ChildProcess> process;
    int port = 0;
};

// Starts a server on a fresh port and waits until it accepts connections: start(port) writes the server's
// configuration and launches the child, which must listen on 127.0.0.1:port. When the child dies without
// listening (the port was taken in the meantime, for one) another port is tried, a few times; the last log
// is in the exception's message.
ListeningChild startListening(const std::function<std::unique_ptr<ChildProcess>(int port)>& start,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace tolvane::peers
