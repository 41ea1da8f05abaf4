#!/usr/bin/env bash
# The layer check passes on the project as it stands, and fails on a copy of it with one upward
# include added, for each kind of upward include; an include down or across a layer stays allowed.
set -euo pipefail
root=$1
check=$root/scripts/check-layers

bash "$check" "$root"

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
# file that gets the include | included header | 1: the check must fail, 0: it must pass
cases=(
    "platform/ui/ui.cpp|core/log.h|1"
    "core/log.cpp|run_state/status_line.h|1"
    "core/log.cpp|frame/window.h|1"
    "run_state/status_line.cpp|engine/engine_round.h|1"
    "engine/engine_round.cpp|frame/window.h|1"
    "airports/fake_fill.cpp|frame/scans.h|1"
    "engine/engine_round.cpp|liveries/livery_data.h|0"
    "frame/window.cpp|engine/engine_round.h|0"
    "run_state/status_line.cpp|core/log.h|0"
)
for case in "${cases[@]}"; do
    IFS='|' read -r file included fails <<<"$case"
    rm -rf "${copy:?}"/*
    for folder in platform core run_state simlink traffic_service liveries airports engine frame; do
        cp -r "$root/$folder" "$copy/"
    done
    [ -f "$copy/$file" ] || { echo "no file $file to add an include to" >&2; exit 1; }
    printf '#include "%s"\n' "$included" >>"$copy/$file"
    if bash "$check" "$copy" 2>/dev/null; then result=0; else result=1; fi
    if [ "$result" != "$fails" ]; then
        echo "$file including $included: the check gave $result, expected $fails" >&2
        exit 1
    fi
done
echo "layer check: $((${#cases[@]})) cases as expected"
