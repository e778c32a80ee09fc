/*
 * Runs aria2c for a test and hands out its RPC address, secret and logs. The constructor makes the
 * secret and the download folder once, then gives startListening a function that writes the
 * configuration and builds the command line for one port. That function may be called up to four
 * times with different ports, so whatever it does must bear repeating.
 */
#include "support/aria2_daemon.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvane::peers {
namespace {

// Gives two digits for each byte, high half first: 0xA3 becomes "a3", so 16 bytes make 32
// characters.
std::string randomHex(std::size_t bytes)
{
    std::ifstream random("/dev/urandom", std::ios::binary);
    std::string raw(bytes, '\0');
    if (!random.read(raw.data(), static_cast<std::streamsize>(bytes)))
        throw std::runtime_error("cannot read /dev/urandom");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // Read as unsigned, since a negative char would give a negative index into digits.
    for (unsigned char byte : raw) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

} // namespace

Aria2Daemon::Aria2Daemon(Aria2Options options)
{
    rpcSecret = randomHex(16);
    downloads = folder.file("downloads");
    std::filesystem::create_directories(downloads);
    server = startListening([&](int port) {
        const std::string confPath = folder.file("aria2.conf");
        folder.write("aria2.conf", "rpc-secret=" + rpcSecret + "\n");
        ::chmod(confPath.c_str(), 0600);
        // aria2c watches the process named by --stop-with-process and ends itself once that
        // process is gone.
        std::vector<std::string> argv = {"aria2c",
                                         "--conf-path=" + confPath,
                                         "--enable-rpc=true",
                                         "--rpc-listen-all=false",
                                         "--rpc-listen-port=" + std::to_string(port),
                                         "--dir=" + downloads,
                                         "--quiet=true",
                                         "--log=" + folder.file("aria2.log"),
                                         "--log-level=notice",
                                         "--disable-ipv6=true",
                                         "--stop-with-process=" + std::to_string(::getpid()),
                                         std::string("--check-certificate=") +
                                             (options.checkCertificate ? "true" : "false")};
        if (!options.caCertificate.empty())
            argv.push_back("--ca-certificate=" + options.caCertificate);
        argv.insert(argv.end(), options.extraArguments.begin(), options.extraArguments.end());
        return std::make_unique<ChildProcess>(argv, folder.file("aria2.out"));
    });
}

// Members go in reverse order of declaration, so server ends aria2c before folder deletes the
// files it writes.
Aria2Daemon::~Aria2Daemon() = default;

std::string Aria2Daemon::rpcUrl() const
{
    return "http://127.0.0.1:" + std::to_string(rpcPort()) + "/jsonrpc";
}

std::string Aria2Daemon::log() const
{
    return readFile(folder.file("aria2.out")) + readFile(folder.file("aria2.log"));
}

} // namespace tolvane::peers
