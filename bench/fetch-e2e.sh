#!/usr/bin/env bash
# The first fetch of a 16 MB thread in the running program, end to end,
# beside curl fetching the same address: from the hand-over of the thread's
# address to the program (`zavel2 --root R URL`, as a browser or a link
# hands it over) until its log is saved on disk, against curl's whole
# download of the same log to /dev/null. Under Xvfb with openbox, served by
# the local test server on 127.0.0.1; the two take turns run by run. Prints
# each run, the medians and the ratio program/curl (goal: 1.5 or less).
# bench_fetch16mb measures the download path alone; this measures what the
# program does around it (the hand-over, the tab, the display).
#
#   bench/fetch-e2e.sh [RUNS]     (default 5; PEER_DISPLAY=:N picks the X display)
#
# Needs build/zavel2 with zavel2-main, build/tests/zavel2-testserver, Xvfb,
# openbox, xdotool, curl and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD_DIR:-build}
. bench/peer/common.sh
need_tools fetch-e2e Xvfb openbox xdotool curl python3
need_build fetch-e2e
make_temp e2e

board=big
site=$T/site
mkdir -p "$site/$board/dat"
# 72,000 posts of about 230 bytes: a 16 MB log. One thread a run, each new
# to the program; curl fetches the same one.
python3 bench/peer/gen_dat.py "$site/$board/dat/1720000000.dat" 1720000000 "$board" 1 72000
subject=""
keys=()
for i in $(seq 0 "$runs"); do
  k=$((1720000000 + i)); keys+=("$k")
  [[ $i -gt 0 ]] && cp "$site/$board/dat/1720000000.dat" "$site/$board/dat/$k.dat"
  subject+="$k.dat<>e2e $i (72000)"$'\n'
done
printf '%s' "$subject" >"$site/$board/subject.txt"
size=$(stat -c %s "$site/$board/dat/1720000000.dat")

"$build/tests/zavel2-testserver" --root "$site" >"$T/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [[ -s $T/server.out ]] && break; sleep 0.1; done
base=$(head -1 "$T/server.out"); base=${base%/}
hostport=${base#http://}

display=${PEER_DISPLAY:-:$((90 + RANDOM % 100))}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$T/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$T/openbox.log" 2>&1 &
pids+=($!)
sleep 1

Z=$T/zavel2
mkdir -p "$Z/conf/2ちゃんねる"
printf '[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n' >"$Z/conf/Config.ini"
{
  printf '%s\t0\r\n%s\t%s/%s/\r\n' "$(printf '【MyBoard】' | iconv -f utf-8 -t cp932)" \
    "$(printf '巨大' | iconv -f utf-8 -t cp932)" "$base" "$board"
  for i in $(seq 0 19); do printf 'other%d\thttp://127.0.0.1:9/o%d/\r\n' "$i" "$i"; done
} >"$Z/conf/2ちゃんねる/board.txt"
env -u QT_QPA_PLATFORM "$build/zavel2" --root "$Z" >"$T/zavel2.log" 2>&1 &
pids+=($!)
zwin=$(xdotool search --sync --onlyvisible --name "^Zavel2" 2>/dev/null | head -1)
xdotool windowsize "$zwin" 1200 950 >/dev/null 2>&1 || true
sleep 3

# timed KIND KEY: ms from start to the log saved (here) or to curl's end.
timed() {
  python3 - "$1" "$2" "$build" "$Z" "$base" "$board" "$hostport" "$size" <<'EOF'
import os, subprocess, sys, time
kind, key, build, root, base, board, hostport, size = sys.argv[1:]
url = "%s/test/read.cgi/%s/%s/" % (base, board, key)
log = os.path.join(root, "log", hostport, board, key + ".dat")
env = dict(os.environ)
env.pop("QT_QPA_PLATFORM", None)
t0 = time.monotonic()
if kind == "curl":
    subprocess.run(["curl", "-s", "-f", "-o", "/dev/null", "%s/%s/dat/%s.dat" % (base, board, key)], check=True)
else:
    subprocess.Popen([os.path.join(build, "zavel2"), "--root", root, url], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The log is written beside and renamed into place: there is whole.
    while not os.path.exists(log):
        if time.monotonic() - t0 > 120:
            print(-1); sys.exit(0)
        time.sleep(0.002)
    # A log of CR LF lines is a little longer than the server's LF one.
    if os.path.getsize(log) < int(size):
        print(-1); sys.exit(0)
print("%.1f" % ((time.monotonic() - t0) * 1000))
EOF
}
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print a[int((NR + 1) / 2)]}'; }

# A first thread shown and closed: the browser engine is started.
timed here "${keys[0]}" >/dev/null
sleep 5
xdotool key --window "$zwin" --clearmodifiers ctrl+w >/dev/null 2>&1 || true
sleep 2
: >"$T/here" ; : >"$T/curl"
for i in $(seq 1 "$runs"); do
  if ((i % 2)); then order=(here curl); else order=(curl here); fi
  for kind in "${order[@]}"; do timed "$kind" "${keys[$i]}" >>"$T/$kind"; done
  echo "run $i (load $(cut -d' ' -f1 /proc/loadavg)): here $(tail -1 "$T/here") ms, curl $(tail -1 "$T/curl") ms"
  # The display ends and the tab goes before the next run.
  sleep 8
  xdotool key --window "$zwin" --clearmodifiers ctrl+w >/dev/null 2>&1 || true
  sleep 2
done
h=$(median <"$T/here") c=$(median <"$T/curl")
echo
echo "median of $runs runs, 16 MB first fetch ($size bytes): hand-over to log saved $h ms, curl $c ms," \
  "ratio $(awk -v h="$h" -v c="$c" 'BEGIN { if (c > 0 && h >= 0) printf "%.2f", h / c; else print "-" }') (goal 1.5 or less)"
