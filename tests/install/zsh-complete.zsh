#!/usr/bin/env zsh
# zsh-complete.zsh DIR LINE: what zsh's completion system offers for LINE (what is typed before Tab),
# one match a line, with the completion functions of DIR first on fpath. An interactive zsh without
# any start-up file runs in a pseudo-terminal (zpty); its compadd prints each match it is given
# after a marker (written split where it is typed, so that the echo of what is typed has none).
emulate -L zsh
zmodload zsh/zpty || exit 1
dir=$1 line=$2
zpty vz zsh -f -i || exit 1
zpty -w vz "PS1='' PS2='' PROMPT_EOL_MARK=''; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w vz 'compadd() { local -a hits; if (( ${@[(I)-[ODA]]} )); then builtin compadd "$@"; return; fi;'\
' builtin compadd -A hits "$@"; (( $#hits )) && print -r -- ${(F)${hits/#/MAT""CH:}}; builtin compadd "$@" }'
zpty -w -n vz "$line"$'\t'
# Keys typed ahead would cut the completion short: the line is cleared once it is done.
sleep 0.5
zpty -w -n vz $'\C-u'
zpty -w vz "print -r -- END''OF''MATCHES"
integer tries=0
while (( tries++ < 2000 )); do
    zpty -rt vz out || { sleep 0.01; continue; }
    out=${out//$'\r'/}
    [[ $out == *ENDOFMATCHES* ]] && break
    for m in ${(f)out}; do
        [[ $m == *MATCH:* ]] && print -r -- ${m##*MATCH:}
    done
done
zpty -d vz
