/*
 * Runs the command line program as a child process and collects its output, error output and exit
 * status. The constructor starts the child on pipes, or with a terminal as standard error; pump
 * moves bytes when a descriptor is ready, and waitFor and finish call it in a loop. They share the
 * three descriptors, where -1 means closed, and `run`, which grows as output arrives. The
 * destructor kills and reaps a child that finish has not reaped.
 */
#include "cli_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvane::test {
namespace {

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

bool startsWithName(const std::string& entry, const std::string& name)
{
    // Comparing the equals sign as well keeps LANG from matching LANGUAGE=, which begins with the
    // same four letters.
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& overrides)
{
    const char* dropped[] = {"DISPLAY",     "WAYLAND_DISPLAY", "http_proxy",  "https_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "all_proxy",       "ALL_PROXY",   "no_proxy",    "NO_PROXY",
                             "LANGUAGE",    "LC_ALL",          "LC_MESSAGES", "LANG"};
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool drop = false;
        for (const char* name : dropped)
            drop = drop || startsWithName(entry, name);
        if (!drop)
            entries.push_back(entry);
    }
    entries.insert(entries.end(), {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=C.UTF-8"});
    for (const std::string& entry : overrides) {
        // An override replaces the entry of its name: LANG=en_US.UTF-8 first removes LANG=C.UTF-8,
        // so the child finds one value for it.
        const std::string name = entry.substr(0, entry.find('='));
        std::erase_if(entries, [&](const std::string& e) { return startsWithName(e, name); });
        entries.push_back(entry);
    }
    return entries;
}

void makePipe(int fds[2])
{
    // Without close-on-exec the child would keep its own copy of the write end of its input and
    // not see the input end. The copies dup2 makes do not carry the flag, so they survive execve.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw systemError("pipe");
}

} // namespace

CliProcess::CliProcess(const std::vector<std::string>& arguments, const CliSetup& setup) : input(setup.input)
{
    std::vector<std::string> argv{TOLVANE_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers;
    for (std::string& a : argv)
        argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    // Built before the fork, because allocating memory between fork and exec could hang on a lock
    // that another thread held.
    std::vector<std::string> environment = childEnvironment(setup.environment);
    std::vector<char*> envPointers;
    for (std::string& e : environment)
        envPointers.push_back(e.data());
    envPointers.push_back(nullptr);

    int in[2], out[2], err[2];
    makePipe(in);
    makePipe(out);
    if (setup.errorOnTerminal) {
        if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
            throw systemError("openpty");
        ::fcntl(err[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(err[1], F_SETFD, FD_CLOEXEC);
    } else {
        makePipe(err);
    }
    // Taken before the fork: if the parent dies before prctl takes effect, no signal comes, and
    // the child can tell only by its changed parent id.
    const pid_t parent = ::getpid();
    child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
        ::_exit(127);
    }
    // The closes below may overwrite errno.
    const int forkErrno = errno;
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    inFd = in[1];
    outFd = out[0];
    errFd = err[0];
    if (child < 0) {
        errno = forkErrno;
        throw systemError("fork");
    }
    // Non-blocking ends prevent a deadlock with large input: a write that blocked here would wait
    // for a child that is itself waiting for its output to be read.
    for (int fd : {inFd, outFd, errFd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
}

CliProcess::~CliProcess()
{
    if (!reaped && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0)
            ::close(fd);
    }
}

void CliProcess::pump(int timeoutMilliseconds)
{
    pollfd fds[3];
    nfds_t count = 0;
    if (inFd >= 0)
        fds[count++] = {inFd, POLLOUT, 0};
    if (outFd >= 0)
        fds[count++] = {outFd, POLLIN, 0};
    if (errFd >= 0)
        fds[count++] = {errFd, POLLIN, 0};
    if (count == 0)
        return;
    if (::poll(fds, count, timeoutMilliseconds) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        // poll reports POLLHUP and POLLERR unasked, so a closed other side also gets past this
        // test, to the read or write that notices it.
        if (fds[i].revents == 0)
            continue;
        int& fd = fds[i].fd == inFd ? inFd : fds[i].fd == outFd ? outFd : errFd;
        if (fd == inFd) {
            const ssize_t n = ::write(fd, input.data() + inputWritten, input.size() - inputWritten);
            if (n > 0)
                inputWritten += static_cast<std::size_t>(n);
            if (n < 0 || inputWritten == input.size()) {
                ::close(fd);
                fd = -1;
            }
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            (fd == outFd ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
            // The end, or EIO from a terminal whose other side has closed.
            ::close(fd);
            fd = -1;
        }
    }
}

void CliProcess::waitFor(const std::function<bool(const CliRun&)>& fact)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fact(run)) {
        if (std::chrono::steady_clock::now() > deadline || (outFd < 0 && errFd < 0))
            throw std::runtime_error("tolvane-cli did not get there; it wrote:\n" + run.out + "\nand:\n" +
                                     run.err);
        pump(100);
    }
}

const std::string& CliProcess::readOutput(std::size_t bytes)
{
    // The second condition lets this return with fewer than `bytes` when the output has ended, so
    // the caller must check the size.
    waitFor([&](const CliRun& sofar) { return sofar.out.size() >= bytes || outFd < 0; });
    return run.out;
}

void CliProcess::closeOutput()
{
    if (outFd >= 0) {
        ::close(outFd);
        outFd = -1;
    }
}

CliRun CliProcess::finish(std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Pumping between the checks keeps a child with much output from blocking on a full pipe and
    // so not ending. After a timeout `reaped` stays false, which leaves the killed child for the
    // destructor to collect.
    while (!reaped) {
        pump(50);
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            reaped = true;
            // A child ended by a signal gets 128 plus the signal's number, as shells report it:
            // SIGKILL, number 9, gives 137.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            throw std::runtime_error("tolvane-cli did not end in time; its error output: " + run.err);
        }
    }
    // What the child left in the pipes after it ended.
    while (outFd >= 0 || errFd >= 0)
        pump(1000);
    return run;
}

CliRun runCli(const std::vector<std::string>& arguments, const CliSetup& setup)
{
    CliProcess process(arguments, setup);
    return process.finish();
}

} // namespace tolvane::test
