#!/usr/bin/env bash
# Renders lumoset.svg into the committed PNG sizes (needs gdk-pixbuf's SVG loader, which the
# GTK packages bring). Run again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  gdk-pixbuf-thumbnailer -s "$size" lumoset.svg "png/lumoset-$size.png"
done
