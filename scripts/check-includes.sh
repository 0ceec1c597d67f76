#!/usr/bin/env bash
# The include rule of the layers:
#   - platform/ includes no application code (only platform/ headers, Qt and system headers);
#   - service code (NimService*, im/, the feature services named in FEATURE_SERVICES, MessageStore,
#     IntranetService, RtcService) includes no page or widget header;
#   - pages include nothing from platform/: they reach the IM layer, voice capture and playback
#     included, through the feature services;
#   - a page folder does not include another page folder's widgets; another folder's record types,
#     rules and services are fine;
#   - core/ includes only core/ and platform/os/ headers: it is the floor under the IM services
#     and the features;
#   - app/ is the composition root, the top floor: its sources build the services and the window
#     and may include every folder. Its headers (the façade's and the start-up's) include only
#     core/ and app/ headers, so the façade hands its includers nothing from above core/. Nothing
#     outside app/ includes a header of app/: pages and the window's glue take the feature services
#     they use;
#   - the façade's forwarders (NimService_*.cpp) live in app/, beside the façade they define;
#   - the feature services depend only downward: none includes app/NimService.h, BackendClient
#     includes no other feature service and Session only BackendClient;
#   - the folders include each other without a cycle, app/ among them, counting the window's glue
#     (MainWindow_*.cpp) as the window's folder;
#   - app/NimService.h declares no more signals than scripts/nimservice-signals.txt allows: a new
#     signal belongs to the feature service that emits it. The limit may only fall: a header
#     below it is reported too, so the limit follows.
# A page or widget header is one in mainwindow/ or chatview/, or one that names a Qt widget class.
# A page is any source in a page folder (PAGE_DIRS) that is not service code: widgets, their rules
# and whatever else a page folder holds. The MainWindow_<feature>.cpp files there are the window's
# own glue, which places every folder's pages, so they may include any folder's widgets.
# Usage: scripts/check-includes.sh [source root]. Prints each violation; exits 1 when there is one.
set -euo pipefail
ROOT=${1:-"$(dirname "$0")/.."}
SCRIPTS=$(cd "$(dirname "$0")" && pwd)
cd "$ROOT"

APP_DIRS=(app core im chatview mainwindow calls account ai discover lanroom platform)
PAGE_DIRS=(mainwindow chatview account ai discover lanroom calls)
# "folder:folder whose widgets it may include". The chat page is built from the chat view's widgets.
WIDGET_EDGES=(mainwindow:chatview)
# The feature services NimService fronts, by class name; each lives in its feature's folder.
FEATURE_SERVICES=(BackendClient Session AccountApi WalletApi MemoApi AiStream Summaries CallSignaling Contacts Teams ImLink MessageRepository Messages Conversations)
WIDGET_CLASSES='Q(Widget|Dialog|MainWindow|Application|Label|PushButton|ToolButton|AbstractButton|CheckBox|RadioButton|ComboBox|LineEdit|TextEdit|PlainTextEdit|TextBrowser|ListWidget|ListView|TreeWidget|TreeView|TableWidget|TableView|AbstractItemView|ScrollArea|ScrollBar|StackedWidget|TabWidget|Splitter|Frame|Menu|MenuBar|SystemTrayIcon|MessageBox|FileDialog|InputDialog|DialogButtonBox|Layout|BoxLayout|HBoxLayout|VBoxLayout|GridLayout|SpinBox|Slider|ProgressBar|GraphicsView|GraphicsScene|GraphicsOpacityEffect|ToolTip|Style|SizePolicy|SpacerItem|tWidgets)'

# The composition root's folder: it builds the feature services and the window, and may include
# every folder.
COMPOSITION_ROOT=app
# What core/ may include besides itself.
CORE_FLOOR=platform/os
SIGNALS_LIMIT=$SCRIPTS/nimservice-signals.txt
FACADE_HEADER=app/NimService.h

existing_dirs=()
for d in "${APP_DIRS[@]}"; do [ -d "$d" ] && existing_dirs+=("$d"); done

failures=0
report() {
    echo "$1" >&2
    failures=$((failures + 1))
}

contains() {
    local needle=$1 item
    shift
    for item in "$@"; do [ "$item" = "$needle" ] && return 0; done
    return 1
}

