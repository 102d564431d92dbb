#!/usr/bin/env bash
# Replace All over sshfs: a 2,000-file tree (make_corpus tree --files 2000, 20 MB in 20
# folders) on a folder served by an SSH server of the benchmark's own (sshd bound to
# 127.0.0.1 on a free port, keys made for it) and mounted with plain `sshfs host:/dir mnt`.
# Times `corvasta-cli -R -c -s fooBar42 -r bazQux7` against `find | xargs sed -i` through the
# mount, on two versions of the tree: as generated (200 files hold fooBar42) and with a
# match added to every file (so that both tools rewrite all 2,000). It also times
# `corvasta-cli --undo` over the mount (which reads each file and backup once to compare their
# hashes) and the same runs on the local disk, for the cost of the network.
# Each run works on a fresh copy made on the server's side (not timed), under a name of its
# own so that no cache of sshfs holds it. Prints the medians of REPS runs (default 3).
# Usage: bench/sshfs_bench.sh   (after building corvasta-cli and make_corpus in build/; run
# scripts/install-deps first for sshd and sshfs)
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CLI=${CORVASTA_CLI:-$REPO/build/src/cli/corvasta-cli}
MAKE_CORPUS=${MAKE_CORPUS:-$REPO/build/bench/make_corpus}
REPS=${REPS:-3}
WORK=$(mkdir -p "${BENCH_WORK:-$REPO/bench/out}/sshfs" && cd "${BENCH_WORK:-$REPO/bench/out}/sshfs" && pwd)
SSHD=/usr/sbin/sshd  # sshd runs itself again for each connection: an absolute path
[ -x "$CLI" ] || { echo "no $CLI (build corvasta-cli first)" >&2; exit 1; }
[ -x "$MAKE_CORPUS" ] || { echo "no $MAKE_CORPUS (cmake --build build --target make_corpus)" >&2; exit 1; }
for tool in "$SSHD" sshfs ssh-keygen fusermount3; do
  command -v "$tool" >/dev/null || { echo "no $tool (scripts/install-deps installs it)" >&2; exit 1; }
done
export LC_ALL=C.UTF-8 XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state

server=$WORK/server    # keys, configuration and log of the SSH server
stored=$WORK/stored    # the folder sshfs mounts, on the local disk
mnt=$WORK/mnt
sshd_pid="" sshfs_pid=""
stop() {
  if [ -n "$sshfs_pid" ]; then
    fusermount3 -u "$mnt" 2>/dev/null || fusermount3 -u -z "$mnt" 2>/dev/null || true
    wait "$sshfs_pid" 2>/dev/null || true
  fi
  if [ -n "$sshd_pid" ]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
}
trap stop EXIT

# --- the server and the mount --------------------------------------------------------------
rm -rf "$server" && mkdir -p "$server" "$stored" "$mnt"
for key in host_key user_key; do ssh-keygen -q -t ed25519 -N "" -C corvasta-bench -f "$server/$key"; done
cp "$server/user_key.pub" "$server/authorized_keys"
# Run as root, sshd wants its privilege separation folder, which Debian's service makes.
if [ "$(id -u)" -eq 0 ]; then mkdir -p /run/sshd; fi
user=$(id -un)
for attempt in $(seq 1 20); do
  port=$((20000 + RANDOM % 40000))
  cat >"$server/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $server/host_key
PidFile $server/sshd.pid
AuthorizedKeysFile $server/authorized_keys
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
Subsystem sftp internal-sftp
EOF
  rm -f "$server/sshd.pid"
  "$SSHD" -D -e -f "$server/sshd_config" 2>"$server/sshd.log" &
  sshd_pid=$!
  # Listening once it has written its pid file; gone when the port was taken.
  while [ ! -s "$server/sshd.pid" ] && kill -0 "$sshd_pid" 2>/dev/null; do sleep 0.01; done
  [ -s "$server/sshd.pid" ] && break
  wait "$sshd_pid" || true
  sshd_pid=""
  grep -q "Address already in use" "$server/sshd.log" || { cat "$server/sshd.log" >&2; exit 1; }
