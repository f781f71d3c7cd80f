#!/bin/sh
# slurm_cluster_test.sh BIN: a film made on a real Slurm cluster. Starts a private
# one-host cluster in a temporary folder (munged, slurmctld and slurmd, with a
# generated slurm.conf, private sockets, ports and state), submits a 4-piece film
# with canopy-farm, waits for its join, and checks the joined film against the
# same recording made on this machine in one run: lossless, so every frame's
# pixels and the sound must be equal. Stops every daemon it started by its
# process id. Needs root (the daemons' users) and Slurm's and MUNGE's programs;
# without root it is skipped (77). With CANOPY_FARM_FIGURES=1 it then times a
# 60 s film at 1920 x 1440 in 1, 2 and 4 pieces on the same cluster, each piece
# given the machine's cores divided by the pieces.
set -eu
bin=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: a private cluster's daemons run as root"
    exit 77
fi
for program in munged mungekey slurmctld slurmd sbatch squeue scontrol sinfo ffmpeg; do
    command -v "$program" >/dev/null || {
        echo "$program is missing: ./test.sh installs slurm-wlm, munge and ffmpeg"
        exit 1
    }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/canopy-slurm.XXXXXX")
pids=""
stop() {
    for pid in $pids; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $pids; do
        # Waits for our own children only: each daemon runs in the foreground.
        wait "$pid" 2>/dev/null || true
    done
    pids=""
}
show_logs() {
    for log in "$work"/*.log "$work"/films/*.out; do
        [ -f "$log" ] && { echo "== $log"; tail -n 20 "$log"; }
    done
}
trap 'stop; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

host=$(hostname -s)
cpus=$(nproc)
# Ports of our own, away from a real cluster's 6817/6818.
base=$((20000 + $$ % 20000))
mkdir -p "$work/state" "$work/spool" "$work/films"
mungekey --create --keyfile "$work/munge.key" >/dev/null
cat >"$work/slurm.conf" <<CONF
ClusterName=canopytest
SlurmctldHost=$host
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SrunPortRange=$((base + 2))-$((base + 40))
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge.socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MinJobAge=600
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=canopy Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"

munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
    --pid-file="$work/munged.pid" --log-file="$work/munged.log" \
    --seed-file="$work/munged.seed" >"$work/munged.out.log" 2>&1 &
pids="$pids $!"
for _ in $(seq 50); do [ -S "$work/munge.socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.out.log" 2>&1 &
pids="$pids $!"
slurmd -D -N "$host" -f "$SLURM_CONF" >"$work/slurmd.out.log" 2>&1 &
pids="$pids $!"
ready=no
for _ in $(seq 120); do
    state=$(sinfo -h -o %T 2>/dev/null || true)
    case $state in idle*) ready=yes; break ;; esac
    sleep 0.5
done
if [ $ready = no ]; then
    echo "the private cluster did not come up (sinfo: ${state:-nothing})"
    show_logs
    exit 1
fi

# The film: 6 s, lossless, so the pieces joined must be this recording exactly.
film="--start 160 --until 166 --fps 20 --size 640x480 --crf 0 --seed 12"
unset DISPLAY
cd "$work/films"
# shellcheck disable=SC2086 # one option a word
"$bin/canopy" --record "$work/one.mkv" $film --quiet
export CANOPY_BIN="$bin"
# shellcheck disable=SC2086
submitted=$("$bin/canopy-farm" --pieces 4 --cpus 1 --record "$work/films/film.mkv" $film)
echo "$submitted"
join=$(printf '%s\n' "$submitted" | sed -n 's/.*join job \([0-9][0-9]*\):.*/\1/p')
[ -n "$join" ] || { echo "canopy-farm printed no join job"; exit 1; }
state=""
for _ in $(seq 600); do
    state=$(scontrol show job "$join" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
    case $state in
    COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) break ;;
    esac
    sleep 1
done
if [ "$state" != COMPLETED ]; then
    echo "the join ended $state"
    squeue || true
    show_logs
    exit 1
fi

status=0
check() {
    if [ "$1" != "$2" ]; then
        echo "$3: $1, wanted $2"
        status=1
    fi
}
joined=$work/films/film.mkv
check "$("$bin/canopy-inspect" video "$joined")" "$("$bin/canopy-inspect" video "$work/one.mkv")" \
    "canopy-inspect video of the joined film"
frames() { ffmpeg -v error -i "$1" -map 0:"$2" -f framemd5 - | grep -v '^#' | awk -F, '{print $NF}' | md5sum; }
check "$(frames "$joined" v)" "$(frames "$work/one.mkv" v)" "the pictures of the joined film"
check "$(frames "$joined" a)" "$(frames "$work/one.mkv" a)" "the sound of the joined film"
check "$(cat "$work"/films/film.mkv.piece-*.out | grep -c 'frames, 1.500 s, seed 12')" 4 \
    "pieces that said they were done"
grep -q "film.mkv: 120 frames, 6.000 s, seed 12" "$work/films/film.mkv.join.out" ||
    { echo "the join's summary line is missing"; status=1; }
check "$(ls "$work"/films | grep -c '\.piece-.*\.mkv$' || true)" 0 "pieces left after the join"
[ $status = 0 ] || show_logs

# figure PIECES: the wall time of the figures' film in that many pieces, from the
# submission to the end of its join.
figure() {
    out=$work/films/figure-$1.mp4
    began=$(date +%s.%N)
    # shellcheck disable=SC2086
    line=$("$bin/canopy-farm" --pieces "$1" --cpus $((cpus / $1 > 0 ? cpus / $1 : 1)) \
        --record "$out" --start 40 --until 100 --fps 60 --size 1920x1440 --seed 5)
    id=$(printf '%s\n' "$line" | sed -n 's/.*join job \([0-9][0-9]*\):.*/\1/p')
    while :; do
        s=$(scontrol show job "$id" | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
        case $s in COMPLETED | FAILED | CANCELLED | TIMEOUT) break ;; esac
        sleep 1
    done
    ended=$(date +%s.%N)
    echo "figure: 60 s at 1920x1440, 60 fps, $1 piece(s) on $cpus cores: $s," \
        "$(awk "BEGIN { printf \"%.1f\", $ended - $began }") s wall"
}
if [ "${CANOPY_FARM_FIGURES:-0}" = 1 ] && [ $status = 0 ]; then
    for n in 1 2 4; do figure "$n"; done
fi
stop
for pid in $(cat "$work"/*.pid 2>/dev/null); do
    if kill -0 "$pid" 2>/dev/null; then
        echo "daemon $pid still runs"
        status=1
    fi
done
exit $status
