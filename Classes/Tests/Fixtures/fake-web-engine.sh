#!/bin/sh
# A web engine that speaks the engine's protocol and draws no page of its
# own: at the first load it fills the shared pixel memory with white, tries
# to shrink it to nothing (the player has sealed it), sends the frame and the
# load's end; at the next message after the frame's acknowledgement (a tap)
# it dies.
# Arguments: width and height in points, then in pixels.
bytes=$(( $3 * $4 * 4 ))
load=$(dd bs=65536 count=1 <&3 2>/dev/null)
serial=$(echo "$load" | cut -d' ' -f2)
head -c "$bytes" /dev/zero | tr '\000' '\377' | dd of=/proc/self/fd/4 conv=notrunc bs=65536 2>/dev/null
truncate -s 0 /proc/self/fd/4 2>/dev/null
printf 'frame' >&3
dd bs=65536 count=1 <&3 >/dev/null 2>&1
printf 'finished %s' "$serial" >&3
printf 'shown %s' "$serial" >&3
dd bs=65536 count=1 <&3 >/dev/null 2>&1
kill -9 $$
