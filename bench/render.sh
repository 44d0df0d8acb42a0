#!/usr/bin/env bash
# The renderer's benchmark, alone or as part of bench/run.sh:
#
#   bash bench/render.sh
#
# One design of 10 actions over 3 elements on a synthetic photo of 800 x 600 and of 8000 x 6000;
# then two long chains of actions on 320 x 240 that once went past the renderer's means.
# Builds what it needs in build-bench/ and works in build-bench/work-render/.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
bench_setup work-render vmftool measure render_bench preview_bench trelvan-preview

# In one process, warm (the image library started, its caches filled), as the designer renders
# after each change (its PNG stored, not deflated); for 800 x 600 also the designer's whole
# preview, from the definition's text to the answer the page shows (compiled in memory, drawn,
# encoded, as a data: address), which the page asks for 60 ms after a change; then one vmftool
# render process, start included (its PNG deflated at level 1, as for a file), beside one
# vipsthumbnail process decoding the same photo and writing a PNG of the same size at that
# compression: the floor, since every render decodes that photo and encodes that PNG.
echo "Render: 10 actions over 3 elements, PNG out       wall ms    cpu ms  peak MiB"
for size in 800x600 8000x6000; do
  mkdir -p "render-$size"
  "$bin/render_bench" make "${size%x*}" "${size#*x}" "render-$size"
  runs=10
  [ "$size" = 8000x6000 ] && runs=2
  awk -v name="$size, warm, mean of $runs" -v m="$("$bin/render_bench" warm "$runs" "render-$size")" \
    'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
  if [ "$size" = 800x600 ]; then
    awk -v name="$size, designer preview, text to image" \
      -v m="$("$bin/preview_bench" 10 "render-$size" 800)" \
      'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9s %9s\n", name, f[1], "", "" }'
    # The same through Trelvan's preview worker (a process of its own, its answer over a socket),
    # and the first preview of a new worker, its start included.
    m=$("$bin/preview_bench" 10 "render-$size" 800 "$build/host/trelvan-preview")
    awk -v name="$size, designer preview, worker" -v m="$m" \
      'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9s %9s\n", name, f[1], "", "" }'
    awk -v name="$size, designer preview, new worker" -v m="$m" \
      'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9s %9s\n", name, f[4], "", "" }'
  fi
  awk -v name="$size, vmftool render process" -v m="$(measure 3 "$vmftool" render \
    "render-$size/design.xml" --photo "render-$size/photo.jpg" -o "render-$size/out.png")" \
    'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
  if command -v vipsthumbnail >/dev/null; then
    awk -v name="$size, vipsthumbnail process (floor)" -v m="$(measure 3 vipsthumbnail \
      "render-$size/photo.jpg" --size "$size" -o "$work/render-$size/floor.png[compression=1]")" \
      'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
  else
    echo "  vipsthumbnail is not installed (libvips-tools): no floor"
  fi
  if [ "$size" = 8000x6000 ]; then
    # A thumbnail of the same frame: drawn at its own size from a photo shrunk while decoded.
    awk -v name="$size as a 256 thumbnail, warm, mean of 10" \
      -v m="$("$bin/render_bench" warm 10 "render-$size" 256)" \
      'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
    if command -v vipsthumbnail >/dev/null; then
      awk -v name="$size, vipsthumbnail 256 process (floor)" -v m="$(measure 3 vipsthumbnail \
        "render-$size/photo.jpg" --size 256 -o "$work/render-$size/floor.png[compression=1]")" \
        'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
    fi
  fi
  rm -rf "render-$size"
done

# Long chains, each a vmftool render process: 156 gaussian_blur of radius 100 (which overflowed a
# worker thread's stack before pipelines were cut as they grow) and 200 pcl_wave (4 GiB and a
# minute before inputs read around were computed once).
echo "Render: long chains on 320x240, PNG out        wall ms    cpu ms  peak MiB"
mkdir -p chains
"$bin/render_bench" chains chains
for design in blur156 wave200; do
  awk -v name="$design, vmftool render process" -v m="$(measure 3 "$vmftool" render \
    "chains/$design.xml" --photo chains/photo.jpg -o chains/out.png)" \
    'BEGIN { split(m, f, " "); printf "  %-44s %9.1f %9.1f %9.1f\n", name, f[1], f[3], f[4] / 1024 }'
done
rm -rf chains
