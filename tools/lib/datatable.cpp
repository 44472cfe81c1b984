#include "tools/lib/datatable.h"

#include "tools/lib/hostfile.h"

DataTableLine datatable_row(std::vector<std::string> fields, char separator, int indent) {
    DataTableLine line;
    line.fields = std::move(fields);
    line.separator = separator;
    line.indent = indent;
    return line;
}

DataTableLine datatable_comment(const std::string& text) {
    DataTableLine line;
    line.comment = text;
    return line;
}

DataTableLine datatable_blank() { return DataTableLine(); }

std::string datatable_text(const std::vector<DataTableLine>& lines) {
    std::string text;
    for (const DataTableLine& line : lines) {
        if (!line.fields.empty()) {
            text.append(static_cast<size_t>(line.indent), ' ');
            for (size_t i = 0; i < line.fields.size(); ++i) {
                if (i > 0) text += line.separator == ',' ? std::string(", ") : std::string(1, line.separator);
                text += line.fields[i];
            }
        } else if (!line.comment.empty()) {
            text += "# " + line.comment;
        }
        text += '\n';
    }
    return text;
}

int datatable_write_file(const std::string& path, const std::vector<DataTableLine>& lines) {
    const std::string text = datatable_text(lines);
    return hostfile_write(path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0 : -1;
}
