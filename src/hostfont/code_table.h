// The host code table: which host character code stands for which identity number of the outline
// font. Codes 0020h to 007Eh are the identity numbers 32 to 126 themselves; the rest are in the
// host's own order, page 0 first, then page 1, then page 2. The table is searched from the top, so
// for the five identities with two codes the first entry decides the slot.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace hostfont {

struct HostCode {
  std::uint16_t code;  // high byte: the page
  std::uint16_t characterId;
};

inline constexpr int hostCodeCount = 258;

// clang-format off
inline constexpr HostCode hostCodeTable[hostCodeCount] = {
    {0x0020, 32},
    {0x0021, 33},
    {0x0022, 34},
    {0x0023, 35},
    {0x0024, 36},
    {0x0025, 37},
    {0x0026, 38},
    {0x0027, 39},
    {0x0028, 40},
    {0x0029, 41},
    {0x002A, 42},
    {0x002B, 43},
    {0x002C, 44},
    {0x002D, 45},
    {0x002E, 46},
    {0x002F, 47},
    {0x0030, 48},
    {0x0031, 49},
    {0x0032, 50},
    {0x0033, 51},
    {0x0034, 52},
    {0x0035, 53},
    {0x0036, 54},
    {0x0037, 55},
    {0x0038, 56},
    {0x0039, 57},
    {0x003A, 58},
    {0x003B, 59},
    {0x003C, 60},
    {0x003D, 61},
    {0x003E, 62},
    {0x003F, 63},
    {0x0040, 64},
    {0x0041, 65},
    {0x0042, 66},
    {0x0043, 67},
    {0x0044, 68},
    {0x0045, 69},
    {0x0046, 70},
    {0x0047, 71},
    {0x0048, 72},
    {0x0049, 73},
    {0x004A, 74},
    {0x004B, 75},
    {0x004C, 76},
    {0x004D, 77},
    {0x004E, 78},
    {0x004F, 79},
    {0x0050, 80},
    {0x0051, 81},
    {0x0052, 82},
    {0x0053, 83},
    {0x0054, 84},
    {0x0055, 85},
    {0x0056, 86},
    {0x0057, 87},
    {0x0058, 88},
    {0x0059, 89},
    {0x005A, 90},
    {0x005B, 91},
    {0x005C, 92},
    {0x005D, 93},
    {0x005E, 94},
    {0x005F, 95},
    {0x0060, 96},
    {0x0061, 97},
    {0x0062, 98},
    {0x0063, 99},
    {0x0064, 100},
    {0x0065, 101},
    {0x0066, 102},
    {0x0067, 103},
    {0x0068, 104},
    {0x0069, 105},
    {0x006A, 106},
    {0x006B, 107},
    {0x006C, 108},
    {0x006D, 109},
    {0x006E, 110},
    {0x006F, 111},
    {0x0070, 112},
    {0x0071, 113},
    {0x0072, 114},
    {0x0073, 115},
    {0x0074, 116},
    {0x0075, 117},
    {0x0076, 118},
    {0x0077, 119},
    {0x0078, 120},
    {0x0079, 121},
    {0x007A, 122},
    {0x007B, 123},
    {0x007C, 124},
    {0x007D, 125},
    {0x007E, 126},
    {0x007F, 501},
    {0x0107, 576},
    {0x0114, 442},
    {0x0115, 144},
    {0x0120, 170},
    {0x0121, 172},
    {0x0122, 182},
    {0x0123, 168},
    {0x0124, 166},
    {0x0125, 164},
    {0x0126, 138},
    {0x0127, 410},
    {0x0128, 423},
    {0x0129, 145},
    {0x012A, 418},
    {0x012E, 157},
    {0x012F, 158},
    {0x0130, 169},
    {0x0131, 171},
    {0x0132, 181},
    {0x0133, 167},
    {0x0134, 165},
    {0x0135, 163},
    {0x0136, 141},
    {0x0137, 140},
    {0x0138, 139},
    {0x0140, 150},
    {0x0141, 154},
    {0x0142, 349},
    {0x0160, 433},
    {0x0161, 434},
    {0x0162, 129},
    {0x0163, 130},
    {0x0164, 404},
    {0x0170, 142},
    {0x0171, 143},
    {0x0176, 566},
    {0x0177, 5147},
    {0x017D, 487},
    {0x017F, 414},
    {0x0180, 183},
    {0x0181, 342},
    {0x0182, 390},
    {0x0183, 396},
    {0x0184, 394},
    {0x0185, 398},
    {0x0186, 151},
    {0x0187, 184},
    {0x0188, 386},
    {0x0189, 384},
    {0x018A, 388},
    {0x018B, 372},
    {0x018C, 374},
    {0x018D, 376},
    {0x018E, 393},
    {0x018F, 147},
    {0x0190, 389},
    {0x0191, 152},
    {0x0192, 148},
    {0x0193, 330},
    {0x0194, 332},
    {0x0195, 328},
    {0x0196, 340},
    {0x0197, 338},
    {0x0198, 348},
    {0x0199, 333},
    {0x019A, 343},
    {0x019B, 153},
    {0x019C, 131},
    {0x019D, 149},
    {0x019E, 450},
    {0x019F, 133},
    {0x01A0, 400},
    {0x01A1, 378},
    {0x01A2, 326},
    {0x01A3, 336},
    {0x01A4, 322},
    {0x01A5, 323},
    {0x01A6, 5510},
    {0x01A7, 5524},
    {0x01A8, 161},
    {0x01A9, 565},
    {0x01AA, 486},
    {0x01AB, 188},
    {0x01AC, 186},
    {0x01AD, 162},
    {0x01AE, 159},
    {0x01AF, 160},
    {0x01B5, 399},
    {0x01B6, 395},
    {0x01B7, 397},
    {0x01B8, 564},
    {0x01BD, 132},
    {0x01BE, 427},
    {0x01C6, 392},
    {0x01C7, 391},
    {0x01CF, 436},
    {0x01D0, 426},
    {0x01D1, 225},
    {0x01D2, 385},
    {0x01D3, 383},
    {0x01D4, 387},
    {0x01D5, 156},
    {0x01D6, 377},
    {0x01D7, 373},
    {0x01D8, 371},
    {0x01DD, 435},
    {0x01DE, 375},
    {0x01E0, 327},
    {0x01E1, 155},
    {0x01E2, 331},
    {0x01E3, 329},
    {0x01E4, 334},
    {0x01E5, 335},
    {0x01E6, 534},
    {0x01E7, 425},
    {0x01E8, 424},
    {0x01E9, 337},
    {0x01EA, 341},
    {0x01EB, 339},
    {0x01EC, 350},
    {0x01ED, 351},
    {0x01EE, 366},
    {0x01EF, 367},
    {0x01F1, 452},
    {0x01F2, 4472},
    {0x01F3, 190},
    {0x01F4, 442},
    {0x01F5, 144},
    {0x01F6, 451},
    {0x01F7, 175},
    {0x01F8, 572},
    {0x01F9, 169},
    {0x01FA, 136},
    {0x01FB, 194},
    {0x01FC, 196},
    {0x01FD, 195},
    {0x01FE, 5410},
    {0x026B, 478},
    {0x026F, 465},
    {0x0270, 453},
    {0x0272, 456},
    {0x0273, 457},
    {0x0274, 470},
    {0x0275, 471},
    {0x0277, 455},
    {0x027B, 476},
    {0x027C, 5523},
    {0x02A6, 500},
    {0x02A7, 501},
    {0x02AC, 505},
    {0x02CF, 515},
    {0x02D2, 518},
    {0x02D5, 521},
    {0x02D6, 522},
    {0x02DD, 526},
    {0x02DE, 527},
    {0x02E2, 530},
    {0x02E6, 534},
    {0x02EA, 538},
    {0x02EC, 540},
    {0x02EE, 542},
    {0x02F3, 544},
};
// clang-format on

