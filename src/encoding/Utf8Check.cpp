// The whole-text UTF-8 check. The vector ways classify every byte together with the one before
// it by three tables of sixteen entries (the high and the low nibble of the byte before, the high
// nibble of the byte), whose AND has a bit set exactly where the pair breaks a rule of Unicode
// Table 3-7; the second and third trail bytes of the longer sequences, which look like a trail
// byte behind a trail byte, are told apart by the lead byte two or three before them. A block of
// ASCII only needs no classifying: it is an error only when the block before ends in a sequence
// cut short. The text's last bytes (none to a block less one) are checked in a block filled up
// with NULs, whose last byte at least is a NUL: a sequence cut short by the end meets it.
#include "encoding/Utf8Check.h"

#include <cstdint>
#include <cstring>

#include "frame/UtfCore.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define VORN_UTF8_CHECK_X86 1
#include <immintrin.h>
#endif

namespace vorn {
namespace {

// Below this length a text is checked one sequence at a time: the vector ways' setup and the
// copy of their last block would cost more.
constexpr size_t kVectorFrom = 32;

bool ScalarCheck(const unsigned char* p, size_t n) {
    return utf::WellFormedUtf8Prefix(p, n) == n;
}

#if defined(VORN_UTF8_CHECK_X86)

// The rules that a pair of bytes (the byte before, the byte) can break, one bit each.
constexpr uint8_t kTooShort = 1 << 0;      // 11______ 0_______, 11______ 11______
constexpr uint8_t kTooLong = 1 << 1;       // 0_______ 10______
constexpr uint8_t kOverlong3 = 1 << 2;     // 11100000 100_____
constexpr uint8_t kTooLarge = 1 << 3;      // 11110100 1001____, 11110100 101_____, 11110101+ 1001+
constexpr uint8_t kSurrogate = 1 << 4;     // 11101101 101_____
constexpr uint8_t kOverlong2 = 1 << 5;     // 1100000_ 10______
constexpr uint8_t kTooLarge1000 = 1 << 6;  // 11110101+ 1000____
constexpr uint8_t kOverlong4 = 1 << 6;     // 11110000 1000____
constexpr uint8_t kTwoConts = 1 << 7;      // 10______ 10______
// What the low nibble of the byte before never rules out.
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;
constexpr uint8_t kLarge = kCarry | kTooLarge | kTooLarge1000;

alignas(16) const uint8_t kByte1High[16] = {kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTooLong,
                                            kTwoConts,
                                            kTwoConts,
                                            kTwoConts,
                                            kTwoConts,
                                            kTooShort | kOverlong2,  // 1100____
                                            kTooShort,               // 1101____
                                            kTooShort | kOverlong3 | kSurrogate,
                                            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
alignas(16) const uint8_t kByte1Low[16] = {
    kCarry | kOverlong3 | kOverlong2 | kOverlong4,  // ____0000
    kCarry | kOverlong2,                            // ____0001
    kCarry,
    kCarry,
    kCarry | kTooLarge,  // ____0100
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge,
    kLarge | kSurrogate,  // ____1101
    kLarge,
    kLarge};
constexpr uint8_t kTrail = kTooLong | kOverlong2 | kTwoConts;
alignas(16) const uint8_t kByte2High[16] = {
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort,
    kTrail | kOverlong3 | kTooLarge1000 | kOverlong4,  // 1000____
    kTrail | kOverlong3 | kTooLarge,                   // 1001____
    kTrail | kSurrogate | kTooLarge,                   // 101_____
    kTrail | kSurrogate | kTooLarge,
    kTooShort,
    kTooShort,
    kTooShort,
    kTooShort};

// Bytes that are still lead bytes with their sequence unfinished at the end of a block: the
// last byte from 0xC0, the one before from 0xE0, the one before that from 0xF0.
alignas(32) const uint8_t kMaxAtEnd[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF};

struct CTables128 {
    __m128i vByte1High, vByte1Low, vByte2High;
};

// Nonzero bytes where a byte of in breaks a rule, with prev the block before it.
__attribute__((target("ssse3"))) inline __m128i BlockErrors128(const CTables128& t, __m128i in,
                                                               __m128i prev) {
    const __m128i vNibble = _mm_set1_epi8(0x0F);
    const __m128i prev1 = _mm_alignr_epi8(in, prev, 15);
    const __m128i vHigh1 = _mm_and_si128(_mm_srli_epi16(prev1, 4), vNibble);
    const __m128i vLow1 = _mm_and_si128(prev1, vNibble);
    const __m128i vHigh2 = _mm_and_si128(_mm_srli_epi16(in, 4), vNibble);
    const __m128i vSpecial = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(t.vByte1High, vHigh1), _mm_shuffle_epi8(t.vByte1Low, vLow1)),
        _mm_shuffle_epi8(t.vByte2High, vHigh2));
    // Bit 7 set where the lead byte two before is 111_____ or the one three before 1111____.
    const __m128i prev2 = _mm_alignr_epi8(in, prev, 14);
    const __m128i prev3 = _mm_alignr_epi8(in, prev, 13);
    const __m128i vMust23 = _mm_or_si128(_mm_subs_epu8(prev2, _mm_set1_epi8(0xE0 - 0x80)),
                                         _mm_subs_epu8(prev3, _mm_set1_epi8(0xF0 - 0x80)));
    return _mm_xor_si128(_mm_and_si128(vMust23, _mm_set1_epi8(static_cast<char>(0x80))), vSpecial);
}

__attribute__((target("ssse3"))) bool Ssse3Check(const unsigned char* p, size_t n) {
    CTables128 t;
    t.vByte1High = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte1High));
    t.vByte1Low = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte1Low));
    t.vByte2High = _mm_load_si128(reinterpret_cast<const __m128i*>(kByte2High));
    const __m128i vMaxAtEnd = _mm_load_si128(reinterpret_cast<const __m128i*>(kMaxAtEnd + 16));
    __m128i vPrev = _mm_setzero_si128();
    __m128i vOpen = _mm_setzero_si128();  // the last classified block's unfinished sequence
    __m128i vError = _mm_setzero_si128();
    const unsigned char* const pEnd = p + (n & ~size_t{15});
    for (; p != pEnd; p += 16) {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(in) == 0) {
            vError = _mm_or_si128(vError, vOpen);
        } else {
            vError = _mm_or_si128(vError, BlockErrors128(t, in, vPrev));
            vOpen = _mm_subs_epu8(in, vMaxAtEnd);
        }
        vPrev = in;
    }
    alignas(16) unsigned char abLast[16] = {};
    std::memcpy(abLast, p, n & 15);
    const __m128i in = _mm_load_si128(reinterpret_cast<const __m128i*>(abLast));
    vError = _mm_or_si128(vError, BlockErrors128(t, in, vPrev));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(vError, _mm_setzero_si128())) == 0xFFFF;
}

