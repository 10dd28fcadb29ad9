#!/usr/bin/env bash
# Regenerates the four embedded typefaces and their licence texts under Resources/:
#  - Inter Regular and Bold, static instances (weights 400 and 700) of Debian's variable Inter;
#  - Inria Sans Regular and Bold, from the npm package's woff files, its latin and latin-ext subsets merged.
# The build never runs this: it uses the committed files.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

tovrel_packages=("${tovrel_font_packages[@]}")
tovrel_install

command -v npm >/dev/null || { echo "npm is needed to fetch Inria Sans" >&2; exit 1; }
inria_package="@fontsource/inria-sans@5.3.0"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "$inria_package" >/dev/null && tar xzf ./*.tgz)

/usr/bin/python3 - "$TOVREL_ROOT/Resources" "$work/package" <<'PYTHON'
import re
import sys
from pathlib import Path

from fontTools.merge import Merger
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

resources, inria = Path(sys.argv[1]), Path(sys.argv[2])
inter_variable = "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf"


def save(font, path):
    # The sources' own modification dates stay, so the same sources give the same bytes.
    font.recalcTimestamp = False
    font.save(path)


def inter_instance(weight, style, out):
    font = instancer.instantiateVariableFont(TTFont(inter_variable), {"wght": weight})
    name = font["name"]
    name.setName(style, 2, 3, 1, 0x409)
    name.setName(f"Inter {style}", 4, 3, 1, 0x409)
    name.setName(f"Inter-{style}", 6, 3, 1, 0x409)
    # The variable font's Macintosh records name every instance "Inter"; JUCE on Windows finds a face loaded
    # from memory again by the first full name in its file, so with them Bold would be drawn as Regular.
    name.removeNames(platformID=1)
    font["OS/2"].usWeightClass = weight
    save(font, resources / out)


def inria_sans(weight, out):
    subsets = []
    for subset in ("latin", "latin-ext"):
        font = TTFont(inria / "files" / f"inria-sans-{subset}-{weight}-normal.woff")
        font.flavor = None
        path = inria.parent / f"{subset}-{weight}.ttf"
        save(font, path)
        subsets.append(str(path))
    merged = Merger().merge(subsets)
    # The merger stamps its own time: keep the subsets' dates instead.
    source = TTFont(subsets[0])["head"]
    merged["head"].created, merged["head"].modified = source.created, source.modified
    save(merged, resources / out)


def ofl_from_debian_copyright():
    text = Path("/usr/share/doc/fonts-inter-variable/copyright").read_text()
    block = re.search(r"^License: OFL-1.1\n((?: .*\n)+)", text, re.M).group(1)
    return "".join("\n" if line == " .\n" else line[1:] for line in block.splitlines(keepends=True))


inter_instance(400, "Regular", "Inter-Regular.ttf")
inter_instance(700, "Bold", "Inter-Bold.ttf")
inria_sans(400, "InriaSans-Regular.ttf")
inria_sans(700, "InriaSans-Bold.ttf")

(resources / "Inter-OFL.txt").write_text(
    "Copyright (c) 2016-2022 The Inter Project Authors\n\n"
    "This Font Software is licensed under the SIL Open Font License, Version 1.1.\n\n"
    "SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n\n" + ofl_from_debian_copyright())
(resources / "InriaSans-OFL.txt").write_text((inria / "LICENSE").read_text())
PYTHON

echo "Fonts written to $TOVREL_ROOT/Resources"
