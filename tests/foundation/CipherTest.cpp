// DES, CBC chaining and the CRC-16 against published known answers.
//   DES single blocks: FIPS 81 Appendix B (key 0123456789ABCDEF, "Now is t"),
//   NBS SP 500-20 variable-plaintext table (key 0101010101010101), and the
//   widely reproduced worked example with key 133457799BBCDFF1.
//   CBC: FIPS 81 Appendix C, initial vector 1234567890ABCDEF.
//   CRC-16/X-25: check value of "123456789" is 0x906E, residue 0x0F47.
#include "OstrovelleLite/DesCipher.h"
#include "OstrovelleLite/NPCrcCalc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads two hex digits per byte with std::stoul in base 16, so "0123" gives {0x01, 0x23}. The loop
// needs both digits of a pair, so an odd trailing digit is dropped: "ABC" gives {0xAB}. A non-hex
// pair makes std::stoul throw std::invalid_argument, which fails the test instead of giving a
// wrong byte.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Standard byte strings to the unit's order: each 4-byte half reversed.
std::vector<uint8_t> ToUnitOrder(std::vector<uint8_t> bytes) {
  // Takes a copy, so the caller's vector is untouched. For example, 01 23 45 67 89 AB CD EF
  // becomes 67 45 23 01 EF CD AB 89. Bytes after the last whole group of four stay as they are.
  // Reversing twice gives the input back, so the same call turns the unit's output back into
  // standard order.
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::swap(bytes[i], bytes[i + 3]);
    std::swap(bytes[i + 1], bytes[i + 2]);
  }
  return bytes;
}

// With one block and an all-zero vector, the CBC XOR before enciphering changes nothing, so a
// one-block DesCbc call is plain single-block DES.
const uint8_t kZeroIv[8] = {};

// All three strings are hex in standard byte order; each test converts them as it needs.
struct DesVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};
// GoogleTest finds this overload for parameter printing, so a failing case is shown by its name
// and not as raw pointers.
void PrintTo(const DesVector& v, std::ostream* os) { *os << v.name; }

class DesKnownAnswer : public ::testing::TestWithParam<DesVector> {};

// Encrypts the block in place, compares it with the published cipher block, then decrypts the same
// buffer to check that the round trip gives the plaintext back.
TEST_P(DesKnownAnswer, UnitByteOrderGivesTheStandardCipherBlock) {
  const DesVector& v = GetParam();
  const std::vector<uint8_t> key = ToUnitOrder(FromHex(v.key));
  std::vector<uint8_t> block = ToUnitOrder(FromHex(v.plain));
  DesCbc(block.data(), key.data(), kZeroIv, 1, kDesEncrypt);
  EXPECT_EQ(ToUnitOrder(FromHex(v.cipher)), block);

  DesCbc(block.data(), key.data(), kZeroIv, 1, kDesDecrypt);
  EXPECT_EQ(ToUnitOrder(FromHex(v.plain)), block);
}

// Counterpart to the test above: bytes fed in standard order give some other block, so a pass
// above shows the unit needs its own half-reversed order and does not just accept both.
TEST_P(DesKnownAnswer, StandardByteOrderDoesNot) {
  const DesVector& v = GetParam();
  const std::vector<uint8_t> key = FromHex(v.key);
  std::vector<uint8_t> block = FromHex(v.plain);
  DesCbc(block.data(), key.data(), kZeroIv, 1, kDesEncrypt);
  EXPECT_NE(FromHex(v.cipher), block);
}

// The lambda names each instance from the name field, so the names must stay letters, digits and
// underscores and must differ from one another.
INSTANTIATE_TEST_SUITE_P(Published, DesKnownAnswer,
                         ::testing::Values(DesVector{"Fips81NowIsT", "0123456789ABCDEF",
                                                     "4E6F772069732074", "3FA40E8A984D4815"},
                                           DesVector{"Sp50020VariablePlain", "0101010101010101",
                                                     "8000000000000000", "95F8A5E5DD31D900"},
                                           DesVector{"WorkedExample", "133457799BBCDFF1",
                                                     "0123456789ABCDEF", "85E813540F0AB405"}),
                         [](const ::testing::TestParamInfo<DesVector>& p) {
                           return std::string(p.param.name);
                         });

