#!/usr/bin/env bash
# The layer check passes on the project as it stands, and on a copy of it with one change per case:
# every way of writing an include out of order makes it fail, naming the place, and includes down or
# across a layer, or out of order only in a comment or a text, keep it passing.
set -euo pipefail
root=$1
check=$root/scripts/check-layers

bash "$check" "$root"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pristine=$work/pristine
mkdir -p "$pristine/tests" "$pristine/standins"
for folder in platform core run_state simlink traffic_service liveries airports engine frame; do
    cp -r "$root/$folder" "$pristine/"
done
cp "$root/CMakeLists.txt" "$pristine/"
cp -r "$root/tests/support" "$pristine/tests/"
cp -r "$root/standins/simulator" "$pristine/standins/"
bash "$check" "$pristine"

# 1: the check must fail and name the first file; 0: it must pass. Then one or more pairs of a file
# and the text appended to it (printf %b: \n is a line break); a file that is not there is made.
cases=(
    # Plain upward includes, one per pair of layers.
    '1|platform/ui/ui.cpp|#include "core/log.h"'
    '1|core/log.cpp|#include "run_state/status_line.h"'
    '1|run_state/status_line.cpp|#include "liveries/dbase.h"'
    '1|liveries/dbase.cpp|#include "simlink/sim_calls.h"'
    '1|simlink/sim_calls.cpp|#include "engine/engine_round.h"'
    '1|engine/engine_round.cpp|#include "frame/window.h"'
    '1|engine/parking/static_fill.cpp|#include "frame/window.h"'
    '1|airports/fake_fill.cpp|#include "frame/scans.h"'
    # An engine header from a link, a link header from the data, a shared record's header that includes a
    # subsystem.
    '1|traffic_service/range.cpp|#include "engine/engine_round.h"'
    '1|simlink/flight_plan.h|#include "engine/live/aircraft.h"'
    '1|simlink/user_aircraft.cpp|#include "engine/removal.h"'
    '1|airports/park_load.cpp|#include "traffic_service/traffic_reader.h"'
    '1|liveries/matcher.h|#include "simlink/flight_plan.h"'
    '1|run_state/traffic_records.h|#include "engine/engine_round.h"'
    '1|run_state/aircraft_records.h|#include "liveries/dbase.h"'
    '1|run_state/engine_events.cpp|#include "simlink/sim_queues.h"'
    # The same header reached through . and .., beside the file or below the top folder.
    '1|core/log.cpp|#include "../frame/window.h"'
    '1|core/log.cpp|#include "core/../frame/window.h"'
    '1|core/log.cpp|#include "./frame/window.h"'
    '1|core/log.cpp|#include "frame//window.h"'
    '1|airports/scan/stock_scenery.cpp|#include "../../frame/window.h"'
    # Angle brackets, comments, a line splice and the digraph of #.
    '1|core/log.cpp|#include <frame/window.h>'
    '1|core/log.cpp|/* a note */ #include "frame/window.h"'
    '1|core/log.cpp|#/**/include/**/"frame/window.h"'
    '1|core/log.cpp|/* a note\n   that ends here */ #include "frame/window.h"'
    '1|core/log.cpp|#inc\\\nlude "frame/window.h"'
    '1|core/log.cpp|%:include "frame/window.h"'
    # Headers of the tests and the stand-ins, also in the top layer.
    '1|core/log.cpp|#include "tests/support/world.h"'
    '1|frame/window.cpp|#include "standins/simulator/sim_server.h"'
    '1|frame/window.cpp|#include <tests/support/temp_folder.h>'
    # Source files of any extension.
    '1|core/extra.hpp|#include "frame/window.h"'
    '1|core/table.inc|#include "frame/window.h"'
    '1|core/extra.cc|#include "frame/window.h"'
    # A folder without a layer: built into the program, or included by it.
    '1|CMakeLists.txt|set(VLMR_SYSTEM_FOLDERS network)|network/net.cpp|#include "frame/window.h"'
    '1|core/log.cpp|#include "network/net.h"|network/net.h|#pragma once'
    # Down, across, beside the file, system headers.
    '0|engine/engine_round.cpp|#include "liveries/livery_data.h"'
    '0|engine/engine_round.cpp|#include "traffic_service/traffic_reader.h"'
    '0|engine/live/motion.cpp|#include "engine/stands/stand_text.h"'
    '0|engine/stands/stand_text.cpp|#include "engine/engine_state.h"'
    '0|traffic_service/range.cpp|#include "simlink/sim_calls.h"'
    '0|simlink/sim_calls.cpp|#include "airports/park_airports.h"'
    '0|airports/fake_fill.cpp|#include "liveries/matcher.h"'
    '0|liveries/matcher.cpp|#include "run_state/aircraft_records.h"'
    '0|frame/window.cpp|#include "engine/engine_round.h"'
    '0|run_state/status_line.cpp|#include <core/log.h>'
    '0|run_state/status_line.cpp|#include "../core/log.h"'
    '0|core/log.cpp|#include "errors.h"\n#include <string>\n#include <sys/stat.h>'
    # Out of order only in comments and texts.
    '0|core/log.cpp|// #include "frame/window.h"'
    '0|core/log.cpp|/*\n#include "frame/window.h"\n*/'
    '0|core/log.cpp|// a comment that goes on \\\n#include "frame/window.h"'
    '0|core/log.cpp|const char *text = R"(\n#include "frame/window.h"\n)";'
)
for case in "${cases[@]}"; do
    IFS='|' read -r -a fields <<<"$case"
    copy=$work/copy
    rm -rf "$copy"
    cp -r "$pristine" "$copy"
    for ((k = 1; k < ${#fields[@]}; k += 2)); do
        mkdir -p "$(dirname "$copy/${fields[k]}")"
        printf '\n%b\n' "${fields[k + 1]}" >>"$copy/${fields[k]}"
    done
    if bash "$check" "$copy" 2>"$work/report"; then result=0; else result=1; fi
    if [ "$result" != "${fields[0]}" ]; then
        echo "case $case: the check gave $result, expected ${fields[0]}" >&2
        cat "$work/report" >&2
        exit 1
    fi
    if [ "$result" = 1 ] && ! grep -q "^${fields[1]}:" "$work/report"; then
        echo "case $case: the check's report does not name ${fields[1]}:" >&2
        cat "$work/report" >&2
        exit 1
    fi
done
echo "layer check: ${#cases[@]} cases as expected"
