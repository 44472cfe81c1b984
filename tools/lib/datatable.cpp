#include "tools/lib/datatable.h"

#include <utility>

#include "tools/lib/hostfile.h"

DataTableLine datatable_row(const std::vector<long long>& fields, const std::string& separator) {
    std::vector<std::string> words;
    words.reserve(fields.size());
    for (long long field : fields) words.push_back(std::to_string(field));
    return datatable_row(std::move(words), separator);
}

DataTableLine datatable_row(std::vector<std::string> fields, const std::string& separator) {
    DataTableLine line;
    line.fields = std::move(fields);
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
        text += line.indent;
        if (line.kind == DataTableLine::kComment) {
            text += "#" + line.text;
        } else if (line.kind == DataTableLine::kRow) {
            for (size_t i = 0; i < line.fields.size(); ++i) {
                if (i > 0) text += line.separator;
                text += line.fields[i];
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
