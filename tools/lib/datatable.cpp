/*
 * Turns a list of line descriptions into the text of a table: small constructors fill the lines,
 * datatable_text joins them and datatable_write_file stores the result.
 */
#include "tools/lib/datatable.h"

#include "tools/lib/hostfile.h"

DataTableLine datatable_row(const std::vector<long long>& fields, const std::string& separator) {
    DataTableLine line;
    line.fields = fields;
    line.separator = separator;
    return line;
}

DataTableLine datatable_comment(const std::string& text) {
    DataTableLine line;
    line.kind = DataTableLine::kComment;
    line.text = text;
    return line;
}

DataTableLine datatable_blank() {
    DataTableLine line;
    line.kind = DataTableLine::kBlank;
    return line;
}

std::string datatable_text(const std::vector<DataTableLine>& lines) {
    std::string text;
    for (const DataTableLine& line : lines) {
        // The indent goes before every kind of line, so a blank line that has one is not empty in
        // the file.
        text += line.indent;
        if (line.kind == DataTableLine::kComment) {
            text += "#" + line.text;
        } else if (line.kind == DataTableLine::kRow) {
            // A row without fields comes out as just its newline, like a blank line; the separator
            // stands only between fields.
            for (size_t i = 0; i < line.fields.size(); ++i) {
                if (i > 0) text += line.separator;
                text += std::to_string(line.fields[i]);
            }
        }
        text += "\n";
    }
    return text;
}

int datatable_write_file(const std::string& host_path, const std::vector<DataTableLine>& lines) {
    const std::string text = datatable_text(lines);
    return hostfile_write(host_path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0 : -1;
}
