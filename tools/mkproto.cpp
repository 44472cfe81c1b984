// mkproto: writes prototype files, their type lists and message files from
// a text description (tools/lib/protofile.h describes the form).
//
//   mkproto DESCRIPTION OUTPUT_ROOT [LANGUAGE]
//
// The files land in OUTPUT_ROOT/proto/<type>/ and the messages in
// OUTPUT_ROOT/text/<language>/game/ (language "english" by default).
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lib/hostfile.h"
#include "tools/lib/protofile.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: mkproto DESCRIPTION OUTPUT_ROOT [LANGUAGE]\n");
        return 2;
    }
    std::string text;
    if (!hostfile_read(argv[1], &text)) {
        std::fprintf(stderr, "mkproto: cannot read %s\n", argv[1]);
        return 1;
    }
    ProtoFileTree tree;
    std::string error;
    if (!protofile_parse(text, &tree.protos, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (argc == 4) tree.language = argv[3];
    if (protofile_write_tree(argv[2], tree, &error) != 0) {
        std::fprintf(stderr, "mkproto: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
