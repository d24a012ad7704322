#!/usr/bin/python3
"""A plain `ctest` runs an entry as scripts/test.sh does: from an empty
environment (only PATH and a home of its own), the given entries pass. The
run has a scratch folder of its own that names the build's tests, so that its
logs do not mix with those of the CTest that runs this check.
Usage: checkPlainCtest.py <ctest> <build folder> <entry regex>"""
import os
import subprocess
import sys
import tempfile


def main():
    ctest, build, entries = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="kvPlainCtest") as scratch:
        with open(os.path.join(scratch, "CTestTestfile.cmake"), "w", encoding="utf-8") as f:
            f.write('subdirs("%s")\n' % os.path.abspath(build))
        environment = {"PATH": "/usr/bin:/bin", "HOME": scratch}
        run = subprocess.run([ctest, "--test-dir", scratch, "-R", entries, "--output-on-failure",
                              "--no-tests=error"],
                             env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, check=False)
    print(run.stdout)
    if run.returncode != 0:
        print("a plain ctest failed (exit code %d) on entries that pass under scripts/test.sh"
              % run.returncode)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
