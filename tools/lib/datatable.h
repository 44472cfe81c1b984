// The writer of the data\ text tables (quests, holodisks, end-game tables):
// rows of integers with any of the three field separators, comments and
// blank lines. Reading them belongs to game/strparse.
#pragma once

#include <string>
#include <vector>

struct DataTableLine {
    enum Kind { kRow, kComment, kBlank } kind = kRow;
    std::vector<long long> fields;  // a row's numbers, written as given
    std::string separator = ", ";   // ", ", " ", "\t", or any mix of them
    std::string text;               // a comment's text, after its "#"
    std::string indent;             // written before the line
};

DataTableLine datatable_row(const std::vector<long long>& fields, const std::string& separator = ", ");
DataTableLine datatable_comment(const std::string& text);
DataTableLine datatable_blank();
// The table's text, one line each, every line ended by "\n".
std::string datatable_text(const std::vector<DataTableLine>& lines);
// datatable_text written to a host file; 0 or -1.
int datatable_write_file(const std::string& host_path, const std::vector<DataTableLine>& lines);
