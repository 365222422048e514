#!/usr/bin/env python3
"""Packs a target's source files into unity batches that hold no two files defining the same
file-local name.

A unity batch is one translation unit, so two files that each define a helper of one name in an
anonymous namespace (or as a static or const at namespace scope), or a macro of one name, clash
in it. This reads each file's file-local names, roughly but on the safe side, and puts each file
into the first batch that has room and none of its names, in the order given, so that a batch
changes only when a file near it does.

usage: unity_batches.py BATCH_SIZE LIST_FILE
LIST_FILE holds one source path a line; the output is one "batch-index path" line a file.
"""
import re
import sys

KEYWORDS = {
    "alignas", "alignof", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete", "do",
    "double", "else", "enum", "explicit", "extern", "false", "float", "for", "friend", "goto",
    "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "nullptr",
    "operator", "private", "protected", "public", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
    "throw", "true", "try", "typedef", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "final", "override", "requires", "concept",
}
# Test macros expand to names of their own arguments, which are unique in an executable anyway.
TEST_MACROS = re.compile(r"^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|INSTANTIATE_\w+|"
                         r"REGISTER_\w+|TYPED_TEST_SUITE\w*|Q_\w+|ORVIK_\w+)$")

CHRONO_NAMES = ("seconds", "milliseconds", "microseconds", "nanoseconds", "minutes", "hours", "days",
                "duration", "time_point", "steady_clock", "system_clock", "duration_cast", "floor",
                "ceil", "round", "abs", "years", "months", "weeks")
TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\S")


def strip(text):
    """Drops comments and the contents of string and character literals; keeps macro names."""
    out = []
    macros = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            end = i
            while True:
                end = text.find("\n", end)
                if end < 0:
                    end = n
                    break
                if text[end - 1] == "\\":
                    end += 1
                    continue
                break
            directive = text[i:end]
            m = re.match(r"#\s*define\s+([A-Za-z_]\w*)", directive)
            if m:
                undef = re.search(r"#\s*undef\s+" + m.group(1) + r"\b", text[end:])
                if not undef:
                    macros.append(m.group(1))
            i = end
            continue
        if c == "\n":
            at_line_start = True
            out.append(c)
            i += 1
            continue
        if c in " \t\r":
            out.append(c)
            i += 1
            continue
        at_line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m:
            close = ")" + m.group(1) + '"'
            end = text.find(close, i + m.end())
            i = n if end < 0 else end + len(close)
            out.append('""')
            continue
        if c in "\"'":
            if c == "'" and i > 0 and (text[i - 1].isalnum()):  # a digit separator: 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""')
            continue
        out.append(c)
        i += 1
    return "".join(out), macros


def declared_name(tokens):
    """The name a namespace-scope declaration declares, or None."""
    t = list(tokens)
    while t and t[0] == "template":
        depth, k = 0, 1
        while k < len(t):
            if t[k] == "<":
                depth += 1
            elif t[k] == ">":
                depth -= 1
                if depth == 0:
                    break
            k += 1
        t = t[k + 1:]
    if not t:
        return None
    if t[0] in ("using", "typedef"):
        if t[0] == "using" and len(t) > 2 and t[1] != "namespace" and t[2] == "=":
            return t[1]
        if t[0] == "typedef":
            names = [x for x in t if re.match(r"[A-Za-z_]\w*$", x) and x not in KEYWORDS]
            return names[-1] if names else None
        return None
    if t[0] in ("struct", "class", "union", "enum"):
        k = 1
        if k < len(t) and t[k] in ("class", "struct"):
            k += 1
        while k < len(t) and t[k] in ("alignas", "[", "]"):
            k += 1
        if k < len(t) and re.match(r"[A-Za-z_]\w*$", t[k]) and t[k] not in KEYWORDS:
            # "struct X x;" declares x too, but the type is the clash that matters first
            return t[k]
        return None
    depth = 0
    prev = None
    for k, x in enumerate(t):
        if x in "<":
            depth += 1
        elif x == ">" and depth > 0:
            depth -= 1
        elif depth == 0 and x in ("(", "=", "{", "[", ";", ","):
            if prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS:
                if k >= 2 and t[k - 2] in ("operator", "::", "~"):
                    return None
                return prev
            return None
        prev = x
    if prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS:
        return prev
    return None


