// Whether this build has the address sanitizer: GCC tells with
// __SANITIZE_ADDRESS__, clang with __has_feature(address_sanitizer).
#ifndef MODHOST_SANITIZER_BUILD_H
#define MODHOST_SANITIZER_BUILD_H

#if defined(__SANITIZE_ADDRESS__)
#define MODHOST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MODHOST_ADDRESS_SANITIZER 1
#endif
#endif

#endif
