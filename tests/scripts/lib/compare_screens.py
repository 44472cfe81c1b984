# Compares two screen logs of one recorded session ("poll hash" lines) step
# by step, as steps.txt says each step compares: same (every poll), settled
# (its end, once what it set going by the clock is over) or clocked (not at
# all, for the reason its name gives). Prints what it compared and what it
# left out, and exits 1 at the first difference.
# Usage: compare_screens.py STEPS FIRST.log SECOND.log
import sys

# A second of polls, at the sessions' 25 ms each.
SETTLED_POLLS = 40


def read_log(path):
    polls = {}
    for line in open(path):
        number, value = line.split()
        polls[int(number)] = value
    return polls


def read_steps(path):
    steps = []
    for line in open(path):
        first, last, how, name = line.rstrip("\n").split(" ", 3)
        steps.append((int(first), int(last), how, name))
    return steps


def main():
    steps = read_steps(sys.argv[1])
    first, second = read_log(sys.argv[2]), read_log(sys.argv[3])
    compared = 0
    wrong = []
    for start, end, how, name in steps:
        if how == "clocked":
            print("polls %d-%d not compared: %s" % (start, end, name))
            continue
        if how == "settled":
            # A map at rest still has its idle moments (a critter's fidget,
            # begun a poll sooner in one playback than in the other): the
            # two must show one same screen within the step's last second.
            polls = [p for p in range(max(start, end - SETTLED_POLLS + 1), end + 1)
                     if p in first and p in second]
            if not polls:
                if end <= max(first) or end <= max(second):
                    wrong.append("poll %d (%s) is missing from a log" % (end, name))
                continue
            compared += 1
            if not {first[p] for p in polls} & {second[p] for p in polls}:
                wrong.append("polls %d-%d (%s) show no screen alike: %s and %s"
                             % (polls[0], polls[-1], name, first[end], second[end]))
            continue
        for poll in range(start, end + 1):
            # The program ends a little after the session's last records.
            if poll > max(first) and poll > max(second):
                break
            if poll not in first or poll not in second:
                wrong.append("poll %d (%s) is missing from a log" % (poll, name))
                break
            compared += 1
            if first[poll] != second[poll]:
                wrong.append("poll %d (%s) shows other screens: %s and %s" % (poll, name, first[poll], second[poll]))
                break
    if wrong:
        for line in wrong:
            print(line)
        sys.exit("the two playbacks differ in %d steps" % len(wrong))
    print("%d polls compared, all alike" % compared)


if __name__ == "__main__":
    main()