done
[ -n "$sshd_pid" ] || { echo "no free port found for sshd" >&2; exit 1; }
echo "[127.0.0.1]:$port $(cat "$server/host_key.pub")" >"$server/known_hosts"
sshfs -f -F /dev/null -o "Port=$port,IdentityFile=$server/user_key,IdentitiesOnly=yes" \
  -o "UserKnownHostsFile=$server/known_hosts,GlobalKnownHostsFile=/dev/null,StrictHostKeyChecking=yes,BatchMode=yes" \
  "$user@127.0.0.1:$stored" "$mnt" 2>"$server/sshfs.log" &
sshfs_pid=$!
until [ "$(stat -f -c %T "$mnt")" = fuseblk ]; do
  kill -0 "$sshfs_pid" 2>/dev/null || { cat "$server/sshfs.log" >&2; exit 1; }
  sleep 0.01
done

# --- the trees -----------------------------------------------------------------------------
corpus=$WORK/corpus-2k
[ -d "$corpus" ] || "$MAKE_CORPUS" tree "$corpus" --files 2000 --folders 20 --mb 20 >/dev/null
every=$WORK/corpus-2k-every
if [ ! -d "$every" ]; then
  cp -a "$corpus" "$every"
  find "$every" -type f -exec sed -i '$a fooBar42 added' {} +
fi

median() { sort -g | awk '{v[NR] = $1} END {m = int((NR + 1) / 2); printf "%.3f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2}'; }
seconds() {  # runs the command; prints its wall time
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.3f", b - a}'
}
corvasta() { "$CLI" -R -c -s fooBar42 -r bazQux7 "$1"; }
undo() { "$CLI" --undo; }
sed_i() { find "$1" -type f -print0 | xargs -0 -r sed -i 's/fooBar42/bazQux7/g'; }
# The matched files' digests after a tool, Corvasta's backups and .hidden lists aside.
digests() { (cd "$1" && find . -type f ! -name '*-00' ! -name .hidden -print0 | sort -z | xargs -0 sha256sum); }

declare -A times
n=0
for ((rep = 1; rep <= REPS; rep++)); do
  for tree in corpus-2k corpus-2k-every; do
    for place in sshfs disk; do
      for tool in corvasta sed; do
        n=$((n + 1))
        copy=$stored/$tree-$n  # a new name: nothing of it is in sshfs's caches
        rm -rf "$XDG_STATE_HOME" && cp -a "$WORK/$tree" "$copy" && sync
        target=$copy
        [ "$place" = sshfs ] && target=$mnt/$tree-$n
        if [ "$tool" = corvasta ]; then
          times[$tree/$place/corvasta]+="$(seconds corvasta "$target") "
          [ "$rep" -eq 1 ] && digests "$copy" >"$WORK/$tree-$place-corvasta.sums"
          times[$tree/$place/undo]+="$(seconds undo) "
          diff -rq "$WORK/$tree" "$copy" >/dev/null || { echo "--undo did not give back $tree on $place" >&2; exit 1; }
        else
          times[$tree/$place/sed]+="$(seconds sed_i "$target") "
          [ "$rep" -eq 1 ] && digests "$copy" >"$WORK/$tree-$place-sed.sums"
        fi
        rm -rf "$copy"
      done
    done
  done
done

printf 'sshfs benchmark, %(%Y-%m-%d %H:%M)T, %s cores, REPS=%s, load average %s\n' -1 "$(nproc)" "$REPS" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf 'median seconds | tree | place | corvasta-cli | sed -i | corvasta / sed | corvasta-cli --undo | output agrees\n'
for tree in corpus-2k corpus-2k-every; do
  for place in sshfs disk; do
    c=$(printf '%s\n' ${times[$tree/$place/corvasta]} | median)
    s=$(printf '%s\n' ${times[$tree/$place/sed]} | median)
    u=$(printf '%s\n' ${times[$tree/$place/undo]} | median)
    agrees=no
    cmp -s "$WORK/$tree-$place-corvasta.sums" "$WORK/$tree-$place-sed.sums" && agrees=yes
    printf '| %s | %s | %s | %s | %s | %s | %s |\n' "$tree" "$place" "$c" "$s" \
      "$(awk -v c="$c" -v s="$s" 'BEGIN {printf "%.2f", c / s}')" "$u" "$agrees"
  done
done
