#pragma once
// Small metafiles written byte by byte for the picture tests: a placeable WMF and an EMF, each a
// black-outlined-free filled rectangle on an otherwise empty picture.

#include <cstdint>
#include <string>

namespace testing_support {

inline void Le16(std::string& s, std::uint16_t v) { s += {char(v & 0xFF), char(v >> 8)}; }
inline void Le32(std::string& s, std::uint32_t v)
{
    Le16(s, std::uint16_t(v));
    Le16(s, std::uint16_t(v >> 16));
}

struct MetafileRect {
    std::int32_t left, top, right, bottom;
    std::uint32_t colour;  // COLORREF: 0x00BBGGRR
};

// A placeable WMF whose bounding box is width x height units at `unitsPerInch`, its window the
// same size in logical units, with one filled rectangle and no outline.
inline std::string MakeWmf(std::int16_t width, std::int16_t height, std::uint16_t unitsPerInch, MetafileRect r)
{
    std::string records;
    auto record = [&](std::uint16_t function, std::initializer_list<std::uint16_t> params) {
        Le32(records, static_cast<std::uint32_t>(3 + params.size()));
        Le16(records, function);
        for (std::uint16_t p : params) Le16(records, p);
    };
    record(0x020B, {0, 0});                                                  // SETWINDOWORG y, x
    record(0x020C, {std::uint16_t(height), std::uint16_t(width)});           // SETWINDOWEXT y, x
    record(0x02FC, {0, std::uint16_t(r.colour), std::uint16_t(r.colour >> 16), 0});  // CREATEBRUSHINDIRECT
    record(0x012D, {0});                                                     // SELECTOBJECT brush
    record(0x02FA, {5, 0, 0, 0, 0});                                         // CREATEPENINDIRECT PS_NULL
    record(0x012D, {1});                                                     // SELECTOBJECT pen
    record(0x041B, {std::uint16_t(r.bottom), std::uint16_t(r.right), std::uint16_t(r.top), std::uint16_t(r.left)});
    record(0x0000, {});                                                      // EOF

    std::string header;
    Le16(header, 1);   // in memory
    Le16(header, 9);   // header words
    Le16(header, 0x0300);
    Le32(header, static_cast<std::uint32_t>((18 + records.size()) / 2));
    Le16(header, 2);   // objects
    Le32(header, 8);   // largest record in words
    Le16(header, 0);

    std::string placeable;
    Le32(placeable, 0x9AC6CDD7);
    Le16(placeable, 0);
    Le16(placeable, 0);
    Le16(placeable, 0);
    Le16(placeable, std::uint16_t(width));
    Le16(placeable, std::uint16_t(height));
    Le16(placeable, unitsPerInch);
    Le32(placeable, 0);
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        sum ^= static_cast<std::uint16_t>(std::uint8_t(placeable[i]) | std::uint8_t(placeable[i + 1]) << 8);
    Le16(placeable, sum);
    return placeable + header + records;
}

// An EMF of width x height reference pixels whose frame is frameWidth x frameHeight hundredths
// of a millimetre, with one filled rectangle and no outline.
inline std::string MakeEmf(std::int32_t width, std::int32_t height, std::int32_t frameWidth, std::int32_t frameHeight,
                           MetafileRect r)
{
    std::string body;
    auto record = [&](std::uint32_t type, std::initializer_list<std::uint32_t> params) {
        Le32(body, type);
        Le32(body, static_cast<std::uint32_t>(8 + 4 * params.size()));
        for (std::uint32_t p : params) Le32(body, p);
    };
    record(39, {1, 0, r.colour, 0});            // CREATEBRUSHINDIRECT ihBrush 1, solid
    record(37, {1});                             // SELECTOBJECT brush
    record(37, {0x80000008});                    // SELECTOBJECT stock NULL_PEN
    record(43, {std::uint32_t(r.left), std::uint32_t(r.top), std::uint32_t(r.right), std::uint32_t(r.bottom)});
    record(14, {0, 16, 20});                     // EOF

    const std::uint32_t headerSize = 108;
    std::string header;
    Le32(header, 1);
    Le32(header, headerSize);
    for (std::int32_t v : {0, 0, width - 1, height - 1}) Le32(header, std::uint32_t(v));          // bounds
    for (std::int32_t v : {0, 0, frameWidth, frameHeight}) Le32(header, std::uint32_t(v));       // frame
    Le32(header, 0x464D4520);
    Le32(header, 0x10000);
    Le32(header, static_cast<std::uint32_t>(headerSize + body.size()));
    Le32(header, 6);       // records
    Le16(header, 2);       // handles
    Le16(header, 0);
    Le32(header, 0);       // description
    Le32(header, 0);
    Le32(header, 0);       // palette
    // The reference device: the frame's size at the picture's pixel count.
    Le32(header, std::uint32_t(width));
    Le32(header, std::uint32_t(height));
    Le32(header, std::uint32_t(frameWidth / 100));
    Le32(header, std::uint32_t(frameHeight / 100));
    Le32(header, 0);
    Le32(header, 0);
    Le32(header, 0);
    Le32(header, std::uint32_t(frameWidth * 10));
    Le32(header, std::uint32_t(frameHeight * 10));
    return header + body;
}

}  // namespace testing_support
