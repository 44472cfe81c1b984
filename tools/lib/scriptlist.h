// The script list writer: a table of scripts to the text of "scripts.lst",
// one line a script, so that every script index comes from the table.
#pragma once

#include <string>
#include <vector>

struct ScriptListLine {
    std::string name;  // without ".int", at most 13 characters
    int local_vars = 0;
    std::string comment;
};

// "name.int ; comment # local_vars=N" lines, the comment left out when empty.
std::string scriptlist_text(const std::vector<ScriptListLine>& lines);
// The line of the name (0-based, which is its script index), or -1.
int scriptlist_index(const std::vector<ScriptListLine>& lines, const std::string& name);
