// A fetch under a lowered address-space limit, in a process of its own: the test that starts it expects
// a failure with its number and sentence, and a clean exit, however the memory runs out.
//
//   tolvane_test_fetch_child WARM-UP-URL URL HEADROOM-MIB
//
// The warm-up exchange pays what every process pays once (libcurl's and OpenSSL's set-up); then the
// address space is limited to what the process holds plus the headroom, and URL is fetched. Prints
// "ok <0|1> error <lastError> received <body bytes> rise <bytes>" (rise: the resident high-water mark's
// rise during the exchange) and "message <the untranslated sentence for lastError>".

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

#include "http/http_client.h"
#include "platform/net/winhttp_errors.h"
#include "support/process_status.h"

namespace {

std::u16string widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s WARM-UP-URL URL HEADROOM-MIB\n", argv[0]);
        return 2;
    }
    {
        HttpClient warmUp(widen(argv[1]));
        if (!warmUp.Exchange(u"GET")) {
            std::fprintf(stderr, "the warm-up exchange failed: %u\n", warmUp.getLastError());
            return 2;
        }
    }
    const rlim_t limit = static_cast<rlim_t>(tolvane::test::processStatusKilobytes("VmSize")) * 1024 +
                         static_cast<rlim_t>(std::strtoul(argv[3], nullptr, 10)) * 1024 * 1024;
    const rlimit lowered{limit, limit};
    if (::setrlimit(RLIMIT_AS, &lowered) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    const long before = tolvane::test::processStatusKilobytes("VmRSS");
    HttpClient client(widen(argv[2]));
    const bool ok = client.Exchange(u"GET");
    const long rise = (tolvane::test::processStatusKilobytes("VmHWM") - before) * 1024;
    std::printf("ok %d error %u received %u rise %ld\nmessage %s\n", ok ? 1 : 0, client.getLastError(),
                client.getBodyLength(), rise, tolvane::net::failureMessageText(client.getLastError()));
    return 0;
}
