// A CA bundle file put in an OpenSSL store. Decoding every certificate of the
// system bundle costs more than a short run's handshakes, so a bundle of plain
// certificates is indexed by subject name and a certificate is decoded only
// when a chain asks for its subject (as OpenSSL's hashed directory does). The
// index keys each subject by the canonical form OpenSSL compares names in,
// read from the DER without decoding the name. A bundle holding anything else
// is loaded whole, as OpenSSL loads it.
#pragma once

#include <openssl/x509.h>

#include <string>
#include <string_view>
#include <vector>

// Adds the authorities of `file` to `store`, ahead of any lookup added later;
// false when the file cannot be read or holds no certificate.
bool addAuthorityBundle(X509_STORE* store, const char* file);

// The DER bytes of each certificate block of a PEM text written the plain way
// (lines between blocks are skipped; a block holds base64 lines only, LF or
// CRLF); false for any other layout, which is left to OpenSSL's own reader.
bool readCertificateBlocks(std::string_view text, std::vector<std::string>& blocks);

// The canonical encoding OpenSSL gives the DER Name `der` (what X509_NAME_cmp
// compares and X509_NAME_hash_ex hashes): per RDN the set of its attributes,
// each string value as UTF-8 with outer white space dropped, inner runs of it
// made one blank and ASCII lower-cased. False for any name this reader does not
// take exactly as OpenSSL does (other value types, damage, trailing bytes);
// those are left to OpenSSL's decoder.
bool canonicalName(std::string_view der, std::string& out);
