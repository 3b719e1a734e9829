/*
 * Each cell is made printable first, so the column widths measure the text as shown. The widths
 * are taken over every row, whose lengths may differ.
 */
#include "text_table.h"

#include <algorithm>

#include "call_log.h"

namespace modhost {

void TextTable::print(std::ostream &out, std::string_view indent) const {
    std::vector<std::vector<std::string>> shown;
    for (const auto &row : rows) {
        shown.emplace_back();
        for (const std::string &cell : row)
            shown.back().push_back(nwhost::printable(cell));
    }
    std::vector<size_t> widths;
    for (const auto &row : shown) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    for (const auto &row : shown) {
        std::string line(indent);
        for (size_t column = 0; column < row.size(); ++column) {
            if (column > 0)
                line.append(2, ' ');
            line += row[column];
            // Pads the cell to its column's width, so "a" in a 3-wide column gets two spaces. The
            // trailing padding is trimmed afterwards.
            line.append(widths[column] - row[column].size(), ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}

} // namespace modhost
