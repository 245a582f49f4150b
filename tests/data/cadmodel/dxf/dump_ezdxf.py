r"""Prints what ezdxf's recovering reader finds in a DXF file, as JSON, for the round-trip tests
to compare with the model: header names, layers, blocks with the kinds they hold, and the
model-space entities with their handle, layer, block name, text, attributes and ARVEX extended
data (the "\U+XXXX" escapes decoded, as the reader does).

Usage: dump_ezdxf.py FILE   Exit code 0 when the file reads; the audit's errors are listed.
"""
import json
import sys

from ezdxf import recover


def text_of(e):
    kind = e.dxftype()
    if kind == "MTEXT":
        return e.text
    if kind in ("TEXT", "ATTRIB"):
        return e.dxf.text
    return None


def main(path):
    doc, auditor = recover.readfile(path)
    errors = [f"{err.code}: {err.message}" for err in auditor.errors]
    errors += [f"{err.code}: {err.message}" for err in doc.audit().errors]
    out = {
        "errors": errors,
        "header": {k: doc.header.get(k, "") for k in ("$CLAYER", "$TEXTSTYLE", "$CELTYPE")},
        "layers": [layer.dxf.name for layer in doc.layers],
        "blocks": {b.name: [e.dxftype() for e in b] for b in doc.blocks
                   if not b.name.lower().startswith(("*model_space", "*paper_space"))},
        "entities": [],
    }
    for e in doc.modelspace():
        item = {"type": e.dxftype(), "handle": e.dxf.handle, "layer": e.dxf.get("layer", "")}
        if e.dxftype() == "INSERT":
            item["name"] = e.dxf.name
            item["attribs"] = [{"tag": a.dxf.tag, "text": a.dxf.text} for a in e.attribs]
        text = text_of(e)
        if text is not None:
            item["text"] = text
        if e.has_xdata("ARVEX"):
            item["xdata"] = "".join(str(v) for code, v in e.get_xdata("ARVEX") if code in (1000, 1005))
        out["entities"].append(item)
    json.dump(out, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
