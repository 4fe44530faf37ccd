// huffgen: builds the Layer III lookup-tree Huffman tables of the decoder from the code tables.
//
//   huffgen CODES OUTPUT
//
// CODES is tools/huffgen/layer3_codes.txt; OUTPUT is the C++ source that the decoder compiles
// (mpegaudio/huffman_tables.cpp). Every code table is checked before anything is written: its
// rows must cover x and y in order, every code must have its stated length, no code may be the
// prefix of another, and the lengths must fill the code space exactly (Kraft sum 1).
//
// Tree form: a node is a header word (its index width w) followed by 2^w entry words. The next
// w bits of the stream index an entry. A leaf entry holds, from the low byte up, the count of
// nonzero values, x, y and the code length L (1..w) that the leaf consumes; every index that
// starts with the leaf's L bits holds the same leaf. A link entry has a zero top byte and holds
// the distance, in words, from the current node's header to the sub-node that decodes the bits
// after these w.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Code {
    std::string bits;
    int x = 0;
    int y = 0;
};

struct PairTable {
    int number = 0;
    int size = 0;
    std::vector<Code> codes;
};

struct QuadCode {
    int value = 0;
    std::string bits;
};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "huffgen: %s\n", what.c_str());
    std::exit(1);
}

bool IsBinary(const std::string& s)
{
    return !s.empty() && s.find_first_not_of("01") == std::string::npos;
}

// Prefix-free and complete: sorted codes never start with their predecessor, and the lengths
// sum to exactly one in the Kraft sense.
void CheckPrefixCode(std::vector<std::string> codes, const std::string& name)
{
    std::sort(codes.begin(), codes.end());
    for (size_t i = 1; i < codes.size(); ++i)
        if (codes[i].compare(0, codes[i - 1].size(), codes[i - 1]) == 0)
            Fail(name + ": code " + codes[i - 1] + " is a prefix of " + codes[i]);
    const int maxLength = 24;
    uint64_t sum = 0;
    for (const auto& c : codes) {
        if (static_cast<int>(c.size()) > maxLength)
            Fail(name + ": code longer than 24 bits");
        sum += uint64_t{1} << (maxLength - c.size());
    }
    if (sum != (uint64_t{1} << maxLength))
        Fail(name + ": the code lengths do not fill the code space");
}

void ReadCodes(const char* path, std::vector<PairTable>& tables, std::vector<QuadCode>& quadA)
{
    std::ifstream in(path);
    if (!in)
        Fail(std::string("cannot read ") + path);
    std::string line;
    PairTable* table = nullptr;
    std::vector<QuadCode>* quad = nullptr;
    std::vector<QuadCode> quadB;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "quad") {
            std::string name;
            fields >> name;
            quad = name == "A" ? &quadA : &quadB;
            table = nullptr;
            continue;
        }
        if (first == "table") {
            tables.push_back({});
            table = &tables.back();
            fields >> table->number >> table->size;
            quad = nullptr;
            continue;
        }
        if (quad) {
            int length = 0;
            std::string bits;
            fields >> length >> bits;
            if (first.size() != 4 || !IsBinary(first) || !IsBinary(bits) ||
                static_cast<int>(bits.size()) != length)
                Fail("bad quadruple row: " + line);
            quad->push_back({std::stoi(first, nullptr, 2), bits});
            continue;
        }
        if (!table)
            Fail("row before any table: " + line);
        Code code;
        int length = 0;
        code.x = std::stoi(first);
        fields >> code.y >> length >> code.bits;
        if (!IsBinary(code.bits) || static_cast<int>(code.bits.size()) != length)
            Fail("bad row in table " + std::to_string(table->number) + ": " + line);
        table->codes.push_back(code);
    }
    for (const auto& t : tables) {
        const std::string name = "table " + std::to_string(t.number);
        if (static_cast<int>(t.codes.size()) != t.size * t.size)
            Fail(name + ": wrong number of rows");
        for (size_t i = 0; i < t.codes.size(); ++i)
            if (t.codes[i].x != static_cast<int>(i) / t.size || t.codes[i].y != static_cast<int>(i) % t.size)
                Fail(name + ": rows out of order");
        std::vector<std::string> bits;
        for (const auto& c : t.codes)
            bits.push_back(c.bits);
        CheckPrefixCode(bits, name);
    }
    for (auto* q : {&quadA, &quadB}) {
        if (q->size() != 16)
            Fail("a quadruple table needs 16 rows");
        std::vector<std::string> bits;
        for (size_t i = 0; i < q->size(); ++i) {
            if ((*q)[i].value != static_cast<int>(i))
                Fail("quadruple rows out of order");
            bits.push_back((*q)[i].bits);
        }
        CheckPrefixCode(bits, "quadruple table");
    }
    // Table B is the 4 bits inverted; the decoder relies on that instead of a table.
    for (int v = 0; v < 16; ++v) {
        std::string inverted;
        for (int b = 3; b >= 0; --b)
            inverted += ((v >> b) & 1) ? '0' : '1';
        if (quadB[v].bits != inverted)
            Fail("quadruple table B is not the inverted value");
    }
}

