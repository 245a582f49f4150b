r"""Prints, as JSON, what a user sees of a drawing's model space, handles aside, for comparing the
drawings that gui-import saves from different CAD programs: one line per entity (its kind as
geometry_ezdxf.py names it, layer, closed flag, geometry rounded to 1e-6, text, ARVEX strings,
what each link points at (the target's kind, layer and first coordinates, or "nowhere"), block
attributes), sorted, and the layer table's names.

Usage: gui_import_ezdxf.py TRANSFER_SCRIPT_FOLDER FILE [ids]

With "ids" the links name elements by MicroStation's element ids (decimal), as a MicroStation host
keeps them, in place of the file's handles.
"""
import json
import sys

sys.path.insert(0, sys.argv[1])
from geometry_ezdxf import geometry, links  # noqa: E402
from ezdxf import recover  # noqa: E402


def strings(e):
    if not e.has_xdata("ARVEX"):
        return ""
    return "|".join(str(v) for code, v in e.get_xdata("ARVEX") if code == 1000)


ELEMENT_IDS = len(sys.argv) > 3 and sys.argv[3] == "ids"


def target(doc, handle):
    if ELEMENT_IDS:
        handle = "%X" % int(handle) if handle.isdigit() else handle
    e = doc.entitydb.get(handle)
    if e is None:
        return "nowhere"
    kind, nums, _closed = geometry(e)
    return "%s %s %s" % (kind, e.dxf.get("layer", ""), " ".join("%.6f" % (n + 0.0) for n in nums[:2]))


def line(doc, e):
    kind, nums, closed = geometry(e)
    if kind == "line" and len(nums) == 8 and nums[0:3] == nums[4:7] and nums[3] == 0.0 and nums[7] == 0.0:
        kind, nums, closed = "point", nums[0:3], False
    text = e.text if e.dxftype() == "MTEXT" else e.dxf.get("text", "") if e.dxftype() == "TEXT" else ""
    parts = [kind, e.dxf.get("layer", ""), "closed" if closed else "open", " ".join("%.6f" % (n + 0.0) for n in nums), text,
             strings(e), "links to " + "; ".join(target(doc, h) for h in links(e))]
    if e.dxftype() == "INSERT":
        parts.append(e.dxf.name)
        parts += ["%s=%s [%s]" % (a.dxf.tag, a.dxf.text, strings(a)) for a in e.attribs]
    return " | ".join(parts)


def main(path):
    doc, auditor = recover.readfile(path)
    errors = [f"{err.code}: {err.message}" for err in auditor.errors]
    json.dump({"errors": errors, "layers": sorted(layer.dxf.name for layer in doc.layers),
               "entities": sorted(line(doc, e) for e in doc.modelspace())}, sys.stdout, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[2]))
