// The CA bundle's own PEM reading against OpenSSL's reader on the same bytes:
// a text it reads, OpenSSL reads as the same certificate blocks, with no
// headers and nothing after them; a text it declines goes to OpenSSL whole.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/authority_bundle.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> ours;
    if (!readCertificateBlocks(text, ours)) return 0;
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    FUZZ_CHECK(bio);
    for (size_t i = 0;; ++i) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* der = nullptr;
        long length = 0;
        if (!PEM_read_bio(bio, &name, &header, &der, &length)) {
            FUZZ_CHECK(ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE);
            FUZZ_CHECK(i == ours.size());
            break;
        }
        FUZZ_CHECK(i < ours.size());
        FUZZ_CHECK(std::strcmp(name, PEM_STRING_X509) == 0 && header[0] == '\0');
        FUZZ_CHECK(std::string(reinterpret_cast<const char*>(der), static_cast<size_t>(length)) == ours[i]);
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(der);
    }
    ERR_clear_error();
    BIO_free(bio);
    return 0;
}
