// Sixteen UTF-16 characters compared at once with one character: the scans
// over list texts (the end of a list read from the host, the count of its
// separators), which run on every change of a plug that reads a list and
// over texts that can be megabytes long.
#ifndef NW_CHAR16_BLOCKS_H
#define NW_CHAR16_BLOCKS_H

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace nw::detail {

// Characters a block holds.
inline constexpr std::size_t char16Block = 16;

// Bit i set where chars[i] equals c, for i from 0 to 15; chars must hold 16
// characters, of any alignment.
inline std::uint32_t matchMask16(const char16_t *chars, char16_t c) noexcept {
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars)), wanted);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(chars + 8)), wanted);
    // Each comparison gives 0 or -1 a character, which packing keeps as one byte.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < char16Block; ++i)
        mask |= (chars[i] == c ? 1u : 0u) << i;
    return mask;
#endif
}

// The number of bits set in a 16-bit mask. Not std::popcount: where the
// target's processors need not have an instruction for it, that becomes a
// call into the compiler's runtime library, slower than these few steps.
constexpr int bitCount16(std::uint32_t mask) noexcept {
    mask -= (mask >> 1) & 0x5555u;
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return static_cast<int>((mask + (mask >> 8)) & 0x1Fu);
}

} // namespace nw::detail

#endif
