# Checks what saved games hold against facts.txt of the play-through: each
# line "SLOT PATTERN" must match a whole line of that slot's report
# (slot_report's output, in FOLDER/slotN.txt), "SLOT !PATTERN" no line.
# Prints what is missing and exits 1 then.
# Usage: slot_facts.py FACTS FOLDER
import os
import re
import sys


def main():
    failed = []
    reports = {}
    for line in open(sys.argv[1]):
        if not line.strip():
            continue
        slot, pattern = line.rstrip("\n").split(" ", 1)
        if slot not in reports:
            reports[slot] = open(os.path.join(sys.argv[2], "slot%s.txt" % slot)).read().splitlines()
        wanted = not pattern.startswith("!")
        found = any(re.fullmatch(pattern.lstrip("!"), held) for held in reports[slot])
        if found != wanted:
            failed.append("slot %s %s: %s" % (slot, "holds no line" if wanted else "holds a line", pattern.lstrip("!")))
    for line in failed:
        print(line)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
