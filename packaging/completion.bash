# Bash completion of canopy, canopy-inspect and canopy-assets, installed once
# under each program's name. The option names come from each program's own
# --help, so a new option completes without an edit here; this file says only
# what follows an option or a command: a folder, a file, or a word from a list.

_comp_canopy() {
    local cur prev words cword
    _init_completion || return
    case $prev in
        --dir | --shots)
            _filedir -d
            return
            ;;
        --music)
            _filedir '@(mp3|ogg|oga|opus|flac|wav|m4a|aac)'
            return
            ;;
        --levels)
            COMPREPLY=($(compgen -W 'fixed adaptive' -- "$cur"))
            return
            ;;
        --record)
            _filedir '@(mp4|mkv|png)'
            return
            ;;
        --preset)
            COMPREPLY=($(compgen -W 'ultrafast superfast veryfast faster fast medium slow
                slower veryslow placebo' -- "$cur"))
            return
            ;;
        --size)
            COMPREPLY=($(compgen -W '800x600 1024x768 1280x960 1920x1080 3840x2160' -- "$cur"))
            return
            ;;
        --monitor | --start | --until | --seed | --fps | --crf | --loop | --av-offset | --sensitivity | --part)
            return # a number: nothing to offer
            ;;
    esac
    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
} && complete -F _comp_canopy canopy

# The commands of canopy-inspect: the names under SUBCOMMANDS in its --help.
_comp_canopy_inspect_commands() {
    "$1" --help 2>/dev/null | sed -n '/^subcommands:/I,$s/^  \([a-z][a-z-]*\) .*/\1/p'
}

_comp_canopy_inspect() {
    local cur prev words cword
    _init_completion || return
    local i command=""
    for ((i = 1; i < cword; i++)); do
        if [[ ${words[i]} != -* ]]; then
            command=${words[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        else
            COMPREPLY=($(compgen -W '$(_comp_canopy_inspect_commands "$1")' -- "$cur"))
        fi
        return
    fi
    case $prev in
        --raw)
            _filedir
            return
            ;;
        --plot)
            _filedir '@(svg|png)'
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1" "$command --help")' -- "$cur"))
        return
    fi
    case $command in
        spectrum | triggers) _filedir '@(mp3|ogg|oga|opus|flac|wav|m4a|aac)' ;;
        image) _filedir '@(png|jpg|jpeg)' ;;
        video | flashes | join) _filedir '@(mp4|mkv)' ;;
        curve | mesh) _filedir data ;;
        *) _filedir ;;
    esac
} && complete -F _comp_canopy_inspect canopy-inspect

_comp_canopy_assets() {
    local cur prev words cword
    _init_completion || return
    case $prev in
        --icon)
            _filedir -d
            return
            ;;
        --music-seconds)
            return
            ;;
        --scale)
            COMPREPLY=($(compgen -W '1 2 4' -- "$cur"))
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        return
    fi
    _filedir -d
} && complete -F _comp_canopy_assets canopy-assets
