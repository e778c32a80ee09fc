#pragma once

// Debian's aria2c as the download manager behind the hand-off tests: JSON-RPC on 127.0.0.1 only, with a
// secret made for this run, downloading into a temporary folder.

#include <string>
#include <vector>

#include "support/peer_process.h"

namespace tolvane::peers {

struct Aria2Options
{
    bool checkCertificate = true;
    std::string caCertificate;               // trusted besides the system's authorities when not empty
    std::vector<std::string> extraArguments; // given to aria2c as they stand
};

class Aria2Daemon
{
public:
    // Starts aria2c and returns once its RPC port accepts connections; throws with its log otherwise.
    explicit Aria2Daemon(Aria2Options options = {});
    ~Aria2Daemon();

    int rpcPort() const { return server.port; }
    // "http://127.0.0.1:port/jsonrpc"
    std::string rpcUrl() const;
    // A random secret made for this daemon. It reaches aria2c through a configuration file that only
    // the owner can read, not through the command line that every user can see.
    const std::string& secret() const { return rpcSecret; }
    // The folder aria2c downloads into.
    const std::string& downloadDir() const { return downloads; }
    std::string log() const;

private:
    TempDir folder{"tolvane-aria2"};
    std::string rpcSecret;
    std::string downloads;
    ListeningChild server;
};

} // namespace tolvane::peers
