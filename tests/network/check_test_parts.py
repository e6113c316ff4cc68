#!/usr/bin/env python3
"""Checks that the parts of a test program split across CTest tests run
every one of its cases, and name none it does not have.

check_test_parts.py PROGRAM ARGUMENT...
ARGUMENTs are the QtTest arguments of all the parts together: a function
name (all its rows) or "function:row". The cases are those PROGRAM lists
with -datatags. Exits 1, naming them, when a case runs in no part or an
argument names no case.
"""
import subprocess
import sys


def cases(program):
    listed = subprocess.run([program, "-datatags"], check=True, stdout=subprocess.PIPE,
                            text=True).stdout
    found = []
    for line in listed.splitlines():
        # "<class> <function>" or "<class> <function> <row>" (rows may hold spaces)
        words = line.split(" ", 2)
        if len(words) >= 2:
            found.append((words[1], words[2] if len(words) == 3 else None))
    return found


def main(argv):
    program, arguments = argv[1], argv[2:]
    known = cases(program)
    problems = []
    for function, row in known:
        if function not in arguments and (row is None or "%s:%s" % (function, row) not in arguments):
            problems.append("runs in no part: %s" % (function if row is None else "%s:%s" % (function, row)))
    names = {function for function, _ in known} | {"%s:%s" % case for case in known if case[1]}
    problems += ["names no case: %s" % argument for argument in arguments if argument not in names]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
