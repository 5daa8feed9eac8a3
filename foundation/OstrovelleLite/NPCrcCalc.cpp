// CRC-16; see NPCrcCalc.h.
#include "OstrovelleLite/NPCrcCalc.h"

#include <array>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <emmintrin.h>
#include <wmmintrin.h>
#define OV_CRC_FOLDING 1
#endif

namespace {

using Tables = std::array<std::array<uint16_t, 256>, 8>;

// Table k gives the effect of a byte followed by k zero bytes, so that eight
// bytes are folded in at once.
constexpr Tables MakeTables() {
  Tables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0x8408 : r >> 1;
    tables[0][i] = static_cast<uint16_t>(r);
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const uint16_t previous = tables[k - 1][i];
      tables[k][i] = static_cast<uint16_t>((previous >> 8) ^ tables[0][previous & 0xFF]);
    }
  }
  return tables;
}

constexpr Tables kTables = MakeTables();

uint16_t UpdateByTable(uint16_t r, const uint8_t* p, size_t count) {
  for (; count >= 8; count -= 8, p += 8) {
    r = static_cast<uint16_t>(kTables[7][(r ^ p[0]) & 0xFF] ^ kTables[6][((r >> 8) ^ p[1]) & 0xFF] ^
                              kTables[5][p[2]] ^ kTables[4][p[3]] ^ kTables[3][p[4]] ^
                              kTables[2][p[5]] ^ kTables[1][p[6]] ^ kTables[0][p[7]]);
  }
  for (; count > 0; --count, ++p) r = static_cast<uint16_t>((r >> 8) ^ kTables[0][(r ^ *p) & 0xFF]);
  return r;
}

#ifdef OV_CRC_FOLDING

// Folding with carry-less multiplication: a card of map data is summed twice
// in a transfer (as it is rebuilt and as the card's copy is read), and the
// tables above take about 0.6 ms per MiB, the folding a tenth of that.
//
// The sum is reflected: the first bit of the data is the highest power. A
// 16-byte block loaded as it lies holds in bit i the power x^(127-i) of its
// polynomial; a carry-less product of two such 64-bit halves comes out one
// power higher than the product of their polynomials. A block is moved n bits
// further into the data (multiplied by x^n) modulo the generator by
// multiplying its first half by x^(n+63) and its second by x^(n-1), both
// reduced modulo the generator to 16 bits; what is left at the end is a block
// with the same sum, finished by the tables.

// x^n modulo x^16 + x^12 + x^5 + 1, as a 64-bit half (x^d in bit 63 - d).
constexpr uint64_t PowerModGenerator(unsigned n) {
  uint32_t v = 1;
  for (unsigned i = 0; i < n; ++i) {
    v <<= 1;
    if (v & 0x10000) v ^= 0x11021;
  }
  uint64_t half = 0;
  for (unsigned d = 0; d < 16; ++d) {
    if (v & (1u << d)) half |= uint64_t{1} << (63 - d);
  }
  return half;
}

constexpr size_t kLanes = 4;
constexpr size_t kStride = 16 * kLanes;
// Below this the tables are as quick.
constexpr size_t kMinFolded = 2 * kStride;

__attribute__((target("sse2,pclmul"))) inline __m128i Constants(unsigned bits) {
  return _mm_set_epi64x(static_cast<long long>(PowerModGenerator(bits - 1)),
                        static_cast<long long>(PowerModGenerator(bits + 63)));
}

// The block multiplied by x^bits (the constants' bits) modulo the generator.
__attribute__((target("sse2,pclmul"))) inline __m128i Fold(__m128i block, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                       _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("sse2,pclmul"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// At least kMinFolded bytes.
__attribute__((target("sse2,pclmul"))) uint16_t UpdateByFolding(uint16_t r, const uint8_t* p,
                                                                size_t count) {
  const __m128i by_stride = Constants(8 * kStride);
  const __m128i by_block = Constants(128);
  __m128i lanes[kLanes];
  for (size_t i = 0; i < kLanes; ++i) lanes[i] = Load(p + 16 * i);
  // The register's bits stand for the data's first two bytes.
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(r));
  p += kStride;
  count -= kStride;
  for (; count >= kStride; count -= kStride, p += kStride) {
    for (size_t i = 0; i < kLanes; ++i) {
      lanes[i] = _mm_xor_si128(Fold(lanes[i], by_stride), Load(p + 16 * i));
    }
  }
  __m128i block = lanes[0];
  for (size_t i = 1; i < kLanes; ++i) block = _mm_xor_si128(Fold(block, by_block), lanes[i]);
  for (; count >= 16; count -= 16, p += 16) block = _mm_xor_si128(Fold(block, by_block), Load(p));
  alignas(16) uint8_t last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), block);
  r = UpdateByTable(0, last, sizeof last);
  return UpdateByTable(r, p, count);
}

bool CanFold() {
  static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return can;
}

#endif

}  // namespace

void NPCrcCalc::Update(const void* bytes, size_t count) {
  const auto* p = static_cast<const uint8_t*>(bytes);
#ifdef OV_CRC_FOLDING
  if (count >= kMinFolded && CanFold()) {
    _register = UpdateByFolding(_register, p, count);
    return;
  }
#endif
  _register = UpdateByTable(_register, p, count);
}

uint16_t NPCrcCalc::Of(const void* bytes, size_t count) {
  NPCrcCalc crc;
  crc.Update(bytes, count);
  return crc.GetCrc();
}
