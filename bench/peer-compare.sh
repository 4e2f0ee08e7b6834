#!/usr/bin/env bash
# Side by side with JDim (a native 2ch client, `apt-get install -y jdim`):
# the time from handing a thread's address to the running program until
# the thread view stops changing on the screen, for
#   - a stored thread of 1,000 posts,
#   - a stored thread of 20,000 posts (first change and last change),
#   - the find bar in each of the two: a word of its middle post searched
#     from the top, from Enter until the view shows the hit (first change),
#   - the find bar's next hit: a word of two posts (100 and 1,000 of the
#     1,000; 1,000 and 10,000 of the 20,000), its first hit shown, then
#     from Enter again until the view shows the second (first change),
#   - the memory (PSS, the program with every process below it) a few
#     seconds after the find to the middle of the 20,000 and after Ctrl+End
#     there,
#   - a renew of that thread that brings 10 new posts,
# in both programs, under Xvfb with openbox, both windows of the same size,
# served by the local test server on 127.0.0.1. Prints each figure and the
# ratio here/JDim (below 1.0: faster here). Nothing leaves the machine.
#
# The two programs take turns, run by run (which goes first alternates), so
# a change in the machine's load falls on both. Each has a server of its own
# over its own copy of the threads: the posts one program's renew adds never
# reach the other's stored opens. A blank picture (an empty tab or page) is
# not a first change.
#
#   bench/peer-compare.sh [RUNS]        (default 3 runs of each;
#                                       PEER_DISPLAY=:N picks the X display)
#
# Needs a build (build/zavel2 with zavel2-main, build/tests/zavel2-testserver), and Xvfb,
# openbox, xdotool, jdim, python3, a C compiler, libx11-dev and libxext-dev; run
# `scripts/build.sh zavel2 zavel2-testserver` first. Figures are medians;
# these machines are shared, so compare ratios, not times.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${BUILD_DIR:-build}
here=$PWD
. bench/peer/common.sh
need_tools peer-compare Xvfb openbox xdotool jdim python3 cc
need_build peer-compare
make_temp peer

cc -O2 -o "$T/regionwatch" bench/peer/regionwatch.c -lX11 -lXext
gen=bench/peer/gen_dat.py
board=big
site=$T/site  # the threads as generated; each program's server gets a copy
mkdir -p "$site/$board/dat"
keys1k=() keys20k=()
# A thread opened once in each program before the timed opens: the first
# open also pays for starting the browser engine or loading fonts.
warm=1699999999
python3 "$gen" "$site/$board/dat/$warm.dat" "$warm" "$board" 1 100
subject="$warm.dat<>warm-up (100)"$'\n'
for i in $(seq 1 "$runs"); do
  k=$((1700000000 + i)); keys1k+=("$k")
  python3 "$gen" "$site/$board/dat/$k.dat" "$k" "$board" 1 1000
  subject+="$k.dat<>small $i (1000)"$'\n'
  k=$((1710000000 + i)); keys20k+=("$k")
  python3 "$gen" "$site/$board/dat/$k.dat" "$k" "$board" 1 20000
  subject+="$k.dat<>big $i (20000)"$'\n'
done
printf '%s' "$subject" >"$site/$board/subject.txt"

