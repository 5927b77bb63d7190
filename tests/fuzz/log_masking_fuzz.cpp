// Log masking: any text, with the connection's own secret planted in it as a
// value, comes out without that secret, and every KEY=value secret the masking
// finds is gone too. Texts of any shape are masked in one pass (libFuzzer's
// time limit catches a quadratic scan).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/log_file.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::string secret = input.ConsumeRandomLengthString(24);
    // A secret of its own characters, so that it cannot be made of "***".
    for (char& ch : secret) ch = static_cast<char>('A' + static_cast<unsigned char>(ch) % 26);
    std::string text;
    while (input.remaining_bytes() > 0) {
        text += input.ConsumeRandomLengthString(64);
        // Planted as a value (blanks around it); inside another word it stays.
        if (input.ConsumeBool() && !secret.empty()) text += " " + secret + " ";
        if (input.ConsumeBool())
            text += input.PickValueInArray({"PWD=", "pwd={", "}}", "}", "; ", "&ticket=", "<ticket>", "</",
                                            "name=\"apptoken\"\r\n\r\n", "\r\n", " ", "usertoken = ", "TICKET="});
    }
    const std::string masked = maskSecrets(text, {secret});
    if (!secret.empty()) FUZZ_CHECK(masked.find(" " + secret + " ") == std::string::npos);
    // A plain PWD=value pair with a value of letters is always masked.
    const std::string pair = "PWD=" + secret + "Q;";
    const std::string out = maskSecrets(text + ";" + pair);
    FUZZ_CHECK(!out.ends_with(pair));
    return 0;
}
