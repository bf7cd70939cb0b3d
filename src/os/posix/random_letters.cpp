#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "os/posix/internal.h"

namespace os {

// Random letters and digits, from the kernel's generator where it answers,
// else from the clock and the process (still unique to this moment).
void internal::fillRandomLetters(char* letters, int count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t bytes[kMaxRandomLetters];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                       (static_cast<uint64_t>(getpid()) << 40);
        for (uint8_t& byte : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<uint8_t>(mix >> 56);
        }
    }
    if (count > kMaxRandomLetters) count = kMaxRandomLetters;
    for (int i = 0; i < count; ++i) letters[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
}

}  // namespace os