// The positions of the table's entries ordered by identity number and, within one identity, by
// position: derived from the table, so that the entries of one identity lie together.
inline constexpr std::array<std::uint16_t, hostCodeCount> hostCodesByIdentity = [] {
  std::array<std::uint16_t, hostCodeCount> order{};
  for (int i = 0; i < hostCodeCount; ++i) order[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    return std::pair{hostCodeTable[a].characterId, a} < std::pair{hostCodeTable[b].characterId, b};
  });
  return order;
}();

inline constexpr std::uint16_t highestHostIdentity = [] {
  std::uint16_t highest = 0;
  for (const HostCode& entry : hostCodeTable) highest = std::max(highest, entry.characterId);
  return highest;
}();

// For each identity number up to the highest one and one beyond: where its entries start in
// hostCodesByIdentity, so that a character's codes are found without searching (the converter asks
// for every character of every typeface).
inline constexpr std::array<std::uint16_t, highestHostIdentity + 2> hostCodesStart = [] {
  std::array<std::uint16_t, highestHostIdentity + 2> start{};
  std::size_t k = 0;
  for (std::size_t id = 0; id < start.size(); ++id) {
    while (k < hostCodesByIdentity.size() && hostCodeTable[hostCodesByIdentity[k]].characterId < id) ++k;
    start[id] = static_cast<std::uint16_t>(k);
  }
  return start;
}();

// The table positions of the entries for one identity number, in table order (the first is the one a
// search from the top finds); empty when no code stands for it.
constexpr std::span<const std::uint16_t> hostCodesOf(std::uint16_t characterId) {
  if (characterId > highestHostIdentity) return {};
  const auto first = hostCodesByIdentity.begin() + hostCodesStart[characterId];
  return {first, hostCodesByIdentity.begin() + hostCodesStart[characterId + 1u]};
}

}  // namespace hostfont
