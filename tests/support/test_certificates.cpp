/*
 * Runs the openssl command line in a private temporary folder to build a test authority and then
 * server certificates on request. The constructor leaves behind the authority's key and
 * certificate plus the small database that `openssl ca` works on, and issue() relies on them for
 * every kind but the self-signed one. Each run goes through openssl(), which turns a non-zero exit
 * code into an exception carrying the log.
 */
#include "support/test_certificates.h"

#include <stdexcept>

namespace tolvane::peers {
namespace {

// -nodes leaves the private key unencrypted, so openssl asks for no passphrase and a server can
// load the file unattended.
const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                        "-nodes"};

// A braced list cannot be an operand of +, which is why the callers spell out
// std::vector<std::string> around theirs.
std::vector<std::string> operator+(std::vector<std::string> left, const std::vector<std::string>& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

TestCertificates::TestCertificates()
{
    caCertificatePath = folder.file("ca.crt");
    caKeyPath = folder.file("ca.key");
    openssl(std::vector<std::string>{"req", "-x509", "-new"} + ecKey +
            std::vector<std::string>{"-keyout", caKeyPath, "-out", caCertificatePath, "-days", "2", "-subj",
                                     "/CN=Tolvane Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    // `openssl ca` is the one signer in openssl 3.0 that takes an explicit validity period, which the
    // expired certificate needs; its database files live beside the authority.
    folder.write("index.txt", "");
    // The file holds the next serial number in hexadecimal; `openssl ca` raises it with each
    // certificate it signs.
    folder.write("serial.txt", "01\n");
    folder.write("ca.cnf", "[ca]\n"
                           "default_ca = test_ca\n"
                           "[test_ca]\n"
                           "dir = " +
                               folder.path() +
                               "\n"
                               "database = $dir/index.txt\n"
                               "new_certs_dir = $dir\n"
                               "serial = $dir/serial.txt\n"
                               "default_md = sha256\n"
                               "policy = any_name\n"
                               "unique_subject = no\n"
                               "[any_name]\n"
                               "commonName = supplied\n");
}

CertificateFiles TestCertificates::issue(CertificateKind kind)
{
    const std::string name = "server" + std::to_string(++issued);
    CertificateFiles files{folder.file(name + ".crt"), folder.file(name + ".key")};
    const bool otherName = kind == CertificateKind::OtherName;
    const std::string commonName = otherName ? "other.invalid" : "127.0.0.1";
    const std::string altNames = otherName ? "DNS:other.invalid" : "IP:127.0.0.1,DNS:localhost";

    if (kind == CertificateKind::SelfSigned) {
        openssl(std::vector<std::string>{"req", "-x509", "-new"} + ecKey +
                std::vector<std::string>{"-keyout", files.key, "-out", files.certificate, "-days", "2",
                                         "-subj", "/CN=" + commonName, "-addext",
                                         "subjectAltName=" + altNames});
        return files;
    }

    const std::string request = folder.file(name + ".csr");
    // The configuration sets no copy_extensions, so `openssl ca` would not take extensions from
    // the request; -extfile supplies them at signing.
    const std::string extensions = folder.write(name + ".ext", "subjectAltName=" + altNames +
                                                                   "\nbasicConstraints=CA:FALSE\n"
                                                                   "extendedKeyUsage=serverAuth\n");
    openssl(std::vector<std::string>{"req", "-new"} + ecKey +
            std::vector<std::string>{"-keyout", files.key, "-out", request, "-subj", "/CN=" + commonName});
    std::vector<std::string> validity = {"-days", "2"};
    if (kind == CertificateKind::Expired)
        validity = {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"};
    // -batch suppresses the confirmation questions, which would find no answer because the child's
    // stdin is /dev/null.
    openssl(std::vector<std::string>{"ca", "-batch", "-notext", "-config", folder.file("ca.cnf"), "-cert",
                                     caCertificatePath, "-keyfile", caKeyPath, "-in", request, "-out",
                                     files.certificate, "-extfile", extensions} +
            validity);
    return files;
}

void TestCertificates::openssl(const std::vector<std::string>& arguments)
{
    // Every run appends to this one log, so the message of a failure also shows the output of
    // earlier runs.
    const std::string log = folder.file("openssl.log");
    if (runToEnd(std::vector<std::string>{"openssl"} + arguments, log) != 0)
        throw std::runtime_error("openssl " + arguments.front() + " failed:\n" + readFile(log));
}

} // namespace tolvane::peers
