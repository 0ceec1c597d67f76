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
# The check runs often in tests, where each process it starts is a good part of its time: it
# works out its paths, lists and limits in bash and starts only find, sort, grep, tsort and awk.
here=.
[[ $0 == */* ]] && here=${0%/*}
[ -n "$here" ] || here=/
ROOT=${1:-"$here/.."}
SCRIPTS=$here
[[ $SCRIPTS == /* ]] || SCRIPTS=$PWD/$SCRIPTS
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

# The lists as sets: the checks below look names up once per include line.
declare -A app_dir page_dir feature_service widget_edge
for d in "${APP_DIRS[@]}"; do app_dir[$d]=1; done
for d in "${PAGE_DIRS[@]}"; do page_dir[$d]=1; done
for d in "${FEATURE_SERVICES[@]}"; do feature_service[$d]=1; done
for d in "${WIDGET_EDGES[@]}"; do widget_edge[$d]=1; done

# Every source, sorted, listed once for all the checks below.
mapfile -d '' -t sources < <(
    find "${existing_dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
headers=()
for file in "${sources[@]}"; do [[ $file == *.h ]] && headers+=("$file"); done

declare -A widget_cache
# One grep over every header instead of one per header looked up.
prefill_widget_cache() {
    local header widgets=()
    for header in "${headers[@]}"; do widget_cache[${header#./}]=0; done
    if ((${#headers[@]})); then
        mapfile -d '' -t widgets < <(grep -lZE "\\b${WIDGET_CLASSES}\\b" "${headers[@]}")
    fi
    for header in "${widgets[@]}"; do widget_cache[${header#./}]=1; done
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
    base=${base%.*}
    [[ -n $base && -n ${feature_service[$base]+set} ]]
}

# Sets `service` to a feature service's class name for its own files; empty for any other file.
feature_service_of() {
    local base=${1##*/}
    base=${base%.*}
    service=
    [[ -n $base && -n ${feature_service[$base]+set} ]] && service=$base
    return 0
}

