#!/usr/bin/env python3
"""Packs a target's source files into unity batches that hold no two files defining the same
file-local name.

A unity batch is one translation unit, so two files that each define a helper of one name in an
anonymous namespace (or as a static or const at namespace scope), or a macro of one name, clash
in it; so do two aliases of one name in a named namespace, and a namespace one file opens with
a directive (which holds for the rest of the batch) beside a nested namespace of a name another
file qualifies with. This reads each file's such names, roughly but on the safe side, and puts each file
into the first batch that has room and none of its names, in the order given, so that a batch
changes only when a file near it does.

usage: unity_batches.py BATCH_SIZE LIST_FILE [CACHE_FILE]
LIST_FILE holds one source path a line; the output is one "batch-index path" line a file.
CACHE_FILE keeps each file's reading between runs (the test targets share most headers).
"""
import os
import pickle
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


def declared_names(tokens):
    """The names a namespace-scope declaration declares: one for a type, an alias or a function,
    each declarator's for a variable ("constexpr int w = 1, h = 2;" declares w and h)."""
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
        return []
    if t[0] in ("using", "typedef"):
        if t[0] == "using" and len(t) > 2 and t[1] != "namespace" and t[2] == "=":
            return [t[1]]
        if t[0] == "typedef":
            names = [x for x in t if re.match(r"[A-Za-z_]\w*$", x) and x not in KEYWORDS]
            return names[-1:]
        return []
    if t[0] in ("struct", "class", "union", "enum"):
        k = 1
        if k < len(t) and t[k] in ("class", "struct"):
            k += 1
        while k < len(t) and t[k] in ("alignas", "[", "]"):
            k += 1
        if k < len(t) and re.match(r"[A-Za-z_]\w*$", t[k]) and t[k] not in KEYWORDS:
            # "struct X x;" declares x too, but the type is the clash that matters first
            return [t[k]]
        return []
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
                    return []
                if x == "(":  # a function (or a variable initialised by a call: one name either way)
                    return [prev]
                return [prev] + later_declarators(t[k:])
            return []
        prev = x
    if prev and re.match(r"[A-Za-z_]\w*$", prev) and prev not in KEYWORDS:
        return [prev]
    return []


