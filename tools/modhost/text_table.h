// A plain text table: a header row, then rows of cells, each column as wide
// as its widest cell. Cells are shown printable: a module's text may hold
// control characters and bytes a terminal must not see.
#ifndef MODHOST_TEXT_TABLE_H
#define MODHOST_TEXT_TABLE_H

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace modhost {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> header) : rows{std::move(header)} {}

    void addRow(std::vector<std::string> row) { rows.push_back(std::move(row)); }
    // Every line starts with `indent`; columns are two spaces apart; no line
    // ends in spaces.
    void print(std::ostream &out, std::string_view indent = "  ") const;

private:
    std::vector<std::vector<std::string>> rows;
};

} // namespace modhost

#endif