// Widest sub-node below the first: wider nodes mean fewer lookups for long codes, narrower
// ones keep the tables small. Nothing may exceed 9 (the decoder's fills cover 9 + 2 sign bits).
constexpr int kMaxSubNodeWidth = 8;

// Appends the node that decodes `codes` (each with the bits consumed so far removed) and
// returns its position in `words`.
size_t BuildNode(const std::vector<Code>& codes, int width, std::vector<uint32_t>& words)
{
    const size_t header = words.size();
    words.push_back(static_cast<uint32_t>(width));
    words.resize(header + 1 + (size_t{1} << width), 0);
    std::map<std::string, std::vector<Code>> below;  // index bits -> codes longer than width
    for (const auto& c : codes) {
        const int length = static_cast<int>(c.bits.size());
        if (length <= width) {
            const int count = (c.x != 0) + (c.y != 0);
            const uint32_t leaf = static_cast<uint32_t>(count) | (static_cast<uint32_t>(c.x) << 8) |
                                  (static_cast<uint32_t>(c.y) << 16) | (static_cast<uint32_t>(length) << 24);
            const uint32_t first = static_cast<uint32_t>(std::stoul(c.bits, nullptr, 2)) << (width - length);
            for (uint32_t i = 0; i < (1u << (width - length)); ++i)
                words[header + 1 + first + i] = leaf;
        } else {
            below[c.bits.substr(0, width)].push_back({c.bits.substr(width), c.x, c.y});
        }
    }
    for (const auto& [prefix, rest] : below) {
        int longest = 0;
        for (const auto& c : rest)
            longest = std::max(longest, static_cast<int>(c.bits.size()));
        const size_t sub = BuildNode(rest, std::min(longest, kMaxSubNodeWidth), words);
        const uint32_t index = static_cast<uint32_t>(std::stoul(prefix, nullptr, 2));
        const size_t distance = sub - header;
        if (distance >= (1u << 24))
            Fail("sub-node too far for a link");
        words[header + 1 + index] = static_cast<uint32_t>(distance);
    }
    return header;
}

void CheckNodeWidths(const std::vector<uint32_t>& words)
{
    // Walk the layout the decoder walks: every node must be at most 9 bits wide.
    size_t pos = 0;
    while (pos < words.size()) {
        const uint32_t width = words[pos];
        if (width == 0 || width > 9)
            Fail("node wider than 9 bits");
        pos += 1 + (size_t{1} << width);
    }
}

struct TableShape {
    int number;
    const char* kind;
    int linbits;
    int codesOf;     // the table whose codes this one uses (0: none)
    int firstWidth;  // width of the first node
};

