# Compares two screen logs of one recorded session ("poll hash" lines) at
# every poll. A playback runs on the recording's clock, so two playbacks of
# one recording show the same screens at every poll, on any machine, at any
# load and in any build; a difference is a fault. Prints how many polls
# agreed, or the first poll that differs with the step it lies in (steps.txt:
# "FIRST LAST NAME"), and exits 1 then.
# Usage: compare_screens.py STEPS FIRST.log SECOND.log
import sys


def read_log(path):
    polls = []
    for line in open(path):
        number, value = line.split()
        polls.append((int(number), value))
    return polls


def read_steps(path):
    steps = []
    for line in open(path):
        first, last, name = line.rstrip("\n").split(" ", 2)
        steps.append((int(first), int(last), name))
    return steps


def step_of(steps, poll):
    for first, last, name in steps:
        if first <= poll <= last:
            return name
    return "after the last step"


def main():
    steps = read_steps(sys.argv[1])
    first, second = read_log(sys.argv[2]), read_log(sys.argv[3])
    for (a_poll, a), (b_poll, b) in zip(first, second):
        if a_poll != b_poll:
            sys.exit("the logs run apart at poll %d (%s): the other logged poll %d"
                     % (a_poll, step_of(steps, a_poll), b_poll))
        if a != b:
            sys.exit("poll %d (%s) shows other screens: %s and %s" % (a_poll, step_of(steps, a_poll), a, b))
    if len(first) != len(second):
        longer = first if len(first) > len(second) else second
        poll = longer[min(len(first), len(second))][0]
        sys.exit("one log ends before poll %d (%s), the other goes on" % (poll, step_of(steps, poll)))
    if not first:
        sys.exit("the screen logs are empty")
    print("%d polls compared, all alike" % len(first))


if __name__ == "__main__":
    main()
