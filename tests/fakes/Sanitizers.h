#pragma once

// Under AddressSanitizer freed memory waits in its quarantine and every block carries guard
// zones, so the process's resident memory no longer tells what the code holds: a test that bounds
// it checks everything else there and leaves the bound to the plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kResidentMemoryTells = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kResidentMemoryTells = false;
#else
inline constexpr bool kResidentMemoryTells = true;
#endif
#else
inline constexpr bool kResidentMemoryTells = true;
#endif
