#!/usr/bin/env bash
# The first fetch of a 16 MB thread in the running program, end to end,
# beside curl fetching the same address: from the hand-over of the thread's
# address to the program (`zavel2 --root R URL`, as a browser or a link
# hands it over) until its log is saved on disk, against curl's whole
# download of the same log to /dev/null. Under Xvfb with openbox, served by
# the local test server on 127.0.0.1; the two take turns run by run. The log
# comes in each charset a board writes in, plain or packed as a board
# answers a client that takes gzip (curl is then asked --compressed):
#   sjis, sjis-gzip    Shift_JIS, no charset named
#   euc, euc-gzip      EUC-JP, no charset named
#   utf8, utf8-gzip    UTF-8, named in the Content-Type
# Prints each run with the load, then per variant the min/median/max of both
# and the ratio of the medians program/curl (goal: 1.5 or less).
# bench_fetch16mb measures the download path alone; this measures what the
# program does around it (the hand-over, the tab, the display).
#
#   bench/fetch-e2e.sh [RUNS] [VARIANT...]   (default 5 runs, every variant;
#                                             PEER_DISPLAY=:N picks the X display)
#
# Needs build/zavel2 with zavel2-main, build/tests/zavel2-testserver, Xvfb,
# openbox, xdotool, curl and python3.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
shift || true
variants=("$@")
[[ ${#variants[@]} -gt 0 ]] || variants=(sjis sjis-gzip euc euc-gzip utf8 utf8-gzip)
build=${BUILD_DIR:-build}
. bench/peer/common.sh
need_tools fetch-e2e Xvfb openbox xdotool curl python3
need_build fetch-e2e
make_temp e2e

# One server a variant, each with its own board: 72,000 posts of about 230
# bytes (16 MB in Shift_JIS), one thread a run, each new to the program;
# curl fetches the same one.
declare -A base hostport size board
for v in "${variants[@]}"; do
  case $v in
    sjis | sjis-gzip) encoding=cp932 ;;
    euc | euc-gzip) encoding=euc_jp ;;
    utf8 | utf8-gzip) encoding=utf-8 ;;
    *) echo "fetch-e2e: unknown variant $v" >&2; exit 1 ;;
  esac
  b=${v//-/}
  board[$v]=$b
  site=$T/site-$b
  mkdir -p "$site/$b/dat"
  python3 bench/peer/gen_dat.py "$site/$b/dat/1720000000.dat" 1720000000 "$b" 1 72000 "$encoding"
  subject=""
  for i in $(seq 0 "$runs"); do
    k=$((1720000000 + i))
    [[ $i -gt 0 ]] && cp "$site/$b/dat/1720000000.dat" "$site/$b/dat/$k.dat"
    subject+="$k.dat<>e2e $i (72000)"$'\n'
  done
  printf '%s' "$subject" >"$site/$b/subject.txt"
  size[$v]=$(stat -c %s "$site/$b/dat/1720000000.dat")
  flags=()
  [[ $v == utf8* ]] && flags+=(--charset UTF-8)
  [[ $v == *-gzip ]] && flags+=(--pack-logs)
  "$build/tests/zavel2-testserver" --root "$site" "${flags[@]}" >"$T/server-$b.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [[ -s $T/server-$b.out ]] && break; sleep 0.1; done
  u=$(head -1 "$T/server-$b.out"); u=${u%/}
  base[$v]=$u
  hostport[$v]=${u#http://}
  if [[ $v == *-gzip ]]; then
    # Each log packed once before the runs: the server keeps it packed.
    for i in $(seq 0 "$runs"); do
      curl -s -f --compressed -o /dev/null "$u/$b/dat/$((1720000000 + i)).dat"
    done
  fi
done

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
  printf '%s\t0\r\n' "$(printf '【MyBoard】' | iconv -f utf-8 -t cp932)"
  for v in "${variants[@]}"; do
    printf '%s\t%s/%s/\r\n' "$(printf '巨大' | iconv -f utf-8 -t cp932)${board[$v]}" "${base[$v]}" "${board[$v]}"
  done
  for i in $(seq 0 19); do printf 'other%d\thttp://127.0.0.1:9/o%d/\r\n' "$i" "$i"; done
} >"$Z/conf/2ちゃんねる/board.txt"
env -u QT_QPA_PLATFORM "$build/zavel2" --root "$Z" >"$T/zavel2.log" 2>&1 &
pids+=($!)
zwin=$(xdotool search --sync --onlyvisible --name "^Zavel2" 2>/dev/null | head -1)
xdotool windowsize "$zwin" 1200 950 >/dev/null 2>&1 || true
sleep 3

# timed KIND VARIANT KEY: ms from start to the log saved (here) or to curl's end.
timed() {
  local v=$2
  python3 - "$1" "$3" "$build" "$Z" "${base[$v]}" "${board[$v]}" "${hostport[$v]}" "${size[$v]}" "$v" <<'PY'
import os, subprocess, sys, time
kind, key, build, root, base, board, hostport, size, variant = sys.argv[1:]
url = "%s/test/read.cgi/%s/%s/" % (base, board, key)
log = os.path.join(root, "log", hostport, board, key + ".dat")
env = dict(os.environ)
env.pop("QT_QPA_PLATFORM", None)
t0 = time.monotonic()
if kind == "curl":
    args = ["curl", "-s", "-f", "-o", "/dev/null"]
    if variant.endswith("-gzip"):
        args.append("--compressed")
    subprocess.run(args + ["%s/%s/dat/%s.dat" % (base, board, key)], check=True)
else:
    subprocess.Popen([os.path.join(build, "zavel2"), "--root", root, url], env=env,
                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The log is written beside and renamed into place: there is whole.
    while not os.path.exists(log):
        if time.monotonic() - t0 > 120:
            print(-1); sys.exit(0)
        time.sleep(0.002)
    # Stored in Shift_JIS with CR LF: an EUC-JP log keeps its size about,
    # a UTF-8 one shrinks by a quarter or so.
    if os.path.getsize(log) < int(size) * (0.7 if variant.startswith("utf8") else 1):
        print(-1); sys.exit(0)
print("%.1f" % ((time.monotonic() - t0) * 1000))
PY
}
stats() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan nan nan"; else print a[1], a[int((NR + 1) / 2)], a[NR]}'; }

# A first thread shown and closed: the browser engine is started.
timed here "${variants[0]}" 1720000000 >/dev/null
sleep 5
xdotool key --window "$zwin" --clearmodifiers ctrl+w >/dev/null 2>&1 || true
sleep 2
for v in "${variants[@]}"; do : >"$T/here-$v"; : >"$T/curl-$v"; done
for i in $(seq 1 "$runs"); do
  for v in "${variants[@]}"; do
    if ((i % 2)); then order=(here curl); else order=(curl here); fi
    for kind in "${order[@]}"; do
      # One untimed request just before each turn: the server packs a log
      # at its first packed request (and keeps it), and reads the log into
      # memory that costs more to touch the longer it has lain unused since
      # its last request. So neither of the two pays for the other's place
      # in the order.
      curl -s -f --compressed -o /dev/null "${base[$v]}/${board[$v]}/dat/$((1720000000 + i)).dat" || true
      timed "$kind" "$v" $((1720000000 + i)) >>"$T/$kind-$v"
      # The program goes on showing the thread it saved: the display ends
      # before the next turn, so that curl never runs beside it.
      [[ $kind == here ]] && sleep 8
    done
    echo "run $i $v (load $(cut -d' ' -f1 /proc/loadavg)): here $(tail -1 "$T/here-$v") ms, curl $(tail -1 "$T/curl-$v") ms"
    # The tab goes before the next fetch.
    xdotool key --window "$zwin" --clearmodifiers ctrl+w >/dev/null 2>&1 || true
    sleep 2
  done
done
echo
for v in "${variants[@]}"; do
  read -r hmin h hmax < <(stats <"$T/here-$v")
  read -r cmin c cmax < <(stats <"$T/curl-$v")
  echo "$v, $runs runs, 16 MB first fetch (${size[$v]} bytes): hand-over to log saved min/median/max $hmin/$h/$hmax ms," \
    "curl $cmin/$c/$cmax ms, ratio of medians" \
    "$(awk -v h="$h" -v c="$c" 'BEGIN { if (c > 0 && h >= 0) printf "%.2f", h / c; else print "-" }') (goal 1.5 or less)"
done