// table_select 0..31: kind, linbits, whose codes, and the first-node width.
constexpr TableShape kShapes[32] = {
    {0, "HUFF_ZERO", 0, 0, 0},       {1, "HUFF_SINGLE", 0, 1, 3},     {2, "HUFF_SINGLE", 0, 2, 6},
    {3, "HUFF_SINGLE", 0, 3, 6},     {4, "HUFF_ZERO", 0, 0, 0},       {5, "HUFF_SINGLE", 0, 5, 8},
    {6, "HUFF_SINGLE", 0, 6, 7},     {7, "HUFF_MULTI", 0, 7, 6},      {8, "HUFF_MULTI", 0, 8, 8},
    {9, "HUFF_MULTI", 0, 9, 6},      {10, "HUFF_MULTI", 0, 10, 8},    {11, "HUFF_MULTI", 0, 11, 8},
    {12, "HUFF_MULTI", 0, 12, 7},    {13, "HUFF_MULTI", 0, 13, 6},    {14, "HUFF_ZERO", 0, 0, 0},
    {15, "HUFF_MULTI", 0, 15, 8},    {16, "HUFF_ESCAPE", 1, 16, 8},   {17, "HUFF_ESCAPE", 2, 16, 8},
    {18, "HUFF_ESCAPE", 3, 16, 8},   {19, "HUFF_ESCAPE", 4, 16, 8},   {20, "HUFF_ESCAPE", 6, 16, 8},
    {21, "HUFF_ESCAPE", 8, 16, 8},   {22, "HUFF_ESCAPE", 10, 16, 8},  {23, "HUFF_ESCAPE", 13, 16, 8},
    {24, "HUFF_ESCAPE", 4, 24, 9},   {25, "HUFF_ESCAPE", 5, 24, 9},   {26, "HUFF_ESCAPE", 6, 24, 9},
    {27, "HUFF_ESCAPE", 7, 24, 9},   {28, "HUFF_ESCAPE", 8, 24, 9},   {29, "HUFF_ESCAPE", 9, 24, 9},
    {30, "HUFF_ESCAPE", 11, 24, 9},  {31, "HUFF_ESCAPE", 13, 24, 9},
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: huffgen CODES OUTPUT\n");
        return 2;
    }
    std::vector<PairTable> tables;
    std::vector<QuadCode> quadA;
    ReadCodes(argv[1], tables, quadA);

    std::ostringstream out;
    out << "// Generated by tools/huffgen from tools/huffgen/layer3_codes.txt; do not edit.\n"
           "// Lookup trees of the Layer III Huffman code tables (format in huffman_tables.h).\n\n"
           "#include \"huffman_tables.h\"\n\n";
    std::map<int, std::string> arrayOf;
    for (const auto& t : tables) {
        const TableShape* shape = nullptr;
        for (const auto& s : kShapes)
            if (s.codesOf == t.number && s.firstWidth > 0)
                shape = &s;
        if (!shape)
            Fail("no decoder table uses table " + std::to_string(t.number));
        int longest = 0;
        for (const auto& c : t.codes)
            longest = std::max(longest, static_cast<int>(c.bits.size()));
        if (std::string(shape->kind) == "HUFF_SINGLE" && longest != shape->firstWidth)
            Fail("single-lookup table " + std::to_string(t.number) + " needs its longest code as width");
        std::vector<uint32_t> words;
        BuildNode(t.codes, std::min(shape->firstWidth, longest), words);
        CheckNodeWidths(words);
        const std::string name = "kNodes" + std::to_string(t.number);
        arrayOf[t.number] = name;
        out << "static const uint32_t " << name << "[" << words.size() << "] = {";
        for (size_t i = 0; i < words.size(); ++i) {
            if (i % 8 == 0)
                out << "\n   ";
            char word[16];
            std::snprintf(word, sizeof word, " 0x%08x,", words[i]);
            out << word;
        }
        out << "\n};\n\n";
    }
    out << "const HuffmanTableDesc HuffmanTables[32] = {\n";
    for (const auto& s : kShapes) {
        const std::string nodes = s.codesOf ? arrayOf.at(s.codesOf) : std::string("nullptr");
        out << "    {" << nodes << ", " << s.linbits << ", " << s.kind << "},  // table " << s.number << "\n";
    }
    out << "};\n\n";
    out << "const uint8_t Count1TableA[64][2] = {";
    for (int index = 0; index < 64; ++index) {
        std::string bits;
        for (int b = 5; b >= 0; --b)
            bits += ((index >> b) & 1) ? '1' : '0';
        const QuadCode* match = nullptr;
        for (const auto& q : quadA)
            if (bits.compare(0, q.bits.size(), q.bits) == 0)
                match = &q;
        if (!match)
            Fail("quadruple table A leaves an index undecoded");
        if (index % 8 == 0)
            out << "\n   ";
        out << " {" << match->bits.size() << ", " << match->value << "},";
    }
    out << "\n};\n";

    std::ofstream file(argv[2]);
    file << out.str();
    if (!file.flush())
        Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