class Scan:
    """What one file declares: its file-local names, the names it declares in each named
    namespace (by the namespace's last component), the namespaces it opens with a using-directive
    and the names it takes in by a using-declaration, and the project headers it includes."""

    def __init__(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        self.includes = re.findall(r'^\s*#\s*include\s+"([^"]+)"', raw, re.M)
        text, macros = strip(raw)
        self.local = {m: {None} for m in macros}  # name -> what it stands for (None: anything)
        self.by_ns = {}
        self.directives = []
        self.usings = []
        # std::chrono opened anywhere (a function body too) makes its names clash with a
        # file-local helper of the same name in the batch.
        if re.search(r"using\s+namespace\s+std\s*::\s*chrono\s*;", text):
            self.usings += [("chrono", name) for name in CHRONO_NAMES]
        tokens = TOKEN.findall(text)
        scopes = []  # ("anon"|"ns"|"other", namespace name)
        statement = []
        for tok in tokens:
            at_ns = all(k in ("anon", "ns") for k, _ in scopes)
            if tok == "{":
                kind, name = "other", None
                if at_ns:
                    if statement and statement[0] == "namespace":
                        if len(statement) == 1:
                            kind = "anon"
                        else:
                            kind, name = "ns", [x for x in statement if x not in ("namespace", "::", "inline")][-1]
                    elif statement and statement[:2] == ["extern", '""']:
                        kind = "ns"
                    else:
                        self.record(statement, scopes)
                scopes.append((kind, name))
                statement = []
                continue
            if tok == "}":
                if scopes:
                    scopes.pop()
                statement = []
                continue
            if not at_ns:
                continue
            if tok == ";":
                self.record(statement + [";"], scopes)
                statement = []
                continue
            statement.append(tok)

    def record(self, statement, scopes):
        if not statement or TEST_MACROS.match(statement[0]):
            return
        kinds = [k for k, _ in scopes]
        if statement[0] == "using" and len(statement) > 1:
            if statement[1] == "namespace":
                parts = [x for x in statement[2:] if x not in ("::", ";")]
                if parts and parts[0] != "std" and "literals" not in parts[-1]:
                    self.directives.append(parts[-1])
                return
            if "=" not in statement:
                parts = [x for x in statement[1:] if x not in (";", "typename")]
                if len(parts) >= 3 and parts[-2] == "::":
                    ns = [x for x in parts[:-2] if x != "::"]
                    if ns:
                        self.usings.append((ns[-1], parts[-1]))
                return
        bare = [x for x in statement if x not in ("static", "inline", "constexpr", "const", "extern",
                                                   "thread_local", "[[", "]]", "maybe_unused")]
        name = declared_name(bare)
        if not name or name == "PrintTo":  # gtest's printers overload on their own types
            return
        # An alias may be declared again for the same type or namespace: two files with the same
        # "namespace fs = std::filesystem;" do not clash, two of one name for different ones do.
        sig = None
        if len(bare) > 3 and bare[0] in ("using", "namespace") and bare[2] == "=":
            sig = "".join(bare[3:])
        internal = "anon" in kinds or "static" in statement or (
            ("const" in statement or "constexpr" in statement) and "(" not in statement)
        named = [n for k, n in scopes if k == "ns"]
        if named and "anon" not in kinds:
            self.by_ns.setdefault(named[-1], set()).add(name)
        if internal:
            self.local.setdefault(name, set()).add(sig)


ROOT = __import__("os").path.dirname(__import__("os").path.dirname(__import__("os").path.abspath(__file__)))
_scans = {}


def scan(path):
    if path not in _scans:
        try:
            _scans[path] = Scan(path)
        except OSError:
            _scans[path] = None
    return _scans[path]


def namespace_names(path, seen=None):
    """The names each named namespace holds, as the file and the project headers it includes
    (and theirs) declare them."""
    import os
    seen = set() if seen is None else seen
    found = {}
    stack = [path]
    while stack:
        p = stack.pop()
        if p in seen:
            continue
        seen.add(p)
        s = scan(p)
        if not s:
            continue
        for ns, names in s.by_ns.items():
            found.setdefault(ns, set()).update(names)
        for inc in s.includes:
            for base in (ROOT, os.path.dirname(p)):
                candidate = os.path.normpath(os.path.join(base, inc))
                if os.path.isfile(candidate):
                    stack.append(candidate)
                    break
    return found


def file_names(path):
    """A file's own names, and the names it makes visible from other namespaces
    (name -> namespaces)."""
    s = scan(path)
    if not s:
        return {}, {}
    imported = {}
    if s.directives or s.usings:
        spaces = namespace_names(path)
        for ns in s.directives:
            for name in spaces.get(ns, ()):
                imported.setdefault(name, set()).add(ns)
        for ns, name in s.usings:
            imported.setdefault(name, set()).add(ns)
    return {k: set(v) for k, v in s.local.items()}, imported


def main():
    size = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        files = [line.strip() for line in f if line.strip()]
    batches = []  # [own names -> what they stand for, imported names -> namespaces, count]
    for path in files:
        own, imported = file_names(path)
        for index, batch in enumerate(batches):
            taken, seen, count = batch
            clash = count >= size or any(
                name in taken and (None in sigs or None in taken[name] or sigs != taken[name])
                for name, sigs in own.items()) or (own.keys() & seen.keys()) or (imported.keys() & taken.keys()) or any(
                name in seen and seen[name] != spaces for name, spaces in imported.items())
            if not clash:
                break
        else:
            index = len(batches)
            batches.append([{}, {}, 0])
        batch = batches[index]
        for name, sigs in own.items():
            batch[0].setdefault(name, set()).update(sigs)
        for name, spaces in imported.items():
            batch[1].setdefault(name, set()).update(spaces)
        batch[2] += 1
        print(index, path)


if __name__ == "__main__":
    main()
