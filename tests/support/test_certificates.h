#pragma once

// TLS certificates made at test time with the openssl command line (EC P-256 keys, a day or two of
// validity), so that no key or certificate ever sits in the repository.

#include <string>

#include "support/peer_process.h"

namespace tolvane::peers {

// A certificate and its private key, as PEM files.
struct CertificateFiles
{
    std::string certificate;
    std::string key;
};

enum class CertificateKind
{
    LoopbackSignedByTestCa, // for 127.0.0.1 and localhost, signed by the test authority, valid now
    SelfSigned,             // for 127.0.0.1 and localhost, signed by its own key
    OtherName,              // signed by the test authority, valid now, for other.invalid only
    Expired,                // for 127.0.0.1 and localhost, signed by the test authority, valid only in 2020
};

// A test certificate authority in a folder of its own, and the server certificates it issues. No system
// store knows the authority: a client that checks certificates trusts its certificates only when told to
// use caCertificate().
class TestCertificates
{
public:
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& caCertificate() const { return caCertificatePath; }
    // Makes a new key and certificate of the kind each time it is called.
    CertificateFiles issue(CertificateKind kind);

private:
    TempDir folder{"tolvane-certs"};
    std::string caCertificatePath;
    std::string caKeyPath;
    int issued = 0;

    void openssl(const std::vector<std::string>& arguments);
};

} // namespace tolvane::peers
