// mkautomap: writes an automap database (MAPS\AUTOMAP.DB) from a text
// description (see tools/lib/automapdb.h):
//
//   mkautomap DESCRIPTION OUTPUT
#include <cstdio>
#include <string>

#include "tools/lib/automapdb.h"
#include "tools/lib/hostfile.h"

// Reads the description, parses it and writes the database, stopping at the first failure with
// status 1; a wrong argument count gives 2.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkautomap DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkautomap: cannot read %s\n", argv[1]);
        return 1;
    }
    AutomapDbDesc desc;
    std::string error;
    if (!automapdb_parse_text(text, &desc, &error)) {
        std::fprintf(stderr, "mkautomap: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Zero means success here, unlike the two bool calls above. The output path is first used now,
    // so a description that fails to parse leaves an existing database alone.
    if (automapdb_write_file(argv[2], desc) != 0) {
        std::fprintf(stderr, "mkautomap: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
