#!/usr/bin/python3
"""The seam check on small trees: each case writes its files into a fresh
folder, runs the check there and compares the exit code and the faults it
names."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checkSeams.py")

# (name, {path: text}, exit code, texts the fault lines hold, one line each)
CASES = [
    ("an include of the application fails",
     {"reports/a.cpp": "#include \"appCore/kvApplication.h\"\n"}, 1,
     ["reports/a.cpp:1: names kvApplication"]),
    ("a forward declaration of the session fails",
     {"reports/a.h": "namespace meteoSession {\nclass MeteoSessionController;\n}\n"}, 1,
     ["reports/a.h:2: names MeteoSessionController"]),
    ("code in a subfolder naming both fails once for each",
     {"reports/triggers/t.cpp": "\n\nstd::shared_ptr<meteoSession::MeteoSessionController> s(kvApp::kvApplication& a);\n"},
     1, ["reports/triggers/t.cpp:3: names MeteoSessionController", "reports/triggers/t.cpp:3: names kvApplication"]),
    ("a comment names the class as well",
     {"reports/steps/s.h": "// Made of the kvApplication.\n"}, 1, ["reports/steps/s.h:1: names kvApplication"]),
    ("a name that only starts like one passes",
     {"reports/a.cpp": "kvApplicationHost h;\nMeteoSessionControllerView v;\nmyMeteoSessionController w;\n"},
     0, []),
    ("the interfaces the reports use pass",
     {"reports/a.cpp": "#include \"application/appEvents.h\"\nevents::eventSession& s = e;\n"
                       "meteoSession::soundingSource& t = *s.getSoundingSource();\n"}, 0, []),
    ("other folders may name them",
     {"programStart/p.cpp": "#include \"appCore/kvApplication.h\"\n",
      "tests/reports/t.cpp": "meteoSession::MeteoSessionController* s;\n",
      "reportsExtra/r.cpp": "kvApp::kvApplication* a;\n"}, 0, []),
    ("other files are not looked at",
     {"reports/CMakeLists.txt": "# kvApplication\n", "reports/notes.md": "MeteoSessionController\n"}, 0, []),
]


class seamCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, code, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                lines = run.stdout.splitlines()
                self.assertEqual(len(lines), len(faults), run.stdout)
                for fault in faults:
                    self.assertTrue(any(fault in line for line in lines), f"{fault!r} not in {run.stdout!r}")


if __name__ == "__main__":
    unittest.main()
