// Records the engine witness: runs hand-picked cases and random ones from the pattern generator through
// the engine it is built with and prints one line per case (witness_format.h). README.md beside this file
// says how the checked-in table was made from an earlier engine; the regular build compiles this tool
// against today's engine, where it serves to see what a change of the engine moves.
//
//   record_witness [--cases FILE] [--seed N] [--random N] [--inputs DIR] [--source TEXT] > table.txt
//   record_witness --against TABLE > moved.txt
//
// --cases    hand-picked cases, one a line: "s" or "i", TAB, pattern, TAB, text (escaped as in the table)
// --seed     the generator's seed (default 20261217); --random how many patterns to draw (default 0), each
//            run over two texts
// --inputs   also write each random case as an input file of fuzz_pattern into DIR
// --source   a line of text for the table's header that names the engine recorded
// --against  instead: the cases of a recorded table whose result differs now, with today's result (the
//            form of witness/changes.txt)
//
// Each case runs in a child process with 5 s of processor time and 2 GiB of memory: an engine that does
// not end (an earlier one repeated empty loop passes until memory ran out) gives no answer, and the table
// says so in a comment instead of a result. So does a case during which an allocation failed, since the
// engine then answers "no match" for want of memory rather than by its rules.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "fuzz/pattern_generator.h"
#include "witness_format.h"

namespace {

// Set in the child when an allocation fails.
bool allocationFailed = false;

void* allocate(std::size_t size) noexcept
{
    void* p = std::malloc(size != 0 ? size : 1);
    if (!p)
        allocationFailed = true;
    return p;
}

} // namespace

// Every allocation of the engine, thrown or not, goes through here, so a failed one is seen.
void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// The result of one case from a child process, or nothing when the child did not finish.
std::optional<std::string> resultInChild(const witness::Case& c)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(2);
    }
    if (child == 0) {
        close(pipeEnds[0]);
        const rlimit cpu{5, 5};
        const rlimit memory{rlim_t{2} << 30, rlim_t{2} << 30};
        setrlimit(RLIMIT_CPU, &cpu);
        setrlimit(RLIMIT_AS, &memory);
        std::string out;
        try {
            out = witness::result(c.pattern, c.text, c.caseSensitive);
        } catch (const std::bad_alloc&) {
            _exit(4);
        }
        if (allocationFailed)
            _exit(4);
        std::size_t written = 0;
        while (written < out.size()) {
            const ssize_t n = write(pipeEnds[1], out.data() + written, out.size() - written);
            if (n <= 0)
                _exit(3);
            written += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// fuzz_pattern's input form: the pattern's units, a zero byte, the text's units; a unit below 0xF8 is one
// byte, any other 0xF8 and its two bytes, high first.
void writeInput(const std::string& path, const witness::Case& c)
{
    std::string bytes;
    const auto put = [&bytes](const std::u16string& units) {
        for (char16_t u : units) {
            if (u < 0xF8) {
                bytes.push_back(static_cast<char>(u));
            } else {
                bytes.push_back(static_cast<char>(0xF8));
                bytes.push_back(static_cast<char>(u >> 8));
                bytes.push_back(static_cast<char>(u & 0xFF));
            }
        }
    };
    put(c.pattern);
    bytes.push_back('\0');
    put(c.text);
    std::ofstream(path, std::ios::binary) << bytes;
}

// Appends the cases of a file of witness lines; false, having said why, when it cannot be read.
bool readCases(const char* program, const std::string& path, std::vector<witness::Case>& cases)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", program, path.c_str());
        return false;
    }
    int number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        bool malformed = false;
        if (auto c = witness::parseLine(text, malformed)) {
            cases.push_back(std::move(*c));
        } else if (malformed) {
            std::fprintf(stderr, "%s:%d: not a case\n", path.c_str(), number);
            return false;
        }
    }
    return true;
}

[[noreturn]] void usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [--cases FILE] [--seed N] [--random N] [--inputs DIR] [--source TEXT]\n"
                 "       %s --against TABLE\n",
                 program, program);
    std::exit(2);
}

} // namespace

int main(int argc, char** argv)
{
    std::string casesFile;
    std::string against;
    std::string inputs;
    std::string source;
    std::uint32_t seed = 20261217;
    unsigned long random = 0;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if (k + 1 == argc)
            usage(argv[0]);
        const char* value = argv[++k];
        if (option == "--cases")
            casesFile = value;
        else if (option == "--seed")
            seed = static_cast<std::uint32_t>(std::strtoul(value, nullptr, 10));
        else if (option == "--random")
            random = std::strtoul(value, nullptr, 10);
        else if (option == "--inputs")
            inputs = value;
        else if (option == "--source")
            source = value;
        else if (option == "--against")
            against = value;
        else
            usage(argv[0]);
    }

    if (!against.empty()) {
        std::vector<witness::Case> recorded;
        if (!readCases(argv[0], against, recorded))
            return 2;
        std::printf("# Cases of %s whose result differs now, with today's result\n", against.c_str());
        for (witness::Case& c : recorded) {
            const std::optional<std::string> now = resultInChild(c);
            if (now && *now == c.result)
                continue;
            c.result = now ? *now : std::string();
            std::printf("%s%s\n", now ? "" : "# no answer within 5 s and 2 GiB: ", witness::line(c).c_str());
        }
        return 0;
    }

    std::vector<witness::Case> cases;
    if (!casesFile.empty() && !readCases(argv[0], casesFile, cases))
        return 2;
    const std::size_t handPicked = cases.size();
    patterngen::Generator generator(seed);
    for (unsigned long n = 0; n < random; ++n) {
        const std::u16string pattern = generator.pattern();
        for (int t = 0; t < 2; ++t) {
            const bool caseSensitive = generator.chance(2, 3);
            cases.push_back(witness::Case{caseSensitive, pattern, generator.text(pattern), {}});
        }
    }

    std::printf("# Engine witness: %s\n", source.empty() ? "(engine not named)" : source.c_str());
    std::printf("# %zu hand-picked cases from %s, then random cases: record_witness --seed %u --random %lu\n",
                handPicked, casesFile.empty() ? "nowhere" : casesFile.c_str(), seed, random);
    std::set<std::tuple<bool, std::u16string, std::u16string>> seen;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        witness::Case& c = cases[k];
        if (!seen.insert({c.caseSensitive, c.pattern, c.text}).second)
            continue;
        if (!inputs.empty() && k >= handPicked)
            writeInput(inputs + "/witness-" + std::to_string(seed) + "-" + std::to_string(k - handPicked), c);
        if (auto out = resultInChild(c)) {
            c.result = *out;
            std::printf("%s\n", witness::line(c).c_str());
        } else {
            std::printf("# no answer within 5 s and 2 GiB: %s\n", witness::line(c).c_str());
        }
    }
    return 0;
}
