# bash completion for protocol-editor                      -*- shell-script -*-
#
# After the program: its commands and options. After export, import, check
# and edit: the command's options not yet given (import's --append and
# --replace exclude each other), the protocol files of the current folder
# (PROT_R.DAT and the rest, matched in any case and offered as the folder
# spells them) and the files and folders that bash completes anyway.
# Installed as share/bash-completion/completions/protocol-editor, where
# bash-completion loads it on the first TAB after protocol-editor.

# The protocol files of the current folder whose names begin with $1, in
# any case; one a line.
_protocol_editor_protocol_files() {
    local prefix=${1,,} name
    local -a names
    local restore
    restore=$(shopt -p nullglob nocaseglob)
    shopt -s nullglob nocaseglob
    names=(PROT_?.DAT)
    eval "$restore"
    for name in "${names[@]}"; do
        [[ -f $name && ${name,,} == "$prefix"* ]] && printf '%s\n' "$name"
    done
}

_protocol_editor() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local command= word
    local -a given=()
    local -i i files=0 options_ended=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $command ]]; then
            case $word in
                export | import | check | edit) command=$word ;;
                *) return 0 ;;  # --help and --version take nothing
            esac
        elif ((options_ended == 0)) && [[ $word == -- ]]; then
            options_ended=1
        elif ((options_ended == 1)) || [[ $word != -* ]]; then
            files+=1
        else
            given+=("$word")
        fi
    done

    COMPREPLY=()
    if [[ -z $command ]]; then
        case $cur in
            -*) mapfile -t COMPREPLY < <(compgen -W "--help --version" -- "$cur") ;;
            *) mapfile -t COMPREPLY < <(compgen -W "export import check edit" -- "$cur")
               [[ -z $cur ]] && COMPREPLY+=(--help --version) ;;
        esac
        return 0
    fi
    # export, import and edit take one file; check any number of them.
    [[ $command != check ]] && ((files > 0)) && return 0
    if ((options_ended == 0)) && [[ $cur == -* ]]; then
        # Each option once; import's --append and --replace exclude each other.
        local -a options=(--help --)
        case $command in
            import) options+=(--append --allow-empty --replace) ;;
            edit) options+=(--allow-empty) ;;
            check) options+=(--strict) ;;
        esac
        local option used offered_options=''
        for option in "${options[@]}"; do
            for used in "${given[@]}"; do
                [[ $used == "$option" || ($option == --append && $used == --replace) ||
                    ($option == --replace && $used == --append) ]] && continue 2
            done
            offered_options+=" $option"
        done
        mapfile -t COMPREPLY < <(compgen -W "$offered_options" -- "$cur")
        return 0
    fi
    compopt -o filenames 2>/dev/null
    local -A offered=()
    local name
    while IFS= read -r name; do
        [[ -n $name && -z ${offered[$name]+set} ]] || continue
        offered[$name]=1
        COMPREPLY+=("$name")
    done < <([[ $cur != */* ]] && _protocol_editor_protocol_files "$cur"; compgen -f -- "$cur")
    return 0
} &&
    complete -F _protocol_editor protocol-editor
