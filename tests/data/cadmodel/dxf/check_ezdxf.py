r"""Opens DXF files with ezdxf's recovering reader and audit and reports what it finds.

Usage: check_ezdxf.py FILE...   Exit code 0 when every file reads and neither the reader nor the
audit finds an error; their fixes (repairs a CAD program would make silently) are listed, not
failed. The strict reader is tried as well and its complaint shown as a warning: it does not
decode "\U+XXXX" escapes, which AC1015 files use for characters outside their code page, and so
rejects escaped names where it validates them.
"""
import sys

import ezdxf
from ezdxf import recover


def check(path):
    ok = True
    try:
        ezdxf.readfile(path)
    except Exception as exc:
        print(f"{path}: WARNING strict reader: {exc!r}")
    doc, auditor = recover.readfile(path)
    for err in auditor.errors:
        print(f"{path}: ERROR (reader) {err.code}: {err.message}")
        ok = False
    for fix in auditor.fixes:
        print(f"{path}: FIX (reader) {fix.code}: {fix.message}")
    auditor = doc.audit()
    for err in auditor.errors:
        print(f"{path}: ERROR {err.code}: {err.message}")
        ok = False
    for fix in auditor.fixes:
        print(f"{path}: FIX {fix.code}: {fix.message}")
    msp = doc.modelspace()
    kinds = {}
    for e in msp:
        kinds[e.dxftype()] = kinds.get(e.dxftype(), 0) + 1
    print(f"{path}: version {doc.dxfversion}, encoding {doc.encoding}, "
          f"{len(msp)} entities {dict(sorted(kinds.items()))}, layers {[l.dxf.name for l in doc.layers]}")
    return ok


if __name__ == "__main__":
    results = [check(p) for p in sys.argv[1:]]
    sys.exit(0 if all(results) else 1)