struct CTables256 {
    __m256i vByte1High, vByte1Low, vByte2High;
};

// The same over 32 bytes; the shuffles work in 16-byte halves, so the bytes before the upper
// half's first ones are brought in from across the halves.
__attribute__((target("avx2"))) inline __m256i BlockErrors256(const CTables256& t, __m256i in,
                                                              __m256i prev) {
    const __m256i vNibble = _mm256_set1_epi8(0x0F);
    const __m256i vBefore = _mm256_permute2x128_si256(prev, in, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(in, vBefore, 15);
    const __m256i vHigh1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), vNibble);
    const __m256i vLow1 = _mm256_and_si256(prev1, vNibble);
    const __m256i vHigh2 = _mm256_and_si256(_mm256_srli_epi16(in, 4), vNibble);
    const __m256i vSpecial =
        _mm256_and_si256(_mm256_and_si256(_mm256_shuffle_epi8(t.vByte1High, vHigh1),
                                          _mm256_shuffle_epi8(t.vByte1Low, vLow1)),
                         _mm256_shuffle_epi8(t.vByte2High, vHigh2));
    const __m256i prev2 = _mm256_alignr_epi8(in, vBefore, 14);
    const __m256i prev3 = _mm256_alignr_epi8(in, vBefore, 13);
    const __m256i vMust23 = _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(0xE0 - 0x80)),
                                            _mm256_subs_epu8(prev3, _mm256_set1_epi8(0xF0 - 0x80)));
    return _mm256_xor_si256(_mm256_and_si256(vMust23, _mm256_set1_epi8(static_cast<char>(0x80))),
                            vSpecial);
}

__attribute__((target("avx2"))) __m256i Broadcast(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) bool Avx2Check(const unsigned char* p, size_t n) {
    CTables256 t;
    t.vByte1High = Broadcast(kByte1High);
    t.vByte1Low = Broadcast(kByte1Low);
    t.vByte2High = Broadcast(kByte2High);
    const __m256i vMaxAtEnd = _mm256_load_si256(reinterpret_cast<const __m256i*>(kMaxAtEnd));
    __m256i vPrev = _mm256_setzero_si256();
    __m256i vOpen = _mm256_setzero_si256();
    __m256i vError = _mm256_setzero_si256();
    const unsigned char* const pEnd = p + (n & ~size_t{31});
    for (; p != pEnd; p += 32) {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        if (_mm256_movemask_epi8(in) == 0) {
            vError = _mm256_or_si256(vError, vOpen);
        } else {
            vError = _mm256_or_si256(vError, BlockErrors256(t, in, vPrev));
            vOpen = _mm256_subs_epu8(in, vMaxAtEnd);
        }
        vPrev = in;
    }
    alignas(32) unsigned char abLast[32] = {};
    std::memcpy(abLast, p, n & 31);
    const __m256i in = _mm256_load_si256(reinterpret_cast<const __m256i*>(abLast));
    vError = _mm256_or_si256(vError, BlockErrors256(t, in, vPrev));
    return _mm256_testz_si256(vError, vError) != 0;
}

#endif

EUtf8Check BestWay() {
#if defined(VORN_UTF8_CHECK_X86)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return EUtf8Check::kAvx2;
    if (__builtin_cpu_supports("ssse3")) return EUtf8Check::kSsse3;
#endif
    return EUtf8Check::kScalar;
}

}  // namespace

bool Utf8CheckAvailable(EUtf8Check eWay) {
#if defined(VORN_UTF8_CHECK_X86)
    __builtin_cpu_init();
    switch (eWay) {
        case EUtf8Check::kScalar:
            return true;
        case EUtf8Check::kSsse3:
            return __builtin_cpu_supports("ssse3");
        case EUtf8Check::kAvx2:
            return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return eWay == EUtf8Check::kScalar;
#endif
}

bool IsWellFormedUtf8By(EUtf8Check eWay, const unsigned char* p, size_t n) {
    switch (eWay) {
#if defined(VORN_UTF8_CHECK_X86)
        case EUtf8Check::kAvx2:
            return Avx2Check(p, n);
        case EUtf8Check::kSsse3:
            return Ssse3Check(p, n);
#endif
        default:
            return ScalarCheck(p, n);
    }
}

bool IsWellFormedUtf8(const unsigned char* p, size_t n) {
    static const EUtf8Check eBest = BestWay();
    if (n < kVectorFrom) return ScalarCheck(p, n);
    return IsWellFormedUtf8By(eBest, p, n);
}

}  // namespace vorn
