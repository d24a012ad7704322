#!/usr/bin/python3
"""The hex literal check on small trees: each case writes its files and its
allow-list into a fresh folder, runs the check there and compares the exit
code and the faults it names."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checkHexLiterals.py")

# (name, {path: text}, allow-list text or None, exit code, texts every fault line list must hold)
CASES = [
    ("bare flag word in a header fails", {"gui/bar.h": "constexpr unsigned stages = 0x1E000;\n"}, None, 1,
     ["gui/bar.h:1: 0x1E000"]),
    ("three digits are enough", {"a.cpp": "int x = 0x100;\n"}, None, 1, ["a.cpp:1: 0x100"]),
    ("two digits are not", {"a.cpp": "int x = 0xFF | 0X1f;\n"}, None, 0, []),
    ("digit separators count as one literal", {"a.cpp": "int x = 0x1'000;\n"}, None, 1, ["a.cpp:1: 0x1'000"]),
    ("comments, strings and characters are not code",
     {"a.cpp": "// 0x1E000\n/* 0x1084\n 0xFFFF */ const char* s = \"0xABCD\"; char c = '\\x7f';\n"
               "const char* r = R\"x(0x12345)x\";\n"}, None, 0, []),
    ("the line of the literal", {"a.c": "\n\n/* x */ int y = 0xabc;\n"}, None, 1, ["a.c:3: 0xabc"]),
    ("other files are not looked at", {"a.py": "x = 0x1E000\n", "b.txt": "0x1234\n"}, None, 0, []),
    ("an allow-listed file passes", {"net/crc.cpp": "unsigned s = 0xFFFF;\n"}, "net/crc.cpp: CRC start\n", 0, []),
    ("an allow-listed folder passes", {"wire/x/crc.cpp": "unsigned s = 0xFFFF;\n"}, "wire/: frames\n", 0, []),
    ("a folder entry needs its slash", {"wire/crc.cpp": "unsigned s = 0xFFFF;\n"}, "wire: frames\n", 1,
     ["wire/crc.cpp:1: 0xFFFF", "'wire' holds no long hex literal any more"]),
    ("an entry without a reason fails", {"crc.cpp": "unsigned s = 0xFFFF;\n"}, "crc.cpp:\n", 1,
     ["'crc.cpp' has no reason", "crc.cpp:1: 0xFFFF"]),
    ("an entry naming nothing fails", {"a.cpp": "int x;\n"}, "gone.cpp: was here\n", 1,
     ["'gone.cpp' names nothing"]),
    ("an entry with no literal left fails", {"a.cpp": "int x = 0xF;\n"}, "a.cpp: old masks\n", 1,
     ["'a.cpp' holds no long hex literal any more"]),
    ("build trees are not sources", {"build/test/moc_x.cpp": "int x = 0x1234;\n"}, None, 0, []),
]


class hexLiteralCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, allow, code, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                allowPath = os.path.join(root, "allow.txt")
                if allow is not None:
                    with open(allowPath, "w", encoding="utf-8") as f:
                        f.write(allow)
                run = subprocess.run([sys.executable, CHECK, root, "--allow", allowPath],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                lines = run.stdout.splitlines()
                self.assertEqual(len(lines), len(faults), run.stdout)
                for fault in faults:
                    self.assertTrue(any(fault in line for line in lines), f"{fault!r} not in {run.stdout!r}")


if __name__ == "__main__":
    unittest.main()
