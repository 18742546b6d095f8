#pragma once
// Small TrueType fonts built in memory, for tests and fuzz seeds: real faces
// FreeType loads and renders, of a few hundred bytes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A TrueType font of three glyphs built table by table: 16 units to the em,
// "A", "C" and U+4E2D a square of 10 units, "B" one square of `bombUnits`
// a side (at most 32767).
inline std::vector<char> SquaresFont(int bombUnits)
{
    auto be16 = [](std::vector<char>& out, int v) {
        out.push_back(char(v >> 8));
        out.push_back(char(v));
    };
    auto be32 = [&](std::vector<char>& out, uint32_t v) {
        be16(out, int(v >> 16));
        be16(out, int(v & 0xFFFF));
    };
    auto square = [&](int side) {
        std::vector<char> g;
        be16(g, 1);
        for (int v : {0, 0, side, side})
            be16(g, v);
        be16(g, 3); // the contour's last point
        be16(g, 0); // no instructions
        for (int i = 0; i < 4; ++i)
            g.push_back(1); // on the curve, both coordinates in 16 bits
        for (int dx : {0, side, 0, -side})
            be16(g, dx);
        for (int dy : {0, 0, side, 0})
            be16(g, dy);
        return g;
    };
    const std::vector<char> small = square(10), bomb = square(bombUnits);
    std::vector<std::pair<std::string, std::vector<char>>> tables;
    std::vector<char> cmap;
    be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 1), be32(cmap, 12);
    // Format 4, five segments of one code each (the last ends the table).
    be16(cmap, 4), be16(cmap, 16 + 5 * 8), be16(cmap, 0), be16(cmap, 10), be16(cmap, 8), be16(cmap, 2), be16(cmap, 2);
    const int codes[] = {'A', 'B', 'C', 0x4E2D, 0xFFFF};
    const int glyphs[] = {2, 1, 2, 2, 0};
    for (int code : codes)
        be16(cmap, code);
    be16(cmap, 0);
    for (int code : codes)
        be16(cmap, code);
    for (int i = 0; i < 5; ++i)
        be16(cmap, (i == 4 ? 1 : glyphs[i] - codes[i]) & 0xFFFF);
    for (int i = 0; i < 5; ++i)
        be16(cmap, 0);
    tables.push_back({"cmap", cmap});
    std::vector<char> glyf(bomb);
    glyf.insert(glyf.end(), small.begin(), small.end());
    tables.push_back({"glyf", glyf});
    std::vector<char> head;
    be32(head, 0x10000), be32(head, 0x10000), be32(head, 0), be32(head, 0x5F0F3CF5), be16(head, 0), be16(head, 16);
    for (int i = 0; i < 4; ++i)
        be32(head, 0);
    for (int v : {0, 0, bombUnits, bombUnits, 0, 8, 2, 0, 0})
        be16(head, v);
    tables.push_back({"head", head});
    std::vector<char> hhea;
    be32(hhea, 0x10000);
    for (int v : {14, -2, 0, 12, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 3})
        be16(hhea, v & 0xFFFF);
    tables.push_back({"hhea", hhea});
    std::vector<char> hmtx;
    for (int i = 0; i < 3; ++i)
        be16(hmtx, 12), be16(hmtx, 0);
    tables.push_back({"hmtx", hmtx});
    std::vector<char> loca;
    for (size_t offset : {size_t(0), size_t(0), bomb.size(), glyf.size()})
        be16(loca, int(offset / 2));
    tables.push_back({"loca", loca});
    std::vector<char> maxp;
    be32(maxp, 0x10000), be16(maxp, 3), be16(maxp, 4), be16(maxp, 1), be16(maxp, 0), be16(maxp, 0), be16(maxp, 2);
    for (int i = 0; i < 8; ++i)
        be16(maxp, 0);
    tables.push_back({"maxp", maxp});

    std::vector<char> font;
    be32(font, 0x10000), be16(font, int(tables.size())), be16(font, 64), be16(font, 2), be16(font, 48);
    size_t offset = 12 + 16 * tables.size();
    for (auto& [tag, bytes] : tables)
    {
        font.insert(font.end(), tag.begin(), tag.end());
        be32(font, 0), be32(font, uint32_t(offset)), be32(font, uint32_t(bytes.size()));
        offset += (bytes.size() + 3) & ~size_t(3);
    }
    for (auto& [tag, bytes] : tables)
    {
        font.insert(font.end(), bytes.begin(), bytes.end());
        font.resize((font.size() + 3) & ~size_t(3));
    }
    return font;
}

// A TrueType collection ("ttcf", version 1) of the faces, each table
// directory's offsets moved to where its face lands.
inline std::vector<char> FontCollection(const std::vector<std::vector<char>>& faces)
{
    auto be32 = [](std::vector<char>& out, uint32_t v) {
        for (int shift : {24, 16, 8, 0})
            out.push_back(char(v >> shift));
    };
    std::vector<char> out = {'t', 't', 'c', 'f'};
    be32(out, 0x10000);
    be32(out, uint32_t(faces.size()));
    size_t at = 12 + 4 * faces.size();
    for (const std::vector<char>& face : faces)
    {
        be32(out, uint32_t(at));
        at += (face.size() + 3) & ~size_t(3);
    }
    for (const std::vector<char>& face : faces)
    {
        const size_t base = out.size();
        out.insert(out.end(), face.begin(), face.end());
        out.resize((out.size() + 3) & ~size_t(3));
        const int tables = uint8_t(face[4]) << 8 | uint8_t(face[5]);
        for (int t = 0; t < tables; ++t)
        {
            char* offset = &out[base + 12 + 16 * size_t(t) + 8];
            uint32_t v = uint32_t(uint8_t(offset[0])) << 24 | uint32_t(uint8_t(offset[1])) << 16 |
                         uint32_t(uint8_t(offset[2])) << 8 | uint8_t(offset[3]);
            v += uint32_t(base);
            for (int i = 0; i < 4; ++i)
                offset[i] = char(v >> (24 - 8 * i));
        }
    }
    return out;
}
