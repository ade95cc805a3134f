// The pictures of the two icons, as rows of colour keys: the one source of
// their pixels on every platform (the ELF resources on Linux, the icon files
// of the Windows resources).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zeb::res::art {

// Holds two icons as text drawings that the compiler can check and other code can turn into
// pixels. Each character of a row is one pixel and serves as a key into the drawing's own palette,
// where colourOf finds the red, green and blue values. An Art ties rows, palette and stated size
// together, and wellDrawn compares the three at compile time, so a drawing that disagrees with its
// size or palette stops the build.
struct Colour {
    char key;
    std::uint8_t r, g, b;
};

// Owns no pixels: both spans only view arrays, which must outlive the Art. The arrays here have
// static storage, so kLogo and kDevice can be copied and kept freely.
struct Art {
    int width;
    int height;
    // One view per pixel row, top row first; a character's index in its row is the pixel's column.
    std::span<const std::string_view> rows;
    std::span<const Colour> palette;
};

// The maker's logo: a slanted white T over an orange bar in a blue rounded
// square.
inline constexpr Colour kLogoPalette[] = {
    {'.', 0xFF, 0xFF, 0xFF},  // background
    {':', 0xC9, 0xD6, 0xE6},  // square, edge (light)
    {'+', 0x6F, 0x8F, 0xB8},  // square, edge
    {'#', 0x1C, 0x4F, 0x8C},  // square
    {'*', 0x8E, 0xA7, 0xC6},  // letter, edge
    {'W', 0xFF, 0xFF, 0xFF},  // letter
    {'o', 0xF0, 0x8A, 0x24},  // bar
};
// The slant comes from moving the crossbar one column left per row: its left edge key stands in
// column 9 in row 6 and in column 5 in row 10, counting from 0. An edit must keep 32 rows of 32
// keys.
inline constexpr std::string_view kLogoRows[] = {
    "................................",
    "....++####################++....",
    "..:+########################+:..",
    "..+##########################+..",
    ".+############################+.",
    ".+############################+.",
    ".########*WWWWWWWWWWWWWWWW*####.",
    ".#######*WWWWWWWWWWWWWWWW*#####.",
    ".######*WWWWWWWWWWWWWWWW*######.",
    ".#####*WWWWWWWWWWWWWWWW*#######.",
    ".####*WWWWWWWWWWWWWWWW*########.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".############WWWWWW############.",
    ".##############################.",
    ".#####oooooooooooooooooooo#####.",
    ".#####oooooooooooooooooooo#####.",
    ".+############################+.",
    ".+############################+.",
    "..+##########################+..",
    "..:+########################+:..",
    "....++####################++....",
    "................................",
};

// The device: a tilted panel with an up and a down arrow, beside a scale with
// a pointer.
inline constexpr Colour kDevicePalette[] = {
    {'.', 0xFF, 0xFF, 0xFF},  // background
    {'k', 0x3A, 0x40, 0x48},  // outline, scale
    {'h', 0xF5, 0xF7, 0xFA},  // panel, lit edge
    {'g', 0xD5, 0xDB, 0xE2},  // panel
    {'s', 0x8D, 0x97, 0xA3},  // panel, side
    {'a', 0x1C, 0x4F, 0x8C},  // arrows
    {'o', 0xF0, 0x8A, 0x24},  // pointer
};
// The panel's outline moves one column left every five rows, from column 10 in row 5 to column 3
// in row 40. The scale stays in column 39, with a tick every fourth row from row 8, alternately
// seven and four keys long. Shifting one part means padding with background keys so that each row
// stays 48 long.
inline constexpr std::string_view kDeviceRows[] = {
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
    "..........kkkkkkkkkkkkkkkkkkkk..................",
    "..........khhhhhhhhhhhhhhhhhhk.........k........",
    "..........khgggggggggggggggggkss.......k........",
    "..........khgggggggggggggggggkss.kkkkkkk........",
    "..........khgggggggaaggggggggkss.......k........",
    ".........khggggggaaaagggggggkss........k........",
    ".........khgggggaaaaaaggggggkss........k........",
    ".........khggggaaaaaaaagggggkss.....kkkk........",
    ".........khgggaaaaaaaaaaggggkss........k........",
    ".........khggaaaaaaaaaaaagggkss........k........",
    "........khgaaaaaaaaaaaaaaggkss.........k........",
    "........khggggggaaaagggggggkss...kkkkkkk........",
    "........khggggggaaaagggggggkss.........k....o...",
    "........khggggggaaaagggggggkss.........k...oo...",
    "........khggggggaaaagggggggkss.........k..ooo...",
    ".......khggggggaaaagggggggkss.......kkkk.oooo...",
    ".......khgggggggggggggggggkss..........k..ooo...",
    ".......khgggggggggggggggggkss..........k...oo...",
    ".......khgggggggggggggggggkss..........k....o...",
    ".......khgggggggggggggggggkss....kkkkkkk........",
    "......khgggggggggggggggggkss...........k........",
    "......khggggggaaaagggggggkss...........k........",
    "......khggggggaaaagggggggkss...........k........",
    "......khggggggaaaagggggggkss........kkkk........",
    "......khggggggaaaagggggggkss...........k........",
    ".....khggggggaaaagggggggkss............k........",
    ".....khgaaaaaaaaaaaaaaggkss............k........",
    ".....khggaaaaaaaaaaaagggkss......kkkkkkk........",
    ".....khgggaaaaaaaaaaggggkss............k........",
    ".....khggggaaaaaaaagggggkss............k........",
    "....khgggggaaaaaaggggggkss.............k........",
    "....khggggggaaaagggggggkss..........kkkk........",
    "....khgggggggaaggggggggkss.............k........",
    "....khgggggggggggggggggkss.............k........",
    "....khgggggggggggggggggkss.............k........",
    "...khgggggggggggggggggkss........kkkkkkk........",
    "...kkkkkkkkkkkkkkkkkkkkss..............k........",
    ".....ssssssssssssssssssss..............k........",
    ".....ssssssssssssssssssss.......................",
    "................................................",
    "................................................",
    "................................................",
    "................................................",
};

// The size is written out by hand, so it must change together with the rows.
inline constexpr Art kLogo{32, 32, kLogoRows, kLogoPalette};
inline constexpr Art kDevice{48, 48, kDeviceRows, kDevicePalette};

// The result points into the palette's array, not to a copy, and stays valid as long as that
// array. Keys mean something only within their own drawing: 'h' has a colour in kDevice but gives
// nullptr for kLogo.
constexpr const Colour* colourOf(const Art& art, char key) {
    // A linear search, short enough for palettes of seven entries. If a key were listed twice, the
    // first entry would win.
    for (const Colour& c : art.palette)
        if (c.key == key) return &c;
    return nullptr;
}

// An empty drawing of height 0 passes, and so does a palette entry that no row uses.
constexpr bool wellDrawn(const Art& art) {
    // A negative height becomes a huge unsigned number in the cast and so matches no real row
    // count.
    if (art.rows.size() != static_cast<std::size_t>(art.height)) return false;
    for (std::string_view row : art.rows) {
        // Checked for each row, since one short row would shift or cut the picture: a logo row of
        // 31 keys fails here against width 32.
        if (row.size() != static_cast<std::size_t>(art.width)) return false;
        for (char key : row)
            if (!colourOf(art, key)) return false;
    }
    return true;
}
// Evaluated wherever this header is included, so code that reads these two drawings can rely on
// full rows and on a non-null colourOf for their keys.
static_assert(wellDrawn(kLogo));
static_assert(wellDrawn(kDevice));

}  // namespace zeb::res::art
