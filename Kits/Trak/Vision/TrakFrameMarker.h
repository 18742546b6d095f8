#pragma once
// The kit's frame markers: a square of 8 x 8 cells whose outer ring is black.
// The ring inside it carries the number: its top-left corner cell is black
// and its other three corners are white (so the marker's turn can be read),
// nine cells hold the number's bits, one more their even parity, and the
// rest of the ring and the 4 x 4 middle are white.
#include <cstdint>

constexpr int kTrakFrameMarkerCells = 8;
constexpr int kTrakFrameMarkerNumbers = 512;

// Cells of the inner ring holding bits 0..8, then the parity cell (row, column).
constexpr int kTrakFrameMarkerBitCells[10][2] = {{1, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6},
                                                 {3, 6}, {4, 6}, {5, 6}, {6, 5}, {6, 4}};

// Whether the cell at (row, column) of the marker with `number` is black.
inline bool TrakFrameMarkerCellIsBlack(int number, int row, int column)
{
    const int last = kTrakFrameMarkerCells - 1;
    if (row == 0 || column == 0 || row == last || column == last)
        return true;
    if (row == 1 && column == 1)
        return true;
    int parity = 0;
    for (int bit = 0; bit < 9; ++bit)
        parity ^= (number >> bit) & 1;
    for (int i = 0; i < 10; ++i)
        if (kTrakFrameMarkerBitCells[i][0] == row && kTrakFrameMarkerBitCells[i][1] == column)
            return i < 9 ? ((number >> i) & 1) != 0 : parity != 0;
    return false;
}

// The number whose pattern the cells (row-major, true for black) show, or -1.
inline int TrakFrameMarkerNumberOfCells(const bool cells[kTrakFrameMarkerCells * kTrakFrameMarkerCells])
{
    int number = 0;
    for (int bit = 0; bit < 9; ++bit)
        if (cells[kTrakFrameMarkerBitCells[bit][0] * kTrakFrameMarkerCells + kTrakFrameMarkerBitCells[bit][1]])
            number |= 1 << bit;
    for (int r = 0; r < kTrakFrameMarkerCells; ++r)
        for (int c = 0; c < kTrakFrameMarkerCells; ++c)
            if (cells[r * kTrakFrameMarkerCells + c] != TrakFrameMarkerCellIsBlack(number, r, c))
                return -1;
    return number;
}
