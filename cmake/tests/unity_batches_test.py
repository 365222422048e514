#!/usr/bin/env python3
"""The batch packer against the compiler: small test files that each compile alone are packed
into batches, and every batch must compile as one translation unit (g++ -fsyntax-only is the
judge). Files that clash must land apart; files that share only an alias of one thing together.
The packer keeps its readings in a cache between runs: a file changed since must be read anew.

usage: unity_batches_test.py PACKER CXX SCRATCH_FOLDER
"""
import os
import shutil
import subprocess
import sys

PACKER, CXX, WORK = sys.argv[1:4]

# name -> content; each compiles alone.
FILES = {
    # One alias name in one named namespace, standing for two types.
    "plan_a.cpp": "namespace app { struct A {}; }\nnamespace app { using Plan = A; }\n"
                  "int planA() { return sizeof(app::Plan); }\n",
    "plan_b.cpp": "namespace app { struct B { int x[4]; }; }\nnamespace app { using Plan = B; }\n"
                  "int planB() { return sizeof(app::Plan); }\n",
    # The second declarator of a constant.
    "size_a.cpp": "namespace { constexpr int kWidth = 1, kHeight = 2; }\nint sizeA() { return kWidth + kHeight; }\n",
    "size_b.cpp": "namespace { constexpr double kHeight = 4.5; }\ndouble sizeB() { return kHeight; }\n",
    # A namespace opened through another one's directive meets a nested namespace of the
    # name a file qualifies with: "tools::" is then ambiguous.
    "tools.h": "#pragma once\nnamespace app::tools { inline int level() { return 2; } }\n",
    "opener.cpp": "#include \"tools.h\"\nnamespace helpers { using namespace app; }\nusing namespace helpers;\n"
                  "int opener() { return app::tools::level(); }\n",
    "tools_user.cpp": "namespace tools { inline int level() { return 1; } }\n"
                      "int toolsUser() { return tools::level(); }\n",
    # One alias of one namespace in two files is no clash.
    "fs_a.cpp": "#include <filesystem>\nnamespace { namespace fs = std::filesystem; }\n"
                "bool fsA() { return fs::path(\"a\").empty(); }\n",
    "fs_b.cpp": "#include <filesystem>\nnamespace { namespace fs = std::filesystem; }\n"
                "bool fsB() { return fs::path(\"b\").empty(); }\n",
}
# What size_b.cpp held when the cache was first written: a name of the same length that does
# not clash, so only the file's time tells the change.
SIZE_B_BEFORE = "namespace { constexpr double kWeight = 4.5; }\ndouble sizeB() { return kWeight; }\n"
APART = [("plan_a.cpp", "plan_b.cpp"), ("size_a.cpp", "size_b.cpp"), ("tools_user.cpp", "opener.cpp")]
TOGETHER = [("fs_a.cpp", "fs_b.cpp")]


def pack(listing, cache):
    """File name -> batch index."""
    packed = subprocess.run([sys.executable, PACKER, "16", listing, cache],
                            capture_output=True, text=True, check=True).stdout
    batch_of = {}
    for line in packed.splitlines():
        index, path = line.split(" ", 1)
        batch_of[os.path.basename(path)] = int(index)
    return batch_of


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name, text in FILES.items():
        with open(os.path.join(WORK, name), "w") as f:
            f.write(text)
    sources = [os.path.join(WORK, n) for n in FILES if n.endswith(".cpp")]
    failures = []
    for path in sources:  # the fixture itself: every file compiles alone
        if subprocess.run([CXX, "-std=c++20", "-fsyntax-only", path]).returncode != 0:
            failures.append("does not compile alone: " + os.path.basename(path))
    listing = os.path.join(WORK, "list.sources")
    with open(listing, "w") as f:
        f.write("\n".join(sources) + "\n")
    cache = os.path.join(WORK, "packer.cache")
    size_b = os.path.join(WORK, "size_b.cpp")
    stat = os.stat(size_b)
    with open(size_b, "w") as f:
        f.write(SIZE_B_BEFORE)
    os.utime(size_b, ns=(stat.st_atime_ns, stat.st_mtime_ns - 10**9))
    if pack(listing, cache)["size_b.cpp"] != pack(listing, cache)["size_a.cpp"]:
        failures.append("size_a.cpp and size_b.cpp were put apart before they clashed")
    with open(size_b, "w") as f:
        f.write(FILES["size_b.cpp"])
    os.utime(size_b, ns=(stat.st_atime_ns, stat.st_mtime_ns))
    batch_of = pack(listing, cache)
    for a, b in APART:
        if batch_of[a] == batch_of[b]:
            failures.append("%s and %s share batch %d" % (a, b, batch_of[a]))
    for a, b in TOGETHER:
        if batch_of[a] != batch_of[b]:
            failures.append("%s and %s were put apart" % (a, b))
    for index in sorted(set(batch_of.values())):
        unit = os.path.join(WORK, "batch_%d.cpp" % index)
        with open(unit, "w") as f:
            for name, i in batch_of.items():
                if i == index:
                    f.write('#include "%s"\n' % name)
        run = subprocess.run([CXX, "-std=c++20", "-fsyntax-only", unit], capture_output=True, text=True)
        if run.returncode != 0:
            failures.append("batch %d does not compile:\n%s" % (index, run.stderr[:2000]))
    for f in failures:
        print("FAIL:", f)
    print("%d batches of %d files" % (len(set(batch_of.values())), len(batch_of)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
