#!/usr/bin/env python3
"""Writes the dynamic list libqlcore links with: the global data of its objects, less their type
information and virtual tables.

A symbol on the list stays preemptible (one definition for the whole process, wherever the first
one is); every other one binds inside the library at link time, so the loader looks none of them
up at start. Functions (already so with -Bsymbolic-functions), type information, type names and
virtual tables need no single copy: type_info compares by name when two copies meet. Data does:
statics, function-local statics of inline functions and their guards keep their one identity.

Usage: dynamic_list.py NM OUTPUT OBJECT...
"""
import os
import subprocess
import sys

DATA_TYPES = set("BDGRSVu")  # nm -P letters of global data; lower-case 'u' is a unique global
LOCAL_BOUND = ("_ZTI", "_ZTS", "_ZTV", "_ZTT", "_ZTC", "DW.ref.")


def main():
    nm, output, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    listed = set()
    for start in range(0, len(objects), 200):
        done = subprocess.run([nm, "-P", "--defined-only", "--extern-only", *objects[start:start + 200]],
                              check=True, capture_output=True, text=True)
        for line in done.stdout.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] in DATA_TYPES and not fields[0].startswith(LOCAL_BOUND):
                listed.add(fields[0])
    text = "{\n" + "".join(f"  {name};\n" for name in sorted(listed)) + "};\n"
    with open(output + ".tmp", "w") as f:
        f.write(text)
    os.replace(output + ".tmp", output)

if __name__ == "__main__":
    main()
