/*
 * Runs real programs as peers for the tests and supplies the temporary folders and loopback ports
 * they need. startListening ties the parts together: it picks a free port, has the caller start a
 * ChildProcess on it and connects until the port answers, the child ends or time runs out. A child
 * can be reaped only once, so running(), wait() and stop() share the flag and status that
 * noteStatus() records. Two further classes hold ports that refuse connections or accept and then
 * close them.
 */
#include "support/peer_process.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tolvane::peers {
namespace {

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Binds a fresh TCP socket to 127.0.0.1 on a port the kernel picks; returns the socket and the port.
std::pair<int, int> bindEphemeral()
{
    // Close-on-exec keeps the port from staying open in a child process started meanwhile.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw systemError("socket");
    sockaddr_in address = loopback(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw systemError("bind 127.0.0.1:0");
    }
    // The bind asked for port 0; getsockname replaces that with the port the kernel chose, in
    // network byte order.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

// The program's path as execv wants it, found in PATH before the fork: the child then only makes calls
// that are safe between fork and exec in a process with threads.
std::string findProgram(const std::string& name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory: "/a::/b" is split into "/a", "" and
        // "/b".
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    // Debian keeps nginx in /usr/sbin, which an ordinary user's PATH may lack.
    for (const char* folder : {"/usr/sbin", "/sbin"}) {
        const std::string candidate = std::string(folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    throw std::runtime_error("program not found: " + name + " (run scripts/setup)");
}

} // namespace

TempDir::TempDir(std::string_view prefix)
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X in place, so this string is first the template and then the
    // folder's path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw systemError("mkdtemp " + pattern);
    dirPath = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code does not throw for a file that cannot be removed, as a
    // destructor must not.
    std::error_code ignored;
    std::filesystem::remove_all(dirPath, ignored);
}

std::string TempDir::file(std::string_view name) const
{
    return dirPath + "/" + std::string(name);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const
{
    const std::string path = file(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushed here because the stream's destructor would swallow a failed write, such as one to a
    // full disk.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return path;
}

// A file that cannot be opened gives an empty string, so a log may be read before its process has
// created it.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The port is free again on return and another process may take it before the caller's does;
// startListening tries again with a new port for that reason.
int freeLoopbackPort()
{
    const auto [fd, port] = bindEphemeral();
    ::close(fd);
    return port;
}

// Tries at least once, even with a zero timeout, and takes a new socket for each try. The peer
// sees a successful try as a connection that closes without sending anything.
bool waitUntilAccepting(int port, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw systemError("socket");
        const sockaddr_in address = loopback(port);
        const bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Bound but never listening: connections are refused, and while the socket is held no other
// process can take the port and answer.
RefusingPort::RefusingPort()
{
    std::tie(fd, portNumber) = bindEphemeral();
}

RefusingPort::~RefusingPort()
{
    ::close(fd);
}

ClosingPort::ClosingPort()
{
    std::tie(fd, portNumber) = bindEphemeral();
    if (::listen(fd, 8) != 0) {
        ::close(fd);
        throw systemError("listen");
    }
    acceptor = std::thread([this] {
        for (;;) {
            const int peer = ::accept(fd, nullptr, nullptr);
            if (peer < 0)
                return; // the destructor shut the socket down
            ++accepted;
            unsigned char buffer[16];
            const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
            // Stores only while first is still -1, so later connections do not replace the byte. A
            // client that closes without sending makes recv return 0 and leaves first alone.
            int none = -1;
            if (got > 0)
                first.compare_exchange_strong(none, buffer[0]);
            ::close(peer);
        }
    });
}

ClosingPort::~ClosingPort()
{
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown makes accept fail, which ends the thread. The close waits for the join, or the
    // thread could use a descriptor number already given to something else.
    acceptor.join();
    ::close(fd);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::string logPath)
    : logFile(std::move(logPath))
{
    if (argv.empty())
        throw std::invalid_argument("ChildProcess: empty argument vector");
    const std::string program = findProgram(argv[0]);
    // Built before the fork, since allocating in the child could deadlock on a lock another thread
    // held. The pointers refer to argv's strings, which outlive the exec.
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    // The descriptors made by dup2 do not inherit close-on-exec, so the program keeps its standard
    // streams but not this extra one. Appending lets it share the file with a log it opens itself.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0)
        throw systemError("open " + logFile);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    // Linux sends the death signal when the thread that forked ends, not only the whole process,
    // so that thread must outlive the child.
    childPid = ::fork();
    if (childPid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect no signal would come; a changed parent id
        // shows that case.
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(null, STDIN_FILENO);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::execv(program.c_str(), arguments.data());
        static const char message[] = "exec failed\n";
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(127);
    }
    // The close calls may change errno, so fork's value is kept for systemError, which reads
    // errno.
    const int forkErrno = errno;
    ::close(log);
    ::close(null);
    if (childPid < 0) {
        errno = forkErrno;
        throw systemError("fork for " + program);
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

void ChildProcess::noteStatus(int status, const struct rusage& usage)
{
    exited = true;
    usedCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child ended by a signal gets 128 plus its number, as in a shell: SIGKILL (9) gives 137.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    peakResident = usage.ru_maxrss;
}

bool ChildProcess::running()
{
    if (exited)
        return false;
    int status = 0;
    struct rusage usage
    {};
    // WNOHANG returns 0 while the child lives. Once it returns the pid the child is reaped and the
    // number may be reused, so exited guards against asking again.
    const pid_t result = ::wait4(childPid, &status, WNOHANG, &usage);
    if (result == childPid)
        noteStatus(status, usage);
    return !exited;
}

int ChildProcess::wait()
{
    // An interrupted wait is repeated; any other failure ends the loop and returns exitStatus as
    // it stands.
    while (!exited) {
        int status = 0;
        struct rusage usage
        {};
        const pid_t result = ::wait4(childPid, &status, 0, &usage);
        if (result == childPid)
            noteStatus(status, usage);
        else if (result < 0 && errno != EINTR)
            break;
    }
    return exitStatus;
}

// Asks with SIGTERM, polls for up to grace, then uses SIGKILL. Signals follow a running() that
// found the child not yet reaped, so its pid cannot belong to another process.
int ChildProcess::stop(std::chrono::milliseconds grace)
{
    if (!running())
        return exitStatus;
    ::kill(childPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (running())
        ::kill(childPid, SIGKILL);
    return wait();
}

int runToEnd(const std::vector<std::string>& argv, const std::string& logPath)
{
    ChildProcess child(argv, logPath);
    return child.wait();
}

// Only a child that exits is tried again, on a new port, since its port may have been taken. One
// that lives but does not listen in time throws at once.
ListeningChild startListening(const std::function<std::unique_ptr<ChildProcess>(int port)>& start,
                              std::chrono::milliseconds timeout)
{
    std::string lastLog;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int port = freeLoopbackPort();
        std::unique_ptr<ChildProcess> child = start(port);
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Short probes let an early exit be noticed within about 100 ms instead of after the whole
        // timeout.
        while (child->running() && std::chrono::steady_clock::now() < deadline) {
            if (waitUntilAccepting(port, std::chrono::milliseconds(100)))
                return {std::move(child), port};
        }
        const bool died = !child->running();
        // Copied before the reset, which destroys the child; the last copy also serves the error
        // after the fourth attempt.
        lastLog = child->log();
        child.reset();
        if (!died)
            throw std::runtime_error("peer did not listen on port " + std::to_string(port) +
                                     " in time; its log:\n" + lastLog);
    }
    throw std::runtime_error("peer exited before listening, four times; its last log:\n" + lastLog);
}

} // namespace tolvane::peers