def later_declarators(t):
    """The names after the first declarator of a variable declaration: each one that follows a
    comma outside brackets."""
    names = []
    depth = 0
    for k, x in enumerate(t):
        if x in ("(", "{", "[", "<"):
            depth += 1
        elif x in (")", "}", "]", ">") and depth > 0:
            depth -= 1
        elif x == "," and depth == 0 and k + 1 < len(t):
            name = t[k + 1]
            while name == "*" or name == "&":
                k += 1
                name = t[k + 1] if k + 1 < len(t) else ""
            if re.match(r"[A-Za-z_]\w*$", name) and name not in KEYWORDS:
                names.append(name)
    return names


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
        self.nested = set()  # (namespace, namespace declared in it)
        self.inner_opens = {}  # namespace -> namespaces a directive in it opens
        # The names this file qualifies with "::" outside its named namespaces ("testing::Foo"):
        # once a namespace of that name is declared in one the batch opens there, it is ambiguous.
        self.qualifiers = set()
        # std::chrono opened anywhere (a function body too) makes its names clash with a
        # file-local helper of the same name in the batch.
        if re.search(r"using\s+namespace\s+std\s*::\s*chrono\s*;", text):
            self.usings += [("chrono", name) for name in CHRONO_NAMES]
        self.opens = set()  # namespaces opened outside every named namespace: they stay open for the batch's rest
        tokens = TOKEN.findall(text)
        scopes = []  # ("anon"|"ns"|"other", namespace name)
        statement = []
        for at, tok in enumerate(tokens):
            at_ns = all(k in ("anon", "ns") for k, _ in scopes)
            if (tok == "::" and at >= 1 and re.match(r"[A-Za-z_]\w*$", tokens[at - 1]) and
                    (at < 2 or tokens[at - 2] != "::") and all(kind != "ns" for kind, _ in scopes)):
                self.qualifiers.add(tokens[at - 1])
            if tok == "{":
                kind, name = "other", None
                if at_ns:
                    if statement and statement[0] == "namespace":
                        if len(statement) == 1:
                            kind = "anon"
                        else:
                            parts = [x for x in statement if x not in ("namespace", "::", "inline")]
                            kind, name = "ns", parts[-1]
                            outer = [n for k, n in scopes if k == "ns"]
                            parent = parts[-2] if len(parts) > 1 else (outer[-1] if outer else "")
                            self.nested.add((parent, name))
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
                    if "ns" not in kinds:
                        self.opens.add(parts[-1])
                    else:  # opening the enclosing namespace opens this one too
                        outer = [n for k, n in scopes if k == "ns"][-1]
                        self.inner_opens.setdefault(outer, set()).add(parts[-1])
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
        names = [n for n in declared_names(bare) if n != "PrintTo"]  # gtest's printers overload on their own types
        if not names:
            return
        # An alias may be declared again for the same type or namespace: two files with the same
        # "namespace fs = std::filesystem;" do not clash, two of one name for different ones do.
        sig = None
        alias = bare[0] == "typedef" or (len(bare) > 3 and bare[0] in ("using", "namespace") and bare[2] == "=")
        if alias and bare[0] != "typedef":
            sig = "".join(bare[3:])
        # An alias is the file's own in a named namespace too: two files' "using Plan = ..." in
        # one namespace clash in a batch though the linker never sees them.
        internal = alias or "anon" in kinds or "static" in statement or (
            ("const" in statement or "constexpr" in statement) and "(" not in statement)
        named = [n for k, n in scopes if k == "ns"]
        for name in names:
            if named and "anon" not in kinds:
                self.by_ns.setdefault(named[-1], {}).setdefault(name, set()).add(sig if alias else None)
            if internal:
                self.local.setdefault(name, set()).add(sig)


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_scans = {}
# path -> (mtime_ns, size, Scan): readings of earlier runs, used while the file is unchanged.
_stored = {}


def _identity(path):
    st = os.stat(path)
    return st.st_mtime_ns, st.st_size


def scan(path):
    if path not in _scans:
        try:
            identity = _identity(path)
            kept = _stored.get(path)
            _scans[path] = kept[2] if kept and kept[:2] == identity else Scan(path)
            _stored[path] = identity + (_scans[path],)
        except OSError:
            _scans[path] = None
    return _scans[path]


def _script_identity():
    return _identity(os.path.abspath(__file__))


def load_cache(cache):
    """Readings an earlier run kept; none when the packer itself changed or the file is unreadable."""
    try:
        with open(cache, "rb") as f:
            script, stored = pickle.load(f)
        if script == _script_identity() and isinstance(stored, dict):
            _stored.update(stored)
    except Exception:  # a missing, damaged or foreign cache is read afresh
        pass


def save_cache(cache):
    temporary = "%s.%d" % (cache, os.getpid())
    try:
        with open(temporary, "wb") as f:
            pickle.dump((_script_identity(), _stored), f, protocol=pickle.HIGHEST_PROTOCOL)
        os.replace(temporary, cache)
    except OSError:
        try:
            os.unlink(temporary)
        except OSError:
            pass


_reached = {}


def reached(path):
    """The scans of the file and of the project headers it includes (and theirs), found once a
    file: its namespaces' names and its openings both read them."""
    if path in _reached:
        return _reached[path]
    seen = set()
    found = []
    stack = [path]
    while stack:
        p = stack.pop()
        if p in seen:
            continue
        seen.add(p)
        s = scan(p)
        if not s:
            continue
        found.append(s)
        for inc in s.includes:
            for base in (ROOT, os.path.dirname(p)):
                candidate = os.path.normpath(os.path.join(base, inc))
                if os.path.isfile(candidate):
                    stack.append(candidate)
                    break
    _reached[path] = found
    return found


