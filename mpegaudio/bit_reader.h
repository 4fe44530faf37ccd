#pragma once
// The decoder's one bit reader: most significant bit first, a 32-bit accumulator loaded a byte
// at a time, so that most reads are a subtraction and two shifts.
//
// Ownership and bounds: the reader never owns memory and never checks an end. It loads up to
// 4 bytes beyond the last bit it hands out and reads up to 3 more, so every caller points it
// at a buffer that keeps readable bytes after the data (the decoder's frame copy and main-data
// reservoir both carry a zeroed tail for this).

#include <cstdint>
#include <cstring>

class CBitReader {
public:
    void Init(const uint8_t* p)
    {
        m_pNext = p;
        m_pStart = p;
        m_nAcc = 0;
        m_nBits = 0;
    }

    // n = 0..24 in every operation below.
    uint32_t GetBits(int n)
    {
        if (m_nBits < n)
            Load();
        return TakeBits(n);
    }
    // Leaves at least two more bits loaded for the sign bits that follow an escape value.
    uint32_t GetBitsAhead(int n)
    {
        if (m_nBits < n + 2)
            Load();
        return TakeBits(n);
    }
    void Fill(int n)
    {
        if (m_nBits < n)
            Load();
    }
    uint32_t TakeBits(int n)
    {
        m_nBits -= n;
        const uint32_t value = static_cast<uint32_t>(uint64_t{m_nAcc} >> m_nBits);
        m_nAcc &= LowMask(m_nBits);
        return value;
    }
    uint32_t TakeBit() { return TakeBits(1); }
    void DropBits(int n)
    {
        m_nBits -= n;
        m_nAcc &= LowMask(m_nBits);
    }
    uint32_t PeekBits(int n)
    {
        if (m_nBits <= 10)
            Load();
        return PeekBitsNoFill(n);
    }
    uint32_t PeekBitsNoFill(int n) const
    {
        return static_cast<uint32_t>(uint64_t{m_nAcc} >> (m_nBits - n));
    }
    // Steps over n bits (n may be large); whole bytes in between are never read.
    void SkipBits(int n)
    {
        if (m_nBits >= n) {
            DropBits(n);
            return;
        }
        const int d = n - m_nBits;
        m_pNext += d / 8;
        m_nAcc = *m_pNext++;
        m_nBits = 8 - d % 8;
        m_nAcc &= LowMask(m_nBits);
    }
    int BitsConsumed() const { return static_cast<int>(m_pNext - m_pStart) * 8 - m_nBits; }
    void SetLimit(const uint8_t* p) { m_pLimit = p; }
    int PastLimit() const { return m_pLimit < m_pNext ? 1 : 0; }

    const uint8_t* m_pNext = nullptr;
    const uint8_t* m_pStart = nullptr;
    uint32_t m_nAcc = 0;
    int m_nBits = 0;
    const uint8_t* m_pLimit = nullptr;

private:
    static uint32_t LowMask(int bits) { return static_cast<uint32_t>((uint64_t{1} << bits) - 1); }
    // Loads whole bytes while 24 or fewer bits are held, leaving 25 to 32: (32 - bits) / 8 of
    // them, taken from one big-endian 4-byte read (so up to 3 bytes past the last byte loaded
    // are read, within the tail every buffer keeps).
    void Load()
    {
        const int bytes = (32 - m_nBits) >> 3;
        uint32_t word;
        std::memcpy(&word, m_pNext, 4);
        word = __builtin_bswap32(word);
        m_nAcc = static_cast<uint32_t>((uint64_t{m_nAcc} << (8 * bytes)) | (word >> (32 - 8 * bytes)));
        m_nBits += 8 * bytes;
        m_pNext += bytes;
    }
};
