#!/usr/bin/env bash
# Writes the event sounds the program plays (event*.mp3 of zmSysData) into the
# given folder, each that is missing: a few short notes, different per event.
# A station may put its own sounds in their place.
set -euo pipefail
DIR="$1"
mkdir -p "$DIR"
declare -A NOTES=(
  [eventFlying]="523 659 784"
  [eventFalling]="784 659 523"
  [eventCompleted]="523 659 784 1047"
  [eventNotifyErr]="330 262"
  [eventNotifyWithAction]="587 784"
  [eventNotifyOk]="784"
)
for name in "${!NOTES[@]}"; do
  out="$DIR/$name.mp3"
  [ -f "$out" ] && continue
  wav="$(mktemp --suffix .wav)"
  # shellcheck disable=SC2086
  /usr/bin/python3 - "$wav" ${NOTES[$name]} <<'EOF'
import math, struct, sys, wave
path, notes = sys.argv[1], [float(f) for f in sys.argv[2:]]
rate = 22050
length = int(rate * 0.16)
samples = bytearray()
for hz in notes:
    for i in range(length):
        envelope = min(1.0, i / 200, (length - i) / 600)
        samples += struct.pack('<h', int(9000 * envelope * math.sin(2 * math.pi * hz * i / rate)))
with wave.open(path, 'wb') as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(samples))
EOF
  lame --quiet --noreplaygain -b 64 "$wav" "$out"
  rm -f "$wav"
done