# A feature service depends only downward; `own` is the one whose file includes the header.
check_feature_service() {
    local file=$1 line=$2 header=$3 own=$4 used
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

# The façade's forwarders, wherever they are; those outside the composition root are reported.
check_forwarders() {
    local file
    for file in "${sources[@]}"; do
        [[ ${file##*/} == NimService_*.cpp ]] || continue
        file=${file#./}
        [[ $file == $COMPOSITION_ROOT/* ]] && continue
        report "$file: a forwarder of the façade outside $COMPOSITION_ROOT/: it belongs beside the façade"
    done
}

quoted_re='"([^"]+)"'
build_config_re='<BuildConfig[.]h>'
widget_header_re="<${WIDGET_CLASSES}>"
# The Qt widget headers, as <QWidget>, by name: a set lookup costs far less than matching the
# whole alternation on every line.
declare -A widget_header
widget_names=${WIDGET_CLASSES#Q(}
IFS='|' read -r -a widget_classes <<<"${widget_names%)}"
for d in "${widget_classes[@]}"; do widget_header[Q$d]=1; done
# Whether a line names a Qt widget header between angle brackets, anywhere on it.
names_widget_header() {
    local rest=$1 name
    while [[ $rest == *'<'*'>'* ]]; do
        rest=${rest#*<}
        name=${rest%%>*}
        [[ -n $name && -n ${widget_header[$name]+set} ]] && return 0
    done
    return 1
}

# Each include edge between folders, with the first file that makes it.
declare -A edge_file

# What the rules need to know of a file, once for all its include lines: its `folder`, the folder
# it counts in for the folder graph (`from`: the window's glue counts in the window's), its own
# feature service (`own_service`, empty for any other file), and whether it is platform code,
# service code, a page or the window's glue (0 or 1 each).
describe_file() {
    local file=$1 base=${1##*/}
    folder=${file%%/*}
    from=$folder
    in_glue=0
    case "$base" in
    MainWindow_*) from=mainwindow in_glue=1 ;;
    esac
    feature_service_of "$file"
    own_service=$service
    in_platform=0 in_service=0 in_page=0
    [[ $file == platform/* ]] && in_platform=1
    is_service_file "$file" && in_service=1
    [[ -n ${page_dir[$folder]+set} ]] && in_page=1
    return 0
}

prefill_widget_cache
check_forwarders
# Every include that may break a rule, as "file:line:text", in one pass: one of a quoted header,
# of the build settings or of a Qt widget header (<QString> and the like break none). The loop
# reads them from a here-string, which bash reads in blocks: it reads a pipe a byte at a time.
includes=
if ((${#sources[@]})); then
    includes=$(grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${sources[@]}" |
        grep -aE "$quoted_re|$build_config_re|$widget_header_re") || true
fi
described=
while IFS=: read -r file line text; do
    # An empty here-string still reads as one empty line.
    [ -n "$file" ] || continue
    file=${file#./}
    [[ $file == "$described" ]] || { describe_file "$file" && described=$file; }
    if [[ $text =~ $quoted_re ]]; then
        # The rules stand here rather than in functions of their own: a bash function call costs
        # more than the rest of a line.
        header=${BASH_REMATCH[1]}
        to=${header%%/*}
        case "$file" in
        core/*)
            if [[ $header == */* && $header != core/* && $header != $CORE_FLOOR/* ]]; then
                report "$file:$line: core code includes \"$header\" (core/ includes only core/ and $CORE_FLOOR/)"
            fi
            ;;
        $COMPOSITION_ROOT/*)
            if [[ $file == *.h && $header == */* && $header != core/* &&
                $header != $COMPOSITION_ROOT/* ]]; then
                report "$file:$line: composition root header includes \"$header\" (only core/ and $COMPOSITION_ROOT/ may)"
            fi
            ;;
        platform/*) ;;
        *)
            # Nothing outside the composition root includes one of its headers.
            if [[ $header == $COMPOSITION_ROOT/* ]]; then
                report "$file:$line: includes the composition root's \"$header\" (nothing outside $COMPOSITION_ROOT/ may): take the feature services it uses"
            fi
            ;;
        esac
        if [[ -n $from && $to != "$from" && -n $to && -n ${app_dir[$to]+set} &&
            -z ${edge_file["$from $to"]+set} ]]; then
            edge_file["$from $to"]=$file
        fi
        if ((in_platform)); then
            if [[ $header != platform/* && $header == */* ]]; then
                report "$file:$line: platform code includes application header \"$header\""
            fi
        elif ((in_service)); then
            if is_widget_header "$header"; then
                report "$file:$line: service code includes page or widget header \"$header\""
            fi
            [ -z "$own_service" ] || check_feature_service "$file" "$line" "$header" "$own_service"
        elif ((in_page)); then
            if [[ $header == platform/* ]]; then
                report "$file:$line: page includes platform header \"$header\""
            # The window's glue places every folder's pages.
            elif ((!in_glue)) && [[ $to != "$folder" && -n $to && -n ${page_dir[$to]+set} &&
                -z ${widget_edge[$folder:$to]+set} ]] && ! is_service_file "$header" &&
                names_widget_class "$header"; then
                report "$file:$line: page includes another page folder's widget \"$header\""
            fi
        fi
    elif ((in_platform)) && [[ $text =~ $build_config_re ]]; then
        report "$file: platform code includes the application's <BuildConfig.h>"
    elif ((in_service)) && names_widget_header "$text"; then
        report "$file:$line: service code includes a Qt widget header"
    fi
done <<<"$includes"

# tsort names the folders of a cycle on its error output; each edge between them is named with a
# file that makes it.
printf -v edges '%s\n' "${!edge_file[@]}"
tsort_errors=$(tsort 2>&1 >/dev/null <<<"$edges") || true
loop=
while IFS= read -r message; do
    [[ $message == *'input contains a loop'* ]] || loop+=${message#tsort: }$'\n'
done <<<"$tsort_errors"
while [[ $loop == *$'\n' ]]; do loop=${loop%$'\n'}; done
if [ -n "$loop" ]; then
    cycle=$(echo $loop)
    declare -A in_cycle
    while IFS= read -r name; do
        [ -z "$name" ] || in_cycle[$name]=1
    done <<<"$loop"
    for edge in "${!edge_file[@]}"; do
        from=${edge%% *} to=${edge#* }
        if [[ -n ${in_cycle[$from]+set} && -n ${in_cycle[$to]+set} ]]; then
            report "${edge_file[$edge]}: makes $from include $to, in a cycle of folders ($cycle)"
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
    # The file's lines but its comments, every space left out.
    limit=
    while IFS= read -r text || [ -n "$text" ]; do
        [[ $text == '#'* ]] || limit+=${text//[[:space:]]/}
    done <"$SIGNALS_LIMIT"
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
