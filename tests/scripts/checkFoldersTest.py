#!/usr/bin/python3
"""The folder check on small trees: each case writes its CMake files and
sources into a fresh folder, runs the check there and compares the exit code
and the faults it names."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checkFolders.py")

TOP = "add_subdirectory(a)\nadd_subdirectory(b)\n"

# (name, {path: text}, exit code, texts every fault line must hold; one line per fault)
CASES = [
    ("libraries side by side pass",
     {"CMakeLists.txt": TOP,
      "a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\n", "a/x.cpp": "",
      "b/CMakeLists.txt": "file(GLOB S CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\n"
                          "     ${CMAKE_CURRENT_SOURCE_DIR}/sub/*.cpp)\nadd_library(kv_b STATIC ${S})\n",
      "b/y.cpp": "", "b/sub/z.cpp": ""}, 0, []),
    ("a library inside another's folder fails",
     {"CMakeLists.txt": "add_subdirectory(a)\nadd_subdirectory(a/inner)\n",
      "a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\n", "a/x.cpp": "",
      "a/inner/CMakeLists.txt": "add_library(kv_inner STATIC y.cpp)\n", "a/inner/y.cpp": ""}, 1,
     ["a/inner/: the folder of kv_inner lies inside kv_a's folder a/"]),
    ("a glob into a sibling folder fails twice: the sources and the reach",
     {"CMakeLists.txt": TOP,
      "a/CMakeLists.txt": "file(GLOB S CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp\n"
                          "     ${CMAKE_CURRENT_SOURCE_DIR}/../c/*.cpp)\nadd_library(kv_a STATIC ${S})\n",
      "a/x.cpp": "", "c/w.cpp": "",
      "b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "b/y.cpp": ""}, 1,
     ["c/w.cpp: compiled into kv_a, outside its folder a/", "a/CMakeLists.txt: file(... ${CMAKE_CURRENT_SOURCE_DIR}/../c/*.cpp"]),
    ("a folder grouping libraries with sources of its own fails",
     {"CMakeLists.txt": "add_subdirectory(g/a)\nadd_subdirectory(g/b)\nadd_subdirectory(g)\n",
      "g/CMakeLists.txt": "add_executable(prog main.cpp)\n", "g/main.cpp": "",
      "g/a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\n", "g/a/x.cpp": "",
      "g/b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "g/b/y.cpp": ""}, 1,
     ["g/main.cpp: a source in g/, which groups library folders"]),
    ("an include from the project root fails, one into the build folder passes",
     {"CMakeLists.txt": TOP,
      "a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\ninclude(${PROJECT_SOURCE_DIR}/b/res.cmake)\n"
                          "set(OUT ${PROJECT_SOURCE_DIR}/build/artefacts)\nset(G ${CMAKE_BINARY_DIR}/gen)\n",
      "a/x.cpp": "",
      "b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "b/y.cpp": "", "b/res.cmake": ""}, 1,
     ["a/CMakeLists.txt: include(... ${PROJECT_SOURCE_DIR}/b/res.cmake ...) reaches outside its folder"]),
    ("a CMake module reaching out of its folder fails",
     {"CMakeLists.txt": TOP,
      "a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\ninclude(${CMAKE_CURRENT_SOURCE_DIR}/res/r.cmake)\n",
      "a/x.cpp": "", "a/res/r.cmake": "set(T ${CMAKE_CURRENT_LIST_DIR}/../texts)\n",
      "b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "b/y.cpp": ""}, 1,
     ["a/res/r.cmake: set(... ${CMAKE_CURRENT_LIST_DIR}/../texts ...) reaches outside its folder"]),
    ("test libraries are checked only for their reach",
     {"CMakeLists.txt": TOP + "add_subdirectory(tests)\n",
      "a/CMakeLists.txt": "add_library(kv_a STATIC x.cpp)\n", "a/x.cpp": "",
      "b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "b/y.cpp": "",
      "tests/CMakeLists.txt": "add_library(probe MODULE ext/p.cpp)\nadd_subdirectory(ext)\n", "tests/ext/p.cpp": "",
      "tests/ext/CMakeLists.txt": "add_library(probe2 MODULE ../../a/x.cpp)\n"}, 1,
     ["tests/ext/CMakeLists.txt: add_library(... ../../a/x.cpp ...) reaches outside its folder"]),
    ("comments are not read",
     {"CMakeLists.txt": TOP,
      "a/CMakeLists.txt": "# the sources of ../c/ once lived here\nadd_library(kv_a STATIC x.cpp)\n", "a/x.cpp": "",
      "b/CMakeLists.txt": "add_library(kv_b STATIC y.cpp)\n", "b/y.cpp": ""}, 0, []),
]


class folderCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, code, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in files.items():
                    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(run.returncode, code, run.stdout + run.stderr)
                lines = [l for l in run.stdout.splitlines() if not l.startswith("folder check:")]
                self.assertEqual(len(lines), len(faults), run.stdout)
                for fault in faults:
                    self.assertTrue(any(fault in line for line in lines), f"{fault!r} not in {run.stdout!r}")


if __name__ == "__main__":
    unittest.main()