def namespace_names(path):
    """The names each named namespace holds, as the file and the project headers it includes
    (and theirs) declare them."""
    found = {}
    for s in reached(path):
        for ns, names in s.by_ns.items():
            for name, sigs in names.items():
                found.setdefault(ns, {}).setdefault(name, set()).update(sigs)
    return found


class Opening:
    """What decides whether a batch's "X::" finds two namespaces: the namespaces its files open
    outside their named ones (a directive there holds for the rest of the batch), the names
    they qualify there, and the nested namespaces their headers declare."""

    def __init__(self, path=None):
        self.opens, self.qualifiers, self.nested = set(), set(), set()
        s = scan(path) if path else None
        if s:
            self.qualifiers = set(s.qualifiers)
            inner = {}
            pending = []
            for r in reached(path):  # a header's directive outside its named namespaces opens too
                pending.extend(r.opens)
                self.nested |= r.nested
                for ns, opened in r.inner_opens.items():
                    inner.setdefault(ns, set()).update(opened)
            while pending:
                ns = pending.pop()
                if ns not in self.opens:
                    self.opens.add(ns)
                    pending.extend(inner.get(ns, ()))

    def add(self, other):
        self.opens |= other.opens
        self.qualifiers |= other.qualifiers
        self.nested |= other.nested

    def ambiguous(self):
        return {(parent, name) for parent, name in self.nested if parent in self.opens and name in self.qualifiers}

    def troubled_by(self, batch):
        """Whether this file and the batch together make a qualifier ambiguous that neither
        makes alone."""
        both = Opening()
        both.add(self)
        both.add(batch)
        return bool(both.ambiguous() - self.ambiguous() - batch.ambiguous())


def file_names(path):
    """A file's own names (name -> what they stand for), the names it makes visible from other
    namespaces (name -> namespaces), and what those stand for (None: anything but an alias)."""
    s = scan(path)
    if not s:
        return {}, {}, {}
    imported, stands = {}, {}
    if s.directives or s.usings:
        spaces = namespace_names(path)
        for ns in s.directives:
            for name, sigs in spaces.get(ns, {}).items():
                imported.setdefault(name, set()).add(ns)
                stands.setdefault(name, set()).update(sigs)
        for ns, name in s.usings:
            imported.setdefault(name, set()).add(ns)
            stands.setdefault(name, set()).add(None)
    return {k: set(v) for k, v in s.local.items()}, imported, stands


def same_alias(a, b):
    """Whether two sets of meanings are one alias of one thing ("namespace fs = std::filesystem"
    seen twice is no clash)."""
    return None not in a and None not in b and a == b


def main():
    size = int(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        files = [line.strip() for line in f if line.strip()]
    cache = sys.argv[3] if len(sys.argv) > 3 else None
    if cache:
        load_cache(cache)
    # [own names -> what they stand for, imported names -> namespaces, count, Opening,
    #  imported names -> what they stand for]
    batches = []
    for path in files:
        own, imported, stands = file_names(path)
        opening = Opening(path)
        for index, batch in enumerate(batches):
            taken, seen, count, openings, seen_stands = batch
            clash = count >= size or any(
                name in taken and (None in sigs or None in taken[name] or sigs != taken[name])
                for name, sigs in own.items()) or any(
                name in seen and not same_alias(sigs, seen_stands[name]) for name, sigs in own.items()) or any(
                name in taken and not same_alias(stands[name], taken[name]) for name in imported) or any(
                name in seen and seen[name] != spaces and not same_alias(stands[name], seen_stands[name])
                for name, spaces in imported.items()) or opening.troubled_by(openings)
            if not clash:
                break
        else:
            index = len(batches)
            batches.append([{}, {}, 0, Opening(), {}])
        batch = batches[index]
        for name, sigs in own.items():
            batch[0].setdefault(name, set()).update(sigs)
        for name, spaces in imported.items():
            batch[1].setdefault(name, set()).update(spaces)
            batch[4].setdefault(name, set()).update(stands[name])
        batch[2] += 1
        batch[3].add(opening)
        print(index, path)
    if cache:
        save_cache(cache)


if __name__ == "__main__":
    main()