declare -A widget_cache
# One grep over every header instead of one per header looked up: the check runs often in tests.
prefill_widget_cache() {
    local header
    while IFS= read -r -d '' header; do widget_cache[${header#./}]=0; done < <(
        find "${existing_dirs[@]}" -type f -name '*.h' -print0)
    while IFS= read -r -d '' header; do widget_cache[${header#./}]=1; done < <(
        find "${existing_dirs[@]}" -type f -name '*.h' -print0 |
            xargs -0 -r grep -lZE "\\b${WIDGET_CLASSES}\\b" || true)
}
names_widget_class() {
    local header=$1
    if [ -z "${widget_cache[$header]+set}" ]; then
        widget_cache[$header]=0
        [ -f "$header" ] && grep -qE "\\b${WIDGET_CLASSES}\\b" "$header" && widget_cache[$header]=1
    fi
    [ "${widget_cache[$header]}" -eq 1 ]
}

is_widget_header() {
    local header=$1
    case "$header" in
    mainwindow/* | chatview/*) return 0 ;;
    esac
    names_widget_class "$header"
}

is_service_file() {
    local file=$1 base
    base=${file##*/}
    case "$file" in
    im/*) return 0 ;;
    esac
    case "$base" in
    NimService.* | NimService_* | MessageStore.* | IntranetService.* | RtcService.*)
        return 0
        ;;
    esac
    contains "${base%.*}" "${FEATURE_SERVICES[@]}"
}

check_platform() {
    local file=$1 line=$2 header=$3
    if [[ $header != platform/* && $header == */* ]]; then
        report "$file:$line: platform code includes application header \"$header\""
    fi
}

check_service() {
    local file=$1 line=$2 header=$3
    if is_widget_header "$header"; then
        report "$file:$line: service code includes page or widget header \"$header\""
    fi
    check_feature_service "$file" "$line" "$header"
}

# Sets `service` to a feature service's class name for its own files; empty for any other file.
feature_service_of() {
    local base=${1##*/}
    base=${base%.*}
    service=
    contains "$base" "${FEATURE_SERVICES[@]}" && service=$base
    return 0
}

check_feature_service() {
    local file=$1 line=$2 header=$3 own used
    feature_service_of "$file"
    own=$service
    [ -z "$own" ] && return 0
    if [ "$header" = "$FACADE_HEADER" ]; then
        report "$file:$line: feature service $own includes the façade \"$header\""
        return 0
    fi
    feature_service_of "$header"
    used=$service
    if [ -z "$used" ] || [ "$used" = "$own" ]; then return 0; fi
    case "$own:$used" in
    BackendClient:* | Session:[!B]* | Session:B[!a]*)
        report "$file:$line: $own depends upward on feature service \"$header\""
        ;;
    esac
    return 0
}

check_core() {
    local file=$1 line=$2 header=$3
    if [[ $header == */* && $header != core/* && $header != $CORE_FLOOR/* ]]; then
        report "$file:$line: core code includes \"$header\" (core/ includes only core/ and $CORE_FLOOR/)"
    fi
}

check_root() {
    local file=$1 line=$2 header=$3
    if [[ $file == *.h && $header == */* && $header != core/* && $header != $COMPOSITION_ROOT/* ]]; then
        report "$file:$line: composition root header includes \"$header\" (only core/ and $COMPOSITION_ROOT/ may)"
    fi
}

# Nothing outside the composition root includes one of its headers.
check_root_includer() {
    local file=$1 line=$2 header=$3
    if [[ $header == $COMPOSITION_ROOT/* ]]; then
        report "$file:$line: includes the composition root's \"$header\" (nothing outside $COMPOSITION_ROOT/ may): take the feature services it uses"
    fi
}

# The façade's forwarders, wherever they are; those outside the composition root are reported.
check_forwarders() {
    local file
    while IFS= read -r -d '' file; do
        file=${file#./}
        [[ $file == $COMPOSITION_ROOT/* ]] && continue
        report "$file: a forwarder of the façade outside $COMPOSITION_ROOT/: it belongs beside the façade"
    done < <(find "${existing_dirs[@]}" -type f -name 'NimService_*.cpp' -print0 | sort -z)
}

check_page() {
    local file=$1 line=$2 header=$3 folder=${1%%/*} other=${3%%/*}
    if [[ $header == platform/* ]]; then
        report "$file:$line: page includes platform header \"$header\""
        return
    fi
    # The window's glue places every folder's pages.
    [[ ${file##*/} == MainWindow_* ]] && return
    if [ "$other" != "$folder" ] && contains "$other" "${PAGE_DIRS[@]}" &&
        ! contains "$folder:$other" "${WIDGET_EDGES[@]}" && ! is_service_file "$header" &&
        names_widget_class "$header"; then
        report "$file:$line: page includes another page folder's widget \"$header\""
    fi
}

