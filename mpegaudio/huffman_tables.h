#pragma once
// Layer III Huffman code tables as lookup trees (built by tools/huffgen into huffman_tables.cpp).
//
// A node is a header word holding its index width w (at most 9), followed by 2^w entry words
// indexed by the next w bits of the stream, most significant first. A leaf entry holds, from
// the low byte up: the count of nonzero values among x and y, x (0..15), y (0..15) and the code
// length L (1..w) it consumes. A link entry has a zero top byte; its value is the distance in
// words from the current node's header to the sub-node that decodes the bits after these w.

#include <cstdint>

enum HuffmanKind : int {
    HUFF_ZERO,    // the region decodes to zeros and reads no bits
    HUFF_SINGLE,  // one node as wide as the longest code
    HUFF_MULTI,   // a first node and sub-nodes
    HUFF_ESCAPE,  // multi-level, and the value 15 is followed by linbits
};

struct HuffmanTableDesc {
    const uint32_t* nodes;  // first node's header; nullptr for HUFF_ZERO
    int linbits;
    int kind;
};

// Indexed by table_select 0..31.
extern const HuffmanTableDesc HuffmanTables[32];
// Count1 table A by the next 6 bits: {code length 1..6, value with bit 3 = v .. bit 0 = y}.
extern const uint8_t Count1TableA[64][2];

inline int HuffLeafLength(uint32_t entry) { return static_cast<int>(entry >> 24); }
inline int HuffLeafX(uint32_t entry) { return static_cast<int>((entry >> 8) & 0xFF); }
inline int HuffLeafY(uint32_t entry) { return static_cast<int>((entry >> 16) & 0xFF); }
