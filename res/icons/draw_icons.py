#!/usr/bin/env python3
# Draws the program's own toolbar, window and program icons (16x16 units, rendered at 32x32
# pixels) with ImageMagick's drawing primitives. Run from res/ after changing a shape; the PNG
# files it writes are checked in and listed in icons.qrc.
import re, subprocess

ICONS = {
    'about': '<circle cx="8" cy="8" r="6.5" fill="#3a6fc4" stroke="#1c3b70"/><rect x="7" y="7" width="2" height="5" fill="#fff"/><rect x="7" y="4" width="2" height="2" fill="#fff"/>',
    'app': '<rect x="1" y="1" width="14" height="14" rx="2" fill="#1c3b70"/><rect x="4" y="4" width="8" height="8" fill="#e8e8e8"/><path d="M2 5.5h2M2 8h2M2 10.5h2M12 5.5h2M12 8h2M12 10.5h2" stroke="#e8e8e8"/><path d="M6 6v4M6 8l3-2M6 8l3 2" stroke="#c22" stroke-width="1.2" fill="none"/>',
    'break': '<rect x="3" y="2.5" width="3.5" height="11" fill="#1c3b70"/><rect x="9.5" y="2.5" width="3.5" height="11" fill="#1c3b70"/>',
    'breakpoint': '<circle cx="8" cy="8" r="5.5" fill="#c22" stroke="#600"/>',
    'build': '<rect x="1.5" y="9.5" width="13" height="5" fill="#bbb" stroke="#333"/><path d="M4 9V6h8v3" fill="#dd8" stroke="#333"/><path d="M8 1v4M6 3l2 2 2-2" fill="none" stroke="#1a8f1a" stroke-width="1.6"/>',
    'copy': '<rect x="1.5" y="1.5" width="8" height="10" fill="#fff" stroke="#333"/><rect x="6.5" y="4.5" width="8" height="10" fill="#fff" stroke="#333"/><path d="M8 7.5h5M8 9.5h5M8 11.5h5" stroke="#88a"/>',
    'cut': '<circle cx="4.5" cy="12" r="2.3" fill="none" stroke="#333" stroke-width="1.3"/><circle cx="11.5" cy="12" r="2.3" fill="none" stroke="#333" stroke-width="1.3"/><path d="M6 10.5L11 2M10 10.5L5 2" stroke="#555" stroke-width="1.3"/>',
    'doc_binary': '<rect x="2.5" y="1.5" width="11" height="13" fill="#fff" stroke="#333"/><path d="M4.5 4.5h2M8.5 4.5h3M4.5 8h3M9.5 8h2M4.5 11.5h2M8.5 11.5h3" stroke="#1a8f1a" stroke-width="0.8"/>',
    'doc_output': '<rect x="1.5" y="2.5" width="13" height="11" fill="#fff" stroke="#333"/><rect x="2" y="3" width="12" height="2" fill="#3a6fc4"/><path d="M3 7h8M3 9h6M3 11h9" stroke="#c22"/>',
    'doc_source': '<path d="M3 1.5h7l3 3v10h-10z" fill="#fff" stroke="#333"/><path d="M10 1.5v3h3" fill="none" stroke="#333"/><path d="M5 6h5M5 8h6M5 10h4M5 12h6" stroke="#35a" stroke-width="1"/>',
    'download': '<rect x="3.5" y="9.5" width="9" height="5" fill="#333" stroke="#000"/><path d="M4.5 15v-1M6.5 15v-1M8.5 15v-1M10.5 15v-1" stroke="#aaa"/><path d="M8 1v6M5 4.5L8 8l3-3.5" fill="none" stroke="#1a6fc4" stroke-width="1.8"/>',
    'find': '<circle cx="6.5" cy="6.5" r="4.3" fill="#dff" stroke="#333" stroke-width="1.5"/><path d="M9.8 9.8l4.7 4.7" stroke="#333" stroke-width="2.2"/>',
    'findfiles': '<path d="M1.5 4.5h5l1 1.5h7v8h-13z" fill="#f0c050" stroke="#7a5a10"/><circle cx="9" cy="9" r="2.8" fill="#dff" stroke="#333" stroke-width="1.2"/><path d="M11 11l3 3" stroke="#333" stroke-width="1.8"/>',
    'go': '<path d="M4 2l10 6-10 6z" fill="#1a8f1a" stroke="#0a4f0a"/>',
    'new': '<path d="M3 1.5h7l3 3v10h-10z" fill="#fff" stroke="#333"/><path d="M10 1.5v3h3" fill="none" stroke="#333"/><path d="M12 10v5M9.5 12.5h5" stroke="#1a8f1a" stroke-width="1.6"/>',
    'nexterror': '<path d="M3 3l8 5-8 5z" fill="#c22"/><rect x="12" y="3" width="2" height="10" fill="#c22"/>',
    'open': '<path d="M1.5 4.5h5l1 1.5h6v7.5h-12z" fill="#f0c050" stroke="#7a5a10"/><path d="M3 8h12l-2 5.5h-11.5z" fill="#f8dc80" stroke="#7a5a10"/>',
    'paste': '<rect x="2.5" y="2.5" width="9" height="12" fill="#c89a50" stroke="#5a3a10"/><rect x="5" y="1" width="4" height="3" fill="#888" stroke="#333"/><rect x="7.5" y="6.5" width="7" height="8" fill="#fff" stroke="#333"/>',
    'preverror': '<path d="M13 3L5 8l8 5z" fill="#c22"/><rect x="2" y="3" width="2" height="10" fill="#c22"/>',
    'project': '<rect x="1.5" y="2.5" width="13" height="11" fill="#e8e8f8" stroke="#333"/><path d="M3 5.5h4M3 8h6M3 10.5h5" stroke="#35a" stroke-width="1.2"/><rect x="10" y="4" width="3.5" height="3.5" fill="#c22"/>',
    'redo': '<path d="M12 7.5H6a3.5 3.5 0 0 0 0 7h3" fill="none" stroke="#1c3b70" stroke-width="1.8"/><path d="M15 7.5l-4-4v8z" fill="#1c3b70"/>',
    'replace': '<circle cx="5.5" cy="5.5" r="3.5" fill="#dff" stroke="#333" stroke-width="1.3"/><path d="M8 8l3 3" stroke="#333" stroke-width="1.8"/><path d="M9 14.5h6M12 11.5l3 3-3 3" fill="none" stroke="#c22" stroke-width="1.3"/>',
    'report': '<path d="M3 1.5h10v13h-10z" fill="#fff" stroke="#333"/><path d="M5 5l1.5 1.5L9.5 3.5M5 10l1.5 1.5 3-3" fill="none" stroke="#1a8f1a" stroke-width="1.4"/>',
    'reset': '<path d="M12.5 8a4.5 4.5 0 1 1-1.3-3.2" fill="none" stroke="#1c3b70" stroke-width="1.8"/><path d="M13.5 1.5v5h-5z" fill="#1c3b70"/>',
    'runtocursor': '<path d="M2 3h6M2 6h4M2 9h6" stroke="#888" stroke-width="1.2"/><path d="M8 4l6 4-6 4z" fill="#1a8f1a"/><rect x="2" y="11.5" width="5" height="1.5" fill="#333"/>',
    'save': '<rect x="1.5" y="1.5" width="13" height="13" fill="#3a6fc4" stroke="#1c3b70"/><rect x="4" y="2" width="8" height="5" fill="#fff"/><rect x="4" y="10" width="8" height="4.5" fill="#ccd"/>',
    'stepinto': '<path d="M3 2.5h5v7" fill="none" stroke="#1c3b70" stroke-width="1.6"/><path d="M5 8.5l3 3.5 3-3.5z" fill="#1c3b70"/><rect x="2" y="13" width="12" height="2" fill="#888"/>',
    'stepout': '<path d="M8 11V3.5h5" fill="none" stroke="#1c3b70" stroke-width="1.6"/><path d="M12 1l3 2.5-3 2.5z" fill="#1c3b70"/><rect x="2" y="13" width="12" height="2" fill="#888"/>',
    'stepover': '<path d="M2.5 9a5.5 5 0 0 1 11 0" fill="none" stroke="#1c3b70" stroke-width="1.6"/><path d="M11 8.5h5l-2.5 3z" fill="#1c3b70"/><rect x="2" y="13" width="12" height="2" fill="#888"/>',
    'stop': '<rect x="3" y="3" width="10" height="10" fill="#c22" stroke="#600"/>',
    'undo': '<path d="M4 7.5h6a3.5 3.5 0 0 1 0 7H7" fill="none" stroke="#1c3b70" stroke-width="1.8"/><path d="M1 7.5l4-4v8z" fill="#1c3b70"/>',
    'writer': '<rect x="1.5" y="6.5" width="13" height="7" fill="#777" stroke="#222"/><rect x="5" y="3" width="6" height="4" fill="#333"/><rect x="3" y="9" width="3" height="2" fill="#2c2"/>',
}

def attrs(s):
    return dict(re.findall(r'([\w-]+)="([^"]*)"', s))

def render(name, body):
    args = ["convert", "-size", "32x32", "xc:none"]
    for tag, a in re.findall(r"<(rect|circle|path)\s([^>]*)/>", body):
        a = attrs(a)
        if tag == "rect":
            x, y, w, h = (float(a[k]) for k in ("x", "y", "width", "height"))
            prim = f"rectangle {x},{y} {x + w},{y + h}"
            if "rx" in a:
                prim = f"roundrectangle {x},{y} {x + w},{y + h} {a['rx']},{a['rx']}"
        elif tag == "circle":
            cx, cy, r = (float(a[k]) for k in ("cx", "cy", "r"))
            prim = f"circle {cx},{cy} {cx + r},{cy}"
        else:
            prim = f"path '{a['d']}'"
        width = float(a.get("stroke-width", "1")) * 2
        args += ["-fill", a.get("fill", "black"), "-stroke", a.get("stroke", "none"),
                 "-strokewidth", str(width), "-draw", f"scale 2,2 {prim}"]
    subprocess.run(args + [f"PNG32:icons/{name}.png"], check=True)

for name, body in ICONS.items():
    render(name, body)
