#!/usr/bin/env python3
"""Compiles every C++ snippet of README.md and docs/*.md against the headers of a build, so that
the documentation shows code that compiles as written.

A block fenced ```cpp is a snippet. One with a main function is compiled as it stands; any other
is a fragment: its #include and using lines go first, the rest becomes the body of a function,
after the library's public headers. A fragment that uses names it does not declare gives them in
an HTML comment on the line before its fence:

    <!-- snippet: vk::TVKHL7Message& msg, const std::string& text -->

which become the function's parameters. A block that shows declarations rather than code to run
(an excerpt of a generated header) is marked <!-- snippet: none --> and left out.

Usage: compile_snippets.py SOURCE_DIR BUILD_DIR COMPILER [FLAG...]
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

PRELUDE = """#include "engine/VKHL7Object.h"
#include "value/vkObject.h"
#include "typed/v22/VKHL722.h"
#include "typed/v24/VKHL724.h"
#include "custom/ZPI_Z01MsgUnit.h"

#include <iostream>
#include <memory>
#include <string>
"""


def snippets(path):
    """(line number, marker, code) for each ```cpp block of the file."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        if lines[i].strip() == "```cpp":
            marker = None
            if i > 0:
                match = re.match(r"\s*<!--\s*snippet:(.*)-->\s*$", lines[i - 1])
                if match:
                    marker = match.group(1).strip()
            start = i + 1
            end = start
            while end < len(lines) and lines[end].strip() != "```":
                end += 1
            found.append((start, marker, "\n".join(lines[start:end]) + "\n"))
            i = end
        i += 1
    return found


def translation_unit(code, marker):
    if re.search(r"\bint\s+main\s*\(", code):
        return code
    head, body = [], []
    for line in code.split("\n"):
        (head if re.match(r"\s*(#include|using namespace)", line) else body).append(line)
    parameters = marker or ""
    return (PRELUDE + "\n".join(head) + "\n\n[[maybe_unused]] static void Snippet(" + parameters +
            ") {\n" + "\n".join(body) + "\n}\n")


def main():
    source, build, compiler = sys.argv[1], sys.argv[2], sys.argv[3]
    flags = sys.argv[4:]
    includes = [flag for directory in sorted(glob.glob(os.path.join(build, "include-*")))
                for flag in ("-I", directory)]
    documents = [os.path.join(source, "README.md")] + sorted(
        glob.glob(os.path.join(source, "docs", "*.md")))
    compiled, failures = 0, []
    with tempfile.TemporaryDirectory() as work:
        for document in documents:
            for line, marker, code in snippets(document):
                if marker == "none":
                    continue
                unit = os.path.join(work, "snippet.cpp")
                with open(unit, "w", encoding="utf-8") as handle:
                    handle.write(translation_unit(code, marker))
                # A fragment names what it shows; what it leaves unused is no fault of it.
                command = [compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Werror",
                           "-Wno-unused", '-DVKHL7_DATA_DIR="data"'] + flags + includes + [unit]
                result = subprocess.run(command, capture_output=True, text=True)
                name = os.path.relpath(document, source) + ":" + str(line)
                compiled += 1
                if result.returncode != 0:
                    failures.append(name + "\n" + result.stderr)
    for failure in failures:
        print("does not compile: " + failure)
    print(f"{compiled} snippets compiled, {len(failures)} failed")
    return 1 if failures or compiled == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
