// An in-memory two-column table standing in for the main window's grid.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "vault_store.h"

namespace kelmora::testing {

// Records what the code under test asks of the grid in public fields, so a test can set the outer
// width and read back the widths, counts and cells it was given.
class MemorySheet : public ISheet {
public:
    int outerWidth = 400;
    // Stays -1 until SetColWidths is called, which tells "never set" apart from a width of zero.
    int col0Width = -1;
    int col1Width = -1;
    int rowCount = 0;
    int colCount = 0;
    std::map<std::pair<int, int>, std::string> cells;  // (col, row) -> text

    int OuterWidth() const override { return outerWidth; }
    void SetColWidths(int c0, int c1) override {
        col0Width = c0;
        col1Width = c1;
    }
    void SetRowCount(int rows) override { rowCount = rows; }
    void SetColCount(int cols) override { colCount = cols; }
    // A cell never written reads as the empty string; SetCell replaces any earlier text at the
    // same place.
    std::string Cell(int col, int row) const override {
        auto it = cells.find({col, row});
        return it == cells.end() ? std::string() : it->second;
    }
    void SetCell(int col, int row, std::string_view text) override {
        cells[{col, row}] = std::string(text);
    }
};

}  // namespace kelmora::testing
