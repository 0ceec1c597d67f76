#!/usr/bin/env bash
# The include rule of the layers:
#   - platform/ includes no application code (only platform/ headers, Qt and system headers);
#   - service code (NimService*, im/, MessageStore, IntranetService, RtcService) includes no page or
#     widget header.
# A page or widget header is one in mainwindow/ or chatview/, or one that names a Qt widget class.
# Usage: scripts/check-includes.sh [source root]. Prints each violation; exits 1 when there is one.
set -euo pipefail
ROOT=${1:-"$(dirname "$0")/.."}
cd "$ROOT"

APP_DIRS=(core im chatview mainwindow calls account ai discover lanroom platform)
WIDGET_CLASSES='Q(Widget|Dialog|MainWindow|Application|Label|PushButton|ToolButton|AbstractButton|CheckBox|RadioButton|ComboBox|LineEdit|TextEdit|PlainTextEdit|TextBrowser|ListWidget|ListView|TreeWidget|TreeView|TableWidget|TableView|AbstractItemView|ScrollArea|ScrollBar|StackedWidget|TabWidget|Splitter|Frame|Menu|MenuBar|SystemTrayIcon|MessageBox|FileDialog|InputDialog|DialogButtonBox|Layout|BoxLayout|HBoxLayout|VBoxLayout|GridLayout|SpinBox|Slider|ProgressBar|GraphicsView|GraphicsScene|GraphicsOpacityEffect|ToolTip|Style|SizePolicy|SpacerItem|tWidgets)'

existing_dirs=()
for d in "${APP_DIRS[@]}"; do [ -d "$d" ] && existing_dirs+=("$d"); done

failures=0
report() {
    echo "$1" >&2
    failures=$((failures + 1))
}

# Quoted includes of a file, as "line:path".
quoted_includes() {
    grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$1" |
        sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/' || true
}

is_widget_header() {
    local header=$1
    case "$header" in
    mainwindow/* | chatview/*) return 0 ;;
    esac
    [ -f "$header" ] && grep -qE "\\b${WIDGET_CLASSES}\\b" "$header"
}

is_service_file() {
    local file=$1 base
    base=$(basename "$file")
    case "$file" in
    im/*) return 0 ;;
    esac
    case "$base" in
    NimService.* | NimService_* | MessageStore.* | IntranetService.* | RtcService.*) return 0 ;;
    esac
    return 1
}

while IFS= read -r file; do
    file=${file#./}
    if [[ $file == platform/* ]]; then
        while IFS=: read -r line header; do
            [ -z "$line" ] && continue
            if [[ $header != platform/* && $header == */* ]]; then
                report "$file:$line: platform code includes application header \"$header\""
            fi
        done < <(quoted_includes "$file")
        if grep -qnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<BuildConfig\.h>' "$file"; then
            report "$file: platform code includes the application's <BuildConfig.h>"
        fi
        continue
    fi
    is_service_file "$file" || continue
    while IFS=: read -r line header; do
        [ -z "$line" ] && continue
        if is_widget_header "$header"; then
            report "$file:$line: service code includes page or widget header \"$header\""
        fi
    done < <(quoted_includes "$file")
    while IFS= read -r hit; do
        report "$file:${hit%%:*}: service code includes a Qt widget header"
    done < <(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<${WIDGET_CLASSES}>" "$file" || true)
done < <(find "${existing_dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$failures" -gt 0 ]; then
    echo "check-includes: $failures violation(s) of the include rule" >&2
    exit 1
fi
echo "check-includes: include rule holds"