// 48 hex digits make 24 bytes, so three CBC blocks; key, vector and text all go through
// ToUnitOrder as in the single-block tests.
TEST(DesCbc, MatchesThePublishedChainAndReversesIt) {
  const std::vector<uint8_t> key = ToUnitOrder(FromHex("0123456789ABCDEF"));
  const std::vector<uint8_t> iv = ToUnitOrder(FromHex("1234567890ABCDEF"));
  const std::vector<uint8_t> plain =
      ToUnitOrder(FromHex("4E6F77206973207468652074696D6520666F7220616C6C20"));
  std::vector<uint8_t> data = plain;
  DesCbc(data.data(), key.data(), iv.data(), 3, kDesEncrypt);
  EXPECT_EQ(ToUnitOrder(FromHex("E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6")), data);
  // DesCbc reads the vector but does not write the chaining value back into it, so the same vector
  // can be passed again for the decryption below.
  EXPECT_EQ(ToUnitOrder(FromHex("1234567890ABCDEF")), iv) << "the vector is not changed";

  // Decryption with the same key and vector must give all three plaintext blocks back in place.
  DesCbc(data.data(), key.data(), iv.data(), 3, kDesDecrypt);
  EXPECT_EQ(plain, data);
}

// In CBC decryption each plaintext block is the deciphered block XORed with the cipher block
// before it, and the vector stands in for the block before the first. A vector wrong in one byte
// therefore spoils only the first 8 bytes; the other 20 blocks (160 bytes of 168) still match.
TEST(DesCbc, WrongVectorSpoilsOnlyTheFirstBlock) {
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t iv[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  uint8_t wrong[8] = {9, 9, 9, 9, 9, 9, 9, 8};
  std::vector<uint8_t> plain(168);
  // i * 7 wraps in uint8_t, so the pattern repeats but no two neighbouring blocks are equal.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> data = plain;
  DesCbc(data.data(), key, iv, 21, kDesEncrypt);
  EXPECT_NE(plain, data);
  DesCbc(data.data(), key, wrong, 21, kDesDecrypt);
  EXPECT_NE(0, memcmp(plain.data(), data.data(), 8));
  EXPECT_EQ(0, memcmp(plain.data() + 8, data.data() + 8, 160));
}

// Expected is built as one DES encipherment of the block, taken from a one-block DesCbc with the
// zero vector, then XORed byte by byte with the input. TripleDesBlock with the same key three
// times must give exactly that.
TEST(TripleDesBlock, ThreeEqualKeysAreOneEncipheringXoredWithTheInput) {
  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const uint8_t block[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  uint8_t expected[8];
  memcpy(expected, block, 8);
  DesCbc(expected, key, kZeroIv, 1, kDesEncrypt);
  for (int i = 0; i < 8; ++i) expected[i] ^= block[i];
  uint8_t out[8];
  TripleDesBlock(key, key, key, block, out);
  EXPECT_EQ(0, memcmp(expected, out, 8));
}

// Both buffers start zeroed. Two calls must fill them identically, the first 8 bytes must not stay
// all zero, and the last 8 must be left untouched.
TEST(BuildCipherKey, FillsTheFirstHalfOnlyAndIsStable) {
  uint8_t a[16] = {};
  uint8_t b[16] = {};
  BuildCipherKey(a);
  BuildCipherKey(b);
  EXPECT_EQ(0, memcmp(a, b, 16));
  const uint8_t zero[8] = {};
  EXPECT_NE(0, memcmp(a, zero, 8));
  EXPECT_EQ(0, memcmp(a + 8, zero, 8));
}

// Of is the one-shot form. A fresh RNW_CrcCalc reads 0x0000 before any data, and Reset returns it
// to that reading.
TEST(NPCrcCalc, CheckValueAndEmptyInput) {
  EXPECT_EQ(0x906E, NPCrcCalc::Of("123456789", 9));
  RNW_CrcCalc crc;
  EXPECT_EQ(0x0000, crc.GetCrc());
  crc.Update("123456789", 9);
  EXPECT_EQ(0x906E, crc.GetCrc());
  crc.Reset();
  EXPECT_EQ(0x0000, crc.GetCrc());
}

// Splits at 0 and at 1000 make one of the two updates empty; 1 and 999 give a one-byte piece.
// Every split must carry the register over and give the single-call result.
TEST(NPCrcCalc, SplitUpdatesEqualOneUpdate) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 31 + 7);
  const uint16_t whole = NPCrcCalc::Of(data.data(), data.size());
  for (size_t split : {size_t{0}, size_t{1}, size_t{500}, size_t{999}, size_t{1000}}) {
    NPCrcCalc crc;
    crc.Update(data.data(), split);
    crc.Update(data.data() + split, data.size() - split);
    EXPECT_EQ(whole, crc.GetCrc()) << "split at " << split;
  }
}