declare -A base hostport
for who in here jdim; do
  cp -r "$site" "$T/site-$who"
  "$build/tests/zavel2-testserver" --root "$T/site-$who" >"$T/server-$who.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do [[ -s $T/server-$who.out ]] && break; sleep 0.1; done
  b=$(head -1 "$T/server-$who.out"); b=${b%/}
  base[$who]=$b
  hostport[$who]=${b#http://}
  printf '<HTML><BODY><B>BENCH</B><BR><A HREF=%s/%s/>BIG</A><BR></BODY></HTML>\n' "$b" "$board" >"$T/site-$who/bbsmenu.html"
done

display=${PEER_DISPLAY:-:$((90 + RANDOM % 100))}
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$T/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$T/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Both windows at the same place and size; the region watched is the lower
# right part of the window, where both show the thread (this program's
# thread pane, JDim's thread view), below the tool bars and tabs and left of
# the scroll bar.
W=1200 H=950
region=(345 540 800 360)
place() {  # place WINDOW_ID
  xdotool windowmap --sync "$1" >/dev/null 2>&1 || true
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool windowsize "$1" "$W" "$H" >/dev/null 2>&1 || true
  xdotool windowmove "$1" 0 0 >/dev/null 2>&1 || true
  sleep 1
}
timeit() {  # timeit COMMAND... -> "first last" (-1 -1: nothing changed within 60 s)
  "$T/regionwatch" "${region[@]}" 3000 60000 -- "$@" 2>>"$T/changes.log" | awk '{print $2, $4}'
}
# A renew may change only the tab, the status bar and the end of the thread:
# the whole window is watched.
timewhole() {
  "$T/regionwatch" 0 0 "$W" "$H" 3000 60000 -- "$@" 2>>"$T/changes.log" | awk '{print $2, $4}'
}
median() { sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "nan"; else print a[int((NR + 1) / 2)]}'; }

# --- this program: a data root with the board, the logs already stored ---
Z=$T/zavel2
mkdir -p "$Z/conf/2ちゃんねる" "$Z/log/${hostport[here]}/$board"
printf '[Main]\r\nAutoUpdate=0\r\nInfomation=0\r\n' >"$Z/conf/Config.ini"
# Some boards more, as after long use: a short list has the program offer
# to refresh it, in a dialog over the thread.
{
  printf '%s\t0\r\n%s\t%s/%s/\r\n' "$(printf '【MyBoard】' | iconv -f utf-8 -t cp932)" \
    "$(printf '巨大' | iconv -f utf-8 -t cp932)" "${base[here]}" "$board"
  for i in $(seq 0 19); do printf 'other%d\thttp://127.0.0.1:9/o%d/\r\n' "$i" "$i"; done
} >"$Z/conf/2ちゃんねる/board.txt"
for k in "$warm" "${keys1k[@]}" "${keys20k[@]}"; do cp "$site/$board/dat/$k.dat" "$Z/log/${hostport[here]}/$board/"; done
env -u QT_QPA_PLATFORM "$build/zavel2" --root "$Z" >"$T/zavel2.log" 2>&1 &
pids+=($!)
zwin=$(xdotool search --sync --onlyvisible --name "^Zavel2" 2>/dev/null | head -1)
place "$zwin"
sleep 3
zopen() { ${timer:-timeit} sh -c 'exec "$@" >/dev/null 2>&1' - env -u QT_QPA_PLATFORM "$build/zavel2" --root "$Z" "${base[here]}/test/read.cgi/$board/$1/"; }

# --- JDim: its own home, the logs already in its cache ---
J=$T/jdim
mkdir -p "$J/.jd/${hostport[jdim]}/$board" "$J/.config" "$J/.cache"
printf 'url_bbsmenu = %s/bbsmenu.html\nuse_link_as_board = 1\n' "${base[jdim]}" >"$J/.jd/jd.conf"
for k in "$warm" "${keys1k[@]}" "${keys20k[@]}"; do cp "$site/$board/dat/$k.dat" "$J/.jd/${hostport[jdim]}/$board/"; done
jenv=(env HOME="$J" XDG_CONFIG_HOME="$J/.config" XDG_CACHE_HOME="$J/.cache")
"${jenv[@]}" jdim -s -g "${W}x${H}-0+0" >"$T/jdim.log" 2>&1 &
pids+=($!)
jwin=$(xdotool search --sync --onlyvisible --class jdim 2>/dev/null | tail -1)
sleep 3
jopen() { ${timer:-timeit} sh -c 'exec "$@" >/dev/null 2>&1' - "${jenv[@]}" jdim "${base[jdim]}/test/read.cgi/$board/$1/"; }

declare -A fig range win fn other
win[here]=$zwin win[jdim]=$jwin fn[here]=zopen fn[jdim]=jopen other[here]=$jwin other[jdim]=$zwin
# What puts the find box in front, focused, its text selected: a click on
# the thread pane's find box here (its Alt+Z belongs to the thread list's),
# JDim's key for its search bar.
declare -A findbox
findbox[here]="mousemove 420 498 click 1 key --clearmodifiers ctrl+a"
findbox[jdim]="key --clearmodifiers ctrl+f ctrl+a"
# The word of the middle post: only post 500 of the 1,000 and post 10,000 of
# the 20,000 hold it.
findword1k=page500.html findword20k=page10000.html
# The find box of the thread shown, its view at the top, with WORD typed
# in it: NAME WORD.
typefind() {
  local name=$1 word=$2
  sleep 2
  xdotool key --clearmodifiers ctrl+Home >/dev/null 2>&1 || true
  xdotool key --clearmodifiers Home >/dev/null 2>&1 || true
  sleep 2
  # shellcheck disable=SC2086
  xdotool ${findbox[$name]} >/dev/null 2>&1 || true
  sleep 1
  xdotool type --delay 20 "$word" >/dev/null 2>&1 || true
  # What a box completes the word to from its history (selected after the
  # word) goes: a text searched before may begin with this one.
  xdotool key --clearmodifiers Delete >/dev/null 2>&1 || true
  sleep 1
}
# The find bar from the top, Enter timed: NAME WORD FILE.
findtime() {
  local name=$1 word=$2 out=$3 f l
  typefind "$name" "$word"
  read -r f l < <(timeit xdotool key --clearmodifiers Return); echo "$f" >>"$out"
  xdotool key --clearmodifiers Escape >/dev/null 2>&1 || true
  sleep 1
}
# The next hit: the first found from the top, then Enter again, timed:
# NAME WORD FILE.
nexttime() {
  local name=$1 word=$2 out=$3 f l
  typefind "$name" "$word"
  xdotool key --clearmodifiers Return >/dev/null 2>&1 || true
  sleep 3
  read -r f l < <(timeit xdotool key --clearmodifiers Return); echo "$f" >>"$out"
  xdotool key --clearmodifiers Escape >/dev/null 2>&1 || true
  sleep 1
}
# The proportional memory (kB) of a program's window's process and every
# process below it (the browser engine's, three levels down).
pssof() {
  local root total=0 p v
  root=$(xdotool getwindowpid "$1" 2>/dev/null) || { echo -1; return; }
  for p in $root $(pgrep -P "$root") $(for c in $(pgrep -P "$root"); do pgrep -P "$c"; done) \
           $(for c in $(pgrep -P "$root"); do for g in $(pgrep -P "$c"); do pgrep -P "$g"; done; done); do
    v=$(awk '/^Pss:/{print $2}' "/proc/$p/smaps_rollup" 2>/dev/null); total=$((total + ${v:-0}))
  done
  echo $((total / 1024))
}
# One run of one program: NAME RUN (0-based), the other's window out of the way.
measure() {
  local name=$1 i=$2 f l
  xdotool windowminimize "${other[$name]}" >/dev/null 2>&1 || true
  place "${win[$name]}"
  read -r f l < <(${fn[$name]} "${keys1k[$i]}"); echo "$l" >>"$T/$name.1k"
  findtime "$name" "$findword1k" "$T/$name.find1k"
  nexttime "$name" page100 "$T/$name.next1k"
  read -r f l < <(${fn[$name]} "${keys20k[$i]}"); echo "$f" >>"$T/$name.20kfirst"; echo "$l" >>"$T/$name.20k"
  findtime "$name" "$findword20k" "$T/$name.find"
  sleep 2
  pssof "${win[$name]}" >>"$T/$name.pssfind"
  nexttime "$name" page1000 "$T/$name.next"
  # At the end of the thread, where new posts show; 10 new posts on this
  # program's server, then the same address again: a renew. The keys go to
  # the thread view: a click on blank space right of the posts takes the
  # focus from the find box first (a left click there opens nothing).
  xdotool mousemove 1100 720 click 1 >/dev/null 2>&1 || true
  sleep 0.5
  xdotool key --clearmodifiers ctrl+End >/dev/null 2>&1 || true
  xdotool key --clearmodifiers End >/dev/null 2>&1 || true
  sleep 3
  pssof "${win[$name]}" >>"$T/$name.pssend"
  python3 "$gen" "$T/site-$name/$board/dat/${keys20k[$i]}.dat" "${keys20k[$i]}" "$board" $((20001 + 10 * i)) $((20010 + 10 * i))
  read -r f l < <(timer=timewhole ${fn[$name]} "${keys20k[$i]}"); echo "$f" >>"$T/$name.renewfirst"; echo "$l" >>"$T/$name.renew"
  echo "  $name run $((i + 1)): 1k $(tail -1 "$T/$name.1k") ms, 20k first $(tail -1 "$T/$name.20kfirst") last $(tail -1 "$T/$name.20k") ms, find 1k $(tail -1 "$T/$name.find1k") 20k $(tail -1 "$T/$name.find") ms, next hit 1k $(tail -1 "$T/$name.next1k") 20k $(tail -1 "$T/$name.next") ms, PSS after the find $(tail -1 "$T/$name.pssfind") after Ctrl+End $(tail -1 "$T/$name.pssend") MB, renew first $(tail -1 "$T/$name.renewfirst") last $(tail -1 "$T/$name.renew") ms"
}

names=(jdim here)
[[ ${PEER_ONLY:-} == here ]] && names=(here)
for name in "${names[@]}"; do
  for m in 1k find1k next1k 20kfirst 20k find next pssfind pssend renewfirst renew; do : >"$T/$name.$m"; done
  # The warm-up open.
  xdotool windowminimize "${other[$name]}" >/dev/null 2>&1 || true
  place "${win[$name]}"
  ${fn[$name]} "$warm" >/dev/null
  # JDim's first thread brings a hint box over it: closed.
  [[ $name == jdim ]] && { xdotool key --clearmodifiers Return >/dev/null 2>&1 || true; }
done
for i in $(seq 0 $((runs - 1))); do
  echo "run $((i + 1)) (load $(cut -d' ' -f1 /proc/loadavg)):"
  if ((i % 2 == 0)); then order=("${names[@]}"); else order=(); for ((j = ${#names[@]} - 1; j >= 0; --j)); do order+=("${names[$j]}"); done; fi
  for name in "${order[@]}"; do measure "$name" "$i"; done
done
for name in "${names[@]}"; do
  for m in 1k find1k next1k 20kfirst 20k find next pssfind pssend renewfirst renew; do
    fig[$name.$m]=$(median <"$T/$name.$m")
    range[$name.$m]=$(sort -n "$T/$name.$m" | awk 'NR == 1 {lo = $1} {hi = $1} END {if (NR) printf "%s-%s", lo, hi}')
  done
done

echo
printf '%-44s %16s %16s %8s\n' "median (min-max) of $runs runs, ms or MB" here JDim ratio
for m in 1k:"stored 1,000-post thread, painted" find1k:"find bar, 1,000 posts, hit shown" next1k:"find bar, 1,000 posts, next hit" \
         20kfirst:"stored 20,000-post thread, first change" 20k:"stored 20,000-post thread, last change" \
         find:"find bar, 20,000 posts, hit shown" next:"find bar, 20,000 posts, next hit" \
         pssfind:"PSS after the find to the middle (MB)" pssend:"PSS after Ctrl+End (MB)" \
         renewfirst:"renew with 10 new posts, first change" renew:"renew with 10 new posts, painted"; do
  key=${m%%:*} label=${m#*:}
  h=${fig[here.$key]:--1} j=${fig[jdim.$key]:--1}
  ratio=$(awk -v h="$h" -v j="$j" 'BEGIN { if (j > 0 && h >= 0) printf "%.2f", h / j; else print "-" }')
  printf '%-44s %16s %16s %8s\n' "$label" "$h (${range[here.$key]:-})" "$j (${range[jdim.$key]:-})" "$ratio"
done
