/*
 * Formats a table of scripts as list text and finds a script's index by its place in that table.
 */
#include "tools/lib/scriptlist.h"

std::string scriptlist_text(const std::vector<ScriptListLine>& lines) {
    std::string text;
    for (const ScriptListLine& line : lines) {
        text += line.name + ".int";
        if (!line.comment.empty()) text += " ; " + line.comment;
        text += " # local_vars=" + std::to_string(line.local_vars) + "\n";
    }
    return text;
}

// Compares names exactly, without ".int"; the first of any duplicates wins.
int scriptlist_index(const std::vector<ScriptListLine>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].name == name) return static_cast<int>(i);
    }
    return -1;
}