// The CRC a bit at a time, as the polynomial defines it.
uint16_t BitwiseCrc16(const std::string& data) {
  // Reflected CRC-16: the register starts at 0xFFFF, each byte is XORed into the low bits, and
  // each of the eight right shifts XORs in 0x8408 when the bit shifted out was 1. The register is
  // inverted at the end; the cast keeps the low 16 bits of the inverted unsigned.
  unsigned r = 0xFFFF;
  for (const char c : data) {
    r ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0x8408 : r >> 1;
  }
  return static_cast<uint16_t>(~r);
}

TEST(NPCrcCalc, EveryLengthAndStartAgreesWithTheBitwiseSum) {
  std::string data;
  for (int i = 0; i < 64; ++i) data += static_cast<char>(i * 151 + 13);
  // Starts 0 to 7 give every alignment of an 8-byte word, and length 0 is included, so the empty
  // run must match too.
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; start + length <= data.size(); ++length) {
      const std::string part = data.substr(start, length);
      EXPECT_EQ(BitwiseCrc16(part), NPCrcCalc::Of(data.data() + start, length))
          << "start " << start << " length " << length;
    }
  }
}

// Long runs are folded by carry-less multiplication where the processor has
// it: every length about the fold's steps (a stride of 64 bytes, blocks of
// 16), every start within a block, and runs summed in several updates whose
// register goes on from one to the next, against the bitwise sum.
TEST(NPCrcCalc, LongRunsAgreeWithTheBitwiseSumHoweverCut) {
  // A fixed-seed linear congruential generator gives the same 70000 bytes on every run, so a
  // failure can be repeated. Only the high byte of each state is kept.
  std::string data(70000, '\0');
  uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  // Lengths 100 to 400 at starts 0 to 15 cover every remainder modulo 64 and modulo 16 at every
  // misalignment within a block.
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 100; length <= 400; ++length) {
      EXPECT_EQ(BitwiseCrc16(data.substr(start, length)),
                NPCrcCalc::Of(data.data() + start, length))
          << "start " << start << " length " << length;
    }
  }
  // The last update takes whatever is left, start + length - at. For {5, 5000, {127, 128, 129}}
  // the cuts sum to 384, so the last update is 5005 - 389 = 4616 bytes.
  struct Case {
    size_t start, length;
    std::vector<size_t> cuts;  // the lengths of all updates but the last
  };
  // {1, 69999} ends exactly at the buffer's end (1 + 69999 = 70000), and the 0 in {7, 30000, {0,
  // 64, 17}} puts an empty update in the middle of a run.
  const Case cases[] = {
      {0, 4096, {}},       {3, 4097, {}},           {0, 65536, {}},
      {1, 69999, {}},      {0, 1000, {1, 998}},     {5, 5000, {127, 128, 129}},
      {0, 65536, {65535}}, {7, 30000, {0, 64, 17}}, {0, 20000, {2, 4000, 4000, 9999}},
  };
  for (const Case& c : cases) {
    NPCrcCalc crc;
    size_t at = c.start;
    for (const size_t cut : c.cuts) {
      crc.Update(data.data() + at, cut);
      at += cut;
    }
    crc.Update(data.data() + at, c.start + c.length - at);
    EXPECT_EQ(BitwiseCrc16(data.substr(c.start, c.length)), crc.GetCrc())
        << "start " << c.start << " length " << c.length << " in " << c.cuts.size() + 1
        << " updates";
  }
}

// The CRC is appended low byte first. The CRC of data plus its own CRC is then the fixed residue,
// whatever the data.
TEST(NPCrcCalc, DataFollowedByItsLittleEndianCrcLeavesTheResidue) {
  std::string data = "any frame at all";
  const uint16_t crc = NPCrcCalc::Of(data.data(), data.size());
  data += static_cast<char>(crc & 0xFF);
  data += static_cast<char>(crc >> 8);
  EXPECT_EQ(0x0F47, NPCrcCalc::Of(data.data(), data.size()));
}

}  // namespace
