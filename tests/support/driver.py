"""What the end-to-end scripts (tests/e2e, tests/window, tests/web) share:
the failure a check raises, the tests named by their functions, and the
command line that lists them for CMake or runs one of them.

    SCRIPT --list                 the tests' names, separated by ';'
    SCRIPT OPTIONS... NAME        runs the test NAME
"""

import argparse
import sys

TESTS = {}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def test(function):
    """Makes `function` the test of its name. A script that imports another
    script's module (for its helpers) runs only its own tests."""
    if function.__module__ == "__main__":
        TESTS[function.__name__] = function
    return function


def main(description, options, run):
    """Lists the tests, or runs the one named with `run(function, arguments)`;
    every option in `options` (such as "--program") is then required."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print the tests' names")
    for option in options:
        parser.add_argument(option)
    parser.add_argument("name", nargs="?")
    arguments = parser.parse_args()
    if arguments.list:
        print(";".join(TESTS))
        return 0
    missing = [option for option in options if getattr(arguments, option[2:].replace("-", "_")) is None]
    if arguments.name not in TESTS or missing:
        parser.error(f"give {', '.join(options)} and one of: {', '.join(TESTS)}")
    try:
        run(TESTS[arguments.name], arguments)
    except Failure as failure:
        print(f"FAILED {arguments.name}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {arguments.name}")
    return 0