# Every include of the sources, as "file:line:text", in one pass.
include_lines() {
    find "${existing_dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z |
        xargs -0 -r grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' || true
}

quoted_re='"([^"]+)"'
build_config_re='<BuildConfig[.]h>'
widget_header_re="<${WIDGET_CLASSES}>"
# Each include edge between folders, with the first file that makes it.
declare -A edge_file
# Sets `from` to the folder a file counts in for the folder graph.
graph_folder() {
    local file=$1 base=${1##*/}
    case "$base" in
    MainWindow_*) from=mainwindow ;;
    *) from=${file%%/*} ;;
    esac
    return 0
}

prefill_widget_cache
check_forwarders
while IFS=: read -r file line text; do
    file=${file#./}
    if [[ $text =~ $quoted_re ]]; then
        header=${BASH_REMATCH[1]}
        case "$file" in
        core/*) check_core "$file" "$line" "$header" ;;
        $COMPOSITION_ROOT/*) check_root "$file" "$line" "$header" ;;
        platform/*) ;;
        *) check_root_includer "$file" "$line" "$header" ;;
        esac
        graph_folder "$file"
        to=${header%%/*}
        if [ -n "$from" ] && [ "$to" != "$from" ] && contains "$to" "${APP_DIRS[@]}"; then
            [ -z "${edge_file["$from $to"]+set}" ] && edge_file["$from $to"]=$file
        fi
        if [[ $file == platform/* ]]; then
            check_platform "$file" "$line" "$header"
        elif is_service_file "$file"; then
            check_service "$file" "$line" "$header"
        elif contains "${file%%/*}" "${PAGE_DIRS[@]}"; then
            check_page "$file" "$line" "$header"
        fi
    elif [[ $file == platform/* && $text =~ $build_config_re ]]; then
        report "$file: platform code includes the application's <BuildConfig.h>"
    elif is_service_file "$file" && [[ $text =~ $widget_header_re ]]; then
        report "$file:$line: service code includes a Qt widget header"
    fi
done < <(include_lines)

# tsort names the folders of a cycle on its error output; each edge between them is named with a
# file that makes it.
loop=$(for edge in "${!edge_file[@]}"; do echo "$edge"; done | tsort 2>&1 >/dev/null |
    grep -v 'input contains a loop' | sed 's/^tsort: //' || true)
if [ -n "$loop" ]; then
    for edge in "${!edge_file[@]}"; do
        read -r from to <<<"$edge"
        if grep -qx "$from" <<<"$loop" && grep -qx "$to" <<<"$loop"; then
            report "${edge_file[$edge]}: makes $from include $to, in a cycle of folders ($(echo $loop))"
        fi
    done
fi

# The façade's signals: the declarations (a line ending in ");", comments left out) between a
# signals section and the next access specifier.
count_signals() {
    awk '/^[[:space:]]*(signals|Q_SIGNALS)[[:space:]]*:/ { inside = 1; next }
        /^[[:space:]]*(public|protected|private)([[:space:]]+(slots|Q_SLOTS))?[[:space:]]*:/ { inside = 0 }
        /^[[:space:]]*\/\// { next }
        inside && /\);[[:space:]]*$/ { n++ }
        END { print n + 0 }' "$1"
}
if [ -f "$SIGNALS_LIMIT" ] && [ -f "$FACADE_HEADER" ]; then
    limit=$(grep -v '^#' "$SIGNALS_LIMIT" | tr -d '[:space:]')
    declared=$(count_signals "$FACADE_HEADER")
    if [ "$declared" -gt "$limit" ]; then
        report "$FACADE_HEADER: declares $declared signals, more than the $limit of scripts/nimservice-signals.txt: give the new signal to the feature service that emits it"
    elif [ "$declared" -lt "$limit" ]; then
        report "$FACADE_HEADER: declares $declared signals: lower the limit in scripts/nimservice-signals.txt to $declared"
    fi
fi

if [ "$failures" -gt 0 ]; then
    echo "check-includes: $failures violation(s) of the include rule" >&2
    exit 1
fi
echo "check-includes: include rule holds"
