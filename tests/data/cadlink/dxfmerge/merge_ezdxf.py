r"""Prints, as JSON, what ezdxf reads from a DXF file for the merge tests: the block names and each
model-space entity in the file's order with its kind, handle, the handles of its attributes and its
ARVEX extended data as [code, value] pairs.

Usage: merge_ezdxf.py FILE   Exit code 0 when the file reads; the audit's errors are listed.
"""
import json
import sys

from ezdxf import recover


def main(path):
    doc, auditor = recover.readfile(path)
    out = {
        "errors": [f"{err.code}: {err.message}" for err in auditor.errors],
        "blocks": [b.name for b in doc.blocks if not b.name.lower().startswith(("*model_space", "*paper_space"))],
        "entities": [],
    }
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "handle": e.dxf.handle.upper(), "layer": e.dxf.get("layer", "0"), "attribs": []}
        if e.dxftype() == "INSERT":
            item["attribs"] = [a.dxf.handle.upper() for a in e.attribs]
        if e.has_xdata("ARVEX"):
            item["xdata"] = [[code, str(v)] for code, v in e.get_xdata("ARVEX")]
        out["entities"].append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
