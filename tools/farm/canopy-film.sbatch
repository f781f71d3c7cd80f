#!/bin/sh
# A film of Canopy's rendered on a Slurm cluster: a job array draws its pieces
# (canopy --record PIECE --part K/N), and a job that waits for the whole array
# joins them (canopy-inspect join). canopy-farm submits both; by hand:
#
#   sbatch --array=1-N canopy-film.sbatch piece FILM N [CANOPY OPTIONS...]
#   sbatch --dependency=afterok:ARRAY_JOB canopy-film.sbatch join FILM N [keep] [overwrite]
#
# The options are those of the whole recording, --seed included, the same in
# every piece. FILM's folder and the data must be visible to every node (a
# shared folder). Pieces are FILM's name with ".piece-K-of-N" before its
# extension; the join removes them once the film is complete, unless "keep",
# and replaces an existing FILM only with "overwrite".
# Numbered PNGs need no join: the pieces write the film's own frames.
#SBATCH --job-name=canopy-film
#SBATCH --cpus-per-task=2
#SBATCH --output=canopy-film-%A_%a.out
set -eu

if [ $# -lt 3 ]; then
    echo "canopy-film.sbatch: usage: piece FILM N [OPTIONS...] | join FILM N [keep] [overwrite]" >&2
    exit 2
fi
mode=$1
film=$2
pieces=$3
shift 3
bin=${CANOPY_BIN:-}
canopy=${bin:+$bin/}canopy
inspect=${bin:+$bin/}canopy-inspect

# piece_name FILM K N: FILM with ".piece-K-of-N" before its extension.
piece_name() {
    printf '%s.piece-%s-of-%s.%s' "${1%.*}" "$2" "$3" "${1##*.}"
}

case $mode in
piece)
    part=${SLURM_ARRAY_TASK_ID:?"runs as a job array: sbatch --array=1-N"}
    # The software renderer draws on the cores the job was given.
    LP_NUM_THREADS=${SLURM_CPUS_PER_TASK:-2}
    export LP_NUM_THREADS
    case $film in
    *.png) out=$film ;;
    *) out=$(piece_name "$film" "$part" "$pieces") ;;
    esac
    exec "$canopy" --record "$out" --part "$part/$pieces" --overwrite "$@"
    ;;
join)
    keep=no
    overwrite=""
    for word in "$@"; do
        case $word in
        keep) keep=yes ;;
        overwrite) overwrite=--overwrite ;;
        *)
            echo "canopy-film.sbatch: join takes keep and overwrite, not \"$word\"" >&2
            exit 2
            ;;
        esac
    done
    set --
    k=1
    while [ "$k" -le "$pieces" ]; do
        set -- "$@" "$(piece_name "$film" "$k" "$pieces")"
        k=$((k + 1))
    done
    "$inspect" join $overwrite "$film" "$@"
    [ "$keep" = yes ] || rm -f -- "$@"
    ;;
*)
    echo "canopy-film.sbatch: \"$mode\" is neither piece nor join" >&2
    exit 2
    ;;
esac
