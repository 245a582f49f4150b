r"""Opens DXF files with ezdxf's recovering reader and audit and reports what it finds.

Usage: check_ezdxf.py FILE...   Exit code 0 when every file reads with ezdxf's strict reader as
well, and neither the recovering reader nor the audit finds an error or has anything to fix.
"""
import sys

import ezdxf
from ezdxf import recover


def check(path):
    ok = True
    try:
        ezdxf.readfile(path)
    except Exception as exc:
        print(f"{path}: ERROR strict reader: {exc!r}")
        ok = False
    doc, auditor = recover.readfile(path)
    for err in auditor.errors:
        print(f"{path}: ERROR (reader) {err.code}: {err.message}")
        ok = False
    for fix in auditor.fixes:
        print(f"{path}: ERROR fixed by the reader {fix.code}: {fix.message}")
        ok = False
    auditor = doc.audit()
    for err in auditor.errors:
        print(f"{path}: ERROR {err.code}: {err.message}")
        ok = False
    for fix in auditor.fixes:
        print(f"{path}: ERROR fixed by the audit {fix.code}: {fix.message}")
        ok = False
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
