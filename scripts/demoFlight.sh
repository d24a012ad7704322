# Sourced by run.sh and bench.sh: what the demo station needs beside the
# program, each made once and written atomically.

# kv_demo_geoid BUILD GRID: the geoid grid the program opens as
# ./zmSysData/egm2.5.dat, resampled from the EGM96 grid of the proj-data
# package. Without it every record's height is logged as uncorrected, and
# TEMP and BUFR lack the heights they need.
kv_demo_geoid() {
  local build="$1" grid="$2"
  local source="${KV_EGM_SOURCE:-/usr/share/proj/egm96_15.gtx}"
  [ -f "$grid" ] && return 0
  if [ ! -f "$source" ]; then
    echo "$source not found; heights stay without geoid correction" >&2
    return 0
  fi
  mkdir -p "$(dirname "$grid")"
  "$build/bin/egmGridBuilder" "$source" "$grid"
}

# kv_demo_flight BUILD DIR [GRID]: the 30 km model flight as a base-station
# tuner channel's hardware log DIR/flight.hwbl, with its truth DIR/flight.csv.
# With the geoid grid GRID (the one the demo station opens) the sonde's
# positions carry heights above the ellipsoid, as a real sonde's do, so that
# the program's geoid correction gives the model's heights back. A flight
# made with other arguments (DIR/flight.args) is made again.
kv_demo_flight() {
  local build="$1" dir="$2" grid="${3:-}"
  local args=(--burst 30000 --noise 2)
  [ -n "$grid" ] && [ -f "$grid" ] && args+=(--geoid "$grid")
  mkdir -p "$dir"
  if [ -f "$dir/flight.hwbl" ] && [ -f "$dir/flight.csv" ] && [ -f "$dir/flight.args" ] &&
     [ "$(cat "$dir/flight.args")" = "${args[*]}" ]; then
    return 0
  fi
  echo "making the 30 km model flight in $dir"
  rm -f "$dir/flight.args"
  "$build/bin/sondesim" "${args[@]}" --hwbl "$dir/flight.hwbl.part" --truth "$dir/flight.csv.part"
  mv "$dir/flight.csv.part" "$dir/flight.csv"
  mv "$dir/flight.hwbl.part" "$dir/flight.hwbl"
  printf '%s' "${args[*]}" > "$dir/flight.args"
}
