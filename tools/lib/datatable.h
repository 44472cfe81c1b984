// Writes the game's data\ text tables: rows of fields, comment lines and
// blank lines, with any of the three separators the tables allow.
#pragma once

#include <string>
#include <vector>

struct DataTableLine {
    // A row when fields is not empty; else a comment when comment is not
    // empty ("#" is put in front); else a blank line.
    std::vector<std::string> fields;
    std::string comment;
    // ',' (written ", "), '\t' or ' '.
    char separator = ',';
    // Spaces in front of the row, which readers skip.
    int indent = 0;
};

DataTableLine datatable_row(std::vector<std::string> fields, char separator = ',', int indent = 0);
DataTableLine datatable_comment(const std::string& text);
DataTableLine datatable_blank();

std::string datatable_text(const std::vector<DataTableLine>& lines);
// 0, or -1 when the file cannot be written.
int datatable_write_file(const std::string& path, const std::vector<DataTableLine>& lines);
