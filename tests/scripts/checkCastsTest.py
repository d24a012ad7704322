#!/usr/bin/python3
"""The cast check on small trees: each case writes its files and its
allow-list into a fresh folder, runs the check there and compares the exit
code and the faults it names."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "checkCasts.py")

# (name, {path: text}, allow-list text or None, exit code, texts every fault line list must hold)
CASES = [
    ("dynamic_cast to the application fails",
     {"a.cpp": "auto* a = dynamic_cast<kvApp::kvApplication*>(owner);\n"}, None, 1,
     ["a.cpp:1: dynamic_cast to kvApplication"]),
    ("static_cast to a session reference fails",
     {"a.cpp": "auto& s = static_cast<const meteoSession::MeteoSessionController&>(x);\n"}, None, 1,
     ["a.cpp:1: static_cast to MeteoSessionController"]),
    ("dynamic_pointer_cast to a session fails",
     {"a.h": "\nauto s = std::dynamic_pointer_cast<meteoSession::MeteoSessionController>(e.getSession());\n"},
     None, 1, ["a.h:2: dynamic_pointer_cast to MeteoSessionController"]),
    ("static_pointer_cast without std:: fails",
     {"a.cpp": "auto r = static_pointer_cast< zmDecoders::decodersRegistry >(p);\n"}, None, 1,
     ["a.cpp:1: static_pointer_cast to decodersRegistry"]),
    ("any concrete controller fails",
     {"a.cpp": "auto* c = static_cast<comps::componentsController*>(app.getComponents());\n"
               "auto* r = dynamic_cast<reportsController*>(s);\n"}, None, 1,
     ["a.cpp:1: static_cast to componentsController", "a.cpp:2: dynamic_cast to reportsController"]),
    ("casts to classes the tree declares with no base pass",
     {"a.cpp": "auto n = static_cast<int32_t>(x);\nauto* e = static_cast<const events::sessionStateChanged&>(v);\n"
               "auto c = std::dynamic_pointer_cast<comps::customAnalogDecoder>(p);\n"
               "auto* s = dynamic_cast<stateControllerBaseClass*>(q);\n",
      "b.h": "class customAnalogDecoder;\nstruct plain {};\n"}, None, 0, []),
    ("casts to a class declared with a base fail, whatever the cast",
     {"a.h": "namespace mail {\nclass KV_EXPORT mailSender final : public comps::appComponentBase {};\n}\n"
             "struct stepAddEmail\n    : stepBase {};\ntemplate <class T> class holder : public T {};\n",
      "b.cpp": "auto m = std::dynamic_pointer_cast<mail::mailSender>(c.component);\n"
               "auto* s = dynamic_cast<const stepAddEmail *>(step_);\n"
               "auto* w = qobject_cast<holder<int>*>(sender());\n"
               "auto p = std::static_pointer_cast<const ::mail::mailSender>(self);\n"
               "auto& r = static_cast<stepAddEmail&>(base);\n"}, None, 1,
     ["b.cpp:1: dynamic_pointer_cast to mailSender", "b.cpp:2: dynamic_cast to stepAddEmail",
      "b.cpp:3: qobject_cast to holder", "b.cpp:4: static_pointer_cast to mailSender",
      "b.cpp:5: static_cast to stepAddEmail"]),
    ("an enum's underlying type is no base",
     {"a.h": "enum class status_t : int32_t { ok };\nenum struct kind_t : uint8_t { a };\n",
      "b.cpp": "auto s = static_cast<status_t>(n);\nauto k = static_cast<kind_t>(n);\n"}, None, 0, []),
    ("a class's cast of itself passes",
     {"a.h": "class derived : public base {};\n",
      "b.cpp": "auto* b = static_cast<const derived*>(this);\nauto& d = static_cast<derived&>( * this );\n"
               "auto* o = static_cast<derived*>(other);\n"}, None, 1, ["b.cpp:3: static_cast to derived"]),
    ("an entry naming classes covers those only",
     {"a.h": "class mailSender : public component {};\nclass stepAddEmail : public step {};\n",
      "b.cpp": "auto m = std::dynamic_pointer_cast<mailSender>(c);\nauto* s = dynamic_cast<stepAddEmail*>(t);\n"},
     "b.cpp mailSender: the sender among every kind of component\n", 1, ["b.cpp:2: dynamic_cast to stepAddEmail"]),
    ("an entry without classes covers every concrete class but no service",
     {"a.h": "class mailSender : public component {};\n",
      "b.cpp": "auto m = std::dynamic_pointer_cast<mailSender>(c);\n"
               "auto* k = static_cast<comps::componentsController*>(p);\n"},
     "b.cpp: the sender among every kind of component\n", 1, ["b.cpp:2: static_cast to componentsController"]),
    ("a folder entry covers the files under it",
     {"a.h": "class probe : public component {};\n",
      "tests/x/t.cpp": "auto p = std::dynamic_pointer_cast<probe>(c);\n",
      "other/t.cpp": "auto p = std::dynamic_pointer_cast<probe>(c);\n"},
     "tests/: a test looks at what it made\n", 1, ["other/t.cpp:1: dynamic_pointer_cast to probe"]),
    ("an entry's class with no cast left fails",
     {"a.h": "class mailSender : public component {};\n",
      "b.cpp": "auto m = std::dynamic_pointer_cast<mailSender>(c);\n"},
     "b.cpp mailSender stepAddEmail: old casts\n", 1, ["'b.cpp mailSender stepAddEmail' holds no cast to stepAddEmail"]),
    ("a longer name that only starts like one passes",
     {"a.cpp": "auto* h = static_cast<kvApplicationHost*>(p);\n"}, None, 0, []),
    ("comments and strings are not code",
     {"a.cpp": "// dynamic_cast<kvApplication*>(p)\n/* static_cast<MeteoSessionController&>(s) */\n"
               "const char* t = \"dynamic_cast<decodersRegistry*>\";\n"}, None, 0, []),
    ("other files are not looked at", {"a.py": "dynamic_cast<kvApplication*>(p)\n"}, None, 0, []),
    ("build trees are not sources",
     {"build/test/moc_x.cpp": "auto* a = dynamic_cast<kvApplication*>(p);\n"}, None, 0, []),
    ("an allow-listed file passes",
     {"bench/b.cpp": "auto* a = static_cast<comps::componentsController*>(p);\n"},
     "bench/b.cpp componentsController: drives the controller the application made\n", 0, []),
    ("an entry without a reason fails",
     {"b.cpp": "auto* a = static_cast<comps::componentsController*>(p);\n"}, "b.cpp:\n", 1,
     ["'b.cpp' has no reason", "b.cpp:1: static_cast to componentsController"]),
    ("an entry naming nothing fails", {"a.cpp": "int x;\n"}, "gone.cpp: was here\n", 1,
     ["'gone.cpp' names nothing"]),
    ("an entry with no cast left fails", {"a.cpp": "int x;\n"}, "a.cpp: old cast\n", 1,
     ["'a.cpp' holds no cast to a concrete class any more"]),
]


class castCheck(unittest.TestCase):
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
